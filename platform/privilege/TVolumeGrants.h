#pragma once
// Raw read access to the NTFS drives this process cannot open itself, asked for once per drive
// and kept for the run: the Linux form of running as administrator. The descriptors stay open
// until this object goes; a scan takes a duplicate of one. GUI thread.

#include <map>
#include <string>
#include <vector>

#include "platform/drives/TDriveTable.h"
#include "platform/privilege/TPrivilege.h"

namespace quarnel::platform {

struct TGrantOutcome {
  int asked = 0;    // devices the desktop was asked for
  int granted = 0;  // of those, granted
  // The first refusal (Declined before Unavailable before Failed); Granted when none.
  TElevationStatus refusal = TElevationStatus::Granted;
  std::string message;  // what failed, for the log
};

class TVolumeGrants {
public:
  explicit TVolumeGrants(TPrivilege& privilege) : privilege_(privilege) {}
  ~TVolumeGrants();
  TVolumeGrants(const TVolumeGrants&) = delete;
  TVolumeGrants& operator=(const TVolumeGrants&) = delete;

  // The devices of the NTFS drives in table (bind mounts left out, each device once) that
  // neither this process's own rights nor a kept grant can read.
  std::vector<std::string> MissingDevices(const TDriveTable& table) const;
  // Asks the desktop once for each missing device and keeps what it grants.
  TGrantOutcome AskForMissing(const TDriveTable& table);

  bool Holds(const std::string& device) const { return fds_.count(device) > 0; }
  // A new descriptor of a kept grant, owned by the caller; -1 when there is none.
  int Duplicate(const std::string& device) const;
  // Keeps a descriptor granted elsewhere (a scan's own request); takes ownership.
  void Keep(const std::string& device, int fd);

private:
  TPrivilege& privilege_;
  std::map<std::string, int> fds_;
};

}  // namespace quarnel::platform
