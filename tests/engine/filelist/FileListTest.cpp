// The file view's list: the merge over sources, the orders of the columns, the row limit and
// the search.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/TNTFS_FILES.h"
#include "engine/filelist/FileList.h"
#include "engine/records/RecordOps.h"
#include "engine/rollup/RecordComparers.h"
#include "engine/rollup/TreeFixture.h"
#include "platform/text/FoldTable.h"
#include "platform/text/Utf.h"

namespace quarnel::engine {
namespace {

using test::TTreeFixture;

// Two sources:
//   /a: docs/{x.txt 300, y.TXT 100, same.bin 500 (Filtered), gone.log 50 (Deleted)}, big.iso 900
//   /b: music/{song.mp3 700, same.bin 500}
struct TTwoSources : ::testing::Test {
  static void SetUpTestSuite() { platform::InitializeFoldTable(); }

  TTreeFixture fa, fb;
  PMFT_RECORD ra, docs, x, y, hidden, gone, big, rb, music, song, twin;

  TTwoSources() {
    ra = fa.Root(u"/a");
    docs = fa.Dir(ra, u"docs");
    x = fa.File(docs, u"x.txt", 300, 4096);
    y = fa.File(docs, u"y.TXT", 100, 4096);
    hidden = fa.File(docs, u"same.bin", 500, 8192);
    gone = fa.File(docs, u"gone.log", 50, 4096);
    big = fa.File(ra, u"big.iso", 900, 12288);
    rb = fb.Root(u"/b");
    music = fb.Dir(rb, u"music");
    song = fb.File(music, u"song.mp3", 700, 8192);
    twin = fb.File(music, u"same.bin", 500, 8192);
    x->ModifiedDate = 10;
    y->ModifiedDate = 30;
    big->ModifiedDate = 20;
    song->ModifiedDate = 20;
    twin->ModifiedDate = 5;
    y->DOSAttrib = 0x21;
    x->DOSAttrib = 0x20;
    fa.RollUp();
    fb.RollUp();
    int32_t i = 0;
    fa->SetNameSortIndex(ra, i);
    fb->SetNameSortIndex(rb, i);
    // Hidden by the scan filter after the roll-up, as a re-filter leaves it.
    hidden->Filtered = true;
    gone->Deleted = true;
  }

  std::vector<TNTFS_FILES*> Readers() { return {&fa.R(), &fb.R()}; }

  // The names a build lists.
  std::vector<std::u16string> Build(TFileListQuery q, int column = fcSize, bool descending = true) {
    q.Order = FileListMergeOrder(column, descending);
    SortScanResults(Readers(), q.Order.Compare, LastSortMethod);
    TFileListBuild b(Readers(), q);
    while (!b.Step(3)) {
    }
    std::vector<std::u16string> out;
    for (PMFT_RECORD r : b.Rows) out.emplace_back(r->Name());
    Totals = {b.TotSize, b.TotAlloc};
    return out;
  }

