#pragma once
// A k-way merge over the readers' FViewOrder lists, each already sorted by FSortFunction:
// the file view reads the records of all sources in one order without a combined sort, and
// a limited list stops reading at its last row. The readers are not owned and must outlive
// the merge and keep their lists unchanged while it runs. One thread at a time.

#include <cstdint>
#include <vector>

#include "engine/records/TMFT_RECORD.h"

namespace quarnel::engine {

class TNTFS_FILES;

using TRecordCompare = int (*)(const TMFT_RECORD*, const TMFT_RECORD*);

class TSortedMulti {
public:
  // Nil readers stand for failed sources and yield nothing. Reversed walks every list from
  // its end, so the merge yields the reverse of FSortFunction's order.
  TSortedMulti(const std::vector<TNTFS_FILES*>& m, TRecordCompare SortFunction, bool Reversed);
  virtual ~TSortedMulti() = default;

  // The next record as (source index, index in that source's FViewOrder). Equal records come
  // from the earlier source first in either direction. False, both -1, once all are used up.
  bool GetTopRecord(int& mindex, int64_t& findex);
  // The record at a position GetTopRecord gave.
  PMFT_RECORD At(int mindex, int64_t findex) const;

  TRecordCompare FSortFunction;
  bool FReversed;
  std::vector<int64_t> CurrentIndex;  // one cursor per source
  std::vector<TNTFS_FILES*> FM;
};

}  // namespace quarnel::engine
