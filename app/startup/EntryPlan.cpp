#include "app/startup/EntryPlan.h"

#include <algorithm>

#include "app/startup/StartupSwitches.h"
#include "platform/DebugLog.h"
#include "platform/ini/TIniFile.h"
#include "platform/text/Utf.h"

namespace quarnel::app {

namespace {

using platform::TSwitch;

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
  return true;
}

std::optional<std::u16string> Read(const TEntryEnvironment& environment, std::u16string_view key) {
  return environment.readSetting ? environment.readSetting(key) : std::nullopt;
}

void EndNow(TEntryPlan& plan, int exitCode, std::u16string message) {
  plan.run = TEntryRun::EndNow;
  plan.exitCode = exitCode;
  plan.message = std::move(message);
}

// English is built in and needs no folder, so it is put in front: the folders pt_BR and de give
// "en, de, pt_BR".
std::u16string JoinFolders(const std::vector<std::u16string>& folders) {
  std::vector<std::u16string> sorted = folders;
  std::sort(sorted.begin(), sorted.end());
  std::u16string text = u"en";
  for (const auto& f : sorted) text += u", " + f;
  return text;
}

}  // namespace

std::u16string UserLanguageCode(const std::function<std::string(const char*)>& getEnv) {
  std::string locale;
  if (getEnv) {
    // The order the C library itself asks them in for message texts.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      // The first non-empty variable wins even if it names no language: LC_ALL=C hides
      // LANG=de_DE.UTF-8 and leads to "en".
      locale = getEnv(name);
      if (!locale.empty()) break;
    }
  }
  // Cuts at the territory, encoding or modifier, whichever comes first: "de_AT.UTF-8" gives "de"
  // and "C.UTF-8" gives "C". Without any of them, npos keeps the whole text.
  const std::string language = locale.substr(0, locale.find_first_of("_.@"));
  if (language.empty() || language == "C" || language == "POSIX") return u"en";
  std::u16string code;
  for (char c : language) code.push_back(AsciiLower(char16_t(static_cast<unsigned char>(c))));
  return code;
}

std::u16string FindLocaleFolder(std::u16string_view code, std::vector<std::u16string> folders) {
  // Name order, so the choice between pt_BR and pt_PT does not depend on the file system.
  std::sort(folders.begin(), folders.end());
  // The code "pt" with pt_PT and pt_BR picks pt_BR. An empty code would match the first folder,
  // but UserLanguageCode never returns one.
  for (const auto& folder : folders)
    if (StartsWithIgnoringCase(folder, code)) return folder;
  return {};
}

bool IsLanguageAvailable(std::u16string_view code, const std::vector<std::u16string>& folders) {
  // Unlike FindLocaleFolder this needs the exact name, case included: "pt" is refused when only
  // pt_BR exists.
  return code == u"en" || std::find(folders.begin(), folders.end(), code) != folders.end();
}

bool HasDisplay(const std::function<std::string(const char*)>& getEnv) {
  if (!getEnv) return false;
  const std::string platform = getEnv("QT_QPA_PLATFORM");
  // xcb and wayland still need their server, so for these the display variables decide;
  // "offscreen" returns true without them.
  if (!platform.empty() && !platform.starts_with("xcb") && !platform.starts_with("wayland")) return true;
  return !getEnv("DISPLAY").empty() || !getEnv("WAYLAND_DISPLAY").empty();
}

std::string BatchPlatform(const std::function<std::string(const char*)>& getEnv) {
  return HasDisplay(getEnv) ? std::string() : std::string("offscreen");
}

std::u16string NoDisplayMessage(std::u16string_view program) {
  const std::u16string name = program.empty() ? std::u16string(u"quarnel") : std::u16string(program);
  return u"Quarnel: no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot "
         u"open.\nTo scan without a window, name an output and a source, for example:\n  " +
         name + u" --export=/tmp/quarnel.csv /path/to/folder";
}