  TRecordCompare LastSortMethod = nullptr;
  std::pair<uint64_t, uint64_t> Totals;
};

using Names = std::vector<std::u16string>;

TEST_F(TTwoSources, ColumnsGiveTheirMergeOrderInBothDirections) {
  struct Case {
    int column;
    bool descending;
    Names names;
  };
  const Case cases[] = {
      {fcSize, true, {u"big.iso", u"song.mp3", u"same.bin", u"x.txt", u"y.TXT", u"gone.log"}},
      // Ascending walks each list from its end: the smallest first.
      {fcSize, false, {u"gone.log", u"y.TXT", u"x.txt", u"same.bin", u"song.mp3", u"big.iso"}},
      {fcName, false, {u"big.iso", u"gone.log", u"same.bin", u"song.mp3", u"x.txt", u"y.TXT"}},
      {fcName, true, {u"y.TXT", u"x.txt", u"song.mp3", u"same.bin", u"gone.log", u"big.iso"}},
      {fcModified, true, {u"y.TXT", u"big.iso", u"song.mp3", u"x.txt", u"same.bin", u"gone.log"}},
      // Ascending walks from the ends, so ties come in reverse name order too.
      {fcAttributes, false, {u"song.mp3", u"same.bin", u"gone.log", u"big.iso", u"x.txt", u"y.TXT"}},
      {fcPath, false, {u"big.iso", u"gone.log", u"x.txt", u"y.TXT", u"same.bin", u"song.mp3"}},
      {fcAllocated, true, {u"big.iso", u"same.bin", u"song.mp3", u"gone.log", u"x.txt", u"y.TXT"}},
      // A column outside the list: size, largest first, whatever the direction.
      {42, false, {u"big.iso", u"song.mp3", u"same.bin", u"x.txt", u"y.TXT", u"gone.log"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Build({}, c.column, c.descending), c.names)
        << "column " << c.column << " desc " << c.descending;
}

TEST_F(TTwoSources, EqualRecordsComeFromTheEarlierSourceFirstInBothDirections) {
  // x and y of /a and a copy of x in /b, alike in everything the comparer reads.
  PMFT_RECORD copy = fb.File(music, u"x.txt", 300, 4096);
  copy->ModifiedDate = x->ModifiedDate;
  copy->SubFoldersTotSize = x->SubFoldersTotSize;
  copy->SortNameIndex = x->SortNameIndex;
  for (bool reversed : {false, true}) {
    SortScanResults(Readers(), CompareBySize, LastSortMethod);
    TSortedMulti merge(Readers(), CompareBySize, reversed);
    std::vector<std::pair<int, PMFT_RECORD>> seen;
    int mi = 0;
    int64_t fi = 0;
    while (merge.GetTopRecord(mi, fi))
      if (PMFT_RECORD r = merge.At(mi, fi); r == x || r == copy) seen.emplace_back(mi, r);
    EXPECT_EQ(mi, -1);
    EXPECT_EQ(fi, -1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second, x) << "reversed " << reversed;
    EXPECT_EQ(seen[1].second, copy) << "reversed " << reversed;
  }
}

TEST_F(TTwoSources, SortingLeavesTheRecordListAndItsNumberIndexAlone) {
  const std::vector<PMFT_RECORD> before = fa->FFileList;
  SortScanResults(Readers(), CompareByName, LastSortMethod);
  EXPECT_EQ(fa->FFileList, before);
  EXPECT_EQ(fa->SearchFileRec(big->RecNo), std::find(before.begin(), before.end(), big) - before.begin());
  EXPECT_EQ(LastSortMethod, &CompareByName);
  // Records added since the last sort are picked up although the order is the same.
  fa.File(docs, u"late.txt", 1, 0);
  SortScanResults(Readers(), CompareByName, LastSortMethod);
  EXPECT_EQ(fa->FViewOrder.size(), fa->FFileList.size());
}

TEST_F(TTwoSources, RowLimitStopsTheMergeAndTotalsCountTheRows) {
  TFileListQuery q;
  q.RowLimit = 2;
  EXPECT_EQ(Build(q), (Names{u"big.iso", u"song.mp3"}));
  EXPECT_EQ(Totals, (std::pair<uint64_t, uint64_t>{1600, 20480}));
  // A limit larger than what matches lists what matches.
  q.RowLimit = 100;
  q.SearchText = u"*.txt";
  EXPECT_EQ(Build(q), (Names{u"x.txt", u"y.TXT"}));
  EXPECT_EQ(Totals, (std::pair<uint64_t, uint64_t>{400, 8192}));
}

TEST_F(TTwoSources, FoldersOnlyWithTheBoxOrAFoldersTerm) {
  TFileListQuery q;
  q.SearchText = u"music";
  EXPECT_EQ(Build(q), Names{});
  q.ShowFolders = true;
  EXPECT_EQ(Build(q), Names{u"music"});
  q.ShowFolders = false;
  q.SearchText = u"=folder";
  EXPECT_EQ(Build(q), (Names{u"/a", u"/b", u"music", u"docs"}));
}

TEST_F(TTwoSources, SearchMatchesNamesPathsAndSizes) {
  struct Case {
    std::u16string text;
    bool entirePath;
    Names names;
  };
  const Case cases[] = {
      {u"same", false, {u"same.bin"}},  // the one in /a is hidden by the scan filter
      {u"X.TXT", false, {u"x.txt"}},
      {u"S>=500", false, {u"big.iso", u"song.mp3", u"same.bin"}},
      {u"S<100", false, {u"gone.log"}},  // deleted records are listed
      {u"*.txt|*.mp3", false, {u"song.mp3", u"x.txt", u"y.TXT"}},
      {u"!*.txt !*.mp3", false, {u"big.iso", u"same.bin", u"gone.log"}},
      // A term holding a separator matches full paths although names were chosen.
      {u"docs/", false, {u"x.txt", u"y.TXT", u"gone.log"}},
      {u"docs\\", false, {u"x.txt", u"y.TXT", u"gone.log"}},
      {u"music", true, {u"song.mp3", u"same.bin"}},
      {u"music", false, {}},
      // The text is folded before parsing: an upper-case class in an expression folds too.
      {u"/^[X-Y]\\./", false, {u"x.txt", u"y.TXT"}},
  };
  for (const Case& c : cases) {
    TFileListQuery q;
    q.SearchText = c.text;
    q.MatchEntirePath = c.entirePath;
    EXPECT_EQ(Build(q), c.names) << platform::Utf16ToUtf8(c.text);
  }
}

// A search matched ahead in chunks on several threads lists what one thread lists, in both
// directions, with and without a row limit, across chunk edges (chunks of a few records).
TEST_F(TTwoSources, SearchesMatchedOnThreadsListTheSameRows) {
  const std::u16string texts[] = {u"*.txt|*.mp3", u"docs/", u"music", u"S>=100", u"!*.bin", u"nothing"};
  const size_t saved = TFileListBuild::MatchChunkPerThread;
  for (const std::u16string& text : texts)
    for (bool descending : {true, false})
      for (int64_t limit : {0, 2})
        for (int column : {fcSize, fcName}) {
          TFileListQuery q;
          q.SearchText = text;
          q.MatchEntirePath = text == u"music";
          q.RowLimit = limit;
          TFileListBuild::MatchChunkPerThread = size_t(1) << 40;  // one thread
          const Names one = Build(q, column, descending);
          TFileListBuild::MatchChunkPerThread = 1;
          EXPECT_EQ(Build(q, column, descending), one)
              << platform::Utf16ToUtf8(text) << " " << descending << " " << limit << " " << column;
        }
  TFileListBuild::MatchChunkPerThread = saved;
}

TEST_F(TTwoSources, BadSearchTextIsReadAsPlainText) {
  // What is no valid size or expression stays text to find: nothing crashes, nothing matches.
  for (const std::u16string text : {u"S>abc", u"/([/", u"[", u"\"", u"|", u"!"}) {
    TFileListQuery q;
    q.SearchText = text;
    EXPECT_NO_THROW(Build(q)) << platform::Utf16ToUtf8(text);
  }
  TFileListQuery q;
  q.SearchText = u"/(x/";
  EXPECT_EQ(Build(q), Names{});
}

TEST_F(TTwoSources, CancelKeepsTheRowsTakenSoFar) {
  TFileListQuery q;
  q.Order = FileListMergeOrder(fcSize, true);
  SortScanResults(Readers(), q.Order.Compare, LastSortMethod);
  TFileListBuild b(Readers(), q);
  // The four folders come first in size order, then big.iso.
  EXPECT_FALSE(b.Step(5));
  b.Cancel();
  EXPECT_TRUE(b.Step(100));
  ASSERT_EQ(b.Rows.size(), 1u);
  EXPECT_EQ(b.Rows[0], big);
  EXPECT_EQ(b.TotSize, 900u);
}

TEST_F(TTwoSources, AllRowsOrderSortsLoadedRowsWithNameOrderTies) {
  twin->SubFoldersTotSize = big->SubFoldersTotSize;  // a tie on size
  struct Case {
    int column;
    bool descending;
    std::vector<PMFT_RECORD> order;
  };
  const Case cases[] = {
      {fcSize, false, {y, x, big, twin}},      {fcSize, true, {twin, big, x, y}},
      {fcName, false, {big, twin, x, y}},      {fcModified, false, {twin, x, big, y}},
      {fcAttributes, true, {y, x, twin, big}}, {fcPath, true, {twin, y, x, big}},
  };
  for (const Case& c : cases) {
    std::vector<PMFT_RECORD> rows = {x, big, y, twin};
    SortAllRows(rows, c.column, c.descending);
    EXPECT_EQ(rows, c.order) << "column " << c.column << " desc " << c.descending;
  }
}

// The sort may take shortcuts (keys) but must give exactly the comparer's order.
TEST(FileListSort, EveryMergeOrderIsTheComparersOrder) {
  TTreeFixture f;
  PMFT_RECORD root = f.Root(u"/r");
  const std::u16string names[] = {u"ab", u"abc", u"ABCD",          u"abcd",          u"abcde", u"abcdE",
                                  u"b",  u"",    u"\u00e9t\u00e9", u"\u00c9T\u00c9", u"z"};
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    PMFT_RECORD p = f.File(root, names[rng() % std::size(names)], rng() % 4, rng() % 3);
    p->ModifiedDate = double(rng() % 5);
    p->DOSAttrib = rng() % 3;
  }
  f.RollUp();
  int32_t i = 0;
  f->SetNameSortIndex(root, i);
  f->FFileList.insert(f->FFileList.begin() + 10, nullptr);  // a removed orphan
  f->FFileList.push_back(nullptr);
  const size_t saved = ParallelSortMinimum;
  for (size_t minimum : {saved, size_t(50)}) {  // on one thread, and in parts merged
    ParallelSortMinimum = minimum;
    for (int column = 0; column < kFileColumnCount; ++column) {
      const TRecordCompare cmp = FileListMergeOrder(column, true).Compare;
      TRecordCompare last = nullptr;
      f->FViewOrder.clear();
      SortScanResults({&f.R()}, cmp, last);
      std::vector<PMFT_RECORD> want = f->FFileList;
      std::sort(want.begin(), want.end(),
                [cmp](const TMFT_RECORD* a, const TMFT_RECORD* b) { return cmp(a, b) < 0; });
      EXPECT_EQ(f->FViewOrder, want) << "column " << column << " minimum " << minimum;
    }
  }
  ParallelSortMinimum = saved;
}

TEST(FileListOrder, FirstClickDirections) {
  const bool want[kFileColumnCount] = {false, true, true, true, false, true, false, true, true};
  for (int c = 0; c < kFileColumnCount; ++c) EXPECT_EQ(FileColumnFirstClickDescending(c), want[c]) << c;
}

}  // namespace
}  // namespace quarnel::engine
