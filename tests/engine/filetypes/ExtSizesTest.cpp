/*
 * Checks how files are totalled by extension: which key a name gets, how totals gather per key,
 * how rows are ordered, and what a cap on the number of keys does. Small trees made with
 * TTreeFixture are handed to TExtSizes::Build as a list of readers, and the resulting rows are
 * looked up by key or compared by position. Two tests use one count as the reference for another:
 * a threaded Build against records added one at a time, and a TExtSizesAhead result against a
 * direct Build. The trees must stay alive while they are being counted, since Build and Start get
 * only pointers to them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/filetypes/ExtensionKey.h"
#include "engine/filetypes/TExtSizes.h"
#include "engine/filetypes/TExtSizesAhead.h"
#include "platform/text/FoldTable.h"
#include "platform/text/Utf.h"
#include "tests/engine/rollup/TreeFixture.h"

using namespace quarnel::engine;
using quarnel::engine::test::TTreeFixture;

namespace {

std::string U8(std::u16string_view s) { return quarnel::platform::Utf16ToUtf8(s); }

// Returns null when the key has no row, which several tests rely on to show that nothing was
// counted under it. The pointer refers to an entry held by s, so it must not be used after s is
// rebuilt or destroyed.
const TExtSizeEntry* Find(const TExtSizes& s, std::u16string_view key) {
  for (const TExtSizeEntry& e : s.Entries())
    if (e.Key == key) return &e;
  return nullptr;
}

TEST(ExtensionKey, KeysByTheLastDotLowerCasedAndCutAtFifteen) {
  const struct {
    std::u16string_view name, key;
  } cases[] = {
      {u"a.TXT", u".txt"},
      {u"archive.tar.GZ", u".gz"},
      {u"Makefile", u""},
      {u".bashrc", u".bashrc"},
      {u"trailing.", u"."},
      {u"x.ÄÖÜ", u".äöü"},
      {u"n.abcdefghijklmn", u".abcdefghijklmn"},  // 15 with the dot: kept
      {u"n.abcdefghijklmno", u""},                // 16: no extension
  };
  for (const auto& c : cases) EXPECT_EQ(U8(ExtensionKey(c.name)), U8(c.key)) << U8(c.name);
  // The limit of 15 belongs to ExtensionKey alone: LowerExtension returns all 16 units for the
  // same kind of name that gets an empty key above.
  EXPECT_EQ(U8(LowerExtension(u"n.ABCDEFGHIJKLMNO")), ".abcdefghijklmno");
}

class ExtSizesTest : public ::testing::Test {
protected:
  // Runs once before the first test of this class, so case folding has its table by the time names
  // and filter texts are compared.
  static void SetUpTestSuite() { quarnel::platform::InitializeFoldTable(); }
};

TEST_F(ExtSizesTest, CountsFilesOnlyAndLeavesOutUncountedAllocation) {
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"/data");
  PMFT_RECORD docs = t.Dir(root, u"docs.d");  // a folder with a dot counts under no key
  t.File(docs, u"a.TXT", 10, 4096);
  t.File(docs, u"b.txt", 20, 4096);
  PMFT_RECORD link = t.File(docs, u"c.txt", 30, 4096);
  link->DoNotCountFlag = true;  // its size and count, but not its allocation
  t.File(docs, u"hidden.txt", 1000, 4096)->Filtered = true;
  t.File(root, u"Makefile", 7, 512);
  t->FFileList.push_back(nullptr);  // a removed orphan

  TExtSizes s;
  // A null reader in the list is passed over just like a null record, and a null filter pointer
  // means that no batch filter applies.
  s.Build({&t.R(), nullptr}, nullptr);
  ASSERT_EQ(s.Entries().size(), 2u);
  const TExtSizeEntry* txt = Find(s, u".txt");
  ASSERT_TRUE(txt);
  // 10 + 20 + 30; the filtered file's 1000 is absent.
  EXPECT_EQ(txt->Totals.Size, 60u);
  // Two files at 4096 each, because c.txt is flagged DoNotCountFlag.
  EXPECT_EQ(txt->Totals.Allocated, 8192u);
  EXPECT_EQ(txt->Totals.Count, 3);
  const TExtSizeEntry* none = Find(s, u"");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Totals.Size, 7u);
  EXPECT_EQ(none->Totals.Count, 1);
  EXPECT_FALSE(Find(s, u".d"));
}

TEST_F(ExtSizesTest, SumsOverReadersAndOrdersBySizeWithTopTwelvePadded) {
  TTreeFixture a, b;
  PMFT_RECORD ra = a.Root(u"/a"), rb = b.Root(u"/b");
  a.File(ra, u"x.iso", 100, 0);
  a.File(ra, u"y.mp3", 300, 0);
  b.File(rb, u"z.iso", 250, 0);
  b.File(rb, u"w.log", 350, 0);
  // Sizes above 2^63 compare unsigned.
  b.File(rb, u"huge.img", 0x8000000000000000ull, 0);

  TExtSizes s;
  s.Build({&a.R(), &b.R()}, nullptr);
  std::vector<std::string> keys;
  for (const TExtSizeEntry& e : s.Entries()) keys.push_back(U8(e.Key));
  EXPECT_EQ(keys, (std::vector<std::string>{".img", ".iso", ".log", ".mp3"}));  // .log and .iso tie at 350
  // x.iso and z.iso come from different readers and share one row: 100 + 250 = 350.
  EXPECT_EQ(s.Entries()[1].Totals.Count, 2);

  const auto top = s.Top12();
  EXPECT_EQ(U8(top[0]), ".img");
  EXPECT_EQ(U8(top[3]), ".mp3");
  // Only four keys exist, so the slots from index 4 on hold the filler "*".
  for (size_t i = 4; i < top.size(); ++i) EXPECT_EQ(U8(top[i]), "*") << i;
}

TEST_F(ExtSizesTest, NewKeysBeyondTheCapCountUnderTheEmptyKey) {
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"/r");
  // Fills the cap exactly, with one file of size 1 for each of the keys .e0, .e1 and so on.
  for (size_t i = 0; i < kMaxExtKeys; ++i)
    t.File(root, u"f." + quarnel::platform::Utf8ToUtf16("e" + std::to_string(i)), 1, 1);
  t.File(root, u"g.e0", 5, 5);      // an existing key still grows
  t.File(root, u"late.new", 9, 9);  // a new one goes under "", which is added
  t.File(root, u"later.new2", 4, 4);

  TExtSizes s;
  s.Build({&t.R()}, nullptr);
  // The extra row is the empty key, which is admitted although the cap is already reached.
  EXPECT_EQ(s.Entries().size(), kMaxExtKeys + 1);
  ASSERT_TRUE(Find(s, u".e0"));
  EXPECT_EQ(Find(s, u".e0")->Totals.Count, 2);
  EXPECT_FALSE(Find(s, u".new"));
  ASSERT_TRUE(Find(s, u""));
  // 9 + 4, from late.new and later.new2.
  EXPECT_EQ(Find(s, u"")->Totals.Size, 13u);
  EXPECT_EQ(Find(s, u"")->Totals.Count, 2);
}

TEST_F(ExtSizesTest, BatchFiltersMatchWholePathsWithSizeTerms) {
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"/data");
  PMFT_RECORD docs = t.Dir(root, u"docs");
  PMFT_RECORD tmp = t.Dir(root, u"tmp");
  t.File(docs, u"a.txt", 10, 10);
  t.File(docs, u"big.txt", 5000, 5000);
  t.File(tmp, u"b.txt", 20, 20);
  t.File(tmp, u"c.log", 30, 30);

  const struct {
    std::u16string_view include, exclude;
    uint64_t txtSize;  // 0: no .txt row
    uint64_t logSize;
  } cases[] = {
      {u"", u"", 5030, 30},          {u"", u"*.log", 5030, 0},  // exclude only: everything else counts
      {u"*.TXT", u"", 5030, 0},                                 // folded before parsing
      {u"*.txt", u"tmp/*", 5010, 0},                            // a path exclude switches both to whole paths
      {u"*.txt", u">1k", 30, 0},                                // size terms are on
      {u"docs/*", u"", 5010, 0},
  };
  for (const auto& c : cases) {
    const TExtSizeFilters f = ParseExtSizeFilters(c.include, c.exclude, false);
    TExtSizes s;
    s.Build({&t.R()}, &f);
    const TExtSizeEntry* txt = Find(s, u".txt");
    const TExtSizeEntry* log = Find(s, u".log");
    // A missing row reads as size 0, so the table needs no separate flag for it.
    EXPECT_EQ(txt ? txt->Totals.Size : 0, c.txtSize) << U8(c.include) << " / " << U8(c.exclude);
    EXPECT_EQ(log ? log->Totals.Size : 0, c.logSize) << U8(c.include) << " / " << U8(c.exclude);
  }
}

// Large results are counted on several threads: the same entries as one record after the
// other, also where the cap on keys decides which new keys still get a row.
TEST_F(ExtSizesTest, CountedOnThreadsLikeOneRecordAfterTheOther) {
  TTreeFixture a, b;
  PMFT_RECORD ra = a.Root(u"/a"), rb = b.Root(u"/b");
  uint32_t seed = 7;
  // The fixed seed and wrapping 32-bit arithmetic avoid any outside randomness. C++ leaves the
  // order of the two next() calls within one argument list open, but both counts read the same
  // finished trees, so the comparison does not depend on it.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  // Most keys early in the first reader; more new keys, past the cap, at the end of the
  // second, where another thread counts them.
  for (int i = 0; i < 200000; ++i) {
    // The upper-case E folds to the same keys as before, so this part adds at most 1000 new ones,
    // .e5000 to .e5999.
    const std::string ext = i < 5000 ? "e" + std::to_string(i) : "E" + std::to_string(next() % 6000);
    a.File(ra, u"f." + quarnel::platform::Utf8ToUtf16(ext), next() % 1000, next() % 4096)->DoNotCountFlag =
        i % 7 == 0;
  }
  PMFT_RECORD dir = b.Dir(rb, u"sub.d");
  for (int i = 0; i < 150000; ++i) {
    const std::string ext =
        i % 3 == 0 ? "late" + std::to_string(next() % 8000) : "e" + std::to_string(next() % 5000);
    // Every eleventh file has no extension. The first one not filtered is at i = 11, which brings
    // in the empty key early, before the late keys use up the cap.
    PMFT_RECORD f = b.File(i % 2 ? dir : rb, i % 11 ? u"g." + quarnel::platform::Utf8ToUtf16(ext) : u"noext",
                           next() % 1000, 512);
    f->Filtered = i % 13 == 0;
  }
  b->FFileList.push_back(nullptr);

  TExtSizes one;
  for (const TNTFS_FILES* r : {&a.R(), &b.R()})
    for (const TMFT_RECORD* rec : r->FFileList) one.AddRecord(rec, nullptr);
  // AddRecord leaves the ordering to the caller, whereas Build returns its rows already sorted;
  // without this call the rows could not be compared by index.
  one.SortBySize();
  TExtSizes threads;
  threads.Build({&a.R(), nullptr, &b.R()}, nullptr);
  ASSERT_EQ(threads.Entries().size(), one.Entries().size());
  // No extra row this time: the empty key was in place before the cap was reached, so it takes one
  // of the counted places.
  EXPECT_EQ(one.Entries().size(), kMaxExtKeys);  // the cap was reached (the empty key among them)
  for (size_t i = 0; i < one.Entries().size(); ++i) {
    const TExtSizeEntry &x = threads.Entries()[i], &y = one.Entries()[i];
    // Stops at the first differing key, since the rows after it would probably be shifted and only
    // repeat the failure.
    ASSERT_EQ(U8(x.Key), U8(y.Key)) << i;
    EXPECT_EQ(x.Totals.Size, y.Totals.Size) << U8(x.Key);
    EXPECT_EQ(x.Totals.Allocated, y.Totals.Allocated) << U8(x.Key);
    EXPECT_EQ(x.Totals.Count, y.Totals.Count) << U8(x.Key);
  }
}

TEST_F(ExtSizesTest, CountedAheadOnlyForTheReadersAskedFor) {
  TTreeFixture a, b;
  PMFT_RECORD ra = a.Root(u"/a"), rb = b.Root(u"/b");
  a.File(ra, u"x.iso", 100, 4096);
  a.File(ra, u"y.MP3", 300, 4096)->Filtered = true;
  b.File(rb, u"z.iso", 250, 512);
  TExtSizes built;
  built.Build({&a.R(), &b.R()}, nullptr);
  // An ASSERT inside this lambda leaves the lambda only; the test itself goes on.
  auto same = [&](const TExtSizes& s) {
    ASSERT_EQ(s.Entries().size(), built.Entries().size());
    for (size_t i = 0; i < s.Entries().size(); ++i) {
      EXPECT_EQ(U8(s.Entries()[i].Key), U8(built.Entries()[i].Key));
      EXPECT_EQ(s.Entries()[i].Totals.Size, built.Entries()[i].Totals.Size);
      EXPECT_EQ(s.Entries()[i].Totals.Allocated, built.Entries()[i].Totals.Allocated);
      EXPECT_EQ(s.Entries()[i].Totals.Count, built.Entries()[i].Totals.Count);
    }
  };

  // Declared after the trees, so it is destroyed before the records it was given.
  TExtSizesAhead ahead;
  EXPECT_FALSE(ahead.Take({&a.R(), &b.R()}));  // none started
  ahead.Start({&a.R(), &b.R()});
  ahead.Wait();
  std::optional<TExtSizes> taken = ahead.Take({&a.R(), &b.R()});
  ASSERT_TRUE(taken);
  same(*taken);
  EXPECT_FALSE(ahead.Take({&a.R(), &b.R()}));  // handed over once

  // Other readers, or the same in another order, get nothing: the caller counts them itself.
  for (const std::vector<const TNTFS_FILES*>& other :
       {std::vector<const TNTFS_FILES*>{&a.R()}, {&b.R(), &a.R()}, {&a.R(), nullptr, &b.R()}}) {
    // Started afresh for each list, so that a refusal comes from the list and not from a result
    // already used up. There is no Wait here, so Take may be called while counting is still under
    // way.
    ahead.Start({&a.R(), &b.R()});
    EXPECT_FALSE(ahead.Take(other)) << other.size();
  }
  ahead.Start({&a.R(), &b.R()});
  ahead.Clear();
  // The readers match those of the last Start, so only Clear explains the empty result.
  EXPECT_FALSE(ahead.Take({&a.R(), &b.R()}));
}

// Read as signed, the all-ones size would be -1 and sort after 1; -1 as a result means the first
// argument comes first.
TEST(CompareExtSize, LargerFirstUnsigned) {
  const TExtSizeEntry small{u".a", {1, 0, 1}}, large{u".b", {0xFFFFFFFFFFFFFFFFull, 0, 1}};
  EXPECT_EQ(CompareExtSize(large, small), -1);
  EXPECT_EQ(CompareExtSize(small, large), 1);
  EXPECT_EQ(CompareExtSize(small, small), 0);
}

}  // namespace
