#pragma once
// The drive list a user sees, the hiding policy, and the subst (bind) and network mappings a
// non-elevated instance hands to its elevated relaunch.
//
// Mapping text: entries "root=target" joined by "*". Linux paths may hold "*", "=", quotes
// and anything but NUL, so each root and target is written with "%" "*" "=" "\"" and control
// characters as %HH; the relaunch passes it as one argument, so nothing else needs quoting.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cmdline/TCommandLine.h"
#include "platform/drives/TDriveTable.h"

namespace quarnel::platform {

class TRegistryStore;

struct TDriveMapping {
  std::string root;    // mount point
  std::string target;  // the bound folder, or the share's name
  bool operator==(const TDriveMapping&) const = default;
};

// The mappings handed over on the command line, filled once at start.
struct THandedOverDrives {
  std::vector<TDriveMapping> subst;
  std::vector<TDriveMapping> network;
};

// Bind mounts with a known target, and network mounts with their share, in table order.
std::vector<TDriveMapping> GetSubstDriveList(const TDriveTable& table);
std::vector<TDriveMapping> GetNetworkDriveList(const TDriveTable& table);

std::string EncodeDriveList(const std::vector<TDriveMapping>& list);

// The text before the first separator; text keeps what follows it (all of it is taken and
// the text emptied when the separator does not occur).
std::u16string SplitFirstToken(std::u16string& text, char16_t separator);

// Reads --substlist and --networklist: entries until one has an empty root or target (which
// ends the parsing and drops what follows). Roots lose their trailing "/".
THandedOverDrives ParseRelaunchDriveLists(const TCommandLine& commandLine);

// The program's handed-over lists (set once by the entry, read afterwards).
void SetHandedOverDrives(THandedOverDrives drives);
const THandedOverDrives& HandedOverDrives();

// The Explorer policy "NoDrives" under Software\Microsoft\Windows\CurrentVersion\Policies\Explorer:
// a DWORD or QWORD mask whose bit n hides a root that begins with the letter "A" + n and a
// colon (a handed-over Windows root); a value found in the machine store replaces the user's,
// values of any other type are ignored. The Linux form beside it, "NoDriveMountPoints", is a
// string in the mapping-text form (mount points joined by "*"), machine replacing user alike.
struct TDriveHidingPolicy {
  uint64_t mask = 0;
  std::vector<std::string> mountPoints;
  bool Hides(std::string_view root) const;
};
TDriveHidingPolicy ReadDriveHidingPolicy(const TRegistryStore& user, const TRegistryStore& machine);

// The roots to list: every drive of the table that the policy does not hide, then every
// handed-over subst and network root not listed yet and not hidden; sorted ignoring case.
std::vector<std::string> GetDriveRoots(const TDriveTable& table, const THandedOverDrives& handedOver,
                                       const TDriveHidingPolicy& policy);
// The same from this machine's mount table, stores and the program's handed-over lists.
std::vector<std::string> GetDriveLetters();

}  // namespace quarnel::platform
