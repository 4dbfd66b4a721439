// The freedesktop Trash: where an item goes, what its info file says, and what is refused.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/shell/FreedesktopTrash.h"
#include "tests/platform/TempDir.h"
#include "tests/platform/ZoneScope.h"

namespace quarnel::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// 2027-01-02 05:45:09 UTC.
constexpr std::time_t kWhen = 1798868709;

// Makes the missing parent folders first, so a test can name a deep path directly. Binary mode
// keeps the bytes as given.
void WriteFile(const std::string& path, const std::string& text = "x") {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a mismatch
// in the comparison rather than as an error of its own.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Uses lstat, so a symbolic link counts as existing even when its target does not.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Gives 0 for a missing path and does not follow links. The mask 07777 includes the sticky bit,
// which callers interested only in permissions cut off with 0777.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The clock is fixed at kWhen and the home trash is placed under the given folder, so a test does
// not touch the real trash of the user running it.
TTrashSettings SettingsFor(const std::string& dataHome) {
  TTrashSettings s;
  s.dataHome = dataHome;
  s.uid = getuid();
  s.now = [] { return kWhen; };
  return s;
}

// A mount for the length of a test; Mounted() false when this process may not mount.
class TMount {
public:
  TMount(const std::string& source, const std::string& target, const char* type, unsigned long flags)
      : FTarget(target) {
    FMounted = mount(source.c_str(), target.c_str(), type, flags, nullptr) == 0;
  }
  // MNT_DETACH takes the mount out of the tree at once even if something still uses it. Declare a
  // TMount after the TempDir holding its target: it is then destroyed first, and the folder can be
  // removed, which a live mount point would prevent.
  ~TMount() {
    if (FMounted) umount2(FTarget.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return FMounted; }

private:
  std::string FTarget;
  bool FMounted = false;
};

TEST(FreedesktopTrash, PathsAreEscapedByteForByte) {
  const struct {
    std::string path, escaped;
  } cases[] = {
      {"/home/ann/a b.txt", "/home/ann/a%20b.txt"},
      {"/x/line\nbreak", "/x/line%0Abreak"},
      {"/x/100%20", "/x/100%2520"},
      {"/x/\xC3\xA4", "/x/%C3%A4"},
      {"/x/bad\xFF", "/x/bad%FF"},
      {"/x/keep-._~", "/x/keep-._~"},
      {"rel/a#b?c", "rel/a%23b%3Fc"},
  };
  // A percent sign is itself escaped, so a name that already looks escaped survives decoding:
  // 100%20 becomes 100%2520, which decodes to 100%20 and not to "100 ". Bytes that are not valid
  // UTF-8 are treated like the others, as \xFF becoming %FF shows.
  for (const auto& c : cases) EXPECT_EQ(EscapeTrashPath(c.path), c.escaped) << c.path;

  // The date in the info text carries no zone, so the zone is pinned to make the expected 05:45:09
  // hold on any machine.
  const test::ZoneScope zone("UTC");
  EXPECT_EQ(TrashInfoText("/a%20b", kWhen), "[Trash Info]\nPath=/a%20b\nDeletionDate=2027-01-02T05:45:09\n");
}

TEST(FreedesktopTrash, HomeTrashIsMadeWhenMissingAndTakesAnotherNameOnAClash) {
  TempDir t("quarnel-trash");
  const std::string data = t / "no/such/share";
  const TTrashSettings settings = SettingsFor(data);
  // One name with a blank, a line break and a percent sign, used in three folders to provoke
  // clashes.
  const std::string odd = "odd name\n100%20";
  WriteFile(t / ("work/" + odd), "first");
  WriteFile(t / "other/" + odd, "second");
  WriteFile(t / "third/" + odd, "third");
  fs::create_directories(t / "work/folder/inner");

  const TTrashOutcome first = MoveToTrash(t / ("work/" + odd), settings);
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.trashDir, data + "/Trash");
  EXPECT_EQ(ModeOf(data + "/Trash") & 0777, 0700u);
  EXPECT_FALSE(Exists(t / ("work/" + odd)));
  // In files/ the item keeps its raw name, line break included; the escaping applies to the Path
  // line inside the info file.
  EXPECT_EQ(ReadFile(data + "/Trash/files/" + odd), "first");
  const std::string info = ReadFile(data + "/Trash/info/" + odd + ".trashinfo");
  EXPECT_NE(info.find("Path=" + EscapeTrashPath(t / ("work/" + odd)) + "\n"), std::string::npos) << info;
  // Unescaped, the line break would split the Path entry over two lines.
  EXPECT_NE(info.find("%0A"), std::string::npos);
  EXPECT_EQ(ModeOf(data + "/Trash/info/" + odd + ".trashinfo") & 0777, 0600u);

  // The same name again goes beside it; a leftover in files/ without an info file is never
  // replaced either.
  const TTrashOutcome second = MoveToTrash(t / "other/" + odd, settings);
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.trashedName, odd + ".2");
  EXPECT_EQ(ReadFile(data + "/Trash/files/" + odd), "first");
  EXPECT_NE(ReadFile(data + "/Trash/info/" + odd + ".2.trashinfo").find(EscapeTrashPath(t / "other/")),
            std::string::npos);
  // Sets up a half-taken name: .3 exists in files/ but has no info file. A check of info/ alone
  // would find .3 free and overwrite the leftover, so the next item has to go on to .4.
  WriteFile(data + "/Trash/files/" + odd + ".3", "leftover");
  const TTrashOutcome third = MoveToTrash(t / "third/" + odd, settings);
  ASSERT_TRUE(third.ok) << third.error;
  EXPECT_EQ(third.trashedName, odd + ".4");
  EXPECT_EQ(ReadFile(data + "/Trash/files/" + odd + ".3"), "leftover");
  // The attempt at .3 must leave no info file behind, as it would describe the leftover with the
  // path of another item.
  EXPECT_FALSE(Exists(data + "/Trash/info/" + odd + ".3.trashinfo"));

  // A folder goes whole.
  ASSERT_TRUE(MoveToTrash(t / "work/folder", settings).ok);
  EXPECT_TRUE(fs::is_directory(data + "/Trash/files/folder/inner"));
}

