/*
 * Settles where the settings file lives and how a leading byte order mark is taken off it.
 * FindConfigFile gets its whole input in a TConfigContext, so the table can try the sources in
 * order: the --configfolder switch, the machine store, then the place of the program. A program
 * below an install prefix uses the per-user folder, and one elsewhere keeps its settings beside
 * itself and counts as portable. The last test repeats this through the process-wide functions,
 * which take the command line and the store file from global state.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/files/AtomicFile.h"
#include "platform/settings/SettingsLocation.h"
#include "platform/store/TRegistryStore.h"
#include "tests/platform/TempDir.h"

using namespace quarnel::platform;
namespace fs = std::filesystem;

using quarnel::test::TempDir;

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(SettingsLocation, RulesTable) {
  TempDir t;
  // A file where one case wants a parent folder: creating plainfile/sub fails even for root, and
  // the search falls back to the program's place.
  WriteBytes(t / "plainfile", "x");
  const std::string installedProgram = t / "prefix/bin/quarnel";
  const std::string portableProgram = t / "stick/quarnel/quarnel";
  const std::string user = t / "home/.config/Quarnel3";

  struct Case {
    const char* what;
    std::vector<std::u16string> args;
    std::optional<std::string> storeFolder;  // machine store "configfolder"
    // Stores the number 1 in place of the folder, to show that a value of another type is passed
    // over.
    bool storeAsNumber;
    std::string program;
    std::string expectedFile;
    bool portable;
  } cases[] = {
      {"switch, folder exists",
       {u"--configfolder=" + fs::path(t.path).u16string()},
       {},
       false,
       installedProgram,
       t / "Quarnel3.ini",
       true},
      {"switch, folder created",
       {u"--configfolder=" + fs::path(t / "new/deep/").u16string()},
       {},
       false,
       installedProgram,
       t / "new/deep/Quarnel3.ini",
       true},
      {"switch, folder cannot be made",
       {u"--configfolder=" + fs::path(t / "plainfile/sub").u16string()},
       {},
       false,
       portableProgram,
       t / "stick/quarnel/Quarnel3.ini",
       true},
      {"switch wins over the store",
       {u"--configfolder=" + fs::path(t / "sw").u16string()},
       t / "st",
       false,
       installedProgram,
       t / "sw/Quarnel3.ini",
       true},
      {"store folder", {}, t / "st", false, installedProgram, t / "st/Quarnel3.ini", true},
      {"store value of another type", {}, t / "st", true, installedProgram, user + "/Quarnel3.ini", false},
      {"empty switch falls to the store",
       {u"--configfolder="},
       t / "st",
       false,
       installedProgram,
       t / "st/Quarnel3.ini",
       true},
      {"installed below the prefix", {}, {}, false, installedProgram, user + "/Quarnel3.ini", false},
      {"copied elsewhere", {}, {}, false, portableProgram, t / "stick/quarnel/Quarnel3.ini", true},
      {"a prefix is a whole folder",
       {},
       {},
       false,
       t / "prefixed/bin/quarnel",
       t / "prefixed/bin/Quarnel3.ini",
       true},
  };
  // The cases share one temporary folder and run in order, so folders made by earlier ones are
  // still there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TCommandLine cl(c.args);
    TRegistryStore machine;
    if (c.storeFolder && c.storeAsNumber)
      machine.WriteDWord(kSettingsKey, u"configfolder", 1);
    else if (c.storeFolder)
      machine.WriteString(kSettingsKey, u"ConfigFolder", fs::path(*c.storeFolder).u16string());
    // The first prefix ends in a slash and must still cover prefix/bin. prefixed/bin starts with
    // the same letters but is another folder, so that program counts as portable.
    TConfigContext context{&cl, &machine, c.program, {t / "prefix/", "/opt"}, user};
    const auto location = FindConfigFile(context);
    EXPECT_EQ(location.fileName, c.expectedFile);
    EXPECT_EQ(location.isPortable, c.portable);
    // Demanded only of the per-user folder, because the program folders in the table are mere
    // paths that nobody created.
    EXPECT_TRUE(fs::is_directory(fs::path(location.fileName).parent_path()) || c.portable);
  }
  EXPECT_TRUE(fs::is_directory(user));  // the per-user folder is made when it is used
}

TEST(SettingsLocation, StripUtf8BomTable) {
  TempDir t;
  struct Case {
    std::string before, after;
  } cases[] = {
      {"\xEF\xBB\xBF[frmQuarnelMain]\r\n", "[frmQuarnelMain]\r\n"},
      {"\xEF\xBB\xBF", ""},                            // exactly the mark: empty
      {"\xEF\xBB", "\xEF\xBB"},                        // two bytes: left alone
      {"[a]\n\xEF\xBB\xBF", "[a]\n\xEF\xBB\xBF"},      // only a leading mark counts
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // one mark is removed
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string path = t / "Quarnel3.ini";
    WriteBytes(path, c.before);
    // An unusual mode, so a replacement file created with default rights would be noticed below.
    chmod(path.c_str(), 0640);
    // A second name for the old file: a rewrite by rename leaves it untouched, an in-place
    // rewrite (which a crash could truncate) would change it too.
    fs::remove(t / "old");
    // The link made for the previous case is removed first, since create_hard_link fails when the
    // name is taken.
    fs::create_hard_link(path, t / "old");
    StripUtf8Bom(path);
    EXPECT_EQ(*ReadWholeFile(path), c.after);
    EXPECT_EQ(*ReadWholeFile(t / "old"), c.before);
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
  }
  // The two entries are Quarnel3.ini and its second name "old"; a temporary file left by a rewrite
  // would make it three.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path), fs::directory_iterator()), 2);  // no temporaries
  // A missing file is passed over and must not be created empty.
  StripUtf8Bom(t / "missing.ini");
  EXPECT_FALSE(fs::exists(t / "missing.ini"));
}

TEST(SettingsLocation, UserNameAndSystemAccount) {
  EXPECT_FALSE(GetCurrentUserName().empty());
  // The system account is the one with user id 0, so the expected answer depends on who runs the
  // test.
  EXPECT_EQ(IsSystemAccount(), geteuid() == 0);
  if (geteuid() == 0) {
    EXPECT_EQ(GetCurrentUserName(), u"root");
  }
}

// The process-wide form: the program's command line and the machine store's file.
TEST(SettingsLocation, ProcessWideFromSwitchAndStoreFile) {
  TempDir t;
  setenv("QUARNEL_REGISTRY_DIR", (t / "reg").c_str(), 1);
  TRegistryStore machine(TRegistryStore::HiveFilePath(THive::LocalMachine));
  machine.WriteString(kSettingsKey, u"configfolder", fs::path(t / "fromstore").u16string());
  // Has to reach the disk, because the process-wide functions open the store file themselves and
  // know nothing of this object.
  ASSERT_TRUE(machine.Save());

  SetProgramCommandLine(TCommandLine({u"/data"}));
  EXPECT_EQ(GetConfigFileName(), t / "fromstore/Quarnel3.ini");
  EXPECT_TRUE(IsPortable());

  SetProgramCommandLine(TCommandLine({u"--configfolder=" + fs::path(t / "fromswitch").u16string()}));
  // The store still names fromstore, so this also shows that the switch wins. The new answer
  // appears without any reset, as it does after the store file is deleted below.
  EXPECT_EQ(GetConfigFileName(), t / "fromswitch/Quarnel3.ini");

  // Neither: the test program lies outside every install prefix, so it is a portable copy.
  fs::remove(TRegistryStore::HiveFilePath(THive::LocalMachine));
  // An empty command line clears the switch set above, which would otherwise still decide the
  // folder.
  SetProgramCommandLine(TCommandLine());
  EXPECT_EQ(GetConfigFileName(), (fs::path(ProgramPath()).parent_path() / "Quarnel3.ini").string());
  EXPECT_TRUE(IsPortable());
  unsetenv("QUARNEL_REGISTRY_DIR");
}
