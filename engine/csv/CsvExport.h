#pragma once
// The rows of a CSV/TSV export and of the file-type CSV, built from records in the shared
// format (CsvFormat.h). The caller walks its view in the order it shows and hands each
// record here; this decides whether the record is written (filters, files or folders, the
// row limit) and appends its line. Plain C++; any one thread per writer.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/csv/CsvFormat.h"
#include "engine/filter/TFilters_AND.h"
#include "engine/records/TMFT_RECORD.h"

namespace quarnel::engine::csv {

struct TCsvExportOptions {
  bool Files = true;
  bool Folders = true;
  bool MftRecNo = false;
  bool AllDates = false;
  bool AllSizes = false;
  bool SplitFileName = false;
  bool DriveCapacity = true;
  bool PercentOfParent = false;
  int MaxDepth = 0;   // deepest level written; 0 or less: no limit
  int64_t Limit = 0;  // most rows of the whole export; 0 or less: no limit
  int Decimals = 1;   // of the percent of parent
  bool PercentByAllocated = false;
  bool operator==(const TCsvExportOptions&) const = default;
};

class TCsvExportWriter {
public:
  // titles: the first seven column titles in the user's language (UTF-8).
  TCsvExportWriter(const TCsvExportOptions& options, char separator,
                   const std::array<std::string, 7>& titles);

  // The filters every row must pass (nil or empty: none); matched on the full path when
  // fullPath, with size terms on.
  void SetFilters(const TFilters_AND* include, const TFilters_AND* exclude, bool fullPath);

  // The header line, CR LF included.
  void AppendHeader(std::string& out) const;
  // Appends rec's line when it is to be written and counts it. percentParent: the record its
  // share is of (nil: 100). capacity: a source root's disk-size record, written when the
  // option is on (nil: no capacity fields).
  bool AppendRow(std::string& out, const TMFT_RECORD& rec, const TMFT_RECORD* percentParent,
                 const TDiskSizeInfo* capacity);

  // A writer for another thread: the same columns and filters, caches of its own, nothing
  // written and no row limit.
  TCsvExportWriter Sibling() const;
  // Counts rows that siblings wrote for this writer's export.
  void CountRows(int64_t rows) { FWritten += rows; }

  bool LimitReached() const { return FOptions.Limit > 0 && FWritten >= FOptions.Limit; }
  int64_t Written() const { return FWritten; }
  const TCsvExportOptions& Options() const { return FOptions; }

private:
  TCsvExportOptions FOptions;
  char FSep;
  std::array<std::string, 7> FTitles;
  const TFilters_AND* FInclude = nullptr;
  const TFilters_AND* FExclude = nullptr;
  bool FFullPath = false;
  int64_t FWritten = 0;
  std::u16string FPath;   // the record's path for the filters
  std::string FPathUtf8;  // the row's path in UTF-8, folders with their separator
  // The folders above the last row: each record with the length of its path in FChainPath.
  std::vector<std::pair<const TMFT_RECORD*, size_t>> FChain;
  std::string FChainPath;
  char16_t FPathSep = u'/';
  std::unique_ptr<TZoneCache> FZones;
};

// The split-name parts of a path without its folder suffix (UTF-8), and whether the record
// had a suffix (a folder not ending in its separator, or a dotless file on a "\" source).
// The parts are views into path.
struct TSplitName {
  std::string_view Root, Folder, Name, Ext;
};
TSplitName SplitExportName(std::string_view path, char separator, bool hadSuffix);

// The file-type CSV: header (translated titles, UTF-8) and one row.
void AppendFileTypeHeader(std::string& out, const std::array<std::string, 6>& titles);
void AppendFileTypeRow(std::string& out, std::string_view extension, std::string_view typeName, double percent,
                       uint64_t size, uint64_t allocated, int64_t files);

}  // namespace quarnel::engine::csv
