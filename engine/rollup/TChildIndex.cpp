#include "engine/rollup/TChildIndex.h"

#include <algorithm>

namespace quarnel::engine {

void TChildIndex::BuildSlotTree() {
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
