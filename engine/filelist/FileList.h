#pragma once
// The file view's list: the records of all sources in one sort order, cut to a row limit and
// narrowed by a search in the filter language. The per-source lists are sorted once per
// order (SortScanResults) and merged (TSortedMulti), so a limited list reads only the
// records up to its last row and those rejected on the way.
//
// GUI thread only, with no scan running: the build reads the readers' records and lists.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/filelist/TSortedMulti.h"
#include "engine/filter/TFilters_AND.h"

namespace quarnel::engine {

// The list's columns.
enum TFileColumn : int {
  fcName = 0,
  fcPercent = 1,
  fcSize = 2,
  fcModified = 3,
  fcAttributes = 4,
  fcAllocated = 5,
  fcPath = 6,
  fcDupCount = 7,
  fcDupSize = 8,
  kFileColumnCount = 9,
};

struct TFileListOrder {
  TRecordCompare Compare = nullptr;
  bool Reversed = false;
};

// The merge order of a sort column and direction; a column outside the list gives size,
// largest first.
TFileListOrder FileListMergeOrder(int column, bool descending);
// The direction a first click on a column sorts it in.
bool FileColumnFirstClickDescending(int column);

// Lists at least this long are keyed and sorted in parts on up to four threads (tests lower it).
extern size_t ParallelSortMinimum;

// Sorts every reader's FViewOrder (a copy of its FFileList) by SortFunction, unless
// LastSortMethod already is that function and every list is in place; then LastSortMethod
// is SortFunction. Nil readers are skipped.
void SortScanResults(const std::vector<TNTFS_FILES*>& m, TRecordCompare SortFunction,
                     TRecordCompare& LastSortMethod);

// Sorts loaded rows by a column's all-rows order in the given direction, without a rebuild.
void SortAllRows(std::vector<PMFT_RECORD>& rows, int column, bool descending);

struct TFileListQuery {
  std::u16string SearchText;     // as typed, with " =dup" already added when asked for
  bool MatchEntirePath = false;  // "Match entire path"
  bool ShowFolders = false;      // "Folders"
  int64_t RowLimit = 0;          // 0: every matching record
  TFileListOrder Order{};        // the lists must already be sorted by Order.Compare
};

// One build, taken in slices so that the window stays responsive: Step looks at a bounded
// number of records and returns. Rows and totals are valid after every step; a cancelled
// build keeps what it took.
class TFileListBuild {
public:
  TFileListBuild(const std::vector<TNTFS_FILES*>& m, const TFileListQuery& query);

  // Looks at up to budget more records; true once the build is complete (the limit is
  // reached, every record was looked at, or Cancel was called).
  bool Step(int64_t budget);
  void Cancel() { FDone = true; }
  bool Done() const { return FDone; }

  // The accepted records in list order, and the sums of their own FileSize and AllocSize.
  std::vector<PMFT_RECORD> Rows;
  uint64_t TotSize = 0, TotAlloc = 0;
  int64_t Looked = 0;  // records taken from the merge so far

  // The parsed search (the highlighting reads its terms), and what it asked for.
  TFilters_AND Filters;
  bool FullPath = false;       // items are matched against full paths
  bool FoldersWanted = false;  // a folders-only term

  // A search is matched ahead of the merge in chunks of this many records per thread, on
  // several threads at once (the caller waits for each chunk; tests lower it).
  static size_t MatchChunkPerThread;

private:
  bool Accept(const TMFT_RECORD* rec) const;
  // Accept for the merge's position, matched ahead in parallel chunks when a search is given.
  bool AcceptAt(int mindex, int64_t findex);

  TFileListQuery FQuery;
  TSortedMulti FMerge;
  bool FDone = false;
  // Per source: the results matched ahead (1 accepted, 0 not, 2 not matched yet), and the
  // threads a chunk is spread over (1: no matching ahead).
  std::vector<std::vector<uint8_t>> FMatched;
  size_t FParts = 1;
  size_t FChunk = 0;  // records per thread in the last chunk
};

// The text the search box's contents are parsed from: folded as the string routines fold.
std::u16string FoldSearchText(std::u16string text);

}  // namespace quarnel::engine
