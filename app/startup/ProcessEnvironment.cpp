/*
 * Gathers what the entry needs from the running process into one TEntryEnvironment. The command
 * line, catalogue folders, account and display are settled while the constructor runs; the rest
 * are callbacks that do their work when called. Settings need an order: prepareSettings has to run
 * before readSetting gives anything but nullopt, while writeSetting saves at each call. The
 * callbacks share the ini file and two flags through shared_ptr.
 */
#include "app/startup/ProcessEnvironment.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/DebugLog.h"
#include "platform/privilege/Elevation.h"
#include "platform/settings/SettingsLocation.h"
#include "platform/shell/TDesktopIntegration.h"
#include "platform/store/TRegistryStore.h"
#include "platform/text/Utf.h"

namespace quarnel::app {

std::vector<std::u16string> ListLocaleFolders(const std::string& localeFolder) {
  std::vector<std::u16string> folders;
  DIR* dir = ::opendir(localeFolder.c_str());
  if (!dir) return folders;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    struct stat st {};
    const std::string catalogue = localeFolder + "/" + name + "/LC_MESSAGES/default.mo";
    // stat follows links, so a linked catalogue counts too; a folder without one is left out.
    if (::stat(catalogue.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      folders.push_back(platform::Utf8ToUtf16(name));
  }
  ::closedir(dir);
  return folders;
}

bool RegisterDesktopIntegration(bool doRegister) {
  platform::TRegistryStore store = platform::TRegistryStore::Open(platform::THive::CurrentUser);
  std::vector<std::string> errors;
  const bool ok = platform::RegisterExplorerIntegration(
      doRegister, platform::CurrentDesktopIntegrationTarget(&store), &errors);
  // Logged whatever ok says, so a message beside a success is not lost.
  for (const std::string& e : errors) platform::DebugLog("File-manager integration: " + e);
  return ok;
}

std::string ProgramFolder() {
  const std::string program = platform::ProgramPath();
  const size_t slash = program.rfind('/');
  // "/opt/q/prog" gives "/opt/q". "/prog" gives an empty string, which still works as a prefix: ""
  // + "/locale" is "/locale".
  return slash == std::string::npos ? std::string(".") : program.substr(0, slash);
}

TProcessEnvironment::TProcessEnvironment(const platform::TCommandLine& commandLine,
                                         std::string configFileName, bool portable)
    : settings_(std::make_shared<platform::TIniFile>(std::move(configFileName))) {
  TEntryEnvironment& e = environment_;
  e.commandLine = commandLine;
  e.getEnv = [](const char* name) {
    const char* value = std::getenv(name);
    // std::string must not be built from null, so an unset variable reads the same as an empty
    // one.
    return std::string(value ? value : "");
  };
  e.localeFolders = ListLocaleFolders(ProgramFolder() + "/locale");
  e.settingsPortable = portable;
  e.systemAccount = platform::IsSystemAccount();
  // Calls e.getEnv, so it has to come after that assignment.
  e.hasDisplay = HasDisplay(e.getEnv);
  e.hasVolumeAccess = [] { return platform::HasVolumeAccess(true); };
  e.uninstall = [] { return RegisterDesktopIntegration(false); };

  // Local copies, because capturing members would capture this and tie the callbacks to the
  // object's lifetime.
  auto settings = settings_;
  auto loaded = loaded_;
  auto readable = readable_;
  e.prepareSettings = [settings, loaded, readable] {
    // Set before the attempt, so a failed read is not tried again; readable keeps the outcome.
    if (*loaded) return;
    *loaded = true;
    // Works on the file by its path, hence before Load reads it.
    platform::StripUtf8Bom(settings->Path());
    std::string error;
    *readable = settings->Load(&error);
    if (!*readable) platform::DebugLog("Settings file not read: " + error);
  };
  e.readSetting = [settings, readable](std::u16string_view key) -> std::optional<std::u16string> {
    // nullopt tells a missing key from one stored with an empty value.
    if (!*readable || !settings->ValueExists(kMainSection, key)) return std::nullopt;
    return settings->ReadString(kMainSection, key);
  };
  e.writeSetting = [settings](std::u16string_view key, std::u16string_view value, std::string& error) {
    settings->WriteString(kMainSection, key, value);
    return settings->SaveChanges(&error);
  };
}

}  // namespace quarnel::app
