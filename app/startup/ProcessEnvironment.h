#pragma once
// The entry's surroundings in this process: the environment variables, the catalogue folders
// beside the program, the settings file, the account and the access probe. The settings file
// is read once, when the entry first needs it, and kept for the window.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/startup/EntryPlan.h"
#include "platform/ini/TIniFile.h"

namespace quarnel::app {

inline constexpr char16_t kMainSection[] = u"frmQuarnelMain";

// The sub-folders of localeFolder that hold a catalogue (CODE/LC_MESSAGES/default.mo), in the
// order the file system lists them.
std::vector<std::u16string> ListLocaleFolders(const std::string& localeFolder);

// The folder of the running program.
std::string ProgramFolder();

// Writes (true) or removes (false) this user's file-manager integration for this program;
// false when a step failed (each failure goes to the debug log).
bool RegisterDesktopIntegration(bool doRegister);

class TProcessEnvironment {
public:
  // configFileName: the settings file (worked out once by the entry, which logs it).
  TProcessEnvironment(const platform::TCommandLine& commandLine, std::string configFileName, bool portable);

  const TEntryEnvironment& Environment() const { return environment_; }
  // The settings file as the entry read it (empty before prepareSettings ran).
  platform::TIniFile& Settings() { return *settings_; }
  std::shared_ptr<platform::TIniFile> SharedSettings() const { return settings_; }
  bool SettingsLoaded() const { return *loaded_; }

private:
  TEntryEnvironment environment_;
  std::shared_ptr<platform::TIniFile> settings_;
  std::shared_ptr<bool> loaded_ = std::make_shared<bool>(false);
  std::shared_ptr<bool> readable_ = std::make_shared<bool>(false);
};

}  // namespace quarnel::app
