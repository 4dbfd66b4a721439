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
#include <limits>
#include <span>
#include <vector>

#include "engine/records/TMFT_RECORD.h"
#include "engine/records/TRecordStore.h"

namespace quarnel::engine {

// The slot number sits in what was padding: folders cost no more for it.
static_assert(sizeof(TFOLDER_TOTALS) <= 48);

// What a parent gathers from its children or its sub-tree in a roll-up.
struct TSubTreeSum {
  int64_t files = 0;
  int64_t dirs = 0;
  uint64_t size = 0;
  uint64_t alloc = 0;
  TDateTime newest = -std::numeric_limits<TDateTime>::infinity();  // newest file date
  void Add(const TSubTreeSum& o) {
    files += o.files;
    dirs += o.dirs;
    size += o.size;
    alloc += o.alloc;
    if (o.newest > newest) newest = o.newest;
  }
};

class TChildIndex {
public:
  static constexpr uint32_t kNone = UINT32_MAX;

  struct TSlot {
    PMFT_RECORD Rec = nullptr;
    uint32_t Start = 0;       // first child in the array
    uint32_t All = 0;         // children in the array
    uint32_t Listed = 0;      // of which listed (the first ones)
    uint32_t Parent = kNone;  // the slot of Rec's parent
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
  // The slot of records[i]'s parent (kNone for a root or a nil entry).
  uint32_t ParentSlotOfRecord(size_t i) const { return FRecordParent[i]; }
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
    FRecordParent = {};
    FScratch = {};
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
  std::vector<uint32_t> FRecordParent;  // per record: its parent's slot
  std::vector<uint32_t> FScratch;       // placing cursors, then the slots' own child lists
};

template <typename ListedFn>
void TChildIndex::Build(const std::vector<PMFT_RECORD>& records, TRecordStore& store, ListedFn listed) {
  FSlots.clear();
  FOrder.clear();
  FRecordParent.assign(records.size(), kNone);
  // Count. Siblings tend to sit together in a read, so the last parent is remembered.
  PMFT_RECORD lastParent = nullptr;
  uint32_t lastSlot = kNone;
  const size_t count = records.size();
  for (size_t i = 0; i < count; ++i) {
    // Parents lie anywhere in memory: fetch the next ones' early, in two steps.
    if (i + 16 < count && records[i + 16]) __builtin_prefetch(records[i + 16]->ParentMFTRec);
    if (i + 8 < count && records[i + 8] && records[i + 8]->ParentMFTRec)
      __builtin_prefetch(records[i + 8]->ParentMFTRec->Folder);
    const PMFT_RECORD r = records[i];
    if (!r || !r->ParentMFTRec) continue;
    if (r->ParentMFTRec != lastParent) {
      lastParent = r->ParentMFTRec;
      lastSlot = SlotFor(lastParent, store);
    }
    FRecordParent[i] = lastSlot;
    TSlot& s = FSlots[lastSlot];
    ++s.All;
    if (listed(*r)) ++s.Listed;
  }
  uint32_t total = 0;
  for (TSlot& s : FSlots) {
    s.Start = total;
    total += s.All;
  }
  FKids.resize(total);
  // Place, keeping the records' list order within each group.
  FScratch.assign(FSlots.size() * 2, 0);
  for (size_t i = 0; i < records.size(); ++i) {
    const uint32_t si = FRecordParent[i];
    if (si == kNone) continue;
    const TSlot& s = FSlots[si];
    if (listed(*records[i])) {
      FKids[s.Start + FScratch[2 * si]++] = records[i];
    } else {
      FKids[s.Start + s.Listed + FScratch[2 * si + 1]++] = records[i];
    }
  }
  // The slots' own tree, breadth-first from the roots: small arrays only.
  const uint32_t n = static_cast<uint32_t>(FSlots.size());
  FScratch.assign(size_t(n) * 2 + 1, 0);  // [0, n]: offsets of each slot's child slots; then the list
  for (uint32_t si = 0; si < n; ++si) {
    FSlots[si].Parent = SlotOf(FSlots[si].Rec->ParentMFTRec);
    if (FSlots[si].Parent != kNone) ++FScratch[FSlots[si].Parent + 1];
  }
  for (uint32_t si = 0; si < n; ++si) FScratch[si + 1] += FScratch[si];
  std::vector<uint32_t> cursor(FScratch.begin(), FScratch.begin() + n);
  for (uint32_t si = 0; si < n; ++si)
    if (FSlots[si].Parent != kNone) FScratch[n + 1 + cursor[FSlots[si].Parent]++] = si;
  for (uint32_t si = 0; si < n; ++si) {
    if (!FSlots[si].Rec->ParentMFTRec) {
      FSlots[si].Reached = true;
      FOrder.push_back(si);
    }
  }
  for (size_t q = 0; q < FOrder.size(); ++q) {
    const uint32_t p = FOrder[q];
    for (uint32_t k = FScratch[p]; k < FScratch[p + 1]; ++k) {
      const uint32_t c = FScratch[n + 1 + k];
      FSlots[c].Reached = true;
      FOrder.push_back(c);
    }
  }
}

}  // namespace quarnel::engine
