#pragma once
// Raw read access to volumes, and the ways to get it. The program never runs its window as
// root: a window asks for one read-only descriptor per device (UDisks2 over D-Bus, which asks
// the user through polkit, else the pkexec helper); only a batch run given --admin relaunches
// itself through pkexec. Every such decision goes through this interface, so tests fake it
// (CI runs as root, where every open succeeds).

#include <string>
#include <vector>

namespace quarnel::platform {

enum class TElevationStatus {
  Granted,
  Declined,     // the user dismissed or failed the authorisation
  Unavailable,  // nothing here can ask (no UDisks2, no pkexec or helper)
  Failed,       // asked, but the device or the run failed
};

struct TDeviceOpenResult {
  int fd = -1;  // owned by the caller when status is Granted
  TElevationStatus status = TElevationStatus::Failed;
  std::string message;  // what failed, for the log and the user
};

struct TElevatedRunResult {
  TElevationStatus status = TElevationStatus::Failed;
  int exitCode = -1;  // the elevated run's exit status when Granted
  std::string message;
};

class TPrivilege {
public:
  virtual ~TPrivilege() = default;
  // Opens the device (or image file) read-only with this process's own rights; -1 when refused.
  virtual int OpenOwn(const std::string& device) = 0;
  // Asks the desktop for a read-only descriptor of an NTFS block device.
  virtual TDeviceOpenResult OpenAuthorised(const std::string& device) = 0;
  // Runs the program as root with these arguments and waits for it.
  virtual TElevatedRunResult RunElevated(const std::string& program,
                                         const std::vector<std::string>& arguments) = 0;
};

// The plain Linux form: own open(2); the pkexec helper for authorised opens; pkexec for the
// relaunch. The desktop layer puts UDisks2 in front of the helper.
class TLinuxPrivilege : public TPrivilege {
public:
  int OpenOwn(const std::string& device) override;
  TDeviceOpenResult OpenAuthorised(const std::string& device) override;
  TElevatedRunResult RunElevated(const std::string& program,
                                 const std::vector<std::string>& arguments) override;

  // The helper that opens a device as root: beside the program, else in the install's
  // libexec folder; empty when neither exists.
  static std::string HelperPath();
};

// The process's privilege layer: TLinuxPrivilege unless the program or a test set another.
TPrivilege& Privilege();
void SetPrivilege(TPrivilege* privilege);  // nullptr restores the default; not owned

}  // namespace quarnel::platform
