#pragma once
// The file-type statistics: per extension key (ExtensionKey) the summed sizes and the number
// of files over every reader's records, ordered by size, and the twelve largest keys that the
// treemap colours by. Rebuilt as a whole; owned by the main window; GUI thread only (the
// readers must have finished their scans).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/filter/TFilters_AND.h"
#include "engine/records/TMFT_RECORD.h"

namespace quarnel::engine {

class TNTFS_FILES;

// At most this many distinct keys; files of a further new extension count under "".
inline constexpr size_t kMaxExtKeys = 10000;
// ExtSizesTop12 is padded with this key, which no file has.
inline constexpr std::u16string_view kNoExtKey = u"*";

struct TExtSizeRec {
  uint64_t Size = 0;       // sum of FileSize
  uint64_t Allocated = 0;  // sum of AllocSize, without the files whose DoNotCountFlag is set
  int64_t Count = 0;       // number of files
};

struct TExtSizeEntry {
  std::u16string Key;
  TExtSizeRec Totals;
};

// The batch run's start-up filters, matched against the whole path with size terms on. An
// empty include matches everything; an empty exclude excludes nothing.
struct TExtSizeFilters {
  TFilters_AND Include;
  TFilters_AND Exclude;
  bool FilterFullPath = false;
  bool Active() const { return !Include.empty() || !Exclude.empty(); }
};

// Parses the include and exclude texts (each folded first) with one shared full-path flag,
// preset to filterfullpath.
TExtSizeFilters ParseExtSizeFilters(std::u16string_view include, std::u16string_view exclude,
                                    bool filterfullpath);

class TExtSizes {
public:
  void Clear();
  // Counts one record: nothing for nil, filtered records and folders, or when filters (may be
  // nil) reject it.
  void AddRecord(const TMFT_RECORD* rec, const TExtSizeFilters* filters);
  // Every record of every reader (nil slots skipped), in order, then SortBySize.
  void Build(const std::vector<const TNTFS_FILES*>& readers, const TExtSizeFilters* filters);
  // Larger Size first; equal sizes by key, so the order does not depend on the records'.
  void SortBySize();

  const std::vector<TExtSizeEntry>& Entries() const { return FEntries; }
  // The first twelve keys, padded with kNoExtKey.
  std::vector<std::u16string> Top12() const;

private:
  // The totals a file of that key counts in: a new entry while fewer than kMaxExtKeys
  // exist, else those of the empty key.
  TExtSizeRec& TotalsFor(std::u16string key);
  std::vector<TExtSizeEntry> FEntries;
  std::unordered_map<std::u16string, size_t> FIndex;  // key -> position in FEntries
};

// The size order of two entries: -1 when a comes first (larger Size), 1 when b, 0 when equal.
int CompareExtSize(const TExtSizeEntry& a, const TExtSizeEntry& b);

}  // namespace quarnel::engine
