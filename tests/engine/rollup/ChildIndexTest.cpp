#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "engine/rollup/TChildIndex.h"
#include "tests/engine/rollup/TreeFixture.h"

using namespace quarnel::engine;
using quarnel::engine::test::MakeRandomTree;
using quarnel::engine::test::TTreeFixture;
using quarnel::engine::test::TTreeMode;

namespace {

// Everything an index built over records shows, with the sums a roll-up would gather.
struct TIndexView {
  std::vector<std::vector<PMFT_RECORD>> slots;  // per slot: its record, then all its children
  std::vector<std::vector<uint32_t>> facts;     // per slot: parent, listed, reached, sums
  std::vector<uint32_t> order;
  std::vector<uint32_t> recordParents;
  std::map<PMFT_RECORD, int> visits;
  bool operator==(const TIndexView&) const = default;
};

TIndexView Index(TTreeFixture& t, size_t parts) {
  TIndexView v;
  TChildIndex index;
  std::vector<TSubTreeSum> sums;
  auto listed = [](const TMFT_RECORD& r) { return !r.Filtered && !r.Deleted; };
  for (PMFT_RECORD r : t->FFileList)
    if (r) v.visits[r] = 0;
  // Threads visit distinct records: the map itself does not change.
  auto visit = [&v](TMFT_RECORD& r, bool) {
    ++v.visits.at(&r);
    return false;
  };
  auto add = [](TSubTreeSum& s, const TMFT_RECORD& r) {
    s.files += r.IsFolder() ? 0 : 1;
    s.dirs += r.IsFolder() ? 1 : 0;
    s.size += r.FileSize;
  };
  index.BuildSummed(t->FFileList, t->Store(), listed, visit, add, sums, parts);
  EXPECT_EQ(sums.size(), index.SlotCount());
  for (uint32_t s = 0; s < index.SlotCount(); ++s) {
    const TChildIndex::TSlot& slot = index.Slot(s);
    EXPECT_EQ(index.SlotOf(slot.Rec), s);
    std::vector<PMFT_RECORD> kids{slot.Rec};
    for (PMFT_RECORD k : index.AllChildren(s)) kids.push_back(k);
    v.slots.push_back(kids);
    v.facts.push_back({slot.Parent, slot.Listed, slot.Reached, static_cast<uint32_t>(sums[s].files),
                       static_cast<uint32_t>(sums[s].dirs), static_cast<uint32_t>(sums[s].size)});
  }
  v.order = index.Order();
  for (size_t i = 0; i < t->FFileList.size(); ++i) v.recordParents.push_back(index.ParentSlotOfRecord(i));
  return v;
}

}  // namespace

// Pieces that cut through runs of siblings, parents met again later, holes and roots in the
// list, and a parent cycle: the index is the one a single thread builds.
TEST(ChildIndex, BuiltOnThreadsLikeOnOne) {
  std::mt19937_64 rng(11);
  for (const bool together : {false, true}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(testing::Message() << "together " << together << " round " << round);
      TTreeFixture t;
      MakeRandomTree(t, rng, TTreeMode{false, true, false, false, false}, together);
      // A second root with a few children, holes, and two folders that are each other's parent.
      PMFT_RECORD other = t.Root(u"/other", 3);
      t.File(other, u"x", 5, 0);
      t.File(t->FFileList[7], u"late", 9, 0);  // a parent met again far from its run
      PMFT_RECORD a = t.Dir(other, u"a");
      PMFT_RECORD b = t.Dir(a, u"b");
      t.File(b, u"in-cycle", 1, 0);
      a->ParentMFTRec = b;
      t->FFileList.insert(t->FFileList.begin() + 100, nullptr);
      t->FFileList.insert(t->FFileList.begin() + 3, nullptr);
      const TIndexView one = Index(t, 1);
      for (const auto& [rec, n] : one.visits) ASSERT_EQ(n, 1);
      EXPECT_EQ(one.visits.size(), t->FFileList.size() - 2);
      for (const size_t parts : {size_t(2), size_t(5), size_t(64), size_t(1000)}) {
        SCOPED_TRACE(parts);
        EXPECT_TRUE(Index(t, parts) == one);
      }
    }
  }
}
