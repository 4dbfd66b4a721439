#include "engine/filelist/FileList.h"

#include <algorithm>

#include "engine/TNTFS_FILES.h"
#include "engine/UpcaseTable.h"
#include "engine/filter/FilterFuncs.h"
#include "engine/rollup/RecordComparers.h"
#include "platform/text/FoldTable.h"

namespace quarnel::engine {

TFileListOrder FileListMergeOrder(int column, bool descending) {
  switch (column) {
    case fcName: return {CompareByName, descending};
    case fcPercent:
    case fcAllocated: return {CompareByAllocated, !descending};
    case fcSize: return {CompareBySize, !descending};
    case fcModified: return {CompareByModified, !descending};
    case fcAttributes: return {CompareByAttributes, !descending};
    case fcPath: return {CompareBySortIndex, descending};
    case fcDupCount: return {CompareByDupCount, !descending};
    case fcDupSize: return {CompareByDupSize, !descending};
    default: return {CompareBySize, false};
  }
}

bool FileColumnFirstClickDescending(int column) {
  return !(column == fcName || column == fcAttributes || column == fcPath);
}

void SortScanResults(const std::vector<TNTFS_FILES*>& m, TRecordCompare SortFunction,
                     TRecordCompare& LastSortMethod) {
  const auto less = [SortFunction](const TMFT_RECORD* a, const TMFT_RECORD* b) { return SortFunction(a, b) < 0; };
  for (TNTFS_FILES* r : m) {
    if (!r) continue;
    const bool inPlace = LastSortMethod == SortFunction && r->FViewOrderBy == SortFunction &&
                         r->FViewOrder.size() == r->FFileList.size();
    if (inPlace) continue;
    // Starting from the last order keeps most of the work when only folder totals moved.
    if (r->FViewOrder.size() != r->FFileList.size()) r->FViewOrder = r->FFileList;
    std::sort(r->FViewOrder.begin(), r->FViewOrder.end(), less);
    r->FViewOrderBy = SortFunction;
  }
  LastSortMethod = SortFunction;
}

namespace {

int DupCount(const TMFT_RECORD& r) { return r.DupFiles ? r.DupFiles->dupcount : 0; }

// Ascending all-rows order of a column; numeric ties by name order.
int AllRowsCompare(const TMFT_RECORD& a, const TMFT_RECORD& b, int column) {
  const auto num = [&](auto x, auto y) {
    if (x != y) return x < y ? -1 : 1;
    return CompareBySortIndex(&a, &b);
  };
  switch (column) {
    case fcName: return CompareByName(&a, &b);
    case fcPercent:
    case fcAllocated: return num(a.SubFoldersTotSizeAlloc, b.SubFoldersTotSizeAlloc);
    case fcSize: return num(a.SubFoldersTotSize, b.SubFoldersTotSize);
    case fcModified: {
      if (a.ModifiedDate < b.ModifiedDate) return -1;
      if (a.ModifiedDate > b.ModifiedDate) return 1;
      const int byName = UpcaseCompare(a.Name(), b.Name());
      return byName != 0 ? byName : CompareBySortIndex(&a, &b);
    }
    case fcAttributes: return num(a.DOSAttrib, b.DOSAttrib);
    case fcPath: return CompareBySortIndex(&a, &b);
    case fcDupCount: return num(DupCount(a), DupCount(b));
    case fcDupSize:
      return num(uint64_t(DupCount(a)) * a.SubFoldersTotSize, uint64_t(DupCount(b)) * b.SubFoldersTotSize);
    default: return CompareBySortIndex(&a, &b);
  }
}

}  // namespace

void SortAllRows(std::vector<PMFT_RECORD>& rows, int column, bool descending) {
  std::stable_sort(rows.begin(), rows.end(), [column, descending](const TMFT_RECORD* a, const TMFT_RECORD* b) {
    const int c = AllRowsCompare(*a, *b, column);
    return descending ? c > 0 : c < 0;
  });
}

std::u16string FoldSearchText(std::u16string text) {
  platform::FoldString(text);
  return text;
}

TFileListBuild::TFileListBuild(const std::vector<TNTFS_FILES*>& m, const TFileListQuery& query)
    : FQuery(query), FMerge(m, query.Order.Compare ? query.Order.Compare : CompareBySize, query.Order.Reversed) {
  FullPath = FQuery.MatchEntirePath;
  ParseFilter(FoldSearchText(FQuery.SearchText), Filters, FullPath);
  for (const TFilters_OR& group : Filters)
    for (const TFilterItem& item : group)
      if (item.foldersonly) FoldersWanted = true;
}

bool TFileListBuild::Accept(const TMFT_RECORD* rec) const {
  if (!rec || rec->Filtered) return false;
  if (rec->IsFolder() && !FQuery.ShowFolders && !FoldersWanted) return false;
  // Deleted records stay: the view strikes them out.
  return MatchFilter(*rec, Filters, FullPath, true);
}

bool TFileListBuild::Step(int64_t budget) {
  int mindex = -1;
  int64_t findex = -1;
  for (int64_t n = 0; n < budget && !FDone; ++n) {
    if (FQuery.RowLimit > 0 && int64_t(Rows.size()) >= FQuery.RowLimit) {
      FDone = true;
      break;
    }
    if (!FMerge.GetTopRecord(mindex, findex)) {
      FDone = true;
      break;
    }
    ++Looked;
    PMFT_RECORD rec = FMerge.At(mindex, findex);
    if (!Accept(rec)) continue;
    Rows.push_back(rec);
    TotSize += rec->FileSize;
    TotAlloc += rec->AllocSize;
  }
  if (FQuery.RowLimit > 0 && int64_t(Rows.size()) >= FQuery.RowLimit) FDone = true;
  return FDone;
}

}  // namespace quarnel::engine
