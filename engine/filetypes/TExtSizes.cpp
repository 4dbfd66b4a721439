#include "engine/filetypes/TExtSizes.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "engine/TNTFS_FILES.h"
#include "engine/filetypes/ExtensionKey.h"
#include "engine/filter/FilterFuncs.h"
#include "platform/text/FoldTable.h"
#include "platform/thread/ParallelFor.h"

namespace quarnel::engine {

namespace {

// Counted while the names are ordered on most of the processors: small parts on a few
// threads, so the count ends first.
constexpr size_t kRecordsPerThread = 64 * 1024;
constexpr size_t kMostParts = 8;

// An extension key held in place, so counting a file allocates nothing.
struct TKeyUnits {
  char16_t Units[kMaxExtKeyLength];
  uint8_t Length = 0;
  bool operator==(const TKeyUnits& o) const {
    return Length == o.Length && std::memcmp(Units, o.Units, Length * sizeof(char16_t)) == 0;
  }
  std::u16string_view View() const { return {Units, Length}; }
};
struct TKeyUnitsHash {
  size_t operator()(const TKeyUnits& k) const {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < k.Length; ++i) h = (h ^ k.Units[i]) * 1099511628211ull;
    return size_t(h ^ (h >> 29));
  }
};

// One thread's counts over a range of records, with its keys in the order first met.
struct TPartCounts {
  std::unordered_map<TKeyUnits, size_t, TKeyUnitsHash> Index;  // key -> position in Seen
  std::vector<std::pair<TKeyUnits, TExtSizeRec>> Seen;
  void Add(const TMFT_RECORD& rec) {
    TKeyUnits key;
    key.Length = uint8_t(ExtensionKeyInto(rec.Name(), key.Units).size());
    auto [it, added] = Index.try_emplace(key, Seen.size());
    if (added) Seen.push_back({key, {}});
    TExtSizeRec& t = Seen[it->second].second;
    t.Size += rec.FileSize;
    t.Allocated += rec.DoNotCountFlag ? 0 : rec.AllocSize;
    t.Count += 1;
  }
};

}  // namespace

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
    if (!filters->Exclude.empty() && MatchFilter(*rec, filters->Exclude, filters->FilterFullPath, true))
      return;
  }
  TExtSizeRec& t = TotalsFor(ExtensionKey(rec->Name()));
  t.Size += rec->FileSize;
  t.Allocated += rec->DoNotCountFlag ? 0 : rec->AllocSize;
  t.Count += 1;
}

TExtSizeRec& TExtSizes::TotalsFor(std::u16string key) {
  auto it = FIndex.find(key);
  if (it == FIndex.end() && FIndex.size() >= kMaxExtKeys) {
    key.clear();
    it = FIndex.find(key);
  }
  if (it == FIndex.end()) {
    it = FIndex.emplace(key, FEntries.size()).first;
    FEntries.push_back({std::move(key), {}});
  }
  return FEntries[it->second].Totals;
}

void TExtSizes::Build(const std::vector<const TNTFS_FILES*>& readers, const TExtSizeFilters* filters) {
  Clear();
  size_t total = 0;
  for (const TNTFS_FILES* reader : readers) total += reader ? reader->FFileList.size() : 0;
  const size_t parts = std::min(platform::ParallelParts(total, kRecordsPerThread), kMostParts);
  // A filter with a regular expression is matched by one thread at a time.
  if (parts <= 1 || (filters && filters->Active())) {
    for (const TNTFS_FILES* reader : readers) {
      if (!reader) continue;
      for (const TMFT_RECORD* rec : reader->FFileList) AddRecord(rec, filters);
    }
    SortBySize();
    return;
  }
  // Ranges of the records of all readers in order, counted side by side, then merged in
  // order with each range's keys in the order it met them: keys come in as they would one
  // record after the other, so the cap on keys takes the same ones.
  // The lists are taken where they lie: a copy of a million pointers costs more in fresh
  // pages than a part takes to count.
  std::vector<TPartCounts> counts(parts);
  platform::ParallelFor(total, parts, [&](size_t part, size_t begin, size_t end) {
    size_t first = 0;  // where the reader's list starts in the whole
    for (const TNTFS_FILES* reader : readers) {
      if (!reader) continue;
      const std::vector<PMFT_RECORD>& list = reader->FFileList;
      const size_t from = std::max(begin, first), to = std::min(end, first + list.size());
      for (size_t i = from; i < to; ++i) {
        const TMFT_RECORD* rec = list[i - first];
        if (rec && !rec->Filtered && !rec->IsFolder()) counts[part].Add(*rec);
      }
      first += list.size();
    }
  });
  for (const TPartCounts& part : counts) {
    for (const auto& [units, totals] : part.Seen) {
      TExtSizeRec& t = TotalsFor(std::u16string(units.View()));
      t.Size += totals.Size;
      t.Allocated += totals.Allocated;
      t.Count += totals.Count;
    }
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