TEST(FreedesktopTrash, WhatCannotBeTrashedSafelyStaysWhereItIs) {
  TempDir t("quarnel-trash");
  const std::string data = t / "share";
  WriteFile(t / "work/a.txt");
  fs::create_directories(t / "elsewhere");
  // info/ is a link: nothing may be written through it, so nothing moves.
  fs::create_directories(data + "/Trash/files");
  fs::create_directory_symlink(t / "elsewhere", data + "/Trash/info");
  const TTrashOutcome linked = MoveToTrash(t / "work/a.txt", SettingsFor(data));
  EXPECT_FALSE(linked.ok);
  EXPECT_NE(linked.error.find("a.txt"), std::string::npos) << linked.error;
  EXPECT_TRUE(Exists(t / "work/a.txt"));
  EXPECT_TRUE(fs::is_empty(t / "elsewhere"));

  // Refused in turn for being relative, for not existing and for ending in "..". They use share2,
  // where info/ is not a link, so the refusal cannot come from the setup above.
  for (const std::string& path : {std::string("work/a.txt"), t / "work/missing", t / "work/.."})
    EXPECT_FALSE(MoveToTrash(path, SettingsFor(t / "share2")).ok) << path;
}

TEST(FreedesktopTrash, TopDirectoryTrashFollowsTheSharedFolderOnlyWhenItIsSafe) {
  const std::string uid = std::to_string(getuid());
  enum TShared { None, Sticky, NotSticky, Link };
  const struct {
    TShared shared;
    const char* expected;  // below the top directory
  } cases[] = {
      {None, ".Trash-"},
      {Sticky, ".Trash/"},
      {NotSticky, ".Trash-"},
      {Link, ".Trash-"},
  };
  for (const auto& c : cases) {
    TempDir top("quarnel-topdir");
    // The mode is set with chmod after creation because the umask would filter it otherwise. With
    // uid 1000 the sticky folder leads to .Trash/1000, and the one without the sticky bit to
    // .Trash-1000.
    if (c.shared == Sticky || c.shared == NotSticky) {
      fs::create_directory(top / ".Trash");
      chmod((top / ".Trash").c_str(), c.shared == Sticky ? 01777 : 0777);
    } else if (c.shared == Link) {
      // The target is a proper sticky folder, so being reached through a link is the only reason
      // left to pass over it.
      fs::create_directory(top / "real");
      chmod((top / "real").c_str(), 01777);
      fs::create_directory_symlink(top / "real", top / ".Trash");
    }
    std::string error;
    const std::optional<std::string> trash = TopdirTrash(top.path.string(), getuid(), error);
    ASSERT_TRUE(trash) << error;
    EXPECT_EQ(*trash, top / (std::string(c.expected) + uid)) << int(c.shared);
    EXPECT_TRUE(fs::is_directory(*trash));
    // Passing over the link also means that nothing was created behind it.
    EXPECT_FALSE(Exists(top / "real/" + uid));
  }

  // The user's own trash must be a real folder.
  TempDir top("quarnel-topdir");
  fs::create_directory(top / "target");
  // There is no further place to fall back to after .Trash- with the uid, so a link there ends in
  // an error instead of another name.
  fs::create_directory_symlink(top / "target", top / (".Trash-" + uid));
  std::string error;
  EXPECT_FALSE(TopdirTrash(top.path.string(), getuid(), error));
  EXPECT_FALSE(error.empty());
}

