// The folder walk on real trees made in a temporary folder, and on listers that fail.

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>

#include "engine/TNTFS_FILES.h"
#include "engine/records/TReadState.h"
#include "engine/walk/TSlowScan.h"
#include "platform/text/Utf.h"
#include "platform/walk/TDirLister.h"

using namespace quarnel::engine;
using quarnel::platform::TDirLister;
using quarnel::platform::TDirListing;
using quarnel::platform::Utf16ToUtf8;

namespace {

constexpr uint32_t kDir = 0x10, kReadOnly = 0x01, kHidden = 0x02, kArchive = 0x20, kSparse = 0x200,
                   kReparse = 0x400;

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_DP || type == FTW_D || type == FTW_DNR) {
    chmod(path, 0700);
    return rmdir(path) == 0 ? 0 : 0;
  }
  unlink(path);
  return 0;
}

// A temporary folder, removed with everything below it (unreadable folders included).
class TempTree {
public:
  TempTree() {
    char tmpl[] = "/tmp/quarnel-walk-XXXXXX";
    const char* p = mkdtemp(tmpl);
    if (!p) throw std::runtime_error("mkdtemp");
    root = p;
  }
  ~TempTree() {
    for (const auto& m : mounts) umount2(m.c_str(), MNT_DETACH);
    // Unreadable folders first get their rights back, or nftw cannot go below them.
    for (const auto& d : locked) chmod(d.c_str(), 0700);
    nftw(root.c_str(), RemoveEntry, 32, FTW_DEPTH | FTW_PHYS);
  }
  std::string Path(const std::string& rel) const { return rel.empty() ? root : root + "/" + rel; }
  void Dir(const std::string& rel) { ASSERT_EQ(mkdir(Path(rel).c_str(), 0755), 0) << rel; }
  void File(const std::string& rel, size_t bytes) {
    std::ofstream f(Path(rel), std::ios::binary);
    f << std::string(bytes, 'x');
  }
  void Sparse(const std::string& rel, off_t size) {
    const int fd = open(Path(rel).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
  }
  std::string root;
  std::vector<std::string> locked;
  std::vector<std::string> mounts;
};

std::unique_ptr<TNTFS_FILES> Walk(const std::string& path, int workers, const TDirLister* lister = nullptr,
                                  bool forced = false, const std::u16string& exclude = u"") {
  TSourceDescriptor d;
  d.Kind = TSourceKind::Walk;
  d.Path = path;
  d.ForceRecordRead = forced;
  auto r = std::make_unique<TNTFS_FILES>(d);
  r->FWalkMaxWorkers = workers;
  r->FDirLister = lister;
  r->ProcessMFTRecords(u"", exclude, false, false, false);
  return r;
}

// Records by path below the root ("" is the root).
std::map<std::string, PMFT_RECORD> ByPath(const TNTFS_FILES& r) {
  std::map<std::string, PMFT_RECORD> out;
  const std::string root = Utf16ToUtf8(r.MFTRoot->Name());
  for (PMFT_RECORD rec : r.FFileList) {
    if (!rec) continue;
    std::string p = Utf16ToUtf8(GetRecordPath(*rec));
    p = p.size() > root.size() ? p.substr(root.size() + (root == "/" ? 0 : 1)) : "";
    EXPECT_TRUE(out.emplace(p, rec).second) << "stored twice: " << p;
  }
  return out;
}

// What two walks must agree on for every record (which name of a hard link counts aside).
using Row = std::tuple<std::string, bool, uint64_t, uint64_t, uint32_t, double>;
std::set<Row> Rows(const TNTFS_FILES& r) {
  std::set<Row> rows;
  for (const auto& [path, rec] : ByPath(r))
    rows.emplace(path, rec->IsFolder(), rec->FileSize, rec->AllocSize, rec->DOSAttrib, rec->ModifiedDate);
  return rows;
}

// Every stored record hangs below a stored folder by number and by pointer; numbers are
// unique: the root 5, the rest 24 on, in list order.
void ExpectConsistent(const TNTFS_FILES& r) {
  ASSERT_FALSE(r.FFileList.empty());
  EXPECT_EQ(r.FFileList[0]->RecNo, 5u);
  std::set<const TMFT_RECORD*> stored(r.FFileList.begin(), r.FFileList.end());
  for (size_t i = 1; i < r.FFileList.size(); ++i) {
    const TMFT_RECORD* rec = r.FFileList[i];
    EXPECT_EQ(rec->RecNo, 23 + i);
    ASSERT_NE(rec->ParentMFTRec, nullptr);
    EXPECT_TRUE(stored.count(rec->ParentMFTRec));
    EXPECT_TRUE(rec->ParentMFTRec->IsFolder());
    EXPECT_EQ(rec->ParentRec, rec->ParentMFTRec->RecNo);
    EXPECT_LT(rec->ParentRec, rec->RecNo);
    EXPECT_EQ(r.SearchFileRec(rec->RecNo), static_cast<int64_t>(i));
    if (rec->IsFolder()) {
      EXPECT_EQ(r.FDirList[r.SearchDirRec(rec->RecNo)], rec);
    }
  }
  // The folder list holds every folder once, in number order.
  size_t folders = 0;
  for (const TMFT_RECORD* rec : r.FFileList) folders += rec->IsFolder() ? 1 : 0;
  EXPECT_EQ(r.FDirList.size(), folders);
  for (size_t i = 1; i < r.FDirList.size(); ++i) EXPECT_LT(r.FDirList[i - 1]->RecNo, r.FDirList[i]->RecNo);
}

// A tree of many small folders for the comparisons: 4 x 5 x 6 folders, 7 files each.
void MakeWideTree(TempTree& t) {
  for (int a = 0; a < 4; ++a) {
    t.Dir("a" + std::to_string(a));
    for (int b = 0; b < 5; ++b) {
      const std::string ab = "a" + std::to_string(a) + "/b" + std::to_string(b);
      t.Dir(ab);
      for (int c = 0; c < 6; ++c) {
        const std::string abc = ab + "/c" + std::to_string(c);
        t.Dir(abc);
        for (int f = 0; f < 7; ++f)
          t.File(abc + "/f" + std::to_string(f), (a * 1000 + b * 100 + c * 10 + f) * 3);
      }
    }
  }
}

// Runs a hook on every listing the newer way makes, then lists for real.
class HookedLister : public TDirLister {
public:
  std::function<void(const std::string&)> onList;
  std::function<void(const std::string&)> onOpen;  // a path, or a name below an open folder
  int OpenFolder(int parentFd, const char* name, bool follow) const override {
    if (onOpen) onOpen(name);
    return TDirLister::OpenFolder(parentFd, name, follow);
  }
  int ListFolder(int fd, const std::string& path, TDirListing& out, const std::atomic<bool>* cancel,
                 quarnel::platform::TStatSharer* sharer) const override {
    if (onList) onList(path);
    return TDirLister::ListFolder(fd, path, out, cancel, sharer);
  }
};

}  // namespace

