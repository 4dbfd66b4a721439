/*
 * Merges the sorted lists by linear selection. GetTopRecord compares the records under the
 * sources' cursors, hands out the best one's position and moves only that cursor. At turns a
 * position back into a record without touching the cursors, so positions given out earlier stay
 * usable.
 */
#include "engine/filelist/TSortedMulti.h"

#include "engine/TNTFS_FILES.h"

namespace quarnel::engine {

TSortedMulti::TSortedMulti(const std::vector<TNTFS_FILES*>& m, TRecordCompare SortFunction, bool Reversed)
    : FSortFunction(SortFunction), FReversed(Reversed), FM(m) {
  CurrentIndex.resize(FM.size(), 0);
  // An empty list walked backwards starts at -1, which GetTopRecord's range check takes as used
  // up.
  for (size_t i = 0; i < FM.size(); ++i)
    CurrentIndex[i] = (FReversed && FM[i]) ? int64_t(FM[i]->FViewOrder.size()) - 1 : 0;
}

PMFT_RECORD TSortedMulti::At(int mindex, int64_t findex) const {
  // A null result also covers the -1 pair of a finished merge.
  if (mindex < 0 || size_t(mindex) >= FM.size() || !FM[size_t(mindex)]) return nullptr;
  const std::vector<PMFT_RECORD>& list = FM[size_t(mindex)]->FViewOrder;
  if (findex < 0 || size_t(findex) >= list.size()) return nullptr;
  return list[size_t(findex)];
}

bool TSortedMulti::GetTopRecord(int& mindex, int64_t& findex) {
  int best = -1;
  PMFT_RECORD held = nullptr;
  for (size_t i = 0; i < FM.size(); ++i) {
    if (!FM[i]) continue;
    const int64_t c = CurrentIndex[i];
    if (c < 0 || c >= int64_t(FM[i]->FViewOrder.size())) continue;
    PMFT_RECORD cur = FM[i]->FViewOrder[size_t(c)];
    // Only a strictly better record replaces the held one: ties stay with the earlier source.
    if (best < 0 || (FReversed ? FSortFunction(cur, held) > 0 : FSortFunction(cur, held) < 0)) {
      best = int(i);
      held = cur;
    }
  }
  if (best < 0) {
    mindex = -1;
    findex = -1;
    return false;
  }
  mindex = best;
  findex = CurrentIndex[size_t(best)];
  CurrentIndex[size_t(best)] += FReversed ? -1 : 1;
  return true;
}

}  // namespace quarnel::engine
