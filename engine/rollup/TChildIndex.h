#pragma once
// Parent-to-children index of one reader's records, built from the ParentMFTRec links in
// two linear passes (count, then place) into one contiguous array. Per parent a slot: its
// children sit together, those the caller lists first (they become the Children span after
// a roll-up), then the others (filtered, deleted), which the passes still walk through.
// Order() gives the slots reachable from a root, every parent before its children, so a
// pass can run bottom-up or top-down without recursion, however deep the tree.
//
// A parent's slot number is kept in its TFOLDER_TOTALS (RollUpSlot) and checked against the
// slot, so a stale number from another index is never trusted. Records caught in a parent
// cycle are in no root's sub-tree: they get slots but are not Reached.
//
// Owned by its reader (the roll-up's index backs the Children spans) or by a pass; touched
// only by the thread that runs the pass.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/records/TMFT_RECORD.h"
#include "engine/records/TRecordStore.h"

namespace quarnel::engine {

class TChildIndex {
public:
  static constexpr uint32_t kNone = UINT32_MAX;

  struct TSlot {
    PMFT_RECORD Rec = nullptr;
    uint32_t Start = 0;   // first child in the array
    uint32_t All = 0;     // children in the array
    uint32_t Listed = 0;  // of which listed (the first ones)
    bool Reached = false;
  };

  // records: a reader's FFileList (nil entries skipped). Every record that is some record's
  // parent gets a TFOLDER_TOTALS from store. listed(rec) decides which children come first.
  template <typename ListedFn>
  void Build(const std::vector<PMFT_RECORD>& records, TRecordStore& store, ListedFn listed);

  uint32_t SlotOf(const TMFT_RECORD* p) const {
    if (!p || !p->Folder) return kNone;
    const uint32_t s = p->Folder->RollUpSlot - 1;
    return s < FSlots.size() && FSlots[s].Rec == p ? s : kNone;
  }
  const TSlot& Slot(uint32_t s) const { return FSlots[s]; }
  size_t SlotCount() const { return FSlots.size(); }
  std::span<PMFT_RECORD const> AllChildren(uint32_t s) const {
    return {FKids.data() + FSlots[s].Start, FSlots[s].All};
  }
  PMFT_RECORD* ListedData(uint32_t s) { return FKids.data() + FSlots[s].Start; }
  // Reached slots, parents before their children.
  const std::vector<uint32_t>& Order() const { return FOrder; }

  void Clear() {
    FSlots = {};
    FKids = {};
    FOrder = {};
    FCursor = {};
  }

private:
  uint32_t SlotFor(PMFT_RECORD p, TRecordStore& store) {
    uint32_t s = SlotOf(p);
    if (s != kNone) return s;
    TFOLDER_TOTALS& f = store.EnsureFolder(*p);
    s = static_cast<uint32_t>(FSlots.size());
    f.RollUpSlot = s + 1;
    FSlots.push_back(TSlot{p});
    return s;
  }

  std::vector<TSlot> FSlots;
  std::vector<PMFT_RECORD> FKids;
  std::vector<uint32_t> FOrder;
  std::vector<uint32_t> FCursor;  // per slot while placing: listed and other cursors
};

template <typename ListedFn>
void TChildIndex::Build(const std::vector<PMFT_RECORD>& records, TRecordStore& store, ListedFn listed) {
  FSlots.clear();
  FOrder.clear();
  // Count.
  for (PMFT_RECORD r : records) {
    if (!r || !r->ParentMFTRec) continue;
    TSlot& s = FSlots[SlotFor(r->ParentMFTRec, store)];
    ++s.All;
    if (listed(*r)) ++s.Listed;
  }
  uint32_t total = 0;
  for (TSlot& s : FSlots) {
    s.Start = total;
    total += s.All;
  }
  FKids.resize(total);
  FCursor.assign(FSlots.size() * 2, 0);
  // Place, keeping the records' list order within each group.
  for (PMFT_RECORD r : records) {
    if (!r || !r->ParentMFTRec) continue;
    const uint32_t si = SlotOf(r->ParentMFTRec);
    const TSlot& s = FSlots[si];
    if (listed(*r)) {
      FKids[s.Start + FCursor[2 * si]++] = r;
    } else {
      FKids[s.Start + s.Listed + FCursor[2 * si + 1]++] = r;
    }
  }
  // Breadth-first from the roots.
  for (uint32_t si = 0; si < FSlots.size(); ++si) {
    if (!FSlots[si].Rec->ParentMFTRec) {
      FSlots[si].Reached = true;
      FOrder.push_back(si);
    }
  }
  for (size_t q = 0; q < FOrder.size(); ++q) {
    for (PMFT_RECORD c : AllChildren(FOrder[q])) {
      const uint32_t cs = SlotOf(c);
      if (cs != kNone && !FSlots[cs].Reached) {
        FSlots[cs].Reached = true;
        FOrder.push_back(cs);
      }
    }
  }
}

}  // namespace quarnel::engine