TEST(FolderWalk, FixtureTreeRecordsSizesAndFlags) {
  TempTree t;
  t.Dir("a");
  t.File("a/a1.txt", 100);
  t.Dir("a/sub");
  t.File("a/sub/deep.bin", 5000);
  t.Dir("b");
  t.Sparse("sparse.img", 10 << 20);
  t.File(".hidden", 0);
  t.File("ro.txt", 7);
  chmod(t.Path("ro.txt").c_str(), 0444);
  ASSERT_EQ(symlink("a", t.Path("link-to-dir").c_str()), 0);
  ASSERT_EQ(symlink("a/a1.txt", t.Path("link-to-file").c_str()), 0);
  t.File("hard1", 8192);
  ASSERT_EQ(link(t.Path("hard1").c_str(), t.Path("hard2").c_str()), 0);
  const std::string badName = "bad\xff\xfe-name";
  t.File(badName, 3);
  const std::string umlaut =
      "Gr\xc3\xbc\xc3\x9f"
      "e.txt";
  t.File(umlaut, 11);

  // A trailing "/" is not part of the root's name.
  auto r = Walk(t.root + "/", 0);
  ASSERT_FALSE(r->WasError) << Utf16ToUtf8(r->ErrorMEssage);
  ExpectConsistent(*r);
  EXPECT_EQ(Utf16ToUtf8(r->MFTRoot->Name()), t.root);
  auto recs = ByPath(*r);
  const std::set<std::string> expected = {
      "",       "a",           "a/a1.txt",     "a/sub", "a/sub/deep.bin", "b",     "sparse.img", ".hidden",
      "ro.txt", "link-to-dir", "link-to-file", "hard1", "hard2",          badName, umlaut};
  std::set<std::string> got;
  for (auto& [p, rec] : recs) got.insert(p);
  EXPECT_EQ(got, expected);

  struct Case {
    std::string path;
    bool folder;
    uint64_t size;
    uint32_t attribSet, attribClear;
  } cases[] = {
      {"a", true, 4096, kDir, kReparse | kArchive},
      {"a/a1.txt", false, 100, kArchive, kDir | kSparse | kReadOnly | kHidden},
      {"a/sub/deep.bin", false, 5000, kArchive, kSparse},
      {"sparse.img", false, 10 << 20, kArchive | kSparse, kDir},
      {".hidden", false, 0, kHidden | kArchive, kSparse},
      {"ro.txt", false, 7, kReadOnly | kArchive, 0},
      // Symbolic links are stored with their own size and never followed.
      {"link-to-dir", false, 1, kReparse, kDir | kArchive},
      {"link-to-file", false, 8, kReparse, kDir | kArchive},
      {badName, false, 3, kArchive, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(recs.count(c.path));
    const TMFT_RECORD& rec = *recs[c.path];
    EXPECT_EQ(rec.IsFolder(), c.folder);
    EXPECT_EQ(rec.FileRecFlags, c.folder ? 2 : 0);
    if (!c.folder) {
      EXPECT_EQ(rec.FileSize, c.size);
    }
    EXPECT_EQ(rec.DOSAttrib & c.attribSet, c.attribSet);
    EXPECT_EQ(rec.DOSAttrib & c.attribClear, 0u);
    EXPECT_GT(rec.ModifiedDate, 40000.0);  // after 2009
  }
  EXPECT_EQ(recs["sparse.img"]->AllocSize, 0u);
  EXPECT_GE(recs["a/sub/deep.bin"]->AllocSize, 5000u);
  EXPECT_EQ(recs["a/sub/deep.bin"]->ParentMFTRec, recs["a/sub"]);
  EXPECT_EQ(recs["a/sub"]->ParentMFTRec, recs["a"]);
  EXPECT_EQ(recs["a"]->ParentMFTRec, r->MFTRoot);

  // The two names of the hard-linked file count its data once.
  EXPECT_NE(recs["hard1"]->DoNotCountFlag, recs["hard2"]->DoNotCountFlag);
  EXPECT_FALSE(recs["a/a1.txt"]->DoNotCountFlag);

  // Names round-trip to the same bytes, invalid UTF-8 included.
  for (auto& [p, rec] : recs) {
    if (p.empty()) continue;
    const std::string leaf = p.substr(p.rfind('/') + 1);
    EXPECT_EQ(Utf16ToUtf8(rec->Name()), leaf);
    struct stat st;
    EXPECT_EQ(lstat(t.Path(p).c_str(), &st), 0) << p;
  }

  // Totals, summed here: every file once, a hard link's data once.
  uint64_t bytes = 0, alloc = 0, files = 0, folders = 0;
  for (auto& [p, rec] : recs) {
    if (p.empty()) continue;
    if (rec->IsFolder()) {
      ++folders;
      continue;
    }
    ++files;
    bytes += rec->FileSize;
    if (!rec->DoNotCountFlag) alloc += rec->AllocSize;
  }
  EXPECT_EQ(folders, 3u);
  EXPECT_EQ(files, 11u);
  EXPECT_EQ(bytes, 100u + 5000 + (10 << 20) + 7 + 1 + 8 + 8192 * 2 + 3 + 11);
  EXPECT_EQ(alloc, recs["a/a1.txt"]->AllocSize + recs["a/sub/deep.bin"]->AllocSize +
                       recs["ro.txt"]->AllocSize + recs["hard1"]->AllocSize + recs[badName]->AllocSize +
                       recs[umlaut]->AllocSize);

  // The roll-up agrees: counts, bytes, and the hard link's data once.
  r->CalculateDirSizes(true, false, true, false, false);
  const TMFT_RECORD& root = *r->MFTRoot;
  EXPECT_EQ(root.SubFoldersNumFiles(), 11);
  EXPECT_EQ(root.SubFoldersNumDirs(), 3);
  EXPECT_EQ(root.SubFoldersTotSize, bytes);
  EXPECT_EQ(root.SubFoldersTotSizeAlloc, alloc);
  EXPECT_EQ(recs["a"]->SubFoldersTotSize, 5100u);
  EXPECT_EQ(recs["a"]->SubFoldersNumFiles(), 2);
}

TEST(FolderWalk, ProgressEndsAtAllFilesAndFolders) {
  TempTree t;
  // Three empty sub-folders: each owns a third of the root's share, together all of it.
  t.Dir("x");
  t.Dir("y");
  t.Dir("z");
  t.File("y/f", 1);
  TSourceDescriptor d;
  d.Path = t.root;
  TNTFS_FILES r(d);
  r.FWalkMaxWorkers = 0;
  std::vector<std::tuple<int, int64_t, int64_t>> reports;
  r.OnProgress = [&](int, int pct, int64_t files, int64_t dirs) { reports.emplace_back(pct, files, dirs); };
  {
    TSlowScan scan(r, u"", false);
    scan.Run();
    EXPECT_DOUBLE_EQ(scan.Score(), 1.0);
  }
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), std::make_tuple(100, int64_t{1}, int64_t{3}));
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_GE(std::get<0>(reports[i]), std::get<0>(reports[i - 1]));
}

