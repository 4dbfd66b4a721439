// The kernel folder watch on a temporary tree: what each change on disk is reported as.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/notify/TFolderWatch.h"
#include "tests/platform/TempDir.h"

namespace quarnel::platform {
namespace {

namespace fs = std::filesystem;
using TKind = TWatchNotice::TKind;

// The count includes the descriptor the iterator itself has open on /proc/self/fd. That extra one
// is in both counts of a comparison, so it cancels out.
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

class FolderWatch : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* d : {"a/b", "r/inner", "d/deep", "keep"}) fs::create_directories(t / d);
    for (const char* f : {"top.txt", "a/f1", "a/b/f2", "x", "r/inner/f", "d/deep/f", "keep/f"}) Touch(t / f);
    fs::create_directories(outside / "");
    std::string error;
    watch = OpenFolderWatch(t.path.string(), wcNames | wcAttributes | wcContents, error);
    ASSERT_TRUE(watch) << error;
    // Folders are named relative to the root, as the notices name them. The root itself is not in
    // the list, yet changes directly in it, such as new.txt, are expected to be reported.
    watch->AddFolders({"a", "a/b", "r", "r/inner", "d", "d/deep", "keep"});
  }

  // The notices of one change: everything reported until a marker file made afterwards shows.
  std::vector<TWatchNotice> After(const std::function<void()>& change) {
    // The change comes before the marker, so by the time the marker's Added notice arrives the
    // notices of the change have been collected, without a sleep or a timeout. Each call takes a
    // new marker name, because one used before could end the loop too early.
    change();
    const std::string marker = "marker" + std::to_string(++markers);
    Touch(t / marker);
    std::vector<TWatchNotice> out;
    for (;;) {
      std::vector<TWatchNotice> got;
      if (!watch->Wait(got)) break;
      for (TWatchNotice& n : got) {
        // Marker notices stay out of the result: while marker3 is awaited, a late notice about
        // marker2 is skipped. Files of the cases must therefore not have names starting with
        // "marker".
        if (n.Path.starts_with("marker")) {
          if (n.Kind == TKind::Added && n.Path == marker) return out;
          continue;
        }
        out.push_back(std::move(n));
      }
    }
    return out;
  }

  // Members are destroyed in reverse order, so the watch closes before the folders it looks at are
  // removed.
  test::TempDir t{"quarnel-watch"};
  test::TempDir outside{"quarnel-outside"};
  std::unique_ptr<TFolderWatch> watch;
  int markers = 0;
};

bool Holds(const std::vector<TWatchNotice>& notices, TKind kind, const std::string& path) {
  return std::find(notices.begin(), notices.end(), TWatchNotice{kind, path}) != notices.end();
}

TEST_F(FolderWatch, EachChangeOnDiskIsReportedAsTheResultsKnowIt) {
  const struct {
    const char* what;
    std::function<void()> change;
    std::vector<TWatchNotice> expected;  // among what is reported
    std::vector<TWatchNotice> absent;
  } cases[] = {
      {"create", [&] { Touch(t / "new.txt"); }, {{TKind::Added, "new.txt"}}, {}},
      {"rm", [&] { fs::remove(t / "top.txt"); }, {{TKind::Removed, "top.txt"}}, {}},
      {"rm -rf",
       [&] { fs::remove_all(t / "a"); },
       {{TKind::Removed, "a/b/f2"}, {TKind::Removed, "a/b"}, {TKind::Removed, "a/f1"}, {TKind::Removed, "a"}},
       {}},
      {"rename inside",
       [&] { fs::rename(t / "x", t / "y"); },
       {{TKind::RenamedOld, "x"}, {TKind::RenamedNew, "y"}},
       {{TKind::Removed, "x"}}},
      // A renamed folder keeps its old path, so what goes inside it later is found in the results.
      {"rename a folder", [&] { fs::rename(t / "r", t / "r2"); }, {{TKind::RenamedOld, "r"}}, {}},
      {"delete inside the renamed folder",
       [&] { fs::remove(t / "r2/inner/f"); },
       {{TKind::Removed, "r/inner/f"}},
       {}},
      {"mv out", [&] { fs::rename(t / "d", outside / "d"); }, {{TKind::Removed, "d"}}, {}},
      // Its watches went with it: what happens out there is not reported.
      {"change outside", [&] { fs::remove(outside / "d/deep/f"); }, {}, {{TKind::Removed, "d/deep/f"}}},
      {"chmod",
       [&] { fs::permissions(t / "keep/f", fs::perms::owner_read); },
       {{TKind::Modified, "keep/f"}},
       {}},
      {"new folder", [&] { fs::create_directory(t / "fresh"); }, {{TKind::Added, "fresh"}}, {}},
      {"inside the new folder", [&] { Touch(t / "fresh/f"); }, {{TKind::Added, "fresh/f"}}, {}},
  };
  // The cases share one tree and one watch and depend on their order: deleting r2/inner/f needs
  // the earlier rename of r, and the change outside needs d to have been moved there.
  for (const auto& c : cases) {
    const std::vector<TWatchNotice> got = After(c.change);
    for (const TWatchNotice& e : c.expected)
      EXPECT_TRUE(Holds(got, e.Kind, e.Path)) << c.what << ": " << e.Path << " not reported";
    for (const TWatchNotice& e : c.absent)
      EXPECT_FALSE(Holds(got, e.Kind, e.Path)) << c.what << ": " << e.Path << " reported";
    // With nothing expected, any notice is a failure, not just the one listed as absent.
    if (c.expected.empty()) {
      EXPECT_TRUE(got.empty()) << c.what;
    }
  }
}

TEST(FolderWatchStop, AStopWakesAWaitingThreadAndClosingLeavesNoDescriptor) {
  test::TempDir t("quarnel-watch");
  const int before = OpenDescriptors();
  std::string error;
  std::unique_ptr<TFolderWatch> watch = OpenFolderWatch(t.path.string(), wcNames, error);
  ASSERT_TRUE(watch) << error;
  EXPECT_GT(OpenDescriptors(), before);
  // Starts as true so that the false checked below can only come from Wait.
  bool returned = true;
  std::thread waiter([&] {
    std::vector<TWatchNotice> got;
    returned = watch->Wait(got);
  });
  // Stop may run before the thread has entered Wait or while it is blocked there. Either way Wait
  // has to return, or the join would hang; the join also makes it valid to read returned here.
  watch->Stop();
  waiter.join();
  EXPECT_FALSE(returned);
  watch.reset();
  EXPECT_EQ(OpenDescriptors(), before);

  for (const std::string& root : {t / "missing", std::string("relative"), t / "file"}) {
    // The file is made just before its turn, so this root does exist and is refused for being a
    // regular file.
    if (root == t / "file") Touch(root);
    EXPECT_FALSE(OpenFolderWatch(root, wcNames, error)) << root;
  }
}

}  // namespace
}  // namespace quarnel::platform
