/*
 * Checks the INI class first on text held in memory, then on real files. Text is parsed, read or
 * edited by section and key, and written back with untouched lines, order and line ends kept. The
 * file test needs its steps in order, since each save builds on the state the previous one left.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/files/AtomicFile.h"
#include "platform/ini/TIniFile.h"
#include "tests/platform/TempDir.h"

using namespace quarnel::platform;
namespace fs = std::filesystem;

using quarnel::test::TempDir;

namespace {}  // namespace

TEST(IniFile, ReadsKeysIgnoringCaseAndKeepsValuesAsWritten) {
  TIniFile ini;
  ini.LoadFromText(
      "; settings\r\n[frmQuarnelMain]\r\nWidth=800\r\nName =  two  blanks \r\nq=\"quoted\"\r\n"
      "caf\xE9=\x80\r\n\r\n[history]\r\nItem0=a=b\r\n");
  EXPECT_EQ(ini.ReadString(u"FRMQUARNELMAIN", u"width"), u"800");
  // Blanks after the "=" belong to the value, while the blank before it is not part of the key.
  EXPECT_EQ(ini.ReadString(u"frmQuarnelMain", u"Name"), u"  two  blanks ");
  EXPECT_EQ(ini.ReadString(u"frmQuarnelMain", u"q"), u"\"quoted\"");
  EXPECT_EQ(ini.ReadString(u"frmQuarnelMain", u"café"), u"€");  // Windows-1252
  // Only the first "=" separates key and value, so later ones stay in the value.
  EXPECT_EQ(ini.ReadString(u"history", u"Item0"), u"a=b");
  EXPECT_EQ(ini.ReadString(u"history", u"none", u"dflt"), u"dflt");
  EXPECT_EQ(ini.ReadInteger(u"frmQuarnelMain", u"Width", 5), 800);
  // A value that is not a number gives the caller's default instead of 0.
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
  // The new key goes after k1 and before the blank line that ends the section. The line break in
  // the value becomes a blank, since written raw it would start a new line in the file.
  ini.WriteString(u"a", u"k2", u"two\nlines");
  ini.WriteInteger(u"c", u"n", -7);
  EXPECT_EQ(ini.SaveToText(), "[a]\nk1=one\nk2=two lines\n\n[b]\nk=x\n[c]\nn=-7\n");
  ini.DeleteKey(u"a", u"k1");
  ini.EraseSection(u"B");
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
  // The mode is changed between two saves, so the second one has an existing file whose
  // permissions it must carry over.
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