TEST(FolderWalk, ThreadedSingleAndOlderWalksAgree) {
  TempTree t;
  MakeWideTree(t);
  t.File("top.txt", 12345);
  // A folder large enough for its stat calls to be shared among the threads.
  t.Dir("a2/big");
  for (int i = 0; i < 1500; ++i) t.File("a2/big/n" + std::to_string(i), i % 50);
  auto single = Walk(t.root, 0);
  const auto rows = Rows(*single);
  EXPECT_EQ(rows.size(), 1u + 4 + 20 + 120 + 840 + 1 + 1 + 1500);
  ExpectConsistent(*single);
  for (int workers : {1, 4, -1}) {
    SCOPED_TRACE(workers);
    auto threaded = Walk(t.root, workers);
    ExpectConsistent(*threaded);
    EXPECT_EQ(Rows(*threaded), rows);
  }
  // The older listing (readdir + fstatat), as forced by the user, gives the same records.
  auto older = Walk(t.root, 4, nullptr, true);
  ExpectConsistent(*older);
  EXPECT_EQ(Rows(*older), rows);
}

TEST(FolderWalk, WorkerThatThrowsEndsInACompleteOlderWalk) {
  TempTree t;
  MakeWideTree(t);
  const auto expected = Rows(*Walk(t.root, 0));
  for (int workers : {0, 4}) {
    SCOPED_TRACE(workers);
    HookedLister lister;
    std::atomic<int> thrown{0};
    // Several folders deep in the tree throw, so with workers one of them throws on a worker.
    lister.onList = [&](const std::string& path) {
      if (path.find("/c3") != std::string::npos && thrown.fetch_add(1) < 3)
        throw std::runtime_error("listing broke");
    };
    auto r = Walk(t.root, workers, &lister);
    EXPECT_GE(thrown.load(), 1);
    EXPECT_FALSE(r->WasError);
    ExpectConsistent(*r);
    EXPECT_EQ(Rows(*r), expected);  // nothing lost, nothing stored twice
  }
}