TEST(FreedesktopTrash, ItemsOnAnotherFileSystemGoToItsTopDirectory) {
  TempDir t("quarnel-trash");
  fs::create_directories(t / "mnt");
  const TMount tmpfs("quarnel", t / "mnt", "tmpfs", 0);
  if (!tmpfs.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
  WriteFile(t / "mnt/sub/a b", "data");
  const TTrashOutcome out = MoveToTrash(t / "mnt/sub/a b", SettingsFor(t / "share"));
  ASSERT_TRUE(out.ok) << out.error;
  // The new tmpfs has no shared .Trash folder, hence the form with the uid in the name.
  const std::string trash = t / ("mnt/.Trash-" + std::to_string(getuid()));
  EXPECT_EQ(out.trashDir, trash);
  EXPECT_EQ(ReadFile(trash + "/files/a b"), "data");
  // Relative to the top directory there.
  EXPECT_NE(ReadFile(trash + "/info/a b.trashinfo").find("\nPath=sub/a%20b\n"), std::string::npos);
  // The home trash is not even created when the item belongs to another file system.
  EXPECT_FALSE(Exists(t / "share/Trash"));
}

TEST(FreedesktopTrash, ARenameThatWouldLeaveTheFileSystemIsRefusedNotCopied) {
  TempDir t("quarnel-trash");
  WriteFile(t / "src/big", "data");
  fs::create_directories(t / "bind");
  // A bind mount shares the device of the home trash, yet no rename crosses it.
  const TMount bind(t / "src", t / "bind", nullptr, MS_BIND);
  if (!bind.Mounted()) GTEST_SKIP() << "no bind mount can be made here (needs root)";
  // The device number makes the home trash look reachable, but rename fails with EXDEV between two
  // mounts even of the same file system. Falling back to a copy is what this test rules out.
  const TTrashOutcome out = MoveToTrash(t / "bind/big", SettingsFor(t / "share"));
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.error.find("nothing was moved or copied"), std::string::npos) << out.error;
  EXPECT_EQ(ReadFile(t / "bind/big"), "data");
  EXPECT_FALSE(Exists(t / "share/Trash/files/big"));
  // The info file must be gone as well, or the trash would list an item that never arrived.
  EXPECT_FALSE(Exists(t / "share/Trash/info/big.trashinfo"));
}

}  // namespace
}  // namespace quarnel::platform
