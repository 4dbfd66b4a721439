/*
 * Runs DeleteTreePermanently on real temporary trees and compares the outcome it reports with what
 * is left on disk. TDeleteFixture builds a tree with links that lead to a folder beside it, so a
 * test can delete the one and confirm that the other is unchanged. The rules carry the home
 * folder, the protected roots and the callback that can stop the walk; the outcome tells refusal,
 * failure and cancelling apart. The mount test needs root, while the unreadable folder must be met
 * without root's rights.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "platform/shell/PermanentDelete.h"
#include "platform/text/Utf.h"

using namespace quarnel::platform;
namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path, const std::string& text = "data") { std::ofstream(path) << text; }

// A missing file reads as an empty string, so comparing with a non-empty text also proves that the
// file is still there.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat looks at the link itself, so a dangling link counts as existing and a removed link does
// not hide behind its target.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A mount made by the test, taken down before the folder that holds it is removed.
struct TTestMount {
  std::string where;
  bool mounted = false;
  TTestMount(const std::string& source, const std::string& target, const char* type, unsigned long flags)
      : where(target) {
    // A failed mount is only recorded, which lets the test skip on machines that forbid mounting.
    mounted = mount(source.c_str(), target.c_str(), type, flags, nullptr) == 0;
  }
  ~TTestMount() {
    // A lazy detach works even while the mount is busy. Locals are destroyed in reverse order, so
    // a mount declared after the fixture is gone before the fixture's folder is cleaned up.
    if (mounted) umount2(where.c_str(), MNT_DETACH);
  }
};

// t/outside holds what links and mounts point at; t/tree is what gets deleted.
struct TDeleteFixture {
  // Has to stay the first member, since tree and outside are initialised from it.
  quarnel::test::TempDir t{"quarnel-delete"};
  std::string tree = t / "tree", outside = t / "outside";
  TDeleteRules rules;

  TDeleteFixture() {
    fs::create_directories(outside + "/sub");
    WriteFile(outside + "/keep.txt", "keep");
    WriteFile(outside + "/sub/keep2.txt", "keep2");
    fs::create_directories(tree + "/a/b/c");
    fs::create_directories(tree + "/empty");
    WriteFile(tree + "/a/b/c/deep.bin");
    WriteFile(tree + "/a/top.txt");
    fs::create_directory_symlink(outside, tree + "/linkdir");
    fs::create_symlink(outside + "/keep.txt", tree + "/linkfile");
    fs::create_symlink(tree + "/nowhere", tree + "/dangling");
    // Only named here, not created; a test that needs the folder makes it.
    rules.homeFolder = t / "home";
  }

  void ExpectOutsideIntact() const {
    EXPECT_EQ(ReadFile(outside + "/keep.txt"), "keep");
    EXPECT_EQ(ReadFile(outside + "/sub/keep2.txt"), "keep2");
  }
};

}  // namespace

TEST(PermanentDelete, RemovesTheTreeButNothingItsLinksPointAt) {
  TDeleteFixture f;
  const TDeleteOutcome out = DeleteTreePermanently(f.tree, f.rules);
  EXPECT_TRUE(out.Complete()) << (out.failures.empty() ? ""
                                                       : out.failures[0].path + ": " + out.failures[0].what);
  EXPECT_FALSE(Exists(f.tree));
  // tree, a, b, c, deep.bin, top.txt, empty, linkdir, linkfile, dangling
  EXPECT_EQ(out.removed, 10u);
  f.ExpectOutsideIntact();
}

TEST(PermanentDelete, ALinkGivenAsTheTargetIsRemovedAloneAndAFileToo) {
  TDeleteFixture f;
  // A count of 1 shows that the link to a folder was not walked, although its target holds two
  // files and a subfolder.
  for (const char* name : {"/linkdir", "/linkfile", "/a/top.txt"}) {
    const TDeleteOutcome out = DeleteTreePermanently(f.tree + name, f.rules);
    EXPECT_TRUE(out.Complete()) << name;
    EXPECT_EQ(out.removed, 1u) << name;
    EXPECT_FALSE(Exists(f.tree + name)) << name;
  }
  EXPECT_TRUE(Exists(f.tree + "/a/b/c/deep.bin"));
  f.ExpectOutsideIntact();
}

// A name that is not valid UTF-8 goes through the display text and back to the same bytes,
// so the delete hits that file and not the one a lossy conversion would name.
TEST(PermanentDelete, NamesThatAreNotUtf8HitTheRightFile) {
  TDeleteFixture f;
  // The lookalike carries U+FFFD twice, the name that results when each of the two bad bytes is
  // replaced.
  const std::string bad = f.tree + "/bad\xff\xfe name",
                    lookalike = f.tree + "/bad\xef\xbf\xbd\xef\xbf\xbd name";
  fs::create_directory(bad);
  WriteFile(bad + "/inner\x80");
  WriteFile(lookalike, "lookalike");

  const std::string roundTrip = Utf16ToUtf8(Utf8ToUtf16(bad));
  const TDeleteOutcome out = DeleteTreePermanently(roundTrip, f.rules);
  EXPECT_TRUE(out.Complete());
  // The folder and the file inside it, whose own name also holds an invalid byte.
  EXPECT_EQ(out.removed, 2u);
  EXPECT_FALSE(Exists(bad));
  EXPECT_EQ(ReadFile(lookalike), "lookalike");

  EXPECT_TRUE(DeleteTreePermanently(f.tree, f.rules).Complete());
  EXPECT_FALSE(Exists(f.tree));
}

TEST(PermanentDelete, RefusesRootsAndPathsItCannotTrust) {
  TDeleteFixture f;
  fs::create_directories(f.t / "home/docs");
  WriteFile(f.t / "home/docs/letter.txt");
  fs::create_directory_symlink(f.t / "home", f.t / "homelink");
  // Guarding a/b also blocks a and the tree itself, because deleting a parent would take the
  // protected folder along.
  f.rules.protectedRoots = {f.tree + "/a/b"};

  // The length 5 in the NUL case keeps the bytes behind the terminator; a plain C string would end
  // after "/a" and name a different path. The cases share one fixture, so a path wrongly deleted
  // by one of them shows up in the existence checks after the loop.
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {"/", "the root folder"},
      {"//", "the root folder written twice"},
      {f.t / "home", "the home folder"},
      {f.t / "home/", "the home folder with a trailing slash"},
      {f.t / "homelink/../home", "a \"..\" component"},
      {f.t.path.string(), "a folder above the home folder"},
      {f.tree + "/a/b", "a protected source root"},
      {f.tree + "/./a/b", "a \".\" component"},
      {f.tree + "/a", "a folder above a protected root"},
      {f.tree, "a folder above a protected root, two levels"},
      {"tree/a", "a relative path"},
      {"", "an empty path"},
      {f.tree + std::string("/a\0/b", 5), "an embedded NUL"},
      {f.tree + "/missing", "a path that does not exist"},
  };
  for (const auto& c : cases) {
    const TDeleteOutcome out = DeleteTreePermanently(c.path, f.rules);
    EXPECT_TRUE(out.refused) << c.why;
    // Stops the test here if the list is empty, since the next line reads its first element.
    ASSERT_EQ(out.failures.size(), 1u) << c.why;
    EXPECT_FALSE(out.failures[0].what.empty()) << c.why;
    EXPECT_EQ(out.removed, 0u) << c.why;
  }
  EXPECT_TRUE(Exists(f.t / "home/docs/letter.txt"));
  EXPECT_TRUE(Exists(f.tree + "/a/b/c/deep.bin"));

  // The home folder reached through a link is still the home folder; the link itself may go.
  const TDeleteOutcome viaLink = DeleteTreePermanently(f.t / "homelink/docs", f.rules);
  // docs lies below the home folder and is neither that folder nor a parent of it, so the path
  // through the link is allowed and the real home/docs goes.
  EXPECT_TRUE(viaLink.Complete());
  EXPECT_FALSE(Exists(f.t / "home/docs"));
  // The rule now names the home folder by its link while the target uses the real path. The two
  // spellings differ, so comparing the strings alone would not lead to a refusal.
  f.rules.homeFolder = f.t / "homelink";
  EXPECT_TRUE(DeleteTreePermanently(f.t / "home", f.rules).refused);
}

TEST(PermanentDelete, MountsInsideTheTreeAreNotCrossedAndAMountPointIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  TDeleteFixture f;
  fs::create_directory(f.tree + "/ram");
  fs::create_directory(f.tree + "/bound");
  TTestMount ram("none", f.tree + "/ram", "tmpfs", 0);
  if (!ram.mounted) GTEST_SKIP() << "tmpfs cannot be mounted here";
  WriteFile(f.tree + "/ram/in-tmpfs.txt", "tmpfs");
  // Same file system as the tree: only the mount id tells it apart.
  TTestMount bound(f.outside, f.tree + "/bound", nullptr, MS_BIND);
  ASSERT_TRUE(bound.mounted);

  // A mount point handed over as the target is refused outright, whereas one met during the walk
  // below is a failure entry and the walk goes on.
  for (const char* mountPoint : {"/ram", "/bound"}) {
    const TDeleteOutcome out = DeleteTreePermanently(f.tree + mountPoint, f.rules);
    EXPECT_TRUE(out.refused) << mountPoint;
  }

  const TDeleteOutcome out = DeleteTreePermanently(f.tree, f.rules);
  EXPECT_FALSE(out.Complete());
  std::vector<std::string> failed;
  for (const auto& fail : out.failures) failed.push_back(fail.path);
  // The order in which a folder lists its entries is not fixed, so the paths are sorted before
  // they are compared.
  std::sort(failed.begin(), failed.end());
  // The tree's root stays because the mount points stay; it is not listed a second time.
  EXPECT_EQ(failed, (std::vector<std::string>{f.tree + "/bound", f.tree + "/ram"}));
  EXPECT_EQ(ReadFile(f.tree + "/ram/in-tmpfs.txt"), "tmpfs");
  f.ExpectOutsideIntact();
  EXPECT_FALSE(Exists(f.tree + "/a"));
  EXPECT_FALSE(Exists(f.tree + "/linkdir"));
}

// Root reads every folder, so the check runs as nobody in a child process of its own.
TEST(PermanentDelete, AnUnreadableFolderIsReportedAndTheRestGoes) {
  const auto check = []() -> bool {
    // Created inside the child, after the change of user, so that "nobody" owns the folder and may
    // change its modes.
    quarnel::test::TempDir t("quarnel-delete-nobody");
    const std::string tree = t / "tree";
    fs::create_directories(tree + "/locked/inner");
    WriteFile(tree + "/locked/inner/x");
    WriteFile(tree + "/free.txt");
    // Mode 0 shuts out the owner too, as long as that owner is not root.
    chmod((tree + "/locked").c_str(), 0);
    TDeleteRules rules;
    rules.homeFolder = t / "home";
    const TDeleteOutcome out = DeleteTreePermanently(tree, rules);
    // The rights come back before the result is judged: Exists must be able to look below the
    // folder, and the temporary folder must be removable.
    chmod((tree + "/locked").c_str(), 0700);
    const bool ok = !out.refused && out.failures.size() == 1 && out.failures[0].path == tree + "/locked" &&
                    out.failures[0].what == std::generic_category().message(EACCES) &&
                    !Exists(tree + "/free.txt") && Exists(tree + "/locked/inner/x");
    for (const auto& fail : out.failures) fprintf(stderr, "%s: %s\n", fail.path.c_str(), fail.what.c_str());
    return ok;
  };
  const auto asNobody = [&]() -> int {
    // The group goes first, because after setuid the process may no longer change it. Code 2 marks
    // a failed switch and 1 a failed check; a run that is not root keeps its own user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 2;
    return check() ? 0 : 1;
  };
  // In this style the child starts the test program afresh instead of carrying on from a bare
  // fork, which matters once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // _Exit ends the child with the code of asNobody and runs no exit handlers. The pattern accepts
  // whatever the child prints, so the code alone decides.
  EXPECT_EXIT(std::_Exit(asNobody()), ::testing::ExitedWithCode(0), ".*");
}

TEST(PermanentDelete, TheCallerCanStopTheWalk) {
  TDeleteFixture f;
  fs::create_directory(f.tree + "/many");
  for (int i = 0; i < 200; ++i) WriteFile(f.tree + "/many/f" + std::to_string(i));
  uint64_t asked = 0;
  // Says stop the first time it is asked and notes the count it was given. The later comparison
  // with out.removed proves that nothing more was deleted after that answer.
  f.rules.keepGoing = [&](uint64_t removed) {
    asked = removed;
    return false;
  };
  const TDeleteOutcome out = DeleteTreePermanently(f.tree, f.rules);
  EXPECT_TRUE(out.cancelled);
  EXPECT_FALSE(out.Complete());
  EXPECT_TRUE(out.failures.empty());
  EXPECT_EQ(out.removed, asked);
  EXPECT_TRUE(Exists(f.tree));
  f.ExpectOutsideIntact();
}
