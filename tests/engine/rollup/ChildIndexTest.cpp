#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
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

bool Listed(const TMFT_RECORD& r) { return !r.Filtered && !r.Deleted; }

void AddRecord(TSubTreeSum& s, const TMFT_RECORD& r) {
  s.files += r.IsFolder() ? 0 : 1;
  s.dirs += r.IsFolder() ? 1 : 0;
  s.size += r.FileSize;
  s.newest = std::max(s.newest, r.ModifiedDate);
}

// Counts the visits of every record of t; threads visit distinct records, so the map itself
// does not change.
template <typename TView>
auto CountVisits(TTreeFixture& t, TView& v) {
  for (PMFT_RECORD r : t->FFileList)
    if (r) v.visits[r] = 0;
  return [&v](TMFT_RECORD& r, bool) {
    ++v.visits.at(&r);
    return false;
  };
}

TIndexView Index(TTreeFixture& t, size_t parts) {
  TIndexView v;
  TChildIndex index;
  std::vector<TSubTreeSum> sums;
  index.BuildSummed(t->FFileList, t->Store(), Listed, CountVisits(t, v), AddRecord, sums, parts);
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

namespace {

// What an index says about each parent, by record, so indexes that number their slots
// differently compare: children, parent's record, listed count, reached, sums, and how
// often each record was visited.
struct TByRecord {
  std::map<PMFT_RECORD, std::vector<PMFT_RECORD>> kids;
  std::map<PMFT_RECORD, std::vector<uint64_t>> facts;
  std::map<PMFT_RECORD, int> visits;
  bool operator==(const TByRecord&) const = default;
};

// byNumber: BuildSummedByNumber on a team of `parts` pieces (false when it declined), else
// BuildSummed on one thread.
std::optional<TByRecord> IndexByRecord(TTreeFixture& t, bool byNumber, size_t parts) {
  TByRecord v;
  TChildIndex index;
  std::vector<TSubTreeSum> sums, seeds;
  auto visit = CountVisits(t, v);
  if (byNumber) {
    bool built = false;
    quarnel::platform::TStepTeam::Run(parts - 1, [&](quarnel::platform::TStepTeam& team) {
      built = index.BuildSummedByNumber(t->FFileList, t->FDirList, t.DirIndex(), t->Store(), Listed, visit,
                                        AddRecord, sums, seeds, team, parts);
    });
    if (!built) return std::nullopt;
    // The sub-tree sums are the sums summed up.
    std::vector<TSubTreeSum> up = sums;
    index.SumUp(up);
    EXPECT_EQ(seeds.size(), up.size());
    for (size_t s = 0; s < up.size() && s < seeds.size(); ++s) EXPECT_EQ(seeds[s].size, up[s].size);
    // Slots follow the folder list.
    for (uint32_t s = 1; s < index.SlotCount(); ++s)
      EXPECT_LT(t.DirIndex()[index.Slot(s - 1).Rec->RecNo], t.DirIndex()[index.Slot(s).Rec->RecNo]);
  } else {
    index.BuildSummed(t->FFileList, t->Store(), Listed, visit, AddRecord, sums, 1);
  }
  EXPECT_EQ(sums.size(), index.SlotCount());
  for (uint32_t s = 0; s < index.SlotCount(); ++s) {
    const TChildIndex::TSlot& slot = index.Slot(s);
    EXPECT_EQ(index.SlotOf(slot.Rec), s);
    v.kids[slot.Rec] = {index.AllChildren(s).begin(), index.AllChildren(s).end()};
    const uint64_t up = slot.Parent == TChildIndex::kNone ? 0 : index.Slot(slot.Parent).Rec->RecNo;
    v.facts[slot.Rec] = {up,
                         slot.Listed,
                         slot.Reached,
                         uint64_t(sums[s].files),
                         uint64_t(sums[s].dirs),
                         sums[s].size,
                         uint64_t(sums[s].newest)};
  }
  for (size_t i = 0; i < t->FFileList.size(); ++i) {
    const uint32_t s = index.ParentSlotOfRecord(i);
    if (s != TChildIndex::kNone) {
      EXPECT_EQ(index.Slot(s).Rec, t->FFileList[i]->ParentMFTRec);
    }
  }
  // Reached slots come parents first.
  std::map<PMFT_RECORD, size_t> at;
  for (size_t k = 0; k < index.Order().size(); ++k) at[index.Slot(index.Order()[k]).Rec] = k;
  for (const auto& [rec, k] : at) {
    if (rec->ParentMFTRec && at.count(rec->ParentMFTRec)) {
      EXPECT_LT(at[rec->ParentMFTRec], k);
    }
  }
  return v;
}

}  // namespace

// Parents taken by their place in the folder list give the index that looking each one up
// gives, on any number of pieces; a parent that is not where its number says, or a folder
// listed twice, makes it decline.
TEST(ChildIndex, ByFolderPlaceLikeByRecord) {
  struct TCase {
    const char* name;
    std::function<void(TTreeFixture&)> damage;
    bool declines;
  } cases[] = {
      {"clean", [](TTreeFixture&) {}, false},
      {"holes and a cycle",
       [](TTreeFixture& t) {
         PMFT_RECORD a = t.Dir(t->FFileList[0], u"a");
         PMFT_RECORD b = t.Dir(a, u"b");
         t.File(b, u"in-cycle", 1, 0);
         a->ParentMFTRec = b;
         a->ParentRec = b->RecNo;
         t->FFileList.insert(t->FFileList.begin() + 50, nullptr);
         t->FDirList.push_back(nullptr);
       },
       false},
      {"a file with children in the folder list",
       [](TTreeFixture& t) {
         PMFT_RECORD f = t.File(t->FFileList[0], u"file", 5, 0);
         t->AddDirRec(f);
         t.File(f, u"under-a-file", 7, 0);
       },
       false},
      {"parent elsewhere than its number says",
       [](TTreeFixture& t) { t->FFileList.back()->ParentRec = t->FFileList[0]->RecNo; }, true},
      {"parent number past the index",
       [](TTreeFixture& t) { t->FFileList.back()->ParentRec = t.DirIndex().size() + 5; }, true},
      {"a folder at two places",
       [](TTreeFixture& t) {
         PMFT_RECORD x = t.Dir(t->FFileList[0], u"x");
         PMFT_RECORD c = t.File(x, u"c", 3, 0);
         PMFT_RECORD empty = t.Dir(t->FFileList[0], u"empty");
         t->FDirList[size_t(t.DirIndex()[empty->RecNo]) - 1] = x;
         t.File(x, u"c2", 4, 0)->ParentRec = empty->RecNo;
         (void)c;
       },
       true},
  };
  std::mt19937_64 rng(5);
  for (const TCase& c : cases) {
    for (const bool together : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << " together " << together);
      TTreeFixture t;
      MakeRandomTree(t, rng, TTreeMode{false, true, false, false, true}, together);
      c.damage(t);
      const auto one = IndexByRecord(t, false, 1);
      ASSERT_TRUE(one);
      for (const size_t parts : {size_t(1), size_t(2), size_t(5), size_t(64)}) {
        SCOPED_TRACE(parts);
        const auto byNumber = IndexByRecord(t, true, parts);
        EXPECT_EQ(!byNumber, c.declines);
        if (byNumber) {
          EXPECT_TRUE(*byNumber == *one);
        }
      }
    }
  }
}