TEntryPlan PlanEntry(const TEntryEnvironment& environment, double startTime) {
  TEntryPlan plan;
  const platform::TCommandLine& commandLine = environment.commandLine;

  // 4. The default language: the first catalogue folder for the user's language, else English.
  std::u16string defaultLanguage =
      FindLocaleFolder(UserLanguageCode(environment.getEnv), environment.localeFolders);
  if (defaultLanguage.empty()) defaultLanguage = u"en";
  platform::DebugLog(u"DefaultLanguageCode=" + defaultLanguage);

  // 5, 6.
  plan.values = ReadStartupSwitches(commandLine);
  plan.values.BatchMode = false;
  plan.values.RunAsAdmin = false;
  plan.values.DefaultLanguageCode = defaultLanguage;
  plan.values.LanguageCode = defaultLanguage;
  platform::TStartupValues& values = plan.values;

  // 7.
  const platform::TFirstArgumentCommand command = platform::GetFirstArgumentCommand(commandLine);
  if (command.kind == platform::TFirstArgumentCommand::TKind::Uninstall) {
    if (!environment.uninstall || environment.uninstall())
      EndNow(plan, kExitOk, u"Quarnel: the file-manager integration is removed.");
    else
      EndNow(plan, kExitFailed, u"Quarnel: the file-manager integration could not be removed completely.");
    return plan;
  }
  const bool setLanguage =
      command.kind == platform::TFirstArgumentCommand::TKind::SetLanguage && !command.languageCode.empty();

  // 8, 9. A setting that cannot be read keeps the value it had.
  if (environment.prepareSettings) environment.prepareSettings();
  {
    const auto stored = Read(environment, u"actRunAsAdmin_Checked");
    const std::optional<bool> on = stored ? platform::TIniFile::ParseBool(*stored) : std::nullopt;
    values.RunAsAdmin = on.value_or(!environment.settingsPortable);
  }
  values.UseClassicTheme = Read(environment, u"UseQuarnelClassicTheme").value_or(u"0") == u"1";
  if (environment.systemAccount) values.UseClassicTheme = true;
  if (setLanguage) {
    // Only a language the program has: anything else would be stored and then fail every start.
    if (!IsLanguageAvailable(command.languageCode, environment.localeFolders)) {
      EndNow(plan, kExitBadUsage,
             u"Quarnel: cannot set the language \"" + command.languageCode +
                 u"\": no such catalogue folder under locale (available: " +
                 JoinFolders(environment.localeFolders) + u").");
      return plan;
    }
    std::string error;
    if (!environment.writeSetting || !environment.writeSetting(u"language", command.languageCode, error)) {
      EndNow(plan, kExitFailed,
             u"Quarnel: the language could not be stored: " +
                 platform::Utf8ToUtf16(error.empty() ? std::string("no settings file") : error));
      return plan;
    }
    // 10.
    EndNow(plan, kExitOk, u"Quarnel: the language is now \"" + command.languageCode + u"\".");
    return plan;
  }
  // A stored code whose catalogue is gone falls back to the default instead of English texts
  // under a foreign name.
  if (const auto stored = Read(environment, u"language");
      stored && IsLanguageAvailable(*stored, environment.localeFolders))
    values.LanguageCode = *stored;

  // 11, 12. A batch run ignores the stored choice: only a dump asks for elevation.
  values.StartTime = startTime;
  values.BatchMode = values[TSwitch::export_].Given() || values[TSwitch::exportfiletypes].Given() ||
                     values[TSwitch::dumpmftfile].Given() || values[TSwitch::treemapimagefile].Given();
  if (values.BatchMode) values.RunAsAdmin = values[TSwitch::dumpmftfile].Given();
  plan.run = values.BatchMode ? TEntryRun::Batch : TEntryRun::Window;
  plan.styleName = values.UseClassicTheme ? u"Windows" : u"Windows11 Modern Light";

  if (!values.BatchMode && !environment.hasDisplay) {
    plan.run = TEntryRun::NoDisplay;
    plan.exitCode = kExitBadUsage;
    plan.message = NoDisplayMessage(commandLine.Program());
    return plan;
  }

  // 13. Only a batch run relaunches as root; the window asks for each drive when it reads one.
  plan.elevationWanted = values[TSwitch::admin].On() || values.RunAsAdmin;
  if (plan.elevationWanted) {
    plan.volumeAccess = environment.hasVolumeAccess ? environment.hasVolumeAccess() : false;
    if (!*plan.volumeAccess) {
      if (values.BatchMode)
        plan.run = TEntryRun::Relaunch;
      else
        plan.notice =
            u"No raw volume access; the window does not run as root and asks for a drive's access when it "
            u"reads one.";
    }
  }
  return plan;
}

}  // namespace quarnel::app
