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
    bool ParentPending = false;  // Rec has a parent whose slot was not made when Rec's was
  };

  // records: a reader's FFileList (nil entries skipped). Every record that is some record's
  // parent gets a TFOLDER_TOTALS from store. listed(rec) decides which children come first.
  // visit(rec, parentSlot, listed) runs once per record, in list order, in the same pass that
  // finds the parents (parentSlot kNone for a root), so a caller needs no pass of its own.
  // prefetchSlot(slot) may ask for the caller's per-slot data of a coming record early.
  template <typename ListedFn, typename VisitFn, typename PrefetchFn>
  void Build(const std::vector<PMFT_RECORD>& records, TRecordStore& store, ListedFn listed, VisitFn visit,
             PrefetchFn prefetchSlot);
  template <typename ListedFn>
  void Build(const std::vector<PMFT_RECORD>& records, TRecordStore& store, ListedFn listed) {
    Build(
        records, store, listed, [](TMFT_RECORD&, uint32_t, bool) {}, [](uint32_t) {});
  }

  uint32_t SlotOf(const TMFT_RECORD* p) const {
    if (!p || !p->Folder) return kNone;
    const uint32_t s = p->Folder->RollUpSlot - 1;
    return s < FSlots.size() && FSlots[s].Rec == p ? s : kNone;
  }
  const TSlot& Slot(uint32_t s) const { return FSlots[s]; }
  size_t SlotCount() const { return FSlots.size(); }
  // The slot of records[i]'s parent (kNone for a root or a nil entry).
  uint32_t ParentSlotOfRecord(size_t i) const {
    return FRecordParent[i] == kNone ? kNone : FRecordParent[i] >> 1;
  }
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
    // Its parent, when already met, is known now, while p is at hand; the rest are looked
    // up once every slot exists.
    const uint32_t up = SlotOf(p->ParentMFTRec);
    FSlots.push_back(TSlot{p});
    FSlots.back().Parent = up;
    FSlots.back().ParentPending = up == kNone && p->ParentMFTRec;
    return s;
  }

  std::vector<TSlot> FSlots;
  std::vector<PMFT_RECORD> FKids;
  std::vector<uint32_t> FOrder;
  std::vector<uint32_t> FRecordParent;  // per record: its parent's slot * 2 + listed, or kNone
  std::vector<uint32_t> FScratch;       // placing cursors, then the slots' own child lists
};

template <typename ListedFn, typename VisitFn, typename PrefetchFn>
void TChildIndex::Build(const std::vector<PMFT_RECORD>& records, TRecordStore& store, ListedFn listed,
                        VisitFn visit, PrefetchFn prefetchSlot) {
  FSlots.clear();
  FOrder.clear();
  const size_t count = records.size();
  FRecordParent.resize(count);
  // Count. Siblings tend to sit together in a read, so the last parent is remembered.
  PMFT_RECORD lastParent = nullptr;
  uint32_t lastSlot = kNone;
  for (size_t i = 0; i < count; ++i) {
    // Parents lie anywhere in memory: fetch what the coming records will look up in three
    // steps (parent, its totals, its slot and sums), each reading only what the step
    // before has fetched.
    if (i + 40 < count && records[i + 40]) {  // the record itself, which spans three lines
      const char* at = reinterpret_cast<const char*>(records[i + 40]);
      __builtin_prefetch(at);
      __builtin_prefetch(at + 64);
      __builtin_prefetch(at + sizeof(TMFT_RECORD) - 1);
    }
    if (i + 24 < count && records[i + 24]) __builtin_prefetch(records[i + 24]->ParentMFTRec);
    if (i + 16 < count && records[i + 16] && records[i + 16]->ParentMFTRec)
      __builtin_prefetch(records[i + 16]->ParentMFTRec->Folder);
    if (i + 8 < count && records[i + 8] && records[i + 8]->ParentMFTRec) {
      if (const TFOLDER_TOTALS* pf = records[i + 8]->ParentMFTRec->Folder) {
        const uint32_t ps = pf->RollUpSlot - 1;
        if (ps < FSlots.size()) {
          __builtin_prefetch(&FSlots[ps]);
          prefetchSlot(ps);
        }
      }
    }
    const PMFT_RECORD r = records[i];
    FRecordParent[i] = kNone;
    if (!r) continue;
    const bool isListed = listed(*r);
    if (!r->ParentMFTRec) {
      visit(*r, kNone, isListed);
      continue;
    }
    if (r->ParentMFTRec != lastParent) {
      lastParent = r->ParentMFTRec;
      lastSlot = SlotFor(lastParent, store);
    }
    FRecordParent[i] = lastSlot * 2 + (isListed ? 1 : 0);
    TSlot& s = FSlots[lastSlot];
    ++s.All;
    s.Listed += isListed ? 1 : 0;
    visit(*r, lastSlot, isListed);
  }
  uint32_t total = 0;
  // Placing cursors: per slot, the next listed place and the next other place.
  FScratch.resize(FSlots.size() * 2);
  for (size_t si = 0; si < FSlots.size(); ++si) {
    TSlot& s = FSlots[si];
    s.Start = total;
    FScratch[2 * si] = total;
    FScratch[2 * si + 1] = total + s.Listed;
    total += s.All;
  }
  FKids.resize(total);
  // Place, keeping the records' list order within each group; only the small arrays and the
  // pointers themselves are read.
  for (size_t i = 0; i < count; ++i) {
    const uint32_t code = FRecordParent[i];
    if (code == kNone) continue;
    const uint32_t si = code >> 1;
    FKids[FScratch[2 * si + ((code & 1) ? 0 : 1)]++] = records[i];
  }
  // The slots' own tree, breadth-first from the roots: small arrays only.
  const uint32_t n = static_cast<uint32_t>(FSlots.size());
  FScratch.assign(size_t(n) * 2 + 1, 0);  // [0, n]: offsets of each slot's child slots; then the list
  for (uint32_t si = 0; si < n; ++si) {
    if (FSlots[si].ParentPending) FSlots[si].Parent = SlotOf(FSlots[si].Rec->ParentMFTRec);
    if (FSlots[si].Parent != kNone) ++FScratch[FSlots[si].Parent + 1];
  }
  for (uint32_t si = 0; si < n; ++si) FScratch[si + 1] += FScratch[si];
  std::vector<uint32_t> cursor(FScratch.begin(), FScratch.begin() + n);
  for (uint32_t si = 0; si < n; ++si)
    if (FSlots[si].Parent != kNone) FScratch[n + 1 + cursor[FSlots[si].Parent]++] = si;
  for (uint32_t si = 0; si < n; ++si) {
    if (FSlots[si].Parent == kNone && !FSlots[si].ParentPending) {  // a root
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
