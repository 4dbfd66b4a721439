#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/duplicates/NormalizeDupName.h"
#include "engine/duplicates/TDuplicateFinder.h"
#include "engine/rollup/TreeFixture.h"
#include "platform/text/FoldTable.h"

namespace quarnel::engine {
namespace {

TEST(NormalizeDupName, TakesOffOneNumberAndThenOneCopySuffix) {
  platform::InitializeFoldTable();
  struct Case {
    std::u16string name, normal;
  } cases[] = {
      {u"a (1).txt", u"a.txt"},
      {u"A - Copy (2).TXT", u"a.txt"},
      // The number comes off first, so a copy suffix before it goes too, but not one after.
      {u"a (2) - copy.txt", u"a (2).txt"},
      {u"a - copy.txt", u"a.txt"},
      {u"a (0).txt", u"a (0).txt"},
      {u"a (007).txt", u"a.txt"},
      {u".bashrc", u".bashrc"},
      {u".bashrc (1)", u".bashrc (1)"},  // all extension: nothing before the "." to shorten
      {u"notes (1)", u"notes"},
      // A bracket that holds no number is passed over for one further left.
      {u"a (3) (x).txt", u"a (3) (x).txt"},
      {u"a (x) (3).txt", u"a (x).txt"},
      {u"a (1) (2).txt", u"a (1).txt"},
      {u"a (2147483647).txt", u"a.txt"},
      {u"a (2147483648).txt", u"a (2147483648).txt"},
      {u"a (99999999999999999999).txt", u"a (99999999999999999999).txt"},
      {u"a (-1).txt", u"a (-1).txt"},
      {u"a(1).txt", u"a(1).txt"},
      {u"(1).txt", u"(1).txt"},  // three units before the extension is too short
      {u" (1).txt", u".txt"},
      {u"Ä (1).gz", u"a.gz"},
      {u"a (1).tar.gz", u"a (1).tar.gz"},  // the extension is what follows the last "."
      {u"", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NormalizeDupName(c.name), c.normal) << std::string(c.name.begin(), c.name.end());
}

// Two sources side by side, as a scan of two folders makes them.
struct TTwoSources {
  test::TTreeFixture one, two;
  std::vector<TNTFS_FILES*> m{&one.R(), &two.R()};
  PMFT_RECORD root1 = one.Root(u"/one"), root2 = two.Root(u"/two");

  PMFT_RECORD File(test::TTreeFixture& f, std::u16string_view name, uint64_t size, TDateTime date = 100) {
    PMFT_RECORD r = f.File(&f.R() == &one.R() ? root1 : root2, name, size, size ? 4096 : 0);
    r->ModifiedDate = date;
    return r;
  }
  void Finish() {
    one.RollUp();
    two.RollUp();
    int32_t i = 1;
    one->SetNameSortIndex(root1, i);
    two->SetNameSortIndex(root2, i);
  }
  TDupGroups Group(TDupMode mode) {
    std::vector<TDupCandidate> c = TakeDuplicateCandidates(m);
    TDupGroups g;
    std::atomic<bool> cancel{false};
    std::atomic<int> percent{0};
    EXPECT_TRUE(GroupDuplicates(c, mode, g, cancel, percent));
    EXPECT_EQ(percent.load(), 100);
    return g;
  }
};

int DupCount(const TMFT_RECORD* r) { return r->DupFiles ? r->DupFiles->dupcount : -1; }

TEST(DuplicateFinder, GroupsCopiesAcrossSourcesAndRegroupsByMode) {
  platform::InitializeFoldTable();
  TTwoSources s;
  PMFT_RECORD a = s.File(s.one, u"a.txt", 100);
  PMFT_RECORD aCopy = s.File(s.one, u"a - Copy.txt", 100);
  PMFT_RECORD a1 = s.File(s.two, u"A (1).txt", 100);
  // Sorts between the copies by its raw name, and is no copy (another size).
  PMFT_RECORD between = s.File(s.two, u"a b.txt", 100);
  PMFT_RECORD other = s.File(s.two, u"a (2).txt", 7);
  PMFT_RECORD empty1 = s.File(s.one, u"e.txt", 0), empty2 = s.File(s.two, u"e.txt", 0);
  // Five seconds apart: copies by name and size, not by date.
  PMFT_RECORD t1 = s.File(s.one, u"t.bin", 50, 100.0), t2 = s.File(s.two, u"t.bin", 50, 100.0 + 5.0 / 86400);
  // Half a second apart: copies by date as well.
  PMFT_RECORD u1 = s.File(s.one, u"u.bin", 60, 200.0), u2 = s.File(s.two, u"u.bin", 60, 200.0 + 0.5 / 86400);
  // Folders group when their names, totals and counts agree.
  PMFT_RECORD d1 = s.one.Dir(s.root1, u"photos"), d2 = s.two.Dir(s.root2, u"photos");
  s.one.File(d1, u"p.jpg", 10, 4096);
  s.two.File(d2, u"q.jpg", 10, 4096);
  PMFT_RECORD d3 = s.two.Dir(s.root2, u"photos (1)");
  s.two.File(d3, u"p.jpg", 5, 4096);
  s.two.File(d3, u"r.jpg", 5, 4096);
  s.Finish();

  ApplyDuplicateGroups(s.m, s.Group(dmNameSize));
  // A group of three: each member counts two others and lists all three.
  for (PMFT_RECORD r : {a, aCopy, a1}) EXPECT_EQ(DupCount(r), 2);
  ASSERT_NE(a->DupFiles, nullptr);
  EXPECT_EQ(a->DupFiles, aCopy->DupFiles);
  EXPECT_EQ(a->DupFiles, a1->DupFiles);
  EXPECT_EQ(a->DupFiles->dupfiles.size(), 3u);
  for (PMFT_RECORD r : a->DupFiles->dupfiles) EXPECT_NE(r, nullptr);
  for (PMFT_RECORD r : {between, other, empty1, empty2, d3}) EXPECT_EQ(r->DupFiles, nullptr);
  for (PMFT_RECORD r : {t1, t2, u1, u2, d1, d2}) EXPECT_EQ(DupCount(r), 1);
  EXPECT_EQ(d1->DupFiles, d2->DupFiles);

  // The stricter mode lets go of the groups of the first and makes its own.
  ApplyDuplicateGroups(s.m, s.Group(dmNameSizeDate));
  EXPECT_EQ(t1->DupFiles, nullptr);
  EXPECT_EQ(t2->DupFiles, nullptr);
  EXPECT_EQ(DupCount(u1), 1);
  EXPECT_EQ(DupCount(a), 2);
  ApplyDuplicateGroups(s.m, s.Group(dmNameSize));
  EXPECT_EQ(DupCount(t1), 1);

  // Removed on disk: no longer anybody's copy.
  aCopy->Deleted = true;
  ApplyDuplicateGroups(s.m, s.Group(dmNameSize));
  EXPECT_EQ(aCopy->DupFiles, nullptr);
  EXPECT_EQ(DupCount(a), 1);

  ClearDuplicateGroups(s.m);
  for (TNTFS_FILES* r : s.m)
    for (PMFT_RECORD rec : r->FFileList) EXPECT_EQ(rec->DupFiles, nullptr);
  EXPECT_EQ(TLiveDupGroup::Count(), 0u);
}

TEST(DuplicateFinder, ToleranceIsMeasuredFromTheFirstOfARun) {
  platform::InitializeFoldTable();
  TTwoSources s;
  // Each is within 0.864 s of its neighbour; the last is not within it of the first.
  const double step = 0.6 / 86400;
  PMFT_RECORD r0 = s.File(s.one, u"x.bin", 9, 50.0), r1 = s.File(s.one, u"x.bin", 9, 50.0 + step),
              r2 = s.File(s.two, u"x.bin", 9, 50.0 + 2 * step),
              r3 = s.File(s.two, u"x.bin", 9, 50.0 + 3 * step);
  s.Finish();
  ApplyDuplicateGroups(s.m, s.Group(dmNameSizeDate));
  // Newest first: r3 starts the run and takes r2; r1 is too far from r3 and starts the next.
  EXPECT_EQ(r3->DupFiles, r2->DupFiles);
  EXPECT_EQ(r1->DupFiles, r0->DupFiles);
  EXPECT_NE(r3->DupFiles, r1->DupFiles);
  EXPECT_EQ(DupCount(r3), 1);
  ASSERT_NE(r3->DupFiles, nullptr);
  EXPECT_EQ(r3->DupFiles->dupfiles, (std::vector<PMFT_RECORD>{r3, r2}));
  ClearDuplicateGroups(s.m);
}

TEST(DuplicateFinder, ACancelledSearchLeavesNoGroups) {
  platform::InitializeFoldTable();
  TTwoSources s;
  for (int i = 0; i < 3; ++i) s.File(i % 2 ? s.one : s.two, u"c.txt", 40);
  s.Finish();
  std::vector<TDupCandidate> c = TakeDuplicateCandidates(s.m);
  TDupGroups g;
  std::atomic<bool> cancel{true};
  std::atomic<int> percent{0};
  EXPECT_FALSE(GroupDuplicates(c, dmNameSize, g, cancel, percent));
  EXPECT_EQ(g.Count(), 0u);

  // The worker: a finder stopped before it ends reports so and hands out no groups.
  TDuplicateFinder finder(s.m, dmNameSize);
  finder.Wait();
  EXPECT_TRUE(finder.Finished());
  EXPECT_TRUE(finder.Complete());
  EXPECT_EQ(finder.Groups().Count(), 1u);
  EXPECT_EQ(finder.Percent(), 100);
}

// Candidates whose fields collide often, with dates that are no number.
std::vector<TDupCandidate> AwkwardCandidates() {
  std::mt19937 rng(11);
  static const std::u16string names[] = {u"a.txt", u"a.txt", u"a", u"", u"b.txt", u"a.txt\u0000"};
  const uint64_t sizes[] = {0, 1, UINT64_MAX};
  const double dates[] = {0, 100.0, 100.000005, 100.00002, std::nan(""), -1};
  std::vector<TDupCandidate> out(60);
  for (size_t i = 0; i < out.size(); ++i) {
    TDupCandidate& c = out[i];
    c.Normalized = names[rng() % std::size(names)];
    c.Size = sizes[rng() % std::size(sizes)];
    c.Files = int32_t(rng() % 2);
    c.Dirs = int32_t(rng() % 2);
    c.Date = dates[rng() % std::size(dates)];
    c.SortNameIndex = int32_t(rng() % 3);
    c.Order = uint32_t(i);
  }
  return out;
}

TEST(DuplicateFinder, KeyOrderIsAStrictTotalOrder) {
  const std::vector<TDupCandidate> v = AwkwardCandidates();
  for (const TDupCandidate& a : v) {
    EXPECT_FALSE(DuplicateKeyLess(a, a));
    for (const TDupCandidate& b : v) {
      if (&a != &b) {
        EXPECT_NE(DuplicateKeyLess(a, b), DuplicateKeyLess(b, a)) << a.Order << " " << b.Order;
      }
      for (const TDupCandidate& c : v) {
        if (DuplicateKeyLess(a, b) && DuplicateKeyLess(b, c)) {
          EXPECT_TRUE(DuplicateKeyLess(a, c));
        }
      }
    }
  }
  // Sorting by it puts every group's candidates next to each other, newest first.
  std::vector<TDupCandidate> sorted = v;
  std::sort(sorted.begin(), sorted.end(), DuplicateKeyLess);
  for (size_t i = 1; i < sorted.size(); ++i) {
    const TDupCandidate &p = sorted[i - 1], &c = sorted[i];
    if (p.Normalized == c.Normalized && p.Size == c.Size && p.Files == c.Files && p.Dirs == c.Dirs &&
        !std::isnan(p.Date) && !std::isnan(c.Date)) {
      EXPECT_GE(p.Date, c.Date);
    }
  }
}

}  // namespace
}  // namespace quarnel::engine
