/*
 * Adds up file sizes per extension key and keeps the entries ordered by size. Build clears the
 * table, feeds the readers' records through AddRecord and sorts once at the end. FIndex holds
 * positions in FEntries, so both have to change together, and AddRecord called after a sort still
 * finds its entries because SortBySize rebuilds the index.
 */
#include "engine/filetypes/TExtSizes.h"

#include <algorithm>

#include "engine/TNTFS_FILES.h"
#include "engine/filetypes/ExtensionKey.h"
#include "engine/filter/FilterFuncs.h"
#include "platform/text/FoldTable.h"

namespace quarnel::engine {

TExtSizeFilters ParseExtSizeFilters(std::u16string_view include, std::u16string_view exclude,
                                    bool filterfullpath) {
  std::u16string in(include), ex(exclude);
  platform::FoldString(in);
  platform::FoldString(ex);
  TExtSizeFilters f;
  f.FilterFullPath = filterfullpath;
  // As a pair: an exclude that turns full-path matching on must not leave the include in
  // name form, which would then match no path at all.
  ParseFilterPair(in, ex, f.Include, f.Exclude, f.FilterFullPath);
  return f;
}

void TExtSizes::Clear() {
  FEntries.clear();
  FIndex.clear();
}

void TExtSizes::AddRecord(const TMFT_RECORD* rec, const TExtSizeFilters* filters) {
  if (!rec || rec->Filtered || rec->IsFolder()) return;
  if (filters && filters->Active()) {
    if (!MatchFilter(*rec, filters->Include, filters->FilterFullPath, true)) return;
    // An empty filter matches each record, so an empty exclude must be skipped or it would throw
    // everything out.
    if (!filters->Exclude.empty() && MatchFilter(*rec, filters->Exclude, filters->FilterFullPath, true))
      return;
  }
  std::u16string key = ExtensionKey(rec->Name());
  auto it = FIndex.find(key);
  // Keys already known keep counting when the table is full; only a new one is redirected to the
  // empty key.
  if (it == FIndex.end() && FIndex.size() >= kMaxExtKeys) {
    key.clear();
    it = FIndex.find(key);
  }
  const uint64_t allocated = rec->DoNotCountFlag ? 0 : rec->AllocSize;
  if (it == FIndex.end()) {
    // The index takes its copy of the key and the entry's position first, as the next line moves
    // the key away and grows the list.
    FIndex.emplace(key, FEntries.size());
    FEntries.push_back({std::move(key), {rec->FileSize, allocated, 1}});
    return;
  }
  TExtSizeRec& t = FEntries[it->second].Totals;
  t.Size += rec->FileSize;
  t.Allocated += allocated;
  t.Count += 1;
}

void TExtSizes::Build(const std::vector<const TNTFS_FILES*>& readers, const TExtSizeFilters* filters) {
  Clear();
  for (const TNTFS_FILES* reader : readers) {
    if (!reader) continue;
    for (const TMFT_RECORD* rec : reader->FFileList) AddRecord(rec, filters);
  }
  SortBySize();
}

int CompareExtSize(const TExtSizeEntry& a, const TExtSizeEntry& b) {
  if (a.Totals.Size > b.Totals.Size) return -1;
  if (a.Totals.Size < b.Totals.Size) return 1;
  return 0;
}

void TExtSizes::SortBySize() {
  std::sort(FEntries.begin(), FEntries.end(), [](const TExtSizeEntry& a, const TExtSizeEntry& b) {
    const int c = CompareExtSize(a, b);
    return c != 0 ? c < 0 : a.Key < b.Key;
  });
  // Sorting moved the entries, so the old positions are stale.
  FIndex.clear();
  for (size_t i = 0; i < FEntries.size(); ++i) FIndex.emplace(FEntries[i].Key, i);
}

std::vector<std::u16string> TExtSizes::Top12() const {
  std::vector<std::u16string> top(12);
  for (size_t i = 0; i < top.size(); ++i)
    top[i] = i < FEntries.size() ? FEntries[i].Key : std::u16string(kNoExtKey);
  return top;
}

}  // namespace quarnel::engine
