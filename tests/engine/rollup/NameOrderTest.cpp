/*
 * Numbers trees in name order and checks the SortNameIndex their records get. The first two tests
 * build small trees by hand and state the numbers they expect. The parameterised one builds the
 * same random tree twice, numbers one with NumberInNameOrderSerial and the other with
 * NumberInNameOrder, and compares the two position by position. A roll-up has to come before a
 * numbering, because it builds the child lists that the numbering walks and sorts in place. The
 * counter is passed by reference, so one call can go on where the last one stopped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/rollup/NameOrder.h"
#include "tests/engine/rollup/TreeFixture.h"

using namespace quarnel::engine;
using quarnel::engine::test::TTreeFixture;

TEST(NameOrder, PreOrderWithChildrenSortedByName) {
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"/");
  PMFT_RECORD zeta = t.Dir(root, u"zeta");
  PMFT_RECORD beta = t.File(root, u"Beta", 1, 1);
  PMFT_RECORD alpha = t.Dir(root, u"alpha");
  PMFT_RECORD inZeta = t.File(zeta, u"a", 1, 1);
  PMFT_RECORD inAlpha2 = t.File(alpha, u"y", 1, 1);
  PMFT_RECORD inAlpha1 = t.File(alpha, u"X", 1, 1);
  t.RollUp();
  int32_t i = 7;
  t->SetNameSortIndex(root, i);
  // The counter ends one past the last number given: it starts at 7 and seven records take 7 to
  // 13.
  EXPECT_EQ(i, 14);
  // root, alpha, X, y, Beta, zeta, a
  const std::vector<PMFT_RECORD> order{root, alpha, inAlpha1, inAlpha2, beta, zeta, inZeta};
  for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k]->SortNameIndex, int32_t(7 + k)) << k;
  // The lists stay sorted for the views.
  EXPECT_EQ(root->Children()[0], alpha);
  EXPECT_EQ(root->Children()[2], zeta);
  // A second root continues the count; nil is ignored.
  TTreeFixture u;
  PMFT_RECORD other = u.Root(u"/other");
  u.RollUp();
  u->SetNameSortIndex(other, i);
  u->SetNameSortIndex(nullptr, i);
  EXPECT_EQ(other->SortNameIndex, 14);
  EXPECT_EQ(i, 15);
}

TEST(NameOrder, NamesEqualWhenFoldedStayAdjacentInTheirEarlierOrder) {
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"/");
  PMFT_RECORD b = t.File(root, u"b", 1, 1);
  PMFT_RECORD upper = t.File(root, u"README", 1, 1);
  PMFT_RECORD accent = t.File(root, u"réadme", 1, 1);
  PMFT_RECORD lower = t.File(root, u"readme", 1, 1);
  PMFT_RECORD a = t.File(root, u"a", 1, 1);
  t.RollUp();
  int32_t i = 1;
  t->SetNameSortIndex(root, i);  // first numbering: all ties were 0, list order decides
  EXPECT_EQ(a->SortNameIndex, 2);
  EXPECT_EQ(b->SortNameIndex, 3);
  EXPECT_EQ(upper->SortNameIndex, 4);
  EXPECT_EQ(accent->SortNameIndex, 5);
  EXPECT_EQ(lower->SortNameIndex, 6);
  // A later numbering keeps the earlier order of the tied names, whatever the list order.
  upper->SortNameIndex = 30;
  accent->SortNameIndex = 10;
  lower->SortNameIndex = 20;
  // The first numbering left root's list sorted. Rolling up again puts it back in record order,
  // README first, so the order expected below can only come from the numbers 10, 20 and 30.
  t.RollUp();
  i = 1;
  t->SetNameSortIndex(root, i);
  EXPECT_EQ(accent->SortNameIndex, 4);
  EXPECT_EQ(lower->SortNameIndex, 5);
  EXPECT_EQ(upper->SortNameIndex, 6);
}

// The threaded numbering against the one-record-at-a-time one, on the same tree built twice.
namespace {

// Names that fold alike, share long prefixes, end at the packed key's edges (4, 8, 16 and
// 24 units), hold units folding to 0 there too, surrogate pairs, and the empty name; picked
// with repeats, so many siblings tie, also past their first eight units.
const std::u16string kAwkwardNames[] = {
    u"",
    u"a",
    u"A",
    u"\u00e1",
    u"\u00c1",
    u"ab",
    u"aB",
    u"abc",
    u"abcd",
    std::u16string(u"abcd\0", 5),
    std::u16string(u"\0", 1),
    u"abcdefg",
    u"abcdefgh",
    u"ABCDEFGH",
    u"abcdefghi",
    u"abcdefgh\u00e9",
    u"file_1",
    u"file_10",
    u"File_2",
    u"FILE_10",
    u"\U0001F600",
    u"\U0001F601",
    u"\uffff",
    u"z",
    u"Z",
    u"\u00df",
    u"ss",
    u"readme.txt",
    u"README.TXT",
    u"r\u00e9adme.txt",
    std::u16string(300, u'x'),
    std::u16string(299, u'x') + u"y",
    std::u16string(299, u'X') + u"y",
    u"photo0000001.mp3",
    u"photo0000002.mp3",
    u"PHOTO0000001.MP3",
    u"photo0000001.mp3.bak",
    u"photo000000",
    std::u16string(u"photo0000001.mp3\0", 17),
    u"abcdefghijklmnop",
    u"abcdefghijklmnopqrstuvwx",
    u"ABCDEFGHIJKLMNOPQRSTUVWXy",
    u"abcdefghijklmnopqrstuvwxz",
    u"abcdefghijklmnop\u00e9",
};

// One row of the parameterised test. Threads and MinParallelKids go into the TNameOrderOptions of
// the threaded numbering; the serial one takes neither.
struct TNameCase {
  const char* Label;
  unsigned Threads;
  size_t MinParallelKids;
  // FilteredRollUp acts before the roll-up, WrongCounts and NilKid spoil its results afterwards,
  // and Renumbered and SortedLists add a second numbering after the first comparison.
  enum { Plain, WrongCounts, NilKid, FilteredRollUp, Renumbered, SortedLists } Change;
};

// Two trees drawn from one seed, so position k of A's file list and position k of B's stand for
// the same record. Whatever a test changes in one it must change in the other, or ExpectSame
// compares unlike trees.
class TNameOrderPair {
public:
  explicit TNameOrderPair(uint32_t seed) {
    Build(A, seed);
    Build(B, seed);
  }
  TTreeFixture A, B;

  // A failed ASSERT leaves only this method; the calling test goes on with its next step.
  void ExpectSame() {
    ASSERT_EQ(A->FFileList.size(), B->FFileList.size());
    std::unordered_map<PMFT_RECORD, size_t> where;  // the same record of the other tree
    // Children are pointers into different trees, so they compare by list position. Nil gets
    // SIZE_MAX, since operator[] would otherwise give it 0, the position of the root, and a nil
    // child would pass for the root.
    for (size_t k = 0; k < A->FFileList.size(); ++k) where[A->FFileList[k]] = where[B->FFileList[k]] = k;
    where[nullptr] = SIZE_MAX;
    for (size_t k = 0; k < A->FFileList.size(); ++k) {
      PMFT_RECORD a = A->FFileList[k], b = B->FFileList[k];
      ASSERT_EQ(a->SortNameIndex, b->SortNameIndex) << "record " << k;
      const auto ka = a->Children(), kb = b->Children();
      ASSERT_EQ(ka.size(), kb.size()) << "record " << k;
      for (size_t c = 0; c < ka.size(); ++c)
        ASSERT_EQ(where[ka[c]], where[kb[c]]) << "record " << k << " child " << c;
    }
  }

private:
  static void Build(TTreeFixture& t, uint32_t seed) {
    // The generator is local and freshly seeded, which makes both calls draw the same names,
    // parents and sizes. One pick in four takes any folder and the rest one of the last eight:
    // with 20 folders, positions 12 to 19.
    std::mt19937 rng(seed);
    std::vector<PMFT_RECORD> folders{t.Root(u"/")};
    const size_t names = std::size(kAwkwardNames);
    for (int k = 0; k < 4000; ++k) {
      // Most records go below recent folders, so the tree gets both depth and wide folders.
      const size_t pick = rng() % 4 == 0 ? rng() % folders.size()
                                         : folders.size() - 1 - rng() % std::min<size_t>(folders.size(), 8);
      const std::u16string& name = kAwkwardNames[rng() % names];
      if (rng() % 6 == 0)
        folders.push_back(t.Dir(folders[pick], name));
      else
        t.File(folders[pick], name, rng() % 1000, 4096);
    }
  }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TNameCase; it makes failures show the label instead of raw bytes.
void PrintTo(const TNameCase& c, std::ostream* os) { *os << c.Label; }

class NameOrderThreads : public ::testing::TestWithParam<TNameCase> {};

}  // namespace

TEST_P(NameOrderThreads, SameAsOneAtATime) {
  const TNameCase& c = GetParam();
  for (uint32_t seed : {1u, 2u, 3u}) {
    TNameOrderPair t(seed);
    for (TTreeFixture* f : {&t.A, &t.B}) {
      if (c.Change == TNameCase::FilteredRollUp) {
        // Hidden before the roll-up, which leaves filtered records out of the lists. Starting at 3
        // spares the root at position 0.
        for (size_t k = 3; k < (*f)->FFileList.size(); k += 7) (*f)->FFileList[k]->Filtered = true;
      }
      f->RollUp();
      if (c.Change == TNameCase::WrongCounts) {
        // Done after the roll-up, which would compute the right count again. The chosen folders
        // now claim one file more than their sub-trees hold.
        for (size_t k = 40; k < (*f)->FFileList.size(); k += 50)
          if (TFOLDER_TOTALS* folder = (*f)->FFileList[k]->Folder) ++folder->SubFoldersNumFiles;
      }
      if (c.Change == TNameCase::NilKid) {
        // The nil goes in the middle of the list, for example at index 2 of 5 children. Position 0
        // is included, so the root's own list gets one too.
        for (size_t k = 0; k < (*f)->FFileList.size(); k += 97)
          if (TFOLDER_TOTALS* folder = (*f)->FFileList[k]->Folder; folder && folder->ChildCount > 1)
            folder->ChildData[folder->ChildCount / 2] = nullptr;
      }
    }
    // One more than the number of records: 4002 for the root and the 4000 drawn below it.
    const size_t budget = t.A->FFileList.size() + 1;
    const TNameOrderOptions options{c.Threads, c.MinParallelKids};
    int32_t i = 3, j = 3;
    NumberInNameOrderSerial(t.A->MFTRoot, i, budget);
    NumberInNameOrder(t.B->MFTRoot, j, budget, options);
    EXPECT_EQ(i, j) << "seed " << seed;
    t.ExpectSame();
    if (c.Change == TNameCase::SortedLists) {
      // Every list is in order now: numbered again as they stand.
      i = j = 1;
      NumberInNameOrderSerial(t.A->MFTRoot, i, budget);
      NumberInNameOrder(t.B->MFTRoot, j, budget, options);
      EXPECT_EQ(i, j) << "seed " << seed;
      t.ExpectSame();
    }
    if (c.Change == TNameCase::Renumbered) {
      // Fresh lists in store order, and earlier numbers that run against it: tied names
      // must now go by those numbers.
      for (TTreeFixture* f : {&t.A, &t.B}) {
        f->RollUp();
        // Negating reverses the order among ties: siblings numbered 4 and 9 become -4 and -9, so
        // the second now goes first.
        for (PMFT_RECORD r : (*f)->FFileList) r->SortNameIndex = -r->SortNameIndex;
      }
      i = j = 1;
      NumberInNameOrderSerial(t.A->MFTRoot, i, budget);
      NumberInNameOrder(t.B->MFTRoot, j, budget, options);
      EXPECT_EQ(i, j) << "seed " << seed;
      t.ExpectSame();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NameOrderThreads,
                         ::testing::Values(TNameCase{"OneThread", 1, 1, TNameCase::Plain},
                                           TNameCase{"FourThreads", 4, 1, TNameCase::Plain},
                                           TNameCase{"ThreeThreadsBigLevelsOnly", 3, 200, TNameCase::Plain},
                                           TNameCase{"CountsDisagree", 4, 1, TNameCase::WrongCounts},
                                           TNameCase{"NilInAList", 4, 1, TNameCase::NilKid},
                                           TNameCase{"FilteredRollUp", 4, 1, TNameCase::FilteredRollUp},
                                           TNameCase{"Renumbered", 4, 1, TNameCase::Renumbered},
                                           TNameCase{"ListsAlreadySorted", 4, 1, TNameCase::SortedLists}),
                         [](const ::testing::TestParamInfo<TNameCase>& info) {
                           // GoogleTest builds the test names from these labels, so they must be
                           // unique and hold no spaces or punctuation.
                           return std::string(info.param.Label);
                         });
