/*
 * Checks the record comparers used for sorting. One test takes every pair and triple of a set of
 * awkward records and proves the properties std::sort relies on, since a comparer that breaks them
 * makes the sort undefined. The others fix the direction of each order, its tie-breaks and the
 * place of null, with hand-made records. A negative result means the first argument goes first,
 * which for sizes means the larger one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/records/TRecordStore.h"
#include "engine/rollup/RecordComparers.h"

using namespace quarnel::engine;

namespace {

using TComparer = int (*)(const TMFT_RECORD*, const TMFT_RECORD*);

// The ordering test runs over this table, so a new comparer is covered once it has a row here. The
// name only labels failures.
struct TNamed {
  const char* name;
  TComparer compare;
} kComparers[] = {
    {"size", CompareBySize},           {"attributes", CompareByAttributes},
    {"allocated", CompareByAllocated}, {"modified", CompareByModified},
    {"name", CompareByName},           {"duplicates", CompareForDuplicates},
    {"dupcount", CompareByDupCount},   {"dupsize", CompareByDupSize},
    {"sortindex", CompareBySortIndex},
};

// Comparers promise a sign, not a magnitude, so results are reduced to -1, 0 or 1 before they are
// compared or negated.
int Sign(int v) { return (v > 0) - (v < 0); }

// Records whose fields collide often, with the awkward values every order must survive.
std::vector<PMFT_RECORD> AwkwardRecords(TRecordStore& store, std::vector<TDUPFILES>& groups) {
  std::mt19937 rng(7);
  const std::u16string_view names[] = {u"a", u"A", u"á", u"ab", u"", u"b", u"a\u0000"};
  // These catch comparers that subtract: 0 - UINT64_MAX wraps to 1, which would put the two the
  // wrong way round.
  const uint64_t sizes[] = {0, 1, UINT64_MAX, UINT64_MAX / 2 + 1, 1ull << 63};
  // NaN compares false with everything. Treated as a plain tie it would equal both 0 and 1.5,
  // which differ, and ties would no longer be transitive.
  const double dates[] = {0, 1.5, 1.500001, std::nan(""), -1, 45000.25};
  // Sized once before any address is taken, because records point into this vector. The caller has
  // to keep it alive and must not grow it while the records are in use.
  groups.resize(4);
  for (int g = 0; g < 4; ++g) groups[g].dupcount = g == 3 ? -1 : g;
  std::vector<PMFT_RECORD> out;
  for (int i = 0; i < 60; ++i) {
    PMFT_RECORD r = store.NewRecord();
    store.SetName(*r, names[rng() % std::size(names)]);
    r->SubFoldersTotSize = sizes[rng() % std::size(sizes)];
    r->SubFoldersTotSizeAlloc = sizes[rng() % std::size(sizes)];
    r->ModifiedDate = dates[rng() % std::size(dates)];
    r->DOSAttrib = rng() % 3 == 0 ? 0x80000000u : rng() % 4;
    r->SortNameIndex = int32_t(rng() % 8);
    if (rng() % 2) r->DupFiles = &groups[rng() % 4];
    if (rng() % 3 == 0) {
      TFOLDER_TOTALS& f = store.EnsureFolder(*r);
      f.SubFoldersNumFiles = int(rng() % 3);
      // With the largest 32-bit value here, adding even one file to the folder count would
      // overflow an int32_t.
      f.SubFoldersNumDirs = rng() % 2 ? std::numeric_limits<int32_t>::max() : 0;
    }
    out.push_back(r);
  }
  // Two nulls, so that null is also compared with another null entry and not just with records.
  out.push_back(nullptr);
  out.push_back(nullptr);
  return out;
}

}  // namespace

TEST(RecordComparers, AreStrictWeakOrderings) {
  TRecordStore store;
  std::vector<TDUPFILES> groups;
  const auto recs = AwkwardRecords(store, groups);
  for (const TNamed& c : kComparers) {
    SCOPED_TRACE(c.name);
    for (auto* a : recs) {
      // Three properties are checked: a record ties with itself, swapping the arguments flips the
      // sign, and order and tie both carry over a third record. With 62 entries that is 62 x 62 x
      // 62 = 238328 triples for each comparer.
      ASSERT_EQ(c.compare(a, a), 0);
      for (auto* b : recs) {
        const int ab = Sign(c.compare(a, b));
        ASSERT_EQ(ab, -Sign(c.compare(b, a)));
        for (auto* x : recs) {
          const int bx = Sign(c.compare(b, x)), ax = Sign(c.compare(a, x));
          // Both "before" and "tie" must be transitive.
          if (ab < 0 && bx < 0) {
            ASSERT_LT(ax, 0);
          }
          if (ab == 0 && bx == 0) {
            ASSERT_EQ(ax, 0);
          }
        }
      }
    }
  }
}

TEST(RecordComparers, OrdersAndTieBreaks) {
  TRecordStore s;
  auto rec = [&](std::u16string_view name, uint64_t size, int32_t index) {
    PMFT_RECORD r = s.NewRecord();
    s.SetName(*r, name);
    r->SubFoldersTotSize = size;
    r->SortNameIndex = index;
    return r;
  };
  PMFT_RECORD big = rec(u"x", 100, 5), small = rec(u"y", 10, 1), small2 = rec(u"z", 10, 2);
  EXPECT_LT(CompareBySize(big, small), 0);
  EXPECT_LT(CompareBySize(small, small2), 0);   // tie: lower index first
  EXPECT_GT(CompareBySize(nullptr, small), 0);  // nil last
  EXPECT_LT(CompareByName(big, small), 0);
  EXPECT_EQ(CompareBySortIndex(nullptr, nullptr), 0);

  PMFT_RECORD ua = rec(u"ABC", 0, 9), la = rec(u"abc", 0, 3), lonly = rec(u"ab", 0, 99);
  EXPECT_GT(CompareByName(ua, la), 0);  // equal names: index decides
  // A name that is a prefix of another goes first, even with index 99 against 3, as the index
  // counts only between equal names.
  EXPECT_LT(CompareByName(lonly, la), 0);
  EXPECT_LT(CompareFoldedNames(*lonly, *la), 0);

  TDUPFILES two{2, {}}, one{1, {}};
  // none has by far the largest size, 1048576 against 1, so it can come last only because it
  // belongs to no group.
  PMFT_RECORD g2 = rec(u"a", 1, 1), g1 = rec(u"a", 1, 2), none = rec(u"a", 1 << 20, 3);
  g2->DupFiles = &two;
  g1->DupFiles = &one;
  EXPECT_LT(CompareByDupCount(g2, g1), 0);
  EXPECT_LT(CompareByDupCount(g1, none), 0);  // grouped before ungrouped
  EXPECT_LT(CompareByDupSize(g1, none), 0);
  // Ties in the duplicate orders: higher index first.
  PMFT_RECORD none2 = rec(u"a", 5, 4);
  EXPECT_LT(CompareByDupCount(none2, none), 0);
}

TEST(RecordComparers, DuplicateSpaceNeedsMoreThan64Bits) {
  TRecordStore s;
  TDUPFILES three{3, {}}, one{1, {}};
  PMFT_RECORD a = s.NewRecord(), b = s.NewRecord();
  a->DupFiles = &three;
  a->SubFoldersTotSize = 1ull << 63;  // 3 x 2^63 wraps to 2^63 in 64 bits
  b->DupFiles = &one;
  b->SubFoldersTotSize = UINT64_MAX;
  // The true product, 3 x 2^63, is above UINT64_MAX, so a goes first. The wrapped product 2^63
  // would be smaller and turn the result round.
  EXPECT_LT(CompareByDupSize(a, b), 0);
  EXPECT_GT(CompareByDupSize(b, a), 0);
}

TEST(RecordComparers, DuplicateDateToleranceBelongsToTheGrouping) {
  TRecordStore s;
  PMFT_RECORD a = s.NewRecord(), b = s.NewRecord(), c = s.NewRecord();
  for (auto* r : {a, b, c}) s.SetName(*r, u"same.bin");
  a->ModifiedDate = 100.0;
  b->ModifiedDate = 100.000008;
  c->ModifiedDate = 100.000016;
  a->SortNameIndex = 3;
  b->SortNameIndex = 2;
  c->SortNameIndex = 1;
  // Within tolerance of each neighbour, but the sort still orders by the exact date.
  EXPECT_TRUE(DuplicateDatesMatch(a->ModifiedDate, b->ModifiedDate));
  EXPECT_TRUE(DuplicateDatesMatch(b->ModifiedDate, c->ModifiedDate));
  // Gaps of 0.000008 match but 0.000016 does not, so matching is not transitive. As a tie inside
  // the comparer it would break the ordering that std::sort needs.
  EXPECT_FALSE(DuplicateDatesMatch(a->ModifiedDate, c->ModifiedDate));
  std::vector<PMFT_RECORD> v{a, b, c};
  std::sort(v.begin(), v.end(), TRecordLess<CompareForDuplicates>());
  EXPECT_EQ(v, (std::vector<PMFT_RECORD>{c, b, a}));
}
