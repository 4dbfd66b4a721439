#pragma once
// The sort orders of the views: each comparer takes two records and returns a negative
// number when the first sorts first, 0 when they tie, a positive number otherwise. Every one
// is a strict weak ordering (safe for std::sort): a nil entry sorts after every record, two
// nil entries tie, dates that are not numbers sort after every date, and ties fall back to
// SortNameIndex (ascending, or descending for the duplicate orders).
//
// They only read records; any thread that may read the records may call them.

#include "engine/records/TMFT_RECORD.h"

namespace quarnel::engine {

int CompareBySize(const TMFT_RECORD* a, const TMFT_RECORD* b);        // SubFoldersTotSize, largest first
int CompareByAttributes(const TMFT_RECORD* a, const TMFT_RECORD* b);  // DOSAttrib, highest first
int CompareByAllocated(const TMFT_RECORD* a, const TMFT_RECORD* b);   // SubFoldersTotSizeAlloc, largest first
int CompareByModified(const TMFT_RECORD* a, const TMFT_RECORD* b);    // ModifiedDate, newest first
int CompareByName(const TMFT_RECORD* a, const TMFT_RECORD* b);        // folded name, A to Z
// Name, then size (largest first), then files and folders below (most first), then the exact
// modification date (newest first): candidates for the same duplicate group end up together.
int CompareForDuplicates(const TMFT_RECORD* a, const TMFT_RECORD* b);
// Records in a duplicate group first, by dupcount (most first); ties by SortNameIndex descending.
int CompareByDupCount(const TMFT_RECORD* a, const TMFT_RECORD* b);
// Records in a duplicate group first, by dupcount x SubFoldersTotSize (largest first).
int CompareByDupSize(const TMFT_RECORD* a, const TMFT_RECORD* b);
int CompareBySortIndex(const TMFT_RECORD* a, const TMFT_RECORD* b);

// The names through UpcaseTable, unit by unit, a shorter name before its extensions. Agrees
// in sign with UpcaseCompare except where a unit folds to 0, where UpcaseCompare is no order.
int CompareFoldedNames(const TMFT_RECORD& a, const TMFT_RECORD& b);

// The grouping's date tolerance: the duplicate search takes two modification dates less than
// this many days apart as equal. It belongs to the grouping of neighbours in
// CompareForDuplicates order, never to the sort itself (a tolerance is no ordering).
inline constexpr TDateTime kDuplicateDateTolerance = 0.00001;
bool DuplicateDatesMatch(TDateTime a, TDateTime b);

// Adapts a comparer to the "less" of std::sort.
template <int (*Compare)(const TMFT_RECORD*, const TMFT_RECORD*)>
struct TRecordLess {
  bool operator()(const TMFT_RECORD* a, const TMFT_RECORD* b) const { return Compare(a, b) < 0; }
};

}  // namespace quarnel::engine
