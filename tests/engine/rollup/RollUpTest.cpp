/*
 * Rolls up trees of records and checks the totals, counts, dates and child lists this leaves on
 * them, either through the fixture's RollUp or by calling CalculateDirSizes with explicit flags.
 * Small trees built by hand pin down single rules with worked numbers. Random trees are checked
 * against AncestorWalk, a slow and simple computation of the same values, and then against each
 * other: one part against several, and a dump read against a walk. Trees that are to be compared
 * are built from copies of one generator state, so they match by list position although their
 * pointers differ.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/rollup/TreeFixture.h"

using namespace quarnel::engine;
using quarnel::engine::test::Listing;
using quarnel::engine::test::MakeRandomTree;
using quarnel::engine::test::OnSmallStack;
using quarnel::engine::test::TTreeFixture;
using quarnel::engine::test::TTreeMode;

namespace {

// A copy of the child list in its own order, so comparing it checks the order as well as the
// members.
std::vector<PMFT_RECORD> Kids(PMFT_RECORD r) { return {r->Children().begin(), r->Children().end()}; }

}  // namespace

TEST(RollUp, FolderWithTwoFilesAndAnEmptySubFolder) {
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"/data");
  PMFT_RECORD dir = t.Dir(root, u"dir");
  PMFT_RECORD a = t.File(dir, u"a", 10, 4096);
  PMFT_RECORD b = t.File(dir, u"b", 20, 4096);
  PMFT_RECORD empty = t.Dir(dir, u"empty");
  t.RollUp();

  // The ThisFolder values cover direct children only, the SubFolders values the whole sub-tree.
  // Here dir has 10 + 20 = 30 bytes of its own, while root has no direct file and still reports 2
  // files and 2 folders below it.
  EXPECT_EQ(dir->ThisFolderNumFiles(), 2);
  EXPECT_EQ(dir->ThisFolderNumDirs(), 1);
  EXPECT_EQ(dir->ThisFolderTotSize(), 30u);
  EXPECT_EQ(dir->ThisFolderTotSizeAlloc(), 8192u);
  EXPECT_EQ(dir->SubFoldersTotSize, 30u);
  // Children stand in the order of the file list, with files and folders mixed, not sorted by name
  // or kind.
  EXPECT_EQ(Kids(dir), (std::vector<PMFT_RECORD>{a, b, empty}));
  EXPECT_EQ(root->SubFoldersNumDirs(), 2);
  EXPECT_EQ(root->SubFoldersNumFiles(), 2);
  EXPECT_EQ(root->ThisFolderNumFiles(), 0);
  EXPECT_EQ(root->SubFoldersTotSizeAlloc, 8192u);
  // A file reports its own size in both kinds of total, an empty folder nothing.
  EXPECT_EQ(b->ThisFolderTotSize(), 20u);
  EXPECT_EQ(b->SubFoldersTotSizeAlloc, 4096u);
  EXPECT_EQ(empty->ThisFolderTotSize(), 0u);
  EXPECT_EQ(empty->SubFoldersNumFiles(), 0);
}

TEST(RollUp, HardLinkNamesAddSizeButNotAllocation) {
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"/");
  PMFT_RECORD d1 = t.Dir(root, u"one");
  PMFT_RECORD d2 = t.Dir(root, u"two");
  t.File(d1, u"data", 1000, 4096);
  PMFT_RECORD link = t.File(d2, u"data-link", 1000, 4096);
  link->DoNotCountFlag = true;
  t.RollUp();
  EXPECT_EQ(d2->ThisFolderTotSize(), 1000u);
  // The flagged name brings its 1000 bytes of size but no allocation, so root shows 2000 bytes in
  // size and a single 4096 in allocation.
  EXPECT_EQ(d2->ThisFolderTotSizeAlloc(), 0u);
  EXPECT_EQ(d2->ThisFolderNumFiles(), 1);
  EXPECT_EQ(root->SubFoldersTotSize, 2000u);
  EXPECT_EQ(root->SubFoldersTotSizeAlloc, 4096u);
  EXPECT_EQ(root->SubFoldersNumFiles(), 2);
  EXPECT_EQ(link->SubFoldersTotSizeAlloc, 4096u);  // its own value stays
}

TEST(RollUp, DeletedRecordsLeaveTotalsAndLists) {
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"/");
  PMFT_RECORD keep = t.File(root, u"keep", 5, 4096);
  PMFT_RECORD gone = t.File(root, u"gone", 7, 4096);
  PMFT_RECORD goneDir = t.Dir(root, u"gonedir");
  t.File(goneDir, u"inside", 100, 4096)->Deleted = true;
  t.RollUp();
  // The two are keep and gone; inside was already marked deleted and does not count.
  EXPECT_EQ(root->SubFoldersNumFiles(), 2);
  // Folder monitoring marks the removals; the next roll-up drops them.
  gone->Deleted = true;
  goneDir->Deleted = true;
  t.RollUp();
  EXPECT_EQ(Kids(root), (std::vector<PMFT_RECORD>{keep}));
  EXPECT_EQ(root->SubFoldersNumFiles(), 1);
  EXPECT_EQ(root->SubFoldersNumDirs(), 0);
  EXPECT_EQ(root->SubFoldersTotSize, 5u);
  EXPECT_EQ(gone->SubFoldersTotSize, 7u);  // keeps its own values
  // Deleted records leave the totals and the child lists but stay in the file list: root and the
  // four records below it.
  EXPECT_EQ(t->FFileList.size(), 5u);
}

TEST(RollUp, FilteredRecordsAreInNoListUnlessTheFilterIsIgnored) {
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"/");
  PMFT_RECORD shown = t.File(root, u"a.txt", 1, 1);
  PMFT_RECORD hidden = t.File(root, u"b.bin", 2, 2);
  hidden->Filtered = true;
  t.RollUp();
  EXPECT_EQ(Kids(root), (std::vector<PMFT_RECORD>{shown}));
  EXPECT_EQ(root->SubFoldersTotSize, 1u);
  EXPECT_EQ(hidden->SubFoldersTotSize, 0u);
  // The last argument makes the roll-up ignore the filter, so the hidden file is listed again and
  // the total becomes 1 + 2.
  t->CalculateDirSizes(true, false, true, false, true);
  EXPECT_EQ(Kids(root), (std::vector<PMFT_RECORD>{shown, hidden}));
  EXPECT_EQ(root->SubFoldersTotSize, 3u);
}

TEST(RollUp, NewestModificationDateIsCarriedUpFromFilesOnly) {
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"/");
  PMFT_RECORD dir = t.Dir(root, u"dir");
  PMFT_RECORD sub = t.Dir(dir, u"sub");
  root->ModifiedDate = 10;
  dir->ModifiedDate = 20;
  sub->ModifiedDate = 90;  // a folder's own date is not a file's
  // The newest file date, 50, beats dir's own 20 and root's own 10. It does not lower sub's 90,
  // and that 90 is not carried up because sub is a folder.
  t.File(sub, u"f", 1, 1)->ModifiedDate = 50;
  t.File(dir, u"g", 1, 1)->ModifiedDate = 15;
  t.RollUp();
  EXPECT_EQ(root->ModifiedDate, 10);  // off unless asked for
  t->FShowMaxModifiedDate = true;
  t.RollUp();
  EXPECT_EQ(dir->ModifiedDate, 50);
  EXPECT_EQ(root->ModifiedDate, 50);
  EXPECT_EQ(sub->ModifiedDate, 90);
  // The dates are written back into the field they are read from, so a repeated roll-up has to
  // leave everything as it was.
  const auto once = Listing(t.R());
  t.RollUp();
  EXPECT_EQ(Listing(t.R()), once);
}

TEST(RollUp, CsvImportsKeepTheirExportedTotals) {
  // Without file rows each folder row carries its exported totals and counts.
  TTreeFixture t;
  PMFT_RECORD root = t.Add(5, u"C:", nullptr, true, 5000, 8192);
  PMFT_RECORD sub = t.Add(6, u"sub", root, true, 3000, 4096);
  for (PMFT_RECORD r : {root, sub}) {
    // The exported counts sit in the same fields a roll-up writes, so they have to be in place
    // before the first pass.
    TFOLDER_TOTALS& f = t->Store().EnsureFolder(*r);
    f.SubFoldersNumFiles = r == root ? 40 : 12;
    f.SubFoldersNumDirs = r == root ? 7 : 2;
  }
  // Repeated because a pass starts from what the last one left: adding sub's 3000 to root's 5000
  // would show up here, and would grow with each pass. The child list is still built, although no
  // folder is counted as a direct child.
  for (int pass = 0; pass < 3; ++pass) {
    t->CalculateDirSizes(true, true, false, false, false);
    EXPECT_EQ(root->SubFoldersTotSize, 5000u);
    EXPECT_EQ(root->SubFoldersTotSizeAlloc, 8192u);
    EXPECT_EQ(root->SubFoldersNumFiles(), 40);
    EXPECT_EQ(root->SubFoldersNumDirs(), 7);
    EXPECT_EQ(root->ThisFolderNumDirs(), 0);
    EXPECT_EQ(root->ThisFolderTotSize(), 0u);
    EXPECT_EQ(sub->SubFoldersNumFiles(), 12);
    EXPECT_EQ(Kids(root), (std::vector<PMFT_RECORD>{sub}));
  }
  // With file rows the totals come from the files, and filters do not hide imported rows.
  TTreeFixture u;
  PMFT_RECORD r2 = u.Add(5, u"C:", nullptr, true, 5000, 8192);
  PMFT_RECORD f = u.Add(6, u"f", r2, false, 10, 4096);
  f->Filtered = true;
  u->CalculateDirSizes(true, true, true, false, false);
  // The exported 5000 gives way to the 10 bytes of the file row, which counts although it is
  // marked as filtered.
  EXPECT_EQ(r2->SubFoldersTotSize, 10u);
  EXPECT_EQ(r2->SubFoldersNumFiles(), 1);
}

TEST(RollUp, FoldersOnlyPassSeedsFolderTotals) {
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"/");
  PMFT_RECORD dir = t.Dir(root, u"dir");
  dir->FileSize = 100;
  dir->AllocSize = 4096;
  t.File(dir, u"f", 1, 1)->Filtered = true;
  t->CalculateDirSizes(true, false, true, true, true);
  // The folder's own 100 bytes start its sub-tree total and the file adds 1. The 100 stays with
  // dir: it is neither in dir's direct total nor passed up to root, which gets just the 1.
  EXPECT_EQ(dir->SubFoldersTotSize, 101u);
  EXPECT_EQ(dir->ThisFolderTotSize(), 1u);
  EXPECT_EQ(root->SubFoldersTotSize, 1u);
  EXPECT_EQ(dir->SubFoldersNumFiles(), 1);
}

TEST(RollUp, AllocationScaleOfDumpsWithoutVolumeData) {
  // (kind, volume data in the dump, $UpCase size, $UpCase allocation, expected scale)
  struct Case {
    // The expected scale is size divided by allocation, 131072 / 8192 = 16 in the first row. It
    // stays 1 if the source is no dump, the dump has volume data, the size is 0 or the allocation
    // is larger than the size.
    const char* what;
    TSourceKind kind;
    bool volData;
    uint64_t upSize, upAlloc, scale;
  } cases[] = {
      {"dump of a 64 KiB-cluster volume, no trailer", TSourceKind::Dump, false, 131072, 8192, 16},
      {"dump of a 2 MiB-cluster volume, no trailer", TSourceKind::Dump, false, 131072, 4096, 32},
      {"dump with volume data", TSourceKind::Dump, true, 131072, 8192, 1},
      {"live 256 KiB-cluster volume", TSourceKind::Volume, false, 131072, 262144, 1},
      {"dump whose $UpCase has more allocation than size", TSourceKind::Dump, false, 131072, 262144, 1},
      {"walk holding a file named $UpCase", TSourceKind::Walk, false, 131072, 8192, 1},
      {"dump with an empty $UpCase", TSourceKind::Dump, false, 0, 8192, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTreeFixture t(c.kind);
    t->FVOLDATAFLAG = c.volData;
    PMFT_RECORD root = t.Root(u"C:");
    // A table read lists records by number: $UpCase is entry 10 and record 10.
    for (uint64_t n = 0; n < 24; ++n) {
      // Root was added first and holds list position 0, so records 0 to 4 land at 1 to 5. Leaving
      // out number 5 brings the two back in step, and from 6 on a record's position equals its
      // number.
      if (n == 5) continue;
      PMFT_RECORD r = t.Add(n, n == 10 ? u"$UpCase" : u"$sys", root, false, n == 10 ? c.upSize : 0,
                            n == 10 ? c.upAlloc : 0);
      if (n == 10) {
        ASSERT_EQ(t->FFileList[10], r);
      }
    }
    PMFT_RECORD f = t.Add(40, u"f", root, false, 100000, 65536);
    PMFT_RECORD hidden = t.Add(41, u"hidden", root, false, 100000, 4096);
    hidden->Filtered = true;
    t.RollUp();
    EXPECT_EQ(f->AllocSize, 65536 * c.scale);
    EXPECT_EQ(f->SubFoldersTotSizeAlloc, 65536 * c.scale);
    // The scale covers $UpCase's own allocation too: in the first row (65536 + 8192) * 16 =
    // 1179648. The hidden file is not in this sum yet.
    EXPECT_EQ(root->SubFoldersTotSizeAlloc, (65536 + c.upAlloc) * c.scale);
    // A second roll-up, after the filter changed, scales nothing again.
    hidden->Filtered = false;
    t.RollUp();
    t.RollUp();
    EXPECT_EQ(f->AllocSize, 65536 * c.scale);
    // The file hidden during the first roll-up must end up scaled exactly once as well, 4096 * 16
    // = 65536 in the first row.
    EXPECT_EQ(hidden->AllocSize, 4096 * c.scale);
    EXPECT_EQ(root->SubFoldersTotSizeAlloc, (65536 + 4096 + c.upAlloc) * c.scale);
  }
}

TEST(RollUp, ScaleAppliesOnceEvenWhenUpcaseWasFilteredFirst) {
  TTreeFixture t(TSourceKind::Dump);
  PMFT_RECORD root = t.Root(u"C:");
  PMFT_RECORD upcase = nullptr;
  for (uint64_t n = 0; n < 12; ++n) {
    if (n == 5) continue;
    PMFT_RECORD r =
        t.Add(n, n == 10 ? u"$UpCase" : u"$x", root, false, n == 10 ? 131072 : 0, n == 10 ? 8192 : 0);
    if (n == 10) upcase = r;
  }
  PMFT_RECORD f = t.Add(30, u"f", root, false, 1, 4096);
  // Hiding $UpCase keeps it out of the totals but not from supplying the scale: 131072 / 8192 = 16
  // turns f's 4096 into 65536.
  upcase->Filtered = true;
  t.RollUp();
  EXPECT_EQ(f->AllocSize, 65536u);
  upcase->Filtered = false;  // now it takes part: its allocation already equals its size
  t.RollUp();
  EXPECT_EQ(f->AllocSize, 65536u);
  // Its own 8192 was scaled to 131072, equal to its size, so working the ratio out again from
  // these values would give 1.
  EXPECT_EQ(upcase->AllocSize, 131072u);
  // A new read starts over.
  t->InitializeDirList();
  // The new records carry unscaled allocations again, so g has to go from 4096 to 65536 just as f
  // did.
  PMFT_RECORD root2 = t.Root(u"C:");
  for (uint64_t n = 0; n < 12; ++n)
    if (n != 5)
      t.Add(n, n == 10 ? u"$UpCase" : u"$x", root2, false, n == 10 ? 131072 : 0, n == 10 ? 8192 : 0);
  PMFT_RECORD g = t.Add(30, u"g", root2, false, 1, 4096);
  t.RollUp();
  EXPECT_EQ(g->AllocSize, 65536u);
}

TEST(RollUp, ScaleSaturatesInsteadOfWrapping) {
  TTreeFixture t(TSourceKind::Dump);
  PMFT_RECORD root = t.Root(u"C:");
  for (uint64_t n = 0; n < 12; ++n)
    if (n != 5) t.Add(n, n == 10 ? u"$UpCase" : u"$x", root, false, n == 10 ? 131072 : 0, n == 10 ? 8192 : 0);
  // A quarter of the range times 16 is about four times what 64 bits hold, so the result has to
  // stop at the maximum.
  PMFT_RECORD huge = t.Add(30, u"huge", root, false, 1, UINT64_MAX / 4);
  t.RollUp();
  EXPECT_EQ(huge->AllocSize, UINT64_MAX);
}

TEST(RollUp, DeepTreesAndParentCycles) {
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"/");
  PMFT_RECORD p = root;
  // A chain 10000 folders deep with one file in each; code that recursed once per level would need
  // as many stack frames.
  for (int i = 0; i < 10000; ++i) {
    p = t.Dir(p, u"d");
    t.File(p, u"f", 1, 4096);
  }
  // A damaged read's cycle: neither member has a way to a root.
  PMFT_RECORD a = t.Dir(root, u"a");
  PMFT_RECORD b = t.Dir(a, u"b");
  PMFT_RECORD inCycle = t.File(b, u"x", 999, 4096);
  // From here a and b are each other's parent. They and the file in b can no longer be reached
  // from root, whose counts below leave them out.
  a->ParentMFTRec = b;
  OnSmallStack([&] {
    t.RollUp();
    int32_t n = 1;
    t->SetNameSortIndex(root, n);
    // Root and its 10000 folders and 10000 files take the numbers 1 to 20001.
    EXPECT_EQ(n, 1 + 20001);
    int32_t m = 1;
    t->SetNameSortIndex(a, m);  // starting inside the cycle still ends
  });
  EXPECT_EQ(root->SubFoldersNumDirs(), 10000);
  EXPECT_EQ(root->SubFoldersNumFiles(), 10000);
  EXPECT_EQ(root->SubFoldersTotSize, 10000u);
  // The last folder but one holds its own file and the one in the last folder.
  EXPECT_EQ(p->ParentMFTRec->SubFoldersNumFiles(), 2);
  EXPECT_EQ(inCycle->SubFoldersTotSize, 999u);
  // A child list depends only on the parent pointers, so b gets its children although no root
  // leads to it.
  EXPECT_EQ(Kids(b), (std::vector<PMFT_RECORD>{a, inCycle}));
}

// The roll-up as first described: every record walks up its ancestors and adds itself.
// The bottom-up pass must give exactly the same values on any tree.
namespace {

// Expected values of one record. A leading t stands for the folder's direct children and s for its
// whole sub-tree, followed by f for files, d for folders, s for size and a for allocation.
struct TExpected {
  int64_t tf = 0, td = 0, sf = 0, sd = 0;
  uint64_t ts = 0, ta = 0, ss = 0, sa = 0;
  TDateTime date = 0;
  std::vector<PMFT_RECORD> kids;
};

// Computes the expected values without touching the records. It has to run before the roll-up it
// checks, because it reads dates and exported counts that a roll-up writes. The list must hold no
// nil, and the parent chains must end in nil, since the climbs below stop nowhere else.
std::map<PMFT_RECORD, TExpected> AncestorWalk(const TNTFS_FILES& r, bool csv, bool hasFiles, bool foldersOnly,
                                              bool ignore) {
  std::map<PMFT_RECORD, TExpected> e;
  const bool noFiles = csv && !hasFiles;
  // Starting values are set for the whole list first. A record may add to an ancestor that stands
  // later in the list, and setting that one's start afterwards would wipe the addition.
  for (PMFT_RECORD p : r.FFileList) {
    TExpected& x = e[p];
    x.date = p->ModifiedDate;
    if (noFiles || (!csv && foldersOnly)) {
      x.ss = p->FileSize;
      x.sa = p->AllocSize;
    }
    if (noFiles) {
      x.sf = p->SubFoldersNumFiles();
      x.sd = p->SubFoldersNumDirs();
    }
  }
  for (PMFT_RECORD p : r.FFileList) {
    // A hidden record counts only in an import or when the filter is ignored.
    if (p->Filtered && !csv && !ignore) continue;
    PMFT_RECORD parent = p->ParentMFTRec;
    if (p->IsFolder()) {
      // Exported counts already include the folders below, so a folder then adds 0 but is still
      // listed under its parent.
      const int w = noFiles ? 0 : 1;
      // A deleted folder is neither counted nor listed, yet files below it that are not deleted
      // themselves still climb through it to its ancestors.
      if (p->Deleted || !parent) continue;
      e[parent].td += w;
      e[parent].kids.push_back(p);
      for (PMFT_RECORD a = parent; a; a = a->ParentMFTRec) e[a].sd += w;
    } else {
      // Assigned, not added, so a size already set as a starting value is not counted twice. It
      // comes before the check for deletion because a deleted file keeps its own values.
      e[p].ss = e[p].ts = p->FileSize;
      e[p].sa = e[p].ta = p->AllocSize;
      if (p->Deleted || !parent) continue;
      // Only what goes up to the ancestors loses the allocation; the record's own totals keep it.
      const uint64_t alloc = p->DoNotCountFlag ? 0 : p->AllocSize;
      e[parent].kids.push_back(p);
      e[parent].tf += 1;
      e[parent].ts += p->FileSize;
      e[parent].ta += alloc;
      for (PMFT_RECORD a = parent; a; a = a->ParentMFTRec) {
        e[a].sf += 1;
        e[a].ss += p->FileSize;
        e[a].sa += alloc;
        if (r.FShowMaxModifiedDate && p->ModifiedDate > e[a].date) e[a].date = p->ModifiedDate;
      }
    }
  }
  return e;
}

}  // namespace

// Split over threads or not, every layout gives what the ancestor walk gives.
TEST(RollUp, SameAsTheAncestorWalkOnRandomTrees) {
  const TTreeMode modes[] = {{false, true, false, false, false}, {false, true, false, false, true},
                             {false, true, true, true, false},   {false, true, true, false, true},
                             {true, true, false, false, false},  {true, false, false, false, false}};
  // One generator with a fixed seed runs through all 2 * 4 * 6 * 4 = 192 rounds, so a failing
  // round meets the same tree again only if the rounds before it stay as they are.
  std::mt19937_64 rng(42);
  for (const bool together : {false, true}) {
    for (const size_t parts : {size_t(0), size_t(1), size_t(2), size_t(7)}) {
      for (const TTreeMode& m : modes) {
        for (int round = 0; round < 4; ++round) {
          SCOPED_TRACE(testing::Message()
                       << "csv " << m.csv << " files " << m.hasFiles << " foldersonly " << m.foldersOnly
                       << " together " << together << " parts " << parts << " round " << round);
          TTreeFixture t;
          t->FShowMaxModifiedDate = m.newest;
          t->FRollUpParts = parts;
          MakeRandomTree(t, rng, m, together);
          // Taken from the untouched tree; after the next line the dates and counts it starts from
          // may have changed.
          const auto expected = AncestorWalk(t.R(), m.csv, m.hasFiles, m.foldersOnly, m.ignore);
          t->CalculateDirSizes(true, m.csv, m.hasFiles, m.foldersOnly, m.ignore);
          for (PMFT_RECORD p : t->FFileList) {
            const TExpected& x = expected.at(p);
            ASSERT_EQ(p->SubFoldersTotSize, x.ss) << p->RecNo;
            ASSERT_EQ(p->SubFoldersTotSizeAlloc, x.sa) << p->RecNo;
            ASSERT_EQ(p->ModifiedDate, x.date) << p->RecNo;
            ASSERT_EQ(Kids(p), x.kids) << p->RecNo;
            // Files are compared by sub-tree totals, date and children only.
            if (!p->IsFolder()) continue;
            ASSERT_EQ(p->SubFoldersNumFiles(), x.sf) << p->RecNo;
            ASSERT_EQ(p->SubFoldersNumDirs(), x.sd) << p->RecNo;
            ASSERT_EQ(p->ThisFolderNumFiles(), x.tf) << p->RecNo;
            ASSERT_EQ(p->ThisFolderNumDirs(), x.td) << p->RecNo;
            ASSERT_EQ(p->ThisFolderTotSize(), x.ts) << p->RecNo;
            ASSERT_EQ(p->ThisFolderTotSizeAlloc(), x.ta) << p->RecNo;
          }
        }
      }
    }
  }
}

// A second roll-up on more threads than records per thread, after the flags changed, and
// with holes in the list, matches one on a single thread.
TEST(RollUp, SplitRollUpsRepeatLikeOneThread) {
  std::mt19937_64 rng(7);
  for (const bool together : {false, true}) {
    SCOPED_TRACE(together);
    TTreeFixture one, split;
    const TTreeMode m{false, true, false, false, true};
    // Copied before the first tree is drawn, as MakeRandomTree moves the generator on. Both trees
    // thus come from the same state and differ only in the number of parts.
    std::mt19937_64 copy = rng;
    MakeRandomTree(one, rng, m, together);
    MakeRandomTree(split, copy, m, together);
    one->FRollUpParts = 1;
    split->FRollUpParts = 9;
    for (TTreeFixture* t : {&one, &split}) {
      (*t)->FShowMaxModifiedDate = true;
      (*t)->FFileList.insert((*t)->FFileList.begin() + 57, nullptr);
      (*t)->FFileList.push_back(nullptr);
      t->RollUp();
      // Flipping every third record hides some and shows others, so the second roll-up has to undo
      // parts of the first. Position 57 is among them and holds nil, hence the check.
      for (size_t i = 0; i < (*t)->FFileList.size(); i += 3)
        if (PMFT_RECORD p = (*t)->FFileList[i]) p->Filtered = !p->Filtered;
      t->RollUp();
    }
    EXPECT_EQ(Listing(one.R()), Listing(split.R()));
    for (size_t i = 0; i < one->FFileList.size(); ++i) {
      if (!one->FFileList[i]) continue;
      std::vector<uint64_t> a, b;
      // The two trees hold different pointers, so the children are compared by record number and
      // order.
      for (PMFT_RECORD k : one->FFileList[i]->Children()) a.push_back(k->RecNo);
      for (PMFT_RECORD k : split->FFileList[i]->Children()) b.push_back(k->RecNo);
      ASSERT_EQ(a, b) << i;
    }
  }
}

TEST(RollUp, TotalsSaturateInsteadOfWrapping) {
  // Two files whose sizes add past 2^64 must not roll up to a small total.
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"/data");
  PMFT_RECORD dir = t.Dir(root, u"dir");
  t.File(dir, u"a", kMax, kMax);
  t.File(dir, u"b", kMax, kMax);
  PMFT_RECORD other = t.Dir(root, u"other");
  t.File(other, u"c", kMax - 1, 1);
  t.RollUp();
  // Wrapping would give kMax - 1 here, only one below the right value and easy to miss in a weaker
  // check.
  EXPECT_EQ(dir->ThisFolderTotSize(), kMax);
  EXPECT_EQ(dir->ThisFolderTotSizeAlloc(), kMax);
  EXPECT_EQ(dir->SubFoldersTotSize, kMax);
  EXPECT_EQ(root->SubFoldersTotSize, kMax);
  EXPECT_EQ(root->SubFoldersTotSizeAlloc, kMax);
  // A sum that still fits must come out exact; the limit applies only once it is passed, as in
  // root.
  EXPECT_EQ(other->SubFoldersTotSize, kMax - 1);
}

namespace {

// Every roll-up value of every record, by list position, with children as positions: two
// readers built alike compare equal.
std::vector<std::string> Snapshot(TNTFS_FILES& r) {
  std::map<PMFT_RECORD, size_t> at;
  for (size_t i = 0; i < r.FFileList.size(); ++i) at[r.FFileList[i]] = i;
  std::vector<std::string> out;
  for (PMFT_RECORD p : r.FFileList) {
    if (!p) {
      // A nil entry keeps its place, so later records still line up between the two lists.
      out.emplace_back("-");
      continue;
    }
    std::ostringstream v;
    // Seventeen significant digits tell any two doubles apart; the default of six would print
    // close values alike.
    v.precision(17);
    v << p->SubFoldersTotSize << ' ' << p->SubFoldersTotSizeAlloc << ' ' << p->ModifiedDate << ' '
      << p->ThisFolderNumFiles() << ' ' << p->ThisFolderNumDirs() << ' ' << p->ThisFolderTotSize() << ' '
      << p->ThisFolderTotSizeAlloc() << ' ' << p->SubFoldersNumFiles() << ' ' << p->SubFoldersNumDirs()
      << " :";
    // A child that is not in the file list makes at() throw instead of printing a made-up
    // position.
    for (PMFT_RECORD k : p->Children()) v << ' ' << at.at(k);
    out.push_back(v.str());
  }
  return out;
}

}  // namespace

// A table read's roll-up finds parents by their place in the folder list; on every shape a
// read can leave (placeholders, removed orphans, a file given children, a parent cycle) and
// on the damaged lists where it falls back, it gives what the walk's roll-up gives.
TEST(RollUp, TableReadsLikeWalks) {
  // The damage is applied to both trees, each time with an equal generator, so random removals hit
  // the same positions.
  struct TCase {
    const char* name;
    std::function<void(TTreeFixture&, std::mt19937_64&)> damage;
  } cases[] = {
      {"as read", [](TTreeFixture&, std::mt19937_64&) {}},
      {"placeholders, orphans removed, a file with children, a cycle",
       [](TTreeFixture& t, std::mt19937_64& rng) {
         PMFT_RECORD root = t->FFileList[0];
         // A folder whose record never came: a placeholder, no name, no flags.
         PMFT_RECORD ph = t.Dir(root, u"");
         ph->FileRecFlags = 0;
         ph->FilenameLen = 0;
         t.File(ph, u"under-placeholder", 11, 4096);
         PMFT_RECORD file = t.File(root, u"file", 5, 4096);
         // Puts the file into the folder list as well, so that its child can find its parent
         // there.
         t->AddDirRec(file);
         t.File(file, u"under-a-file", 7, 4096);
         PMFT_RECORD a = t.Dir(root, u"a");
         PMFT_RECORD b = t.Dir(a, u"b");
         t.File(b, u"in-cycle", 1, 4096);
         a->ParentMFTRec = b;
         // Pointer and number change together, so they still agree; the case further down changes
         // the number alone.
         a->ParentRec = b->RecNo;
         // Orphans taken out: a leaf folder and a few files leave holes in both lists.
         for (size_t i = t->FFileList.size(); i-- > 1;) {
           // The loop stops at position 1 and so spares the root. One record in seven is
           // considered, and it is removed only if nothing names it as parent, so no child is left
           // pointing at a hole.
           PMFT_RECORD r = t->FFileList[i];
           if (!r || rng() % 7 || r->Folder) continue;
           bool hasKids = false;
           for (PMFT_RECORD o : t->FFileList) hasKids = hasKids || (o && o->ParentMFTRec == r);
           if (hasKids) continue;
           // DirIndex holds the place plus one: a value of 4 means FDirList[3].
           if (r->IsFolder()) t->FDirList[size_t(t.DirIndex()[r->RecNo]) - 1] = nullptr;
           t->FFileList[i] = nullptr;
         }
       }},
      {"a parent elsewhere than its number says",
       [](TTreeFixture& t, std::mt19937_64&) { t->FFileList.back()->ParentRec = t->FFileList[0]->RecNo; }},
      {"a folder at two places",
       [](TTreeFixture& t, std::mt19937_64&) {
         PMFT_RECORD x = t.Dir(t->FFileList[0], u"x");
         t.File(x, u"c", 3, 4096);
         PMFT_RECORD empty = t.Dir(t->FFileList[0], u"empty");
         // x now stands in its own place and in that of empty. The first file carries x's number
         // and the second that of empty, and both lead to x, so comparing parent with number finds
         // nothing wrong with either.
         t->FDirList[size_t(t.DirIndex()[empty->RecNo]) - 1] = x;
         t.File(x, u"c2", 4, 4096)->ParentRec = empty->RecNo;
       }},
  };
  const TTreeMode modes[] = {{false, true, false, false, false},
                             {false, true, false, false, true},
                             {false, true, true, true, false},
                             {false, true, false, true, false}};
  std::mt19937_64 rng(23);
  for (const TCase& c : cases) {
    for (const TTreeMode& m : modes) {
      for (const size_t parts : {size_t(0), size_t(1), size_t(3), size_t(9)}) {
        SCOPED_TRACE(testing::Message() << c.name << " newest " << m.newest << " foldersonly "
                                        << m.foldersOnly << " ignore " << m.ignore << " parts " << parts);
        const bool together = rng() % 2 == 0;
        // Both trees are built and damaged from copies of this state, which leaves the source kind
        // as the only difference between them.
        const std::mt19937_64 start = rng;
        TTreeFixture walk, read(TSourceKind::Dump);
        for (TTreeFixture* t : {&walk, &read}) {
          std::mt19937_64 same = start;
          MakeRandomTree(*t, same, m, together);
          c.damage(*t, same);
          (*t)->FShowMaxModifiedDate = m.newest;
          (*t)->FRollUpParts = parts;
        }
        // The copies did the drawing, so the shared generator has to be moved on by itself.
        rng.discard(1);
        // Twice, with other records hidden the second time.
        for (int round = 0; round < 2; ++round) {
          for (TTreeFixture* t : {&walk, &read}) {
            if (round == 1)
              for (size_t i = 0; i < (*t)->FFileList.size(); i += 4)
                if (PMFT_RECORD p = (*t)->FFileList[i]) p->Filtered = !p->Filtered;
            (*t)->CalculateDirSizes(true, false, true, m.foldersOnly, m.ignore);
          }
          // Compared after each round: the second starts from the values the first left behind,
          // with every fourth record's filter flipped in both trees.
          ASSERT_EQ(Snapshot(walk.R()), Snapshot(read.R())) << "round " << round;
        }
      }
    }
  }
}
