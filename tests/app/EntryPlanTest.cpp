#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "app/startup/EntryPlan.h"
#include "platform/text/Utf.h"

using namespace quarnel;
using app::TEntryRun;

namespace {

using TStore = std::map<std::u16string, std::u16string>;
using TVars = std::map<std::string, std::string>;

// The closure holds its own copy of the map, so it does not depend on the argument staying alive.
// An unset variable reads as an empty string, and callers cannot tell the two apart.
std::function<std::string(const char*)> Vars(TVars vars) {
  return [vars](const char* name) {
    const auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

// One start: what the surroundings hold, and what the entry must make of it.
struct TEntryCase {
  const char* name;
  std::vector<std::u16string> args = {};
  TVars vars = {{"LANG", "en_US.UTF-8"}};
  TStore stored = {};
  bool portable = true;
  bool systemAccount = false;
  bool access = true;
  bool display = true;
  bool writeFails = false;
  bool uninstallFails = false;

  TEntryRun run = TEntryRun::Window;
  bool batch = false;
  bool probed = false;  // the access probe was asked
  bool runAsAdmin = false;
  const char16_t* language = u"en";
  const char16_t* defaultLanguage = u"en";
  const char16_t* style = u"Windows11 Modern Light";
  int exitCode = 0;
  std::optional<std::u16string> written = {};  // the "language" value stored
  bool settingsRead = true;                    // step 8 ran
  int uninstalls = 0;                          // the integration was asked to go
  bool notice = false;                         // a window that carries on without raw access
};

// Unsorted on purpose: the default language must not depend on the listing order.
const std::vector<std::u16string> kFolders = {u"pt_PT", u"de", u"pt_BR"};

}  // namespace

TEST(EntryPlan, DecidesEachStartFromSwitchesSettingsAndAccess) {
  const TEntryCase cases[] = {
      {.name = "plain window, portable copy: no elevation wanted"},
      {.name = "installed copy wants elevation by default; the window never relaunches",
       .portable = false,
       .access = false,
       .probed = true,
       .runAsAdmin = true,
       .notice = true},
      {.name = "installed copy with access: window, no notice",
       .portable = false,
       .probed = true,
       .runAsAdmin = true},
      {.name = "stored run-as-admin off",
       .stored = {{u"actRunAsAdmin_Checked", u"FALSE"}},
       .portable = false},
      {.name = "the stored switch is read as the window reads it: Yes is on",
       .stored = {{u"actRunAsAdmin_Checked", u"Yes"}},
       .probed = true,
       .runAsAdmin = true},
      {.name = "the stored switch read as the window reads it: n is off",
       .stored = {{u"actRunAsAdmin_Checked", u"n"}},
       .portable = false},
      {.name = "an unreadable stored switch keeps the default",
       .stored = {{u"actRunAsAdmin_Checked", u"1"}},
       .portable = false,
       .access = false,
       .probed = true,
       .runAsAdmin = true,
       .notice = true},
      {.name = "export with a folder is a batch run; the stored choice is ignored",
       .args = {u"--export=/tmp/x.csv", u"/data"},
       .stored = {{u"actRunAsAdmin_Checked", u"TRUE"}},
       .access = false,
       .run = TEntryRun::Batch,
       .batch = true},
      {.name = "an empty export value is no switch", .args = {u"--export=", u"/data"}},
      {.name = "each output switch means batch: file types",
       .args = {u"--exportfiletypes=t.csv"},
       .run = TEntryRun::Batch,
       .batch = true},
      {.name = "each output switch means batch: treemap image",
       .args = {u"--treemapimagefile=t.png"},
       .run = TEntryRun::Batch,
       .batch = true},
      {.name = "a dump without access relaunches elevated",
       .args = {u"--dumpmftfile=/tmp/d.mft", u"/mnt/c"},
       .access = false,
       .run = TEntryRun::Relaunch,
       .batch = true,
       .probed = true,
       .runAsAdmin = true},
      {.name = "a dump with access runs here",
       .args = {u"--dumpmftfile=/tmp/d.mft", u"/mnt/c"},
       .run = TEntryRun::Batch,
       .batch = true,
       .probed = true,
       .runAsAdmin = true},
      {.name = "--admin on a batch run without access relaunches",
       .args = {u"--admin", u"--export=x.csv", u"/data"},
       .access = false,
       .run = TEntryRun::Relaunch,
       .batch = true,
       .probed = true},
      {.name = "--admin on a window without access: no relaunch, a notice",
       .args = {u"--admin"},
       .access = false,
       .probed = true,
       .notice = true},
      {.name = "--admin=yes is not on", .args = {u"--admin=yes"}, .access = false},
      {.name = "the user's language picks the first folder by name",
       .vars = {{"LANG", "pt_PT.UTF-8"}},
       .language = u"pt_BR",
       .defaultLanguage = u"pt_BR"},
      {.name = "LC_ALL wins over LANG",
       .vars = {{"LC_ALL", "de_AT.UTF-8"}, {"LANG", "pt_BR.UTF-8"}},
       .language = u"de",
       .defaultLanguage = u"de"},
      {.name = "LC_MESSAGES before LANG",
       .vars = {{"LC_MESSAGES", "de_DE"}, {"LANG", "fr_FR"}},
       .language = u"de",
       .defaultLanguage = u"de"},
      {.name = "the C locale means English", .vars = {{"LANG", "C.UTF-8"}}},
      {.name = "POSIX means English", .vars = {{"LC_ALL", "POSIX"}}},
      {.name = "no catalogue for the user's language: English", .vars = {{"LANG", "fr_FR.UTF-8"}}},
      {.name = "no locale at all: English", .vars = {}},
      {.name = "the stored language wins over the default",
       .vars = {{"LANG", "de_DE"}},
       .stored = {{u"language", u"pt_PT"}},
       .language = u"pt_PT",
       .defaultLanguage = u"de"},
      {.name = "a stored language without its catalogue gives the default",
       .vars = {{"LANG", "de_DE"}},
       .stored = {{u"language", u"../../etc"}},
       .language = u"de",
       .defaultLanguage = u"de"},
      {.name = "stored classic look", .stored = {{u"UseQuarnelClassicTheme", u"1"}}, .style = u"Windows"},
      {.name = "classic look only for exactly 1", .stored = {{u"UseQuarnelClassicTheme", u"yes"}}},
      {.name = "the system account always gets the classic look", .systemAccount = true, .style = u"Windows"},
      {.name = "-setlanguage stores a catalogue's code and ends",
       .args = {u"-setlanguage", u"de"},
       .run = TEntryRun::EndNow,
       .written = u"de"},
      {.name = "-setlanguage en needs no catalogue",
       .args = {u"-SETLANGUAGE", u"en"},
       .run = TEntryRun::EndNow,
       .written = u"en"},
      {.name = "-setlanguage refuses a code that names no folder",
       .args = {u"-setlanguage", u"xx"},
       .run = TEntryRun::EndNow,
       .exitCode = app::kExitBadUsage},
      {.name = "-setlanguage refuses a mere prefix of a folder",
       .args = {u"-setlanguage", u"pt"},
       .run = TEntryRun::EndNow,
       .exitCode = app::kExitBadUsage},
      {.name = "-setlanguage refuses a path",
       .args = {u"-setlanguage", u"../de"},
       .run = TEntryRun::EndNow,
       .exitCode = app::kExitBadUsage},
      {.name = "-setlanguage whose store fails says so",
       .args = {u"-setlanguage", u"de"},
       .writeFails = true,
       .run = TEntryRun::EndNow,
       .exitCode = app::kExitFailed},
      {.name = "-setlanguage alone starts normally", .args = {u"-setlanguage"}},
      {.name = "-setlanguage not first has no effect", .args = {u"/data", u"-setlanguage", u"de"}},
      {.name = "-uninstall ends before the settings are read",
       .args = {u"-UNINSTALL"},
       .run = TEntryRun::EndNow,
       .settingsRead = false,
       .uninstalls = 1},
      {.name = "-uninstall whose removal fails says so",
       .args = {u"-uninstall"},
       .uninstallFails = true,
       .run = TEntryRun::EndNow,
       .exitCode = app::kExitFailed,
       .settingsRead = false,
       .uninstalls = 1},
      {.name = "-uninstall as second argument has no effect", .args = {u"/data", u"-uninstall"}},
      {.name = "a window without a display ends with a hint",
       .display = false,
       .run = TEntryRun::NoDisplay,
       .exitCode = app::kExitBadUsage},
      {.name = "a batch run needs no display",
       .args = {u"--export=x.csv", u"/data"},
       .display = false,
       .run = TEntryRun::Batch,
       .batch = true},
      {.name = "-setlanguage needs no display",
       .args = {u"-setlanguage", u"de"},
       .display = false,
       .run = TEntryRun::EndNow,
       .written = u"de"},
  };

  for (const TEntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    TStore store = c.stored;
    int probes = 0, prepared = 0;
    std::optional<std::u16string> written;

    app::TEntryEnvironment e;
    e.commandLine = platform::TCommandLine(c.args, u"quarnel");
    e.getEnv = Vars(c.vars);
    e.localeFolders = kFolders;
    e.prepareSettings = [&] { ++prepared; };
    e.readSetting = [&](std::u16string_view key) -> std::optional<std::u16string> {
      EXPECT_EQ(prepared, 1) << "read before step 8";
      const auto it = store.find(std::u16string(key));
      return it == store.end() ? std::nullopt : std::optional(it->second);
    };
    e.writeSetting = [&](std::u16string_view key, std::u16string_view value, std::string& error) {
      if (c.writeFails) {
        error = "read-only file system";
        return false;
      }
      EXPECT_EQ(key, u"language");
      written = std::u16string(value);
      return true;
    };
    e.settingsPortable = c.portable;
    e.systemAccount = c.systemAccount;
    e.hasVolumeAccess = [&] {
      ++probes;
      return c.access;
    };
    e.hasDisplay = c.display;
    int uninstalls = 0;
    e.uninstall = [&] {
      ++uninstalls;
      return !c.uninstallFails;
    };

    const app::TEntryPlan plan = app::PlanEntry(e, 46000.5);
    EXPECT_EQ(uninstalls, c.uninstalls);

    EXPECT_EQ(int(plan.run), int(c.run));
    EXPECT_EQ(plan.exitCode, c.exitCode);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(prepared, c.settingsRead ? 1 : 0);
    EXPECT_EQ(plan.message.empty(), c.run != TEntryRun::EndNow && c.run != TEntryRun::NoDisplay);
    if (c.run == TEntryRun::EndNow || c.run == TEntryRun::NoDisplay) continue;
    EXPECT_EQ(plan.values.BatchMode, c.batch);
    EXPECT_EQ(probes, c.probed ? 1 : 0);
    EXPECT_EQ(plan.volumeAccess.has_value(), c.probed);
    EXPECT_EQ(plan.values.RunAsAdmin, c.runAsAdmin);
    EXPECT_EQ(plan.values.LanguageCode, c.language);
    EXPECT_EQ(plan.values.DefaultLanguageCode, c.defaultLanguage);
    EXPECT_EQ(plan.styleName, c.style);
    EXPECT_EQ(plan.values.StartTime, 46000.5);
    EXPECT_EQ(!plan.notice.empty(), c.notice);
  }
}

TEST(EntryPlan, NoDisplayMessageShowsABatchCommand) {
  app::TEntryEnvironment e;
  // The program path given here must reappear in the suggested command, in front of --export=.
  e.commandLine = platform::TCommandLine({}, u"./build/app/quarnel");
  e.hasDisplay = false;
  const app::TEntryPlan plan = app::PlanEntry(e, 0);
  ASSERT_EQ(int(plan.run), int(TEntryRun::NoDisplay));
  const std::string text = platform::Utf16ToUtf8(plan.message);
  EXPECT_NE(text.find("DISPLAY"), std::string::npos);
  EXPECT_NE(text.find("./build/app/quarnel --export="), std::string::npos);
}

TEST(EntryPlan, RefusedLanguageNamesTheOnesThereAre) {
  app::TEntryEnvironment e;
  e.commandLine = platform::TCommandLine({u"-setlanguage", u"xx"});
  e.localeFolders = kFolders;
  const std::string text = platform::Utf16ToUtf8(app::PlanEntry(e, 0).message);
  EXPECT_NE(text.find("\"xx\""), std::string::npos);
  // English comes first although no folder exists for it, followed by kFolders sorted by name.
  EXPECT_NE(text.find("en, de, pt_BR, pt_PT"), std::string::npos);
}

// BatchPlatform is the counterpart of HasDisplay: in these rows it returns offscreen just where no
// display is found and an empty string otherwise, even when the user has chosen offscreen already.
TEST(EntryPlan, DisplayAndBatchPlatform) {
  struct {
    TVars vars;
    bool display;
  } const cases[] = {
      {{}, false},
      {{{"DISPLAY", ":0"}}, true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, true},  // the user's own choice needs no server
      {{{"QT_QPA_PLATFORM", "xcb"}}, false},       // xcb without DISPLAY cannot start
      {{{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":1"}}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::HasDisplay(Vars(c.vars)), c.display);
    EXPECT_EQ(app::BatchPlatform(Vars(c.vars)), c.display ? "" : "offscreen");
  }
}

// The code matches the start of a folder name without regard to case, and the first match by name
// wins even over an exact one: de gives DE_ch here. No match gives an empty string.
TEST(EntryPlan, FindLocaleFolderIgnoresCaseAndSortsNames) {
  EXPECT_EQ(app::FindLocaleFolder(u"PT", {u"pt_PT", u"pt_BR"}), u"pt_BR");
  EXPECT_EQ(app::FindLocaleFolder(u"de", {u"DE_ch", u"de"}), u"DE_ch");  // "D" sorts before "d"
  EXPECT_EQ(app::FindLocaleFolder(u"fr", {u"de"}), u"");
  // The locale is cut at the first underscore or at sign and made lower case: DE_de@euro becomes
  // de, sr@latin becomes sr.
  EXPECT_EQ(app::UserLanguageCode(Vars({{"LANG", "DE_de@euro"}})), u"de");
  EXPECT_EQ(app::UserLanguageCode(Vars({{"LANG", "sr@latin"}})), u"sr");
}
