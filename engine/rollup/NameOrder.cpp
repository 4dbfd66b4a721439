// The depth-first name order: every record's SortNameIndex, the tie-break of every sort.

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/TNTFS_FILES.h"
#include "engine/rollup/RecordComparers.h"

namespace quarnel::engine {

void TNTFS_FILES::SetNameSortIndex(PMFT_RECORD p, int32_t& i) {
  if (!p) return;
  std::vector<PMFT_RECORD> pending{p};  // an explicit stack: walks may be 10,000 levels deep
  std::vector<std::pair<PMFT_RECORD, uint32_t>> sorting;
  // Each record sits in one child list, so this many steps cover any tree; the bound only
  // matters when p lies on a parent cycle of a damaged read.
  size_t budget = FFileList.size() + 1;
  while (!pending.empty() && budget > 0) {
    --budget;
    PMFT_RECORD r = pending.back();
    pending.pop_back();
    if (!r) continue;
    r->SortNameIndex = i++;
    if (!r->Folder || r->Folder->ChildCount == 0) continue;
    PMFT_RECORD* kids = r->Folder->ChildData;
    const uint32_t n = r->Folder->ChildCount;
    // Ties (names equal when folded, and equal earlier numbers) keep their list order, so
    // the numbering is the same on every run.
    sorting.clear();
    for (uint32_t k = 0; k < n; ++k) sorting.emplace_back(kids[k], k);
    std::sort(sorting.begin(), sorting.end(), [](const auto& a, const auto& b) {
      const int d = CompareByName(a.first, b.first);
      return d != 0 ? d < 0 : a.second < b.second;
    });
    for (uint32_t k = 0; k < n; ++k) kids[k] = sorting[k].first;
    for (uint32_t k = n; k-- > 0;) pending.push_back(kids[k]);
  }
}

}  // namespace quarnel::engine
