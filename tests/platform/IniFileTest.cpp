/*
 * Exercises reading, editing and saving of settings, first on text in memory and then on files in
 * temporary folders. The file tests pin down two ways of writing: Save, and SaveChanges, which
 * merges an instance's own edits into what is on disk at that moment. Two instances on one path
 * stand in for two running programs, and a folder made unwritable for a while forces a save to
 * fail. Contents are compared as raw bytes, so the order of keys, line ends and the Windows-1252
 * encoding are part of what is checked.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/files/AtomicFile.h"
#include "platform/ini/TIniFile.h"
#include "tests/platform/TempDir.h"

using namespace quarnel::platform;
namespace fs = std::filesystem;

using quarnel::test::TempDir;

namespace {

// Tries a real create instead of looking at the mode bits, which do not stop root. O_EXCL makes a
// leftover file named probe count as a refusal, and the probe is removed again so that tests
// counting the folder's entries are not disturbed.
bool CanCreateIn(const fs::path& folder) {
  const std::string probe = (folder / "probe").string();
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

// Makes a folder refuse new files, also for root where the file system allows the immutable
// flag; false when neither works here. The destructor undoes it so the folder can go.
struct TUnwritableFolder {
  fs::path folder;
  bool immutable = false;
  // Removing the write permission is enough for an ordinary user. If a file can still be made, as
  // for root, the immutable flag is added to the flags read from the folder, so those already set
  // survive. The member immutable becomes true only when that worked, and the destructor relies on
  // it.
  explicit TUnwritableFolder(fs::path f) : folder(std::move(f)) {
    chmod(folder.c_str(), 0555);
    if (!CanCreateIn(folder)) return;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) close(fd);
  }
  bool Works() const { return !CanCreateIn(folder); }
  ~TUnwritableFolder() {
    // The flag has to go before the chmod, because Linux refuses to change the mode of an
    // immutable folder. An instance must also be destroyed before the TempDir around it, or the
    // removal would fail.
    if (immutable) {
      const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      int flags = 0;
      if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) close(fd);
    }
    chmod(folder.c_str(), 0755);
  }
};

}  // namespace

TEST(IniFile, ReadsKeysIgnoringCaseAndKeepsValuesAsWritten) {
  TIniFile ini;
  ini.LoadFromText(
      "; settings\r\n[frmQuarnelMain]\r\nWidth=800\r\nName =  two  blanks \r\nq=\"quoted\"\r\n"
      "caf\xE9=\x80\r\n\r\n[history]\r\nItem0=a=b\r\n");
  EXPECT_EQ(ini.ReadString(u"FRMQUARNELMAIN", u"width"), u"800");
  // Blanks around the key are dropped while those of the value stay: "Name =  two  blanks " gives
  // the key Name and a value with two leading blanks and one trailing.
  EXPECT_EQ(ini.ReadString(u"frmQuarnelMain", u"Name"), u"  two  blanks ");
  EXPECT_EQ(ini.ReadString(u"frmQuarnelMain", u"q"), u"\"quoted\"");
  EXPECT_EQ(ini.ReadString(u"frmQuarnelMain", u"café"), u"€");  // Windows-1252
  // Only the first equals sign separates, so Item0=a=b has the value a=b.
  EXPECT_EQ(ini.ReadString(u"history", u"Item0"), u"a=b");
  EXPECT_EQ(ini.ReadString(u"history", u"none", u"dflt"), u"dflt");
  EXPECT_EQ(ini.ReadInteger(u"frmQuarnelMain", u"Width", 5), 800);
  // The text "quoted" with its quotes is not a number, so the default 5 comes back.
  EXPECT_EQ(ini.ReadInteger(u"frmQuarnelMain", u"q", 5), 5);
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::u16string>{u"frmQuarnelMain", u"history"}));

  // Unchanged content writes back byte for byte, line ends included.
  TIniFile again;
  again.LoadFromText(ini.SaveToText());
  EXPECT_EQ(again.SaveToText(), ini.SaveToText());
  EXPECT_NE(ini.SaveToText().find("; settings\r\n[frmQuarnelMain]\r\nWidth=800\r\n"), std::string::npos);
}

TEST(IniFile, WritesKeepOrderAndPlaceNewKeysInTheirSection) {
  TIniFile ini;
  ini.LoadFromText("[a]\nk1=1\n\n[b]\nk=x\n");
  ini.WriteString(u"A", u"K1", u"one");  // existing key keeps its spelling and place
  // A line break inside a value would start a new line in the file, so it is stored as a blank.
  ini.WriteString(u"a", u"k2", u"two\nlines");
  ini.WriteInteger(u"c", u"n", -7);
  // The new k2 goes right after the last key of [a], ahead of the blank line that separates the
  // sections, and the unknown section [c] is appended at the end.
  EXPECT_EQ(ini.SaveToText(), "[a]\nk1=one\nk2=two lines\n\n[b]\nk=x\n[c]\nn=-7\n");
  ini.DeleteKey(u"a", u"k1");
  ini.EraseSection(u"B");
  // The blank line before [b] counts as part of [a], so it is still there after [b] is erased.
  EXPECT_EQ(ini.SaveToText(), "[a]\nk2=two lines\n\n[c]\nn=-7\n");
  EXPECT_FALSE(ini.SectionExists(u"b"));
  EXPECT_TRUE(ini.ValueExists(u"C", u"N"));
}

TEST(IniFile, LoadAndSaveFiles) {
  TempDir dir;
  const std::string path = (dir.path / "Quarnel3.ini").string();
  TIniFile ini(path);
  EXPECT_TRUE(ini.Load());  // missing: empty
  ini.WriteString(u"s", u"k", u"v");
  ASSERT_TRUE(ini.Save());
  // Mode 0600 differs from the 0644 a new file gets under the usual umask, so a rewrite that lost
  // the permissions would show.
  chmod(path.c_str(), 0600);
  ini.WriteString(u"s", u"k", u"w");
  ASSERT_TRUE(ini.Save());
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the rewrite keeps the permissions
  EXPECT_EQ(*ReadWholeFile(path), "[s]\nk=w\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()),
            1);  // no temporary left

  // A folder in the file's place cannot be read or replaced; the error says where.
  TIniFile bad(dir.path.string());
  std::string error;
  EXPECT_FALSE(bad.Load(&error));
  EXPECT_FALSE(bad.Save(&error));
  EXPECT_NE(error.find(dir.path.string()), std::string::npos);
}

TEST(IniFile, ValuesRoundTripThroughTheFile) {
  struct TCase {
    const char16_t* value;
    const char* stored;  // the bytes of the value on disk
  };
  const TCase cases[] = {
      {u"plain", "plain"},
      {u"", ""},
      {u"  blanks kept  ", "  blanks kept  "},
      {u"a=b=c", "a=b=c"},
      {u"[not a section]", "[not a section]"},
      {u";not a comment", ";not a comment"},
      {u"\"quoted\"", "\"quoted\""},
      {u"caf\u00e9 \u20ac", "caf\xE9 \x80"},  // Windows-1252
      {u"{UTF8}:C3A9", "{UTF8}:C3A9"},
      {u"two\nlines", "two lines"},
  };
  TempDir dir;
  const std::string path = dir / "Quarnel3.ini";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    TIniFile ini(path);
    ASSERT_TRUE(ini.Load());
    ini.WriteString(u"frmQuarnelMain", u"k", c.value);
    ASSERT_TRUE(ini.SaveChanges());
    // The line end in the search text matters: without it, lost trailing blanks or an old longer
    // value left by the previous case would go unnoticed.
    EXPECT_NE(ReadWholeFile(path)->find(std::string("k=") + c.stored + "\n"), std::string::npos);
    TIniFile again(path);
    ASSERT_TRUE(again.Load());
    const std::u16string expected = std::u16string(c.value) == u"two\nlines" ? u"two lines" : c.value;
    EXPECT_EQ(again.ReadString(u"FRMQUARNELMAIN", u"K"), expected);
  }
}

TEST(IniFile, OneReadingOfStoredSwitches) {
  struct TCase {
    const char16_t* text;
    std::optional<bool> value;
  };
  const TCase cases[] = {
      {u"TRUE", true}, {u"true", true},   {u"Yes", true},     {u"y", true},       {u" TRUE ", true},
      {u"FALSE", false}, {u"No", false},  {u"N", false},      {u"1", std::nullopt}, {u"0", std::nullopt},
      {u"", std::nullopt}, {u"TRUEX", std::nullopt}, {u"ja", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TIniFile::ParseBool(c.text), c.value);
    TIniFile ini;
    ini.WriteString(u"s", u"b", c.text);
    // Reading with both defaults tells a recognised text from an unrecognised one: "Yes" gives
    // true twice, whereas "1" gives true and then false, simply the default passed in.
    EXPECT_EQ(ini.ReadBool(u"s", u"b", true), c.value.value_or(true));
    EXPECT_EQ(ini.ReadBool(u"s", u"b", false), c.value.value_or(false));
  }
  TIniFile ini;
  EXPECT_TRUE(ini.ReadBool(u"s", u"absent", true));
  ini.WriteBool(u"s", u"on", true);
  ini.WriteBool(u"s", u"off", false);
  EXPECT_EQ(ini.SaveToText(), "[s]\non=TRUE\noff=FALSE\n");
}

TEST(IniFile, TwoProgramsSavingKeepEachOthersChanges) {
  TempDir dir;
  const std::string path = dir / "Quarnel3.ini";
  std::ofstream(path) << "[frmQuarnelMain]\nFormWidth=800\nmaxfiles=1000\nold=1\n[history]\nnumitems=1\nsearch1=a\n";
  TIniFile first(path), second(path);
  // Both load before either saves, so each starts from the same view and the second does not know
  // of the first one's edits when it saves.
  ASSERT_TRUE(first.Load());
  ASSERT_TRUE(second.Load());

  first.WriteInteger(u"frmQuarnelMain", u"FormWidth", 900);
  first.WriteInteger(u"frmQuarnelMain", u"maxfiles", 1000);  // unchanged: not written over the other's
  first.DeleteKey(u"frmQuarnelMain", u"old");
  EXPECT_TRUE(first.HasChanges());
  ASSERT_TRUE(first.SaveChanges());
  EXPECT_FALSE(first.HasChanges());

  second.WriteInteger(u"frmQuarnelMain", u"maxfiles", 100);
  // An erased section must not come back from disk through the merge: numitems is written anew,
  // while search1=a, which second no longer has, is gone from the result below.
  second.EraseSection(u"history");  // erased and written again with fewer entries
  second.WriteInteger(u"history", u"numitems", 0);
  second.WriteString(u"CustomFolders", u"NumCustomFolders", u"0");
  ASSERT_TRUE(second.SaveChanges());

  // FormWidth=900 and the missing old key come from first, although second still holds 800 and
  // old=1 in memory. Only what second itself changed is laid over the file.
  EXPECT_EQ(*ReadWholeFile(path),
            "[frmQuarnelMain]\nFormWidth=900\nmaxfiles=100\n[history]\nnumitems=0\n[CustomFolders]\n"
            "NumCustomFolders=0\n");
  EXPECT_FALSE(second.HasChanges());

  // Writing its own unchanged view again does not undo the other's change.
  first.WriteInteger(u"frmQuarnelMain", u"maxfiles", 1000);
  // A real change beside the unchanged maxfiles, so this save does write: the file gets 950 but
  // keeps the 100 set by second.
  first.WriteInteger(u"frmQuarnelMain", u"FormWidth", 950);
  ASSERT_TRUE(first.SaveChanges());
  EXPECT_EQ(second.ReadInteger(u"frmQuarnelMain", u"FormWidth", 0), 800);  // its own view
  TIniFile disk(path);
  ASSERT_TRUE(disk.Load());
  EXPECT_EQ(disk.ReadInteger(u"frmQuarnelMain", u"maxfiles", 0), 100);
  EXPECT_EQ(disk.ReadInteger(u"frmQuarnelMain", u"FormWidth", 0), 950);
}

TEST(IniFile, AFailedSaveKeepsTheOldFileAndTheChanges) {
  TempDir dir;
  const fs::path folder = dir.path / "settings";
  fs::create_directory(folder);
  const std::string path = (folder / "Quarnel3.ini").string();
  std::ofstream(path) << "[s]\nk=old\n";
  TIniFile ini(path);
  ASSERT_TRUE(ini.Load());
  ini.WriteString(u"s", u"k", u"new");
  {
    // The inner block ends the lock: its closing brace runs the destructor, which makes the folder
    // writable for the second attempt below.
    TUnwritableFolder locked(folder);
    if (!locked.Works()) GTEST_SKIP() << "this file system lets root write into any folder";
    std::string error;
    EXPECT_FALSE(ini.SaveChanges(&error));
    EXPECT_NE(error.find(path), std::string::npos);
    EXPECT_EQ(*ReadWholeFile(path), "[s]\nk=old\n");
    EXPECT_TRUE(ini.HasChanges());
    // The one entry is the settings file itself, so the failed save left no temporary beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }
  ASSERT_TRUE(ini.SaveChanges());  // writable again: the pending change goes in
  EXPECT_EQ(*ReadWholeFile(path), "[s]\nk=new\n");

  // A folder that is not there: nothing is written, the error names the file.
  TIniFile nowhere((dir.path / "missing" / "Quarnel3.ini").string());
  // Loading succeeds because a missing file counts as empty, even when its folder is missing too;
  // only the save can report the problem.
  ASSERT_TRUE(nowhere.Load());
  nowhere.WriteString(u"s", u"k", u"v");
  std::string error;
  EXPECT_FALSE(nowhere.SaveChanges(&error));
  EXPECT_FALSE(error.empty());
}
