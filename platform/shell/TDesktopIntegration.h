#pragma once
// The file-manager integration: Quarnel offered for folders and for ".mft" table dumps. Two
// forms are written side by side: the store keys under HKEY_CURRENT_USER\Software\Classes (the
// verbs for folders, folder backgrounds and drives, and the ".MFT" file class), and what Linux
// desktops read: a desktop entry in $XDG_DATA_HOME/applications offering Quarnel for
// inode/directory and for our ".mft" type, a shared-mime-info package naming "*.mft", and the
// type's default application in $XDG_CONFIG_HOME/mimeapps.list. An association the user chose
// (".MFT" naming another class, another default for the type) is never replaced nor removed.
// Any thread; one call at a time.

#include <functional>
#include <string>
#include <vector>

#include "platform/store/TRegistryStore.h"

namespace quarnel::platform {

struct TDesktopIntegrationTarget {
  std::string ProgramPath;  // full path of the running program, bytes
  std::string DataHome;     // $XDG_DATA_HOME, default ~/.local/share
  std::string ConfigHome;   // $XDG_CONFIG_HOME, default ~/.config
  // Runs a desktop tool (update-mime-database, update-desktop-database) by argument list;
  // false when it could not run or failed. Empty: tools are not run.
  std::function<bool(const std::vector<std::string>& argv)> RunTool;
  // The per-user store; nullptr: the store keys are left alone.
  TRegistryStore* Store = nullptr;
};

// The target of this process: the program from /proc/self/exe, the XDG folders from the
// environment, the tools run through posix_spawnp and waited for, the per-user store.
TDesktopIntegrationTarget CurrentDesktopIntegrationTarget(TRegistryStore* store);

inline constexpr const char* kDesktopEntryName = "quarnel.desktop";
inline constexpr const char* kMftMimeType = "application/x-quarnel-mft";

// Registers (true) or removes (false). True when every step succeeded; steps done before a
// failure stay done. Removing what is not there succeeds. errors, when given, gets one line a
// failed step.
bool RegisterExplorerIntegration(bool doRegister, const TDesktopIntegrationTarget& target,
                                 std::vector<std::string>* errors = nullptr);

// One argument of a desktop entry's Exec key as it stands in the file: quoted, with the
// characters the Exec rules reserve escaped inside the quotes, "%" doubled, and the key file's
// own backslash escape applied on top. Empty for an argument that cannot be written (a control
// character).
std::string DesktopExecArgument(const std::string& argument);

}  // namespace quarnel::platform