TEST(FolderWalk, FolderThatFailsTheNewerWayIsListedTheOlderWay) {
  TempTree t;
  MakeWideTree(t);
  const auto expected = Rows(*Walk(t.root, 0));
  struct FailingLister : TDirLister {
    int ListFolder(int fd, const std::string& path, TDirListing& out, const std::atomic<bool>* cancel,
                   quarnel::platform::TStatSharer* sharer) const override {
      if (path.ends_with("/b2")) return EIO;
      return TDirLister::ListFolder(fd, path, out, cancel, sharer);
    }
  } lister;
  auto r = Walk(t.root, 4, &lister);
  ExpectConsistent(*r);
  EXPECT_EQ(Rows(*r), expected);
}

TEST(FolderWalk, ExcludeFilterPrunesWhileWalking) {
  TempTree t;
  MakeWideTree(t);
  t.File("a0/junk.tmp", 5);
  t.Dir("a1/skip.tmp");
  t.File("a1/skip.tmp/inner.txt", 5);
  const auto all = Rows(*Walk(t.root, 0));
  // Expected: the full walk less what the filter names and everything below it.
  auto without = [&](auto drop) {
    std::set<Row> rows;
    for (const Row& row : all) {
      const std::string& p = std::get<0>(row);
      if (!drop(p)) rows.insert(row);
    }
    return rows;
  };
  auto below = [](const std::string& p, const std::string& leaf) {
    return p == leaf || p.ends_with("/" + leaf) || p.find("/" + leaf + "/") != std::string::npos ||
           p.starts_with(leaf + "/");
  };
  struct Case {
    std::u16string text;
    std::function<bool(const std::string&)> drop;
  } cases[] = {
      // Neither the file nor the folder named *.tmp is stored, nor anything inside the folder.
      {u"*.tmp", [&](const std::string& p) { return p.find(".tmp") != std::string::npos; }},
      // A regular expression on names prunes whole sub-trees.
      {u"/^c[12]$/", [&](const std::string& p) { return below(p, "c1") || below(p, "c2"); }},
      // A path item switches to full paths: folder a1/b2 and all below it.
      {u"a1/b2", [&](const std::string& p) { return p.starts_with("a1/b2"); }},
      // Two groups, both must match: the name holds "3" and starts with "c" or ends in ".tmp".
      {u"3 *.tmp|c*", [&](const std::string& p) { return below(p, "c3"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    const auto expected = without(c.drop);
    EXPECT_LT(expected.size(), all.size());
    for (int workers : {0, 4}) {
      auto r = Walk(t.root, workers, nullptr, false, c.text);
      ExpectConsistent(*r);
      EXPECT_EQ(Rows(*r), expected) << workers;
      for (PMFT_RECORD rec : r->FFileList) EXPECT_FALSE(rec->Filtered);
    }
    auto older = Walk(t.root, 0, nullptr, true, c.text);
    EXPECT_EQ(Rows(*older), expected);
  }
}

TEST(FolderWalk, CancelReturnsAConsistentPartialTree) {
  TempTree t;
  MakeWideTree(t);
  for (int workers : {0, 4}) {
    SCOPED_TRACE(workers);
    HookedLister lister;
    std::atomic<int> listed{0};
    TNTFS_FILES* reader = nullptr;
    lister.onList = [&](const std::string&) {
      if (listed.fetch_add(1) == 20) reader->CancelProcess();
    };
    TSourceDescriptor d;
    d.Path = t.root;
    TNTFS_FILES r(d);
    reader = &r;
    r.FWalkMaxWorkers = workers;
    r.FDirLister = &lister;
    r.ProcessMFTRecords(u"", u"", false, false, false);
    EXPECT_TRUE(r.Cancelled());
    ExpectConsistent(r);
    EXPECT_GT(r.FFileList.size(), 20u);
    EXPECT_LT(r.FFileList.size(), 985u);
    // Workers stop before their next folder: only the few in hand when cancelled go on.
    EXPECT_LT(listed.load(), 40);
  }
}

TEST(FolderWalk, VanishedAndUnreadableFoldersAreStoredAndTheWalkGoesOn) {
  TempTree t;
  t.Dir("gone");
  t.File("gone/x", 1);
  t.Dir("keep");
  t.File("keep/y", 2);
  const bool root = geteuid() == 0;
  if (!root) {
    t.Dir("locked");
    t.File("locked/secret", 3);
    chmod(t.Path("locked").c_str(), 0);
    t.locked.push_back(t.Path("locked"));
  }
  HookedLister lister;
  // The folder is deleted between its parent's listing and its own opening (by path or
  // by name below its open parent).
  lister.onOpen = [&](const std::string& name) {
    if (name == "gone" || name.ends_with("/gone")) {
      unlink(t.Path("gone/x").c_str());
      rmdir(t.Path("gone").c_str());
    }
  };
  auto r = Walk(t.root, 0, &lister);
  EXPECT_FALSE(r->WasError);
  ExpectConsistent(*r);
  auto recs = ByPath(*r);
  EXPECT_TRUE(recs.count("gone") && recs["gone"]->IsFolder());
  EXPECT_FALSE(recs.count("gone/x"));
  EXPECT_TRUE(recs.count("keep/y"));
  if (!root) {
    EXPECT_TRUE(recs.count("locked") && recs["locked"]->IsFolder());
    EXPECT_FALSE(recs.count("locked/secret"));
  }
}

TEST(FolderWalk, MountPointsAreStoredNotEntered) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  TempTree t;
  t.Dir("tmpfs");
  t.Dir("bind");
  t.Dir("src");
  t.File("src/inside", 5);
  if (mount("quarnel-test", t.Path("tmpfs").c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
  t.mounts.push_back(t.Path("tmpfs"));
  t.File("tmpfs/on-tmpfs", 9);
  const bool bound = mount(t.Path("src").c_str(), t.Path("bind").c_str(), nullptr, MS_BIND, nullptr) == 0;
  if (bound) t.mounts.push_back(t.Path("bind"));
  for (bool forced : {false, true}) {
    SCOPED_TRACE(forced);
    auto r = Walk(t.root, 2, nullptr, forced);
    auto recs = ByPath(*r);
    ASSERT_TRUE(recs.count("tmpfs"));
    EXPECT_TRUE(recs["tmpfs"]->IsFolder());
    EXPECT_EQ(recs["tmpfs"]->DOSAttrib & (kReparse | kDir), kReparse | kDir);
    EXPECT_FALSE(recs.count("tmpfs/on-tmpfs"));
    EXPECT_TRUE(recs.count("src/inside"));
    // A bind mount of the same file system shows only as a mount root, to the newer way.
    if (bound && !forced) {
      EXPECT_FALSE(recs.count("bind/inside"));
    }
  }
}

TEST(FolderWalk, RootSlashKeepsItsNameAndChildPathsHaveOneSlash) {
  // Lists "/" as holding one folder and one file, without walking the real root.
  struct RootLister : TDirLister {
    int ListFolder(int, const std::string& path, TDirListing& out, const std::atomic<bool>*,
                   quarnel::platform::TStatSharer*) const override {
      out.Clear();
      if (path != "/") return 0;
      for (const char* n : {"x", "y"}) {
        quarnel::platform::TDirEntry e;
        e.NameOffset = static_cast<uint32_t>(out.Names.size());
        e.NameLength = 1;
        out.Names += n;
        StatPath(std::string("/"), e.Stat, false);
        if (n[0] == 'y') e.Stat.Mode = S_IFREG | 0644;
        out.Entries.push_back(e);
      }
      return 0;
    }
    int ListFolderOlder(const std::string&, bool, TDirListing& out, const std::atomic<bool>*) const override {
      out.Clear();
      return 0;
    }
  } lister;
  auto r = Walk("/", 0, &lister);
  ASSERT_FALSE(r->WasError);
  ASSERT_EQ(r->FFileList.size(), 3u);
  EXPECT_EQ(r->MFTRoot->Name(), u"/");
  EXPECT_EQ(GetRecordPath(*r->FFileList[1]), u"/x");
  EXPECT_EQ(GetRecordPath(*r->FFileList[2]), u"/y");
}

TEST(FolderWalk, MissingSourceIsAnError) {
  auto r = Walk("/nonexistent-quarnel-walk-source", 0);
  EXPECT_TRUE(r->WasError);
  EXPECT_NE(Utf16ToUtf8(r->ErrorMEssage).find("nonexistent-quarnel-walk-source"), std::string::npos);
  ASSERT_EQ(r->FFileList.size(), 1u);  // the root alone
}

TEST(FolderWalk, CompressedAllocationOfMissingFileIsZero) {
  TempTree t;
  t.File("f", 5000);
  const TDirLister& lister = quarnel::platform::SystemDirLister();
  EXPECT_EQ(GetCompressedAllocation(lister, t.Path("nope")), 0u);
  EXPECT_GE(GetCompressedAllocation(lister, t.Path("f")), 5000u);
}

TEST(FolderWalk, UnderADebuggerTheWholeWalkRunsOnTheScanThread) {
  TempTree t;
  MakeWideTree(t);
  EXPECT_FALSE(quarnel::platform::DebuggerAttached());
  // The child asks to be traced by this process, which makes it "under a debugger".
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
    if (!quarnel::platform::DebuggerAttached()) _exit(2);
    HookedLister lister;
    std::set<std::thread::id> threads;
    lister.onList = [&](const std::string&) { threads.insert(std::this_thread::get_id()); };
    auto r = Walk(t.root, -1, &lister);
    _exit(threads.size() == 1 && r->FFileList.size() == 985 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FolderWalk, WorkersStayBelowTheProcessorCount) {
  TempTree t;
  MakeWideTree(t);
  HookedLister lister;
  std::mutex m;
  std::set<std::thread::id> threads;
  lister.onList = [&](const std::string&) {
    std::lock_guard lock(m);
    threads.insert(std::this_thread::get_id());
  };
  auto r = Walk(t.root, 3, &lister);
  EXPECT_LE(threads.size(), 4u);  // three workers and the scan thread
  EXPECT_EQ(r->FFileList.size(), 985u);
}

TEST(FolderWalk, SourceGivenThroughASymbolicLinkIsWalked) {
  TempTree t;
  t.Dir("real");
  t.File("real/f", 4);
  t.Dir("real/sub");
  ASSERT_EQ(symlink("real", t.Path("alias").c_str()), 0);
  for (bool forced : {false, true}) {
    SCOPED_TRACE(forced);
    auto r = Walk(t.Path("alias"), 2, nullptr, forced);
    ASSERT_FALSE(r->WasError);
    auto recs = ByPath(*r);
    EXPECT_EQ(recs.size(), 3u);
    EXPECT_TRUE(recs.count("f") && recs.count("sub"));
  }
}

TEST(FolderWalk, FolderWithoutRightsIsStoredCountedAndSkipped) {
  // As root nothing is unreadable, so the lister refuses one folder as the kernel would.
  struct RefusingLister : TDirLister {
    static bool Refused(const std::string& p) { return p == "no-rights" || p.ends_with("/no-rights"); }
    int OpenFolder(int parentFd, const char* name, bool follow) const override {
      return Refused(name) ? -EACCES : TDirLister::OpenFolder(parentFd, name, follow);
    }
    int ListFolderOlder(const std::string& path, bool follow, TDirListing& out,
                        const std::atomic<bool>* cancel) const override {
      if (Refused(path)) return EACCES;
      return TDirLister::ListFolderOlder(path, follow, out, cancel);
    }
  } lister;
  TempTree t;
  t.Dir("no-rights");
  t.File("no-rights/hidden-from-us", 1);
  t.Dir("open");
  t.File("open/seen", 2);
  for (int workers : {0, 2}) {
    TSourceDescriptor d;
    d.Path = t.root;
    TNTFS_FILES r(d);
    r.FWalkMaxWorkers = workers;
    r.FDirLister = &lister;
    int64_t files = -1, folders = -1;
    r.OnProgress = [&](int, int, int64_t f, int64_t dirs) {
      files = f;
      folders = dirs;
    };
    r.ProcessMFTRecords(u"", u"", false, false, false);
    EXPECT_FALSE(r.WasError);
    auto recs = ByPath(r);
    EXPECT_TRUE(recs.count("no-rights") && recs["no-rights"]->IsFolder());
    EXPECT_FALSE(recs.count("no-rights/hidden-from-us"));
    EXPECT_TRUE(recs.count("open/seen"));
    EXPECT_EQ(folders, 2);
    EXPECT_EQ(files, 1);
  }
}

namespace {

// Everything a roll-up gives a record, by path; children by path, in their order.
struct RolledUp {
  uint64_t subSize, subAlloc, ownSize, ownAlloc;
  int32_t ownFiles, ownDirs, subFiles, subDirs;
  double modified;
  std::vector<std::string> children;
  bool operator==(const RolledUp&) const = default;
};
std::map<std::string, RolledUp> RollUpOf(const TNTFS_FILES& r) {
  std::map<std::string, RolledUp> out;
  for (PMFT_RECORD rec : r.FFileList) {
    RolledUp u{rec->SubFoldersTotSize,    rec->SubFoldersTotSizeAlloc,
               rec->ThisFolderTotSize(),  rec->ThisFolderTotSizeAlloc(),
               rec->ThisFolderNumFiles(), rec->ThisFolderNumDirs(),
               rec->SubFoldersNumFiles(), rec->SubFoldersNumDirs(),
               rec->ModifiedDate,         {}};
    for (PMFT_RECORD c : rec->Children()) u.children.push_back(Utf16ToUtf8(GetRecordPath(*c)));
    out.emplace(Utf16ToUtf8(GetRecordPath(*rec)), std::move(u));
  }
  return out;
}

// The first record the two roll-ups disagree on, or "" when they agree.
std::string FirstDifference(const std::map<std::string, RolledUp>& a,
                            const std::map<std::string, RolledUp>& b) {
  if (a.size() != b.size()) return "record counts differ";
  for (const auto& [path, u] : a) {
    const auto it = b.find(path);
    if (it == b.end()) return path + " missing";
    if (!(it->second == u)) return path;
  }
  return "";
}

}  // namespace

// The walk sums each folder as it lists it, so the first roll-up after it is quicker; it
// must give exactly what a roll-up over every record gives, whatever the walk went through.
TEST(FolderWalk, FirstRollUpAfterAWalkEqualsAFullOne) {
  TempTree t;
  MakeWideTree(t);
  t.File("a0/hard1", 8192);
  ASSERT_EQ(link(t.Path("a0/hard1").c_str(), t.Path("a2/b1/hard2").c_str()), 0);
  ASSERT_EQ(symlink("a1", t.Path("link-to-dir").c_str()), 0);
  t.Sparse("a3/sparse.img", 1 << 20);
  t.Dir("empty");
  t.File("a1/skip.tmp", 77);

  struct Case {
    const char* name;
    int workers;
    bool forced;
    std::u16string exclude;
    std::u16string include;  // marked after the walk
    bool newestDate;
    int cancelAfter;  // listings; -1 never
    bool throwOnce;   // a listing throws: the walk starts over the older way
  } cases[] = {
      {"one thread", 0, false, u"", u"", false, -1, false},
      {"workers", 4, false, u"", u"", false, -1, false},
      {"older way", 4, true, u"", u"", false, -1, false},
      {"excluded while walking", 4, false, u"*.tmp", u"", false, -1, false},
      {"include marks records", 4, false, u"", u"f3", false, -1, false},
      {"newest file date", 4, false, u"", u"", true, -1, false},
      {"cancelled", 2, false, u"", u"", false, 30, false},
      {"restarted", 4, false, u"", u"", false, -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HookedLister lister;
    std::atomic<int> listed{0};
    TNTFS_FILES* reader = nullptr;
    lister.onList = [&](const std::string& path) {
      if (listed.fetch_add(1) == c.cancelAfter) reader->CancelProcess();
      if (c.throwOnce && path.ends_with("/b3") && listed.load() < 1000) {
        listed = 1000;
        throw std::runtime_error("listing broke");
      }
    };
    TSourceDescriptor d;
    d.Path = t.root;
    d.ForceRecordRead = c.forced;
    TNTFS_FILES r(d);
    reader = &r;
    r.FWalkMaxWorkers = c.workers;
    r.FDirLister = &lister;
    r.FShowMaxModifiedDate = c.newestDate;
    r.ProcessMFTRecords(u"", c.exclude, false, false, false);
    ASSERT_FALSE(r.WasError);
    if (c.throwOnce) {
      EXPECT_GE(listed.load(), 1000);
    }
    r.FilterResults(c.include, c.exclude, false, false, false);
    r.CalculateDirSizes(true, false, true, false, false);
    const auto first = RollUpOf(r);
    // A second roll-up has nothing of the walk's to go on.
    r.CalculateDirSizes(true, false, true, false, false);
    EXPECT_EQ(FirstDifference(first, RollUpOf(r)), "");
    const RolledUp& root = first.at(Utf16ToUtf8(r.MFTRoot->Name()));
    if (c.cancelAfter < 0 && c.include.empty()) {
      EXPECT_EQ(root.subFiles, 845 - (c.exclude.empty() ? 0 : 1));
      EXPECT_EQ(root.subDirs, 4 + 20 + 120 + 1);
      EXPECT_EQ(root.children.size(), 6u);
    }
  }
}

namespace {

// Whether this process may run the test body itself: as root, rights are never refused, so
// the test runs again as "nobody" (setpriv) and only its outcome is checked here. False
// when the body ran elsewhere (or cannot run anywhere: then the test is skipped).
bool RunHereAsUnprivileged(const char* test) {
  if (geteuid() != 0) return true;
  if (access("/usr/bin/setpriv", X_OK) != 0) {
    ADD_FAILURE() << "setpriv is missing; as root this test cannot be run as an ordinary user";
    return false;
  }
  const std::string filter = std::string("--gtest_filter=") + test;
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
    ADD_FAILURE() << "cannot find this test program";
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // LeakSanitizer needs ptrace rights
    execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self, filter.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run as nobody failed";
  return false;
}

}  // namespace

TEST(FolderWalk, TreeDeeperThanPathMaxIsWalkedWhole) {
  if (!RunHereAsUnprivileged("FolderWalk.TreeDeeperThanPathMaxIsWalkedWhole")) return;
  // 60 folders of 200-byte names: the deepest paths are three times what one open takes.
  TempTree t;
  std::string rel;
  std::string fd = t.root;
  int at = open(t.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(at, 0);
  for (int level = 0; level < 60; ++level) {
    const std::string name = std::to_string(level) + std::string(200 - std::to_string(level).size(), 'd');
    ASSERT_EQ(mkdirat(at, name.c_str(), 0755), 0) << level;
    const int f = openat(at, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(f, 0);
    ASSERT_EQ(write(f, "xyz", 3), 3);
    close(f);
    const int next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(at);
    ASSERT_GE(next, 0);
    at = next;
  }
  close(at);
  // Workers open what they are offered from the root; the older way lists by path.
  struct Row {
    int workers;
    bool forced;
  };
  for (const Row row : {Row{0, false}, Row{3, false}, Row{0, true}}) {
    SCOPED_TRACE(testing::Message() << "workers " << row.workers << " forced " << row.forced);
    auto r = Walk(t.root, row.workers, nullptr, row.forced);
    ASSERT_FALSE(r->WasError) << Utf16ToUtf8(r->ErrorMEssage);
    ExpectConsistent(*r);
    size_t files = 0, folders = 0;
    for (PMFT_RECORD rec : r->FFileList) (rec->IsFolder() ? folders : files) += 1;
    EXPECT_EQ(files, 60u);
    EXPECT_EQ(folders, 61u);
    EXPECT_EQ(r->UnreadFolderCount(), 0u);
  }
  // The tree cannot be removed by path either: take it down level by level from the top.
  std::function<void(int)> removeBelow = [&](int dir) {
    DIR* d = fdopendir(dir);
    std::vector<std::pair<std::string, bool>> names;
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
        names.emplace_back(e->d_name, e->d_type == DT_DIR);
    for (const auto& [n, isDir] : names) {
      if (isDir) removeBelow(openat(dirfd(d), n.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      unlinkat(dirfd(d), n.c_str(), isDir ? AT_REMOVEDIR : 0);
    }
    closedir(d);
  };
  removeBelow(open(t.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

TEST(FolderWalk, UnreadableFoldersAreCountedMarkedAndKeepTheTotals) {
  if (!RunHereAsUnprivileged("FolderWalk.UnreadableFoldersAreCountedMarkedAndKeepTheTotals")) return;
  TempTree t;
  t.Dir("open");
  t.File("open/seen", 5);
  t.Dir("open/locked");
  t.File("open/locked/secret", 7);
  chmod(t.Path("open/locked").c_str(), 0);
  t.locked.push_back(t.Path("open/locked"));
  t.File("top", 11);
  HookedLister lister;
  lister.onOpen = [&](const std::string& name) {
    if (name == "gone" || name.ends_with("/gone")) {
      unlink(t.Path("gone/x").c_str());
      rmdir(t.Path("gone").c_str());
    }
  };
  for (const bool forced : {false, true}) {
    for (const int workers : {0, 2}) {
      SCOPED_TRACE(testing::Message() << "workers " << workers << " forced " << forced);
      // The folder vanishes again in each round.
      t.Dir("gone");
      t.File("gone/x", 1);
      auto r = Walk(t.root, workers, &lister, forced);
      ASSERT_FALSE(r->WasError);
      r->CalculateDirSizes(true, false, true, false, false);
      auto recs = ByPath(*r);
      ASSERT_TRUE(recs.count("open/locked") && recs.count("gone"));
      EXPECT_FALSE(recs.count("open/locked/secret"));
      struct Expect {
        const char* path;
        uint8_t state;
      };
      for (const Expect e : {Expect{"open/locked", kReadRefused}, Expect{"gone", kReadVanished},
                             Expect{"open", kReadBelowIncomplete}, Expect{"", kReadBelowIncomplete}}) {
        SCOPED_TRACE(e.path);
        EXPECT_EQ(recs[e.path]->ReadState, e.state);
        EXPECT_STRNE(ReadStateReason(recs[e.path]->ReadState), "");
      }
      EXPECT_EQ(recs["open/seen"]->ReadState, kReadWhole);
      std::set<std::string> unread;
      for (PMFT_RECORD u : r->FUnreadFolders) unread.insert(Utf16ToUtf8(GetRecordPath(*u)));
      EXPECT_EQ(unread, (std::set<std::string>{t.Path("open/locked"), t.Path("gone")}));
      // What could be read still adds up.
      EXPECT_EQ(r->MFTRoot->SubFoldersTotSize, 16u);
      EXPECT_EQ(r->MFTRoot->SubFoldersNumFiles(), 2);
    }
  }
}
