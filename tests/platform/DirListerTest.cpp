// Listing a folder with its stat calls shared out among threads.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/walk/TDirLister.h"
#include "tests/platform/TempDir.h"

using namespace quarnel::platform;

namespace {

// A sharer that runs the pieces on three threads, last piece first, and can act between the
// names and the stat calls.
struct ThreadedSharer : TStatSharer {
  std::function<void()> before;
  int calls = 0;
  size_t count = 0;
  void Share(size_t n, const std::function<void(size_t, size_t)>& statRange) override {
    ++calls;
    count = n;
    if (before) before();
    constexpr size_t kPiece = 100;
    const size_t pieces = (n + kPiece - 1) / kPiece;
    std::atomic<size_t> next{0};
    auto run = [&] {
      for (size_t k; (k = next.fetch_add(1)) < pieces;) {
        const size_t piece = pieces - 1 - k;
        statRange(piece * kPiece, std::min(n, (piece + 1) * kPiece));
      }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) threads.emplace_back(run);
    for (auto& t : threads) t.join();
  }
};

// Name -> (size, mode, inode) of a listing, so listings compare whatever their order.
std::map<std::string, std::tuple<uint64_t, uint32_t, uint64_t>> Entries(const TDirListing& l) {
  std::map<std::string, std::tuple<uint64_t, uint32_t, uint64_t>> out;
  for (const TDirEntry& e : l.Entries) out[std::string(l.Name(e))] = {e.Stat.Size, e.Stat.Mode, e.Stat.Inode};
  return out;
}

struct Folder {
  quarnel::test::TempDir dir{"quarnel-lister"};
  explicit Folder(int files) {
    for (int i = 0; i < files; ++i)
      std::ofstream(dir / ("f" + std::to_string(i))) << std::string(i % 97, 'x');
    mkdir((dir / "sub").c_str(), 0755);
  }
  int Open() const { return open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }
};

}  // namespace

TEST(DirLister, SharedStatCallsGiveTheSameListing) {
  const TDirLister& lister = SystemDirLister();
  for (int files : {10, int(TDirLister::kShareFrom) - 1, 2500}) {
    SCOPED_TRACE(files);
    Folder f(files);
    const int fd = f.Open();
    ASSERT_GE(fd, 0);
    TDirListing alone, shared;
    ASSERT_EQ(lister.ListFolder(fd, f.dir.path, alone, nullptr), 0);
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    ThreadedSharer sharer;
    ASSERT_EQ(lister.ListFolder(fd, f.dir.path, shared, nullptr, &sharer), 0);
    close(fd);
    // Small folders are not worth a hand-over.
    EXPECT_EQ(sharer.calls, files + 1 >= int(TDirLister::kShareFrom) ? 1 : 0);
    EXPECT_EQ(Entries(shared).size(), size_t(files) + 1);
    EXPECT_EQ(Entries(shared), Entries(alone));
    EXPECT_EQ(std::get<0>(Entries(shared)["f96"]), files > 96 ? 96u : 0u);
    EXPECT_TRUE(S_ISDIR(std::get<1>(Entries(shared)["sub"])));
  }
}

TEST(DirLister, EntriesGoneBeforeTheirStatAreLeftOut) {
  Folder f(2000);
  ThreadedSharer sharer;
  // Between the names and the stat calls every other file is deleted.
  sharer.before = [&] {
    for (int i = 0; i < 2000; i += 2) unlink((f.dir / ("f" + std::to_string(i))).c_str());
  };
  const int fd = f.Open();
  TDirListing out;
  ASSERT_EQ(SystemDirLister().ListFolder(fd, f.dir.path, out, nullptr, &sharer), 0);
  close(fd);
  EXPECT_EQ(sharer.count, 2001u);
  const auto entries = Entries(out);
  EXPECT_EQ(entries.size(), 1001u);
  EXPECT_FALSE(entries.count("f0"));
  ASSERT_TRUE(entries.count("f1999"));
  EXPECT_EQ(std::get<0>(entries.at("f1999")), 1999u % 97);
}

TEST(DirLister, CancelDuringTheStatCallsEndsWithAConsistentListing) {
  Folder f(2000);
  std::atomic<bool> cancel{false};
  ThreadedSharer sharer;
  sharer.before = [&] { cancel = true; };
  const int fd = f.Open();
  TDirListing out;
  ASSERT_EQ(SystemDirLister().ListFolder(fd, f.dir.path, out, &cancel, &sharer), 0);
  close(fd);
  // Whatever was kept was stat-ed: no entry keeps only what the names said.
  EXPECT_LT(out.Entries.size(), 2001u);
  for (const TDirEntry& e : out.Entries) EXPECT_NE(e.Stat.Device, 0u) << out.Name(e);
}
