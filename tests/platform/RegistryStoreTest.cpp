/*
 * Exercises TRegistryStore, a tree of typed values that is kept in memory and saved as text.
 * Values go out through SaveToText and into a second store, damaged text is loaded to see what
 * survives, and hive files are written and opened again. QUARNEL_REGISTRY_DIR points the hive
 * files at a temporary folder and is cleared afterwards, since it would affect later tests in the
 * same process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/files/AtomicFile.h"
#include "platform/store/TRegistryStore.h"

using namespace quarnel::platform;
namespace fs = std::filesystem;

TEST(RegistryStore, TypedValuesRoundTripThroughTheFileForm) {
  TRegistryStore store;
  const std::u16string key = u"Software\\Brenholt Software\\Quarnel";
  // Holds characters that have a meaning in the text form, such as "=", "%", "[" and the line
  // break, so they survive only if they are escaped.
  store.WriteString(key, u"configfolder", u"/srv/my q=%[x]\n\u00e9");
  store.WriteDWord(key, u"NoDrives", 0xFFFFFFFFu);
  store.WriteQWord(key, u"big", 0x123456789ABCDEF0ull);
  store.WriteBinary(key, u"blob", {0x00, 0xFF, 0x10});
  store.WriteString(key, u"", u"default value");
  // The unnamed default value and a value really called "@" must not fall together in the file.
  store.WriteString(key, u"@", u"at");
  // Backslashes at both ends are ignored: the read below finds the value under Software\Other.
  store.WriteString(u"\\Software\\Other\\", u"x=y", u"");

  TRegistryStore loaded;
  loaded.LoadFromText(store.SaveToText());
  EXPECT_EQ(loaded.SaveToText(), store.SaveToText());
  EXPECT_EQ(loaded.ReadString(u"software\\brenholt software\\QUARNEL", u"CONFIGFOLDER"),
            u"/srv/my q=%[x]\n\u00e9");
  EXPECT_EQ(loaded.ReadInteger(key, u"NoDrives"), 0xFFFFFFFFull);
  EXPECT_EQ(loaded.ReadInteger(key, u"big"), 0x123456789ABCDEF0ull);
  EXPECT_EQ(loaded.ReadValue(key, u"blob")->bytes, (std::vector<uint8_t>{0x00, 0xFF, 0x10}));
  EXPECT_EQ(loaded.ReadValue(key, u"blob")->type, TStoreType::Binary);
  EXPECT_EQ(loaded.ReadString(key, u""), u"default value");
  EXPECT_EQ(loaded.ReadString(key, u"@"), u"at");
  EXPECT_EQ(loaded.ReadString(u"Software\\Other", u"x=y"), u"");
  // Typed reads refuse other types.
  EXPECT_FALSE(loaded.ReadString(key, u"NoDrives"));
  EXPECT_FALSE(loaded.ReadInteger(key, u"blob"));
  // No value was written to Software itself; it exists as the parent of other keys. "Soft" is
  // merely the start of its name.
  EXPECT_TRUE(loaded.KeyExists(u"Software"));
  EXPECT_FALSE(loaded.KeyExists(u"Soft"));
}

TEST(RegistryStore, DamagedLinesAreDroppedAndTheRestKept) {
  TRegistryStore store;
  // 4294967296 is 2^32, one too many for a dword, while 18446744073709551615 is 2^64 - 1 and just
  // fits a qword. ABC has an odd number of hex digits. The unterminated header also ends [K], so
  // "lost" is dropped and does not land in the key before it.
  store.LoadFromText(
      "orphan=sz:x\n[K]\nok=dword:7\nneg=dword:-1\nbig=dword:4294967296\nodd=hex:ABC\n"
      "bad=hex:zz\nnotype=7\nunknown=multi:x\nesc=sz:%G1\n[unterminated\nlost=sz:y\n[K2]\nq=qword:"
      "18446744073709551615\n");
  EXPECT_EQ(store.ValueNames(u"K"), (std::vector<std::u16string>{u"ok"}));
  EXPECT_EQ(store.ReadInteger(u"K2", u"q"), ~0ull);
  EXPECT_FALSE(store.KeyExists(u"unterminated"));
}

TEST(RegistryStore, DeletesAndHiveFiles) {
  TRegistryStore store;
  store.WriteString(u"A\\B\\C", u"v", u"1");
  store.WriteString(u"A\\B", u"v", u"1");
  store.WriteString(u"A\\BB", u"v", u"1");
  EXPECT_TRUE(store.DeleteValue(u"a\\b", u"V"));
  EXPECT_FALSE(store.DeleteValue(u"a\\b", u"V"));
  // Takes the subkey C along but leaves A\BB, which shares only its first letters with A\B.
  EXPECT_TRUE(store.DeleteKey(u"A\\B"));
  EXPECT_FALSE(store.KeyExists(u"A\\B\\C"));
  EXPECT_TRUE(store.KeyExists(u"A\\BB"));

  std::string t = (fs::temp_directory_path() / "quarnel-store-XXXXXX").string();
  const fs::path dir = mkdtemp(t.data());
  setenv("QUARNEL_REGISTRY_DIR", dir.c_str(), 1);
  EXPECT_EQ(TRegistryStore::HiveFilePath(THive::CurrentUser), (dir / "user.store").string());
  EXPECT_EQ(TRegistryStore::HiveFilePath(THive::LocalMachine), (dir / "machine.store").string());
  TRegistryStore machine(TRegistryStore::HiveFilePath(THive::LocalMachine));
  machine.WriteDWord(u"K", u"n", 5);
  ASSERT_TRUE(machine.Save());
  EXPECT_EQ(TRegistryStore::Open(THive::LocalMachine).ReadInteger(u"K", u"n"), 5u);
  EXPECT_FALSE(TRegistryStore::Open(THive::CurrentUser).KeyExists(u"K"));
  unsetenv("QUARNEL_REGISTRY_DIR");

  // A file that exists but cannot be read is never replaced by an empty store.
  TRegistryStore unreadable(dir.string());
  std::string error;
  EXPECT_FALSE(unreadable.Load(&error));
  unreadable.WriteDWord(u"K", u"n", 1);
  EXPECT_FALSE(unreadable.Save(&error));
  EXPECT_NE(error.find("not overwritten"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dir));
  fs::remove_all(dir);
}
