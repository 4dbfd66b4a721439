#include "engine/filelist/FileList.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <system_error>
#include <thread>

#include "engine/TNTFS_FILES.h"
#include "engine/UpcaseTable.h"
#include "engine/filter/FilterFuncs.h"
#include "engine/rollup/RecordComparers.h"
#include "platform/text/FoldTable.h"
#include "platform/thread/ParallelFor.h"

namespace quarnel::engine {

size_t ParallelSortMinimum = 200000;

// The second value tells the merge to reverse the comparer. The size comparers already put the
// largest first, as the inverted keys below show, so a descending size column needs no reversal
// and an ascending one does. An unknown column falls back to largest size first and ignores the
// requested direction.
TFileListOrder FileListMergeOrder(int column, bool descending) {
  switch (column) {
    case fcName:
      return {CompareByName, descending};
    case fcPercent:
    case fcAllocated:
      return {CompareByAllocated, !descending};
    case fcSize:
      return {CompareBySize, !descending};
    case fcModified:
      return {CompareByModified, !descending};
    case fcAttributes:
      return {CompareByAttributes, !descending};
    case fcPath:
      return {CompareBySortIndex, descending};
    case fcDupCount:
      return {CompareByDupCount, !descending};
    case fcDupSize:
      return {CompareByDupSize, !descending};
    default:
      return {CompareBySize, false};
  }
}

bool FileColumnFirstClickDescending(int column) {
  return !(column == fcName || column == fcAttributes || column == fcPath);
}

namespace {

// A key that orders as the comparer does wherever two keys differ; equal keys leave the
// order to the comparer. Sorting (key, record) pairs keeps most comparisons off the records,
// which lie all over memory. Nil records get the largest key (the comparers put them last).
struct TSortKey {
  uint64_t hi = 0, lo = 0;
  bool operator==(const TSortKey&) const = default;
  bool operator<(const TSortKey& o) const { return hi != o.hi ? hi < o.hi : lo < o.lo; }
};
using TKeyOf = TSortKey (*)(const TMFT_RECORD& r);

// For "ab" the units 0041 and 0042 fill the top half of hi and the rest stays 0. Names that agree
// in their first eight folded units get equal keys and are told apart by the comparer.
TSortKey NameKey(const TMFT_RECORD& r) {
  // The first eight folded units; a shorter name pads with 0 and so sorts first, as the
  // comparer's length rule has it.
  const std::u16string_view n = r.Name();
  TSortKey k;
  for (size_t i = 0; i < 8; ++i) {
    uint64_t& part = i < 4 ? k.hi : k.lo;
    part = (part << 16) | (i < n.size() ? Upcase(n[i]) : 0u);
  }
  return k;
}
TSortKey SizeKey(const TMFT_RECORD& r) {
  // Inverting the bits makes the larger size the smaller key, so it sorts first. Subtracting
  // INT32_MIN shifts signed indexes into unsigned range without changing their order: -1 becomes
  // 2147483647 and 0 becomes 2147483648.
  return {~r.SubFoldersTotSize, uint64_t(int64_t(r.SortNameIndex) - INT32_MIN)};
}
TSortKey AllocatedKey(const TMFT_RECORD& r) {
  return {~r.SubFoldersTotSizeAlloc, uint64_t(int64_t(r.SortNameIndex) - INT32_MIN)};
}
TSortKey SortIndexKey(const TMFT_RECORD& r) { return {uint64_t(int64_t(r.SortNameIndex) - INT32_MIN), 0}; }

TKeyOf KeyOf(TRecordCompare f) {
  if (f == &CompareByName) return NameKey;
  if (f == &CompareBySize) return SizeKey;
  if (f == &CompareByAllocated) return AllocatedKey;
  if (f == &CompareBySortIndex) return SortIndexKey;
  return nullptr;
}

void SortRecords(std::vector<PMFT_RECORD>& list, TRecordCompare f) {
  const TKeyOf key = KeyOf(f);
  // Comparers without a key, such as those for dates and attributes, sort the record pointers
  // directly on the calling thread.
  if (!key) {
    std::sort(list.begin(), list.end(),
              [f](const TMFT_RECORD* a, const TMFT_RECORD* b) { return f(a, b) < 0; });
    return;
  }
  struct TKeyed {
    TSortKey key;
    PMFT_RECORD rec;
  };
  const auto less = [f](const TKeyed& a, const TKeyed& b) {
    if (!(a.key == b.key)) return a.key < b.key;
    return f(a.rec, b.rec) < 0;
  };
  std::vector<TKeyed> keyed(list.size());
  // A large list is keyed and sorted in parts on helper threads, then merged; the caller
  // waits, so nothing changes the records meanwhile.
  const size_t parts = list.size() < std::max<size_t>(ParallelSortMinimum, 2)
                           ? 1
                           : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::vector<size_t> bounds;
  // Ten records in four parts give the bounds 0, 2, 5, 7, 10. The parts never overlap, so the
  // threads write to keyed without a lock.
  for (size_t i = 0; i <= parts; ++i) bounds.push_back(list.size() * i / parts);
  const auto sortPart = [&](size_t i) {
    for (size_t j = bounds[i]; j < bounds[i + 1]; ++j)
      keyed[j] = {list[j] ? key(*list[j]) : TSortKey{UINT64_MAX, UINT64_MAX}, list[j]};
    std::sort(keyed.begin() + ptrdiff_t(bounds[i]), keyed.begin() + ptrdiff_t(bounds[i + 1]), less);
  };
  std::vector<std::thread> helpers;
  try {
    for (size_t i = 1; i < parts; ++i) helpers.emplace_back(sortPart, i);
  } catch (const std::system_error&) {
    // No thread to be had: the parts not started are sorted here.
  }
  sortPart(0);
  // Part 0 belongs to the caller and helpers hold parts 1 upward, so helpers.size() + 1 is the
  // first part that got no thread.
  for (size_t i = helpers.size() + 1; i < parts; ++i) sortPart(i);
  // Every helper must have finished before merging, because the merges move elements across part
  // bounds.
  for (std::thread& t : helpers) t.join();
  // The sorted front grows by one part per round: with the bounds above, 0-2 joins 2-5, then 0-5
  // joins 5-7.
  for (size_t i = 1; i < parts; ++i)
    std::inplace_merge(keyed.begin(), keyed.begin() + ptrdiff_t(bounds[i]),
                       keyed.begin() + ptrdiff_t(bounds[i + 1]), less);
  for (size_t i = 0; i < list.size(); ++i) list[i] = keyed[i].rec;
}

}  // namespace

void SortScanResults(const std::vector<TNTFS_FILES*>& m, TRecordCompare SortFunction,
                     TRecordCompare& LastSortMethod) {
  for (TNTFS_FILES* r : m) {
    if (!r) continue;
    // Both the caller's last method and the scan's own mark must match, so passing a different
    // LastSortMethod forces a new sort.
    const bool inPlace = LastSortMethod == SortFunction && r->FViewOrderBy == SortFunction &&
                         r->FViewOrder.size() == r->FFileList.size();
    if (inPlace) continue;
    // Only the copy in FViewOrder is reordered; FFileList keeps its order.
    if (r->FViewOrder.size() != r->FFileList.size()) r->FViewOrder = r->FFileList;
    SortRecords(r->FViewOrder, SortFunction);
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
    case fcName:
      return CompareByName(&a, &b);
    case fcPercent:
    case fcAllocated:
      return num(a.SubFoldersTotSizeAlloc, b.SubFoldersTotSizeAlloc);
    case fcSize:
      return num(a.SubFoldersTotSize, b.SubFoldersTotSize);
    case fcModified: {
      if (a.ModifiedDate < b.ModifiedDate) return -1;
      if (a.ModifiedDate > b.ModifiedDate) return 1;
      const int byName = UpcaseCompare(a.Name(), b.Name());
      return byName != 0 ? byName : CompareBySortIndex(&a, &b);
    }
    case fcAttributes:
      return num(a.DOSAttrib, b.DOSAttrib);
    case fcPath:
      return CompareBySortIndex(&a, &b);
    case fcDupCount:
      return num(DupCount(a), DupCount(b));
    case fcDupSize:
      // The count is widened first so the product is computed in 64 bits: 3 duplicates of 1000
      // bytes compare as 3000.
      return num(uint64_t(DupCount(a)) * a.SubFoldersTotSize, uint64_t(DupCount(b)) * b.SubFoldersTotSize);
    default:
      return CompareBySortIndex(&a, &b);
  }
}

}  // namespace

