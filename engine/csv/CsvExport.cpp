/*
 * Turns records into separated-value lines, appended to a string the caller owns. The header and
 * the rows test the same option flags in the same order, so a column added to one must be added at
 * the same place in the other. Each row first works out its path, reusing the cached path of the
 * parent folder where it can, then passes the kind and filter checks, and only then touches the
 * output. The path cache, the scratch strings and the row count live in the writer and carry over
 * from row to row.
 */
#include "engine/csv/CsvExport.h"

#include <algorithm>

#include "engine/csv/CsvFormat.h"
#include "engine/filter/FilterFuncs.h"
#include "engine/records/RecordOps.h"
#include "platform/text/Utf.h"

namespace quarnel::engine::csv {

TCsvExportWriter::TCsvExportWriter(const TCsvExportOptions& options, char separator,
                                   const std::array<std::string, 7>& titles)
    : FOptions(options), FSep(separator), FTitles(titles), FZones(std::make_unique<TZoneCache>()) {}

// Only the pointers are kept, so both filter lists must outlive this writer and its siblings. An
// empty list becomes null, which lets AppendRow skip the path conversion when nothing filters.
void TCsvExportWriter::SetFilters(const TFilters_AND* include, const TFilters_AND* exclude, bool fullPath) {
  FInclude = include && !include->empty() ? include : nullptr;
  FExclude = exclude && !exclude->empty() ? exclude : nullptr;
  FFullPath = fullPath;
}

TCsvExportWriter TCsvExportWriter::Sibling() const {
  TCsvExportOptions options = FOptions;
  // The sibling's own count starts at 0, so a limit copied here would be applied per writer and
  // not to the whole export.
  options.Limit = 0;
  TCsvExportWriter w(options, FSep, FTitles);
  w.SetFilters(FInclude, FExclude, FFullPath);
  return w;
}

void TCsvExportWriter::AppendHeader(std::string& out) const {
  bool first = true;
  auto name = [&](std::string_view n) {
    if (!first) out.push_back(FSep);
    first = false;
    AppendField(out, n, FSep);
  };
  for (const std::string& t : FTitles) name(t);
  if (FOptions.MftRecNo)
    for (const char* n : kMftColumns) name(n);
  if (FOptions.AllDates)
    for (const char* n : kDateColumns) name(n);
  if (FOptions.AllSizes)
    for (const char* n : kFolderSizeColumns) name(n);
  if (FOptions.SplitFileName)
    for (const char* n : kSplitNameColumns) name(n);
  if (FOptions.PercentOfParent) name(kPercentColumn);
  if (FOptions.DriveCapacity)
    for (const char* n : kCapacityColumns) name(n);
  out.append(kLineEnd);
}

// With '\', "C:\Dir\a.txt" gives Root "C:", Folder "Dir", Name "a", Ext "txt", while
// "\\srv\share\x.txt" gives Root "\\srv\" and Folder "share".
TSplitName SplitExportName(std::string_view path, char separator, bool hadSuffix) {
  TSplitName s;
  std::string_view rest;
  if (separator == '/') {
    // A Linux path's root is "/" itself.
    if (!path.empty() && path[0] == '/') {
      s.Root = path.substr(0, 1);
      rest = path.substr(1);
    } else {
      rest = path;
    }
  } else if (path.size() >= 2 && path[1] == ':') {
    s.Root = path.substr(0, 2);
    // The length test covers "C:" and "C:\", which leave nothing after the root.
    rest = path.size() > 3 ? path.substr(3) : std::string_view();
  } else {
    const size_t at = path.size() > 2 ? path.find('\\', 2) : std::string_view::npos;
    if (at != std::string_view::npos) {
      s.Root = path.substr(0, at + 1);
      rest = path.substr(at + 1);
    } else {
      rest = path;
    }
  }
  const size_t last = rest.rfind(separator);
  std::string_view name = rest;
  if (last != std::string_view::npos) {
    s.Folder = rest.substr(0, last);
    name = rest.substr(last + 1);
  }
  const size_t dot = name.rfind('.');
  // A suffixed record has no extension: folder "my.dir" stays whole as the name. Otherwise the
  // last dot splits, so "a.tar.gz" gives "a.tar" and "gz".
  if (!hadSuffix && dot != std::string_view::npos) {
    s.Ext = name.substr(dot + 1);
    name = name.substr(0, dot);
  }
  s.Name = name;
  return s;
}

// Returning false leaves out untouched, because nothing is appended before every check has passed.
// The chain holds record addresses and cached path text, so records must not be moved, freed or
// renamed between calls.
bool TCsvExportWriter::AppendRow(std::string& out, const TMFT_RECORD& rec, const TMFT_RECORD* percentParent,
                                 const TDiskSizeInfo* capacity) {
  if (LimitReached()) return false;
  const bool folder = rec.IsFolder();
  // The path from the folder above, when the walk just passed it (rows come folder by
  // folder), else built from the root.
  while (!FChain.empty() && FChain.back().first != rec.ParentMFTRec) FChain.pop_back();
  if (rec.ParentMFTRec && !FChain.empty()) {
    // The parent's path is a prefix of the last folder's path. After folder "C:\A\B", a file in
    // "C:\A" drops B from the chain and takes the first 4 bytes.
    FPathUtf8.assign(FChainPath, 0, FChain.back().second);
    if (FPathUtf8.empty() || FPathUtf8.back() != char(FPathSep)) FPathUtf8.push_back(char(FPathSep));
    platform::AppendUtf16AsUtf8(rec.Name(), FPathUtf8);
  } else {
    FChain.clear();
    FPathSep = BuildRecordPathInto(rec, false, false, FPath);
    FPathUtf8.clear();
    platform::AppendUtf16AsUtf8(FPath, FPathUtf8);
  }
  const char16_t sep = FPathSep;
  // Done before the checks below, so a folder that is not written itself still serves its
  // children. The length is taken without the trailing separator.
  if (folder) {
    FChainPath = FPathUtf8;
    FChain.emplace_back(&rec, FPathUtf8.size());
  }
  if (folder ? !FOptions.Folders : !FOptions.Files) return false;
  bool suffix = false;
  if (folder) {
    // A path that already ends in its separator gets no second one, and then counts as having no
    // suffix.
    suffix = FPathUtf8.empty() || FPathUtf8.back() != char(sep);
    if (suffix) FPathUtf8.push_back(char(sep));
  }
  if (FInclude || FExclude) {
    // FPath is rebuilt from the UTF-8 path because the chain branch never fills it. This comes
    // before the dot is added below, so filters don't see that marker.
    FPath.clear();
    platform::AppendUtf8AsUtf16(FPathUtf8, FPath);
    const std::u16string_view matched = FPath;
    if (FInclude && !MatchFilter(rec, *FInclude, FFullPath, true, matched, sep)) return false;
    if (FExclude && MatchFilter(rec, *FExclude, FFullPath, true, matched, sep)) return false;
  }
  // Windows names cannot end in ".", so there a dotless file is marked with one; a Linux
  // name may itself end in ".".
  if (!folder && sep == u'\\' && rec.Name().find(u'.') == std::u16string_view::npos) {
    FPathUtf8.push_back('.');
    suffix = true;
  }

  const char s = FSep;
  AppendQuoted(out, FPathUtf8);
  out.push_back(s);
  AppendNumber(out, rec.SubFoldersTotSize);
  out.push_back(s);
  // The zero goes directly before the number with no separator, so an allocated size of 4096 reads
  // 04096.
  if (rec.DoNotCountFlag) out.push_back('0');
  AppendNumber(out, rec.SubFoldersTotSizeAlloc);
  out.push_back(s);
  AppendDate(out, rec.ModifiedDate, FZones.get());
  out.push_back(s);
  AppendNumber(out, rec.DOSAttrib);
  out.push_back(s);
  // Clamped before the cast, since -1 as unsigned would print as 18446744073709551615.
  AppendNumber(out, uint64_t(std::max(0, rec.SubFoldersNumFiles())));
  out.push_back(s);
  AppendNumber(out, uint64_t(std::max(0, rec.SubFoldersNumDirs())));
  if (FOptions.MftRecNo) {
    out.push_back(s);
    AppendNumber(out, rec.RecNo);
    out.push_back(s);
    AppendNumber(out, rec.ParentMFTRec ? rec.ParentMFTRec->RecNo : 0);
  }
  if (FOptions.AllDates) {
    out.push_back(s);
    AppendDate(out, rec.LastAccessDate, FZones.get());
    out.push_back(s);
    AppendDate(out, rec.CreatedDate, FZones.get());
  }
  if (FOptions.AllSizes) {
    out.push_back(s);
    AppendNumber(out, rec.ThisFolderTotSize());
    out.push_back(s);
    AppendNumber(out, rec.ThisFolderTotSizeAlloc());
  }
  if (FOptions.SplitFileName) {
    // Removes the one added character, so "C:\README." yields the name "README".
    const std::string_view plain = std::string_view(FPathUtf8).substr(0, FPathUtf8.size() - (suffix ? 1 : 0));
    const TSplitName parts = SplitExportName(plain, char(sep), suffix);
    for (std::string_view p : {parts.Root, parts.Folder, parts.Name, parts.Ext}) {
      out.push_back(s);
      AppendQuoted(out, p);
    }
  }
  if (FOptions.PercentOfParent) {
    double percent = 100;
    if (percentParent) {
      const bool alloc = FOptions.PercentByAllocated;
      // A record flagged as not counted uses its own size in place of its subtree totals. An item
      // of 25 in a parent of 200 gives 12.5, and a parent of size 0 gives 0 and avoids the
      // division.
      const uint64_t item = rec.DoNotCountFlag ? (alloc ? rec.AllocSize : rec.FileSize)
                                               : (alloc ? rec.SubFoldersTotSizeAlloc : rec.SubFoldersTotSize);
      const uint64_t whole = alloc ? percentParent->SubFoldersTotSizeAlloc : percentParent->SubFoldersTotSize;
      percent = whole == 0 ? 0 : double(item) / double(whole) * 100.0;
    }
    out.push_back(s);
    AppendFixed(out, percent, FOptions.Decimals);
  }
  // Only records without a parent get these four fields, so other rows end earlier than the header
  // does.
  if (FOptions.DriveCapacity && capacity && !rec.ParentMFTRec) {
    // The subtraction is unsigned, so free space above the total gives 0 and does not wrap round.
    const uint64_t used = capacity->totalspace > capacity->freespace ? capacity->totalspace - capacity->freespace : 0;
    for (uint64_t v : {capacity->totalspace, capacity->freespace, used, capacity->reservedspace}) {
      out.push_back(s);
      AppendNumber(out, v);
    }
  }
  out.append(kLineEnd);
  ++FWritten;
  return true;
}

// The separator here is always a comma, whatever an export writer uses, and must match
// AppendFileTypeRow.
void AppendFileTypeHeader(std::string& out, const std::array<std::string, 6>& titles) {
  for (size_t i = 0; i < titles.size(); ++i) {
    if (i) out.push_back(',');
    AppendField(out, titles[i], ',');
  }
  out.append(kLineEnd);
}

void AppendFileTypeRow(std::string& out, std::string_view extension, std::string_view typeName, double percent,
                       uint64_t size, uint64_t allocated, int64_t files) {
  AppendQuoted(out, extension);
  out.push_back(',');
  AppendQuoted(out, typeName);
  out.push_back(',');
  // The percentage always has three decimals here, independent of the Decimals option.
  AppendFixed(out, percent, 3);
  out.push_back(',');
  AppendNumber(out, size);
  out.push_back(',');
  AppendNumber(out, allocated);
  out.push_back(',');
  AppendNumber(out, uint64_t(std::max<int64_t>(0, files)));
  out.append(kLineEnd);
}

}  // namespace quarnel::engine::csv
