#include "engine/rollup/TChildIndex.h"

#include <algorithm>
#include <atomic>

namespace quarnel::engine {

void TChildIndex::MakeSlotTree() {
  FParents.resize(FSlots.size());
  for (size_t si = 0; si < FSlots.size(); ++si)
    FParents[si] = FSlots[si].ParentPending ? kPending : FSlots[si].Parent;
  BuildSlotTree();
  FinishSlots(0, FSlots.size());
}

void TChildIndex::BuildSlotTree() {
  // The slots' own tree, breadth-first from the roots: small arrays only.
  const uint32_t n = static_cast<uint32_t>(FSlots.size());
  for (uint32_t si = 0; si < n; ++si) {
    if (FParents[si] != kPending) continue;
    const uint32_t up = SlotOf(FSlots[si].Rec->ParentMFTRec);
    if (up != kNone) FParents[si] = up;
  }
  // [0, n]: offsets of each slot's child slots; then the list; then placing cursors.
  FScratch.assign(size_t(n) * 3 + 1, 0);
  for (uint32_t si = 0; si < n; ++si)
    if (FParents[si] < n) ++FScratch[FParents[si] + 1];
  uint32_t* cursor = FScratch.data() + 2 * size_t(n) + 1;
  for (uint32_t si = 0; si < n; ++si) {
    FScratch[si + 1] += FScratch[si];
    cursor[si] = FScratch[si];
  }
  for (uint32_t si = 0; si < n; ++si)
    if (FParents[si] < n) FScratch[n + 1 + cursor[FParents[si]]++] = si;
  FReached.assign(n, 0);
  FOrder.clear();
  for (uint32_t si = 0; si < n; ++si) {
    if (FParents[si] == kNone) {  // a root
      FReached[si] = 1;
      FOrder.push_back(si);
    }
  }
  for (size_t q = 0; q < FOrder.size(); ++q) {
    const uint32_t p = FOrder[q];
    for (uint32_t k = FScratch[p]; k < FScratch[p + 1]; ++k) {
      const uint32_t c = FScratch[n + 1 + k];
      FReached[c] = 1;
      FOrder.push_back(c);
    }
  }
}

void TChildIndex::FinishSlots(size_t from, size_t to) {
  for (size_t si = from; si < to; ++si) {
    FSlots[si].Parent = FParents[si] == kPending ? kNone : FParents[si];
    FSlots[si].Reached = FReached[si] != 0;
  }
}

void TChildIndex::SumUp(std::vector<TSubTreeSum>& sums) const {
  for (size_t k = FOrder.size(); k-- > 0;) {
    // Slots lie anywhere in the sums: fetch the coming ones and their parents' early.
    if (k >= 8) {
      __builtin_prefetch(&sums[FOrder[k - 8]]);
      const uint32_t up = FParents[FOrder[k - 8]];
      if (up != kNone) __builtin_prefetch(&sums[up], 1);
    }
    const uint32_t q = FOrder[k];
    const uint32_t up = FParents[q];
    if (up != kNone) sums[up].Add(sums[q]);
  }
}

bool TChildIndex::SlotsOnThreads(std::vector<std::vector<TSiblingRun>>& runs) {
  // Each piece's first slot; a piece whose first run goes on from the piece before (a
  // folder's entries cut by the split) shares that run's slot.
  std::vector<uint32_t> firstSlot(runs.size());
  std::vector<bool> goesOn(runs.size());
  size_t slots = 0;
  const TSiblingRun* last = nullptr;
  for (size_t p = 0; p < runs.size(); ++p) {
    for (const TSiblingRun& run : runs[p])
      if (!run.ParentFolder) return false;
    if (runs[p].empty()) continue;
    goesOn[p] = last && last->Parent == runs[p].front().Parent;
    firstSlot[p] = static_cast<uint32_t>(goesOn[p] ? slots - 1 : slots);
    slots += runs[p].size() - (goesOn[p] ? 1 : 0);
    last = &runs[p].back();
  }
  if (slots >= kNone) return false;
  FSlots.assign(slots, TSlot{});
  // Every parent takes its number; a parent with runs apart from each other is told by a
  // number that is not its own afterwards.
  const size_t parts = runs.size();
  platform::ParallelFor(parts, parts, [&](size_t, size_t begin, size_t end) {
    for (size_t p = begin; p < end; ++p) {
      uint32_t slot = firstSlot[p];
      for (size_t k = 0; k < runs[p].size(); ++k) {
        TSiblingRun& run = runs[p][k];
        if (k > 0 || !goesOn[p]) {
          if (k > 0) ++slot;
          std::atomic_ref<uint32_t>(run.ParentFolder->RollUpSlot).store(slot + 1, std::memory_order_relaxed);
          FSlots[slot].Rec = run.Parent;
        }
        run.Slot = slot;
      }
    }
  });
  std::atomic<bool> apart{false};
  platform::ParallelFor(parts, parts, [&](size_t, size_t begin, size_t end) {
    for (size_t p = begin; p < end; ++p) {
      for (size_t k = goesOn[p] ? 1 : 0; k < runs[p].size(); ++k) {
        const TSiblingRun& run = runs[p][k];
        if (std::atomic_ref<uint32_t>(run.ParentFolder->RollUpSlot).load(std::memory_order_relaxed) !=
            run.Slot + 1) {
          apart = true;
          return;
        }
        // The parent's own parent, as SlotFor finds it: known at once when its slot came first.
        uint32_t up = kNone;
        if (run.Grand) {
          const TFOLDER_TOTALS* g = run.GrandFolder ? run.GrandFolder : run.Grand->Folder;
          const uint32_t gs = g ? std::atomic_ref<uint32_t>(const_cast<uint32_t&>(g->RollUpSlot))
                                          .load(std::memory_order_relaxed) -
                                      1
                                : kNone;
          if (gs < FSlots.size() && FSlots[gs].Rec == run.Grand) up = gs;
        }
        TSlot& s = FSlots[run.Slot];
        s.Parent = up != kNone && up < run.Slot ? up : kNone;
        s.ParentPending = run.Grand && s.Parent == kNone;
      }
    }
  });
  if (apart) {
    FSlots.clear();
    return false;
  }
  return true;
}

bool TChildIndex::SiblingsTogether(const std::vector<PMFT_RECORD>& records) {
  // Windows spread over the list; a new run starts wherever the parent changes.
  constexpr size_t kWindows = 64, kWindow = 256;
  size_t looked = 0, runs = 0;
  for (size_t w = 0; w < kWindows; ++w) {
    const size_t from = records.size() / kWindows * w;
    const size_t to = std::min(records.size(), from + kWindow);
    PMFT_RECORD last = nullptr;
    for (size_t i = from; i < to; ++i) {
      const PMFT_RECORD r = records[i];
      if (!r || !r->ParentMFTRec) continue;
      ++looked;
      if (r->ParentMFTRec != last) ++runs;
      last = r->ParentMFTRec;
    }
  }
  return runs * 4 <= looked;
}

}  // namespace quarnel::engine