// Rows must not contain null, since both sides are dereferenced. Descending flips the sign test,
// which also reverses the tie-breaks, while rows that compare as 0 keep their earlier order.
void SortAllRows(std::vector<PMFT_RECORD>& rows, int column, bool descending) {
  std::stable_sort(rows.begin(), rows.end(),
                   [column, descending](const TMFT_RECORD* a, const TMFT_RECORD* b) {
                     const int c = AllRowsCompare(*a, *b, column);
                     return descending ? c > 0 : c < 0;
                   });
}

std::u16string FoldSearchText(std::u16string text) {
  platform::FoldString(text);
  return text;
}

TFileListBuild::TFileListBuild(const std::vector<TNTFS_FILES*>& m, const TFileListQuery& query)
    : FQuery(query),
      FMerge(m, query.Order.Compare ? query.Order.Compare : CompareBySize, query.Order.Reversed) {
  FullPath = FQuery.MatchEntirePath;
  ParseFilter(FoldSearchText(FQuery.SearchText), Filters, FullPath);
  for (const TFilters_OR& group : Filters)
    for (const TFilterItem& item : group)
      if (item.foldersonly) FoldersWanted = true;
  // A search looks at records until it has its rows, often at all of them, and matching a
  // full path is costly: the records are matched ahead on several threads.
  size_t total = 0;
  for (const TNTFS_FILES* r : m) total += r ? r->FViewOrder.size() : 0;
  FParts = Filters.empty() ? 1 : platform::ParallelParts(total, MatchChunkPerThread);
  if (FParts > 1) {
    FMatched.resize(m.size());
    for (size_t i = 0; i < m.size(); ++i)
      if (m[i]) FMatched[i].assign(m[i]->FViewOrder.size(), 2);
  }
}

