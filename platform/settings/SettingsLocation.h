#pragma once
// Where the settings file lies and whether the copy is portable, the current user, and the
// byte-order-mark repair of the settings file. GUI thread (or the entry before it).

#include <string>
#include <vector>

#include "platform/cmdline/TCommandLine.h"

namespace quarnel::platform {

class TRegistryStore;

inline constexpr char kSettingsFileName[] = "Quarnel3.ini";
inline constexpr char16_t kSettingsKey[] = u"Software\\Brenholt Software\\Quarnel";

// The login name of the effective user, or "Unknown".
std::u16string GetCurrentUserName();
// The account that stands for the system here: root (the elevated batch run).
bool IsSystemAccount();

// The per-user settings folder, created with its parents when missing.
std::string GetUserSettingsFolder();

struct TConfigLocation {
  std::string fileName;
  bool isPortable = false;
};

struct TConfigContext {
  const TCommandLine* commandLine = nullptr;
  const TRegistryStore* machineStore = nullptr;  // HKEY_LOCAL_MACHINE
  std::string programPath;                       // the running program, absolute
  std::vector<std::string> installPrefixes;      // a program below one of these is installed
  std::string userSettingsFolder;                // created when it is used
};

// The rules, worked out afresh at each call: the --configfolder switch, else the machine
// store's "configfolder" (each logged when used); a folder that does not exist is created,
// and one that still does not exist is passed over. Then an installed program uses the
// per-user folder (not portable) and any other copy the file beside itself (portable).
TConfigLocation FindConfigFile(const TConfigContext& context);

// The same for this process (program command line, machine store, /proc/self/exe, the build's
// install prefix, /usr and /opt); sets IsPortable.
std::string GetConfigFileName();
bool IsPortable();

// The running program's absolute path (/proc/self/exe).
std::string ProgramPath();

// Drops a leading UTF-8 byte-order mark from a file longer than two bytes. The file is
// rewritten through a temporary file and rename, so a crash cannot truncate it; any error
// leaves it as it was.
void StripUtf8Bom(const std::string& path);

}  // namespace quarnel::platform
