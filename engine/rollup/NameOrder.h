#pragma once
// The depth-first name order behind every record's SortNameIndex. Each child list is sorted
// by folded name, then by the SortNameIndex it had before (so a renumbering keeps the order
// of tied names), then by list position; nil entries go last and get no number. The lists
// stay sorted for the views.

#include <cstddef>
#include <cstdint>

#include "engine/records/TMFT_RECORD.h"

namespace quarnel::engine {

struct TNameOrderOptions {
  unsigned Threads = 0;           // 0: the machine's cores, at most 8
  size_t MinParallelKids = 4096;  // a tree level with fewer children stays on the calling thread
};

// Numbers p and its sub-tree in pre-order from i on and leaves i one past the last number.
// At most budget records are visited: the bound only matters when p lies on a parent cycle
// of a damaged read. Child lists are independent, so big levels are sorted and numbered on
// several threads; the result is the same as NumberInNameOrderSerial's.
void NumberInNameOrder(PMFT_RECORD p, int32_t& i, size_t budget, const TNameOrderOptions& options = {});

// The same, one record at a time on the calling thread.
void NumberInNameOrderSerial(PMFT_RECORD p, int32_t& i, size_t budget);

}  // namespace quarnel::engine