size_t TFileListBuild::MatchChunkPerThread = 8192;

bool TFileListBuild::AcceptAt(int mindex, int64_t findex) {
  if (FParts <= 1) return Accept(FMerge.At(mindex, findex));
  std::vector<uint8_t>& matched = FMatched[size_t(mindex)];
  if (matched[size_t(findex)] == 2) {
    // The chunk from here on in the merge's direction, spread over the threads. The merge is
    // on this thread and waits, so nothing changes the records meanwhile.
    // Small chunks first, so that a search whose rows come early stops early.
    const int64_t n = int64_t(matched.size());
    FChunk = std::min(MatchChunkPerThread, FChunk == 0 ? size_t(512) : FChunk * 2);
    const int64_t want = int64_t(FChunk * FParts);
    const int64_t first = FMerge.FReversed ? std::max<int64_t>(0, findex - want + 1) : findex;
    const int64_t last = FMerge.FReversed ? findex + 1 : std::min(n, findex + want);
    platform::ParallelFor(size_t(last - first), FParts, [&](size_t, size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) {
        const int64_t at = first + int64_t(i);
        if (matched[size_t(at)] == 2) matched[size_t(at)] = Accept(FMerge.At(mindex, at)) ? 1 : 0;
      }
    });
  }
  return matched[size_t(findex)] == 1;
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
    if (!AcceptAt(mindex, findex)) continue;
    Rows.push_back(rec);
    TotSize += rec->FileSize;
    TotAlloc += rec->AllocSize;
  }
  if (FQuery.RowLimit > 0 && int64_t(Rows.size()) >= FQuery.RowLimit) FDone = true;
  return FDone;
}

}  // namespace quarnel::engine
