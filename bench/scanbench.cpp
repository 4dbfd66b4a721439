// Reads one source with the engine's reader, rolls it up and filters it as a scan does, and
// prints what it found and how long the read took.
//
//   scanbench SOURCE [--list] [--filter=TEXT] [--filterexclude=TEXT] [--filterfullpath]
//             [--parse-threads=N]
//   scanbench VOLUME --write-dump FILE
//   scanbench VOLUME --mft-extents
//
// SOURCE: a folder (walked), a file ending in .mft (a dump), .csv or .tsv (an export, read
// back), anything else (an NTFS device or image). The exclude filter applies during a walk,
// then both filters in the filter pass after the read (with a folders-only include, after a
// first roll-up that ignores them).
// With --list, one line per record that passes the filters first: path TAB size TAB
// allocated. Output lines (stable; scripts parse them): records (all read), files, folders,
// bytes, allocated (the root's rolled-up counts and sizes), seconds (the read), peak_rss_kb,
// rollup_seconds (the filter pass and roll-ups after the read), unread (folders that could not
// be listed), then "warning TEXT" for each warning of the read, then free_seconds (freeing the
// reader).
// --parse-threads=N: threads that parse a table read beside the one that assembles it (0:
// that one alone; default: chosen from the processors).
// --write-dump writes VOLUME's master-file-table dump to FILE instead and prints
// "dump_bytes N" and "seconds S". --mft-extents prints where the table's valid bytes lie,
// "extent BYTE_POSITION BYTES" per piece in file order (for reading them with dd).

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/EngineError.h"
#include "engine/TNTFS_FILES.h"
#include "engine/filter/FilterFuncs.h"
#include "platform/text/Utf.h"

using namespace quarnel::engine;
using quarnel::platform::Utf16ToUtf8;
using quarnel::platform::Utf8ToUtf16;

namespace {

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: scanbench SOURCE [--list] [--filter=TEXT] [--filterexclude=TEXT] [--filterfullpath]\n"
               "                 [--parse-threads=N]\n"
               "       scanbench VOLUME --write-dump FILE\n"
               "       scanbench VOLUME --mft-extents\n");
  return 2;
}

// The include asks for folders only: some un-negated "=folder" item.
bool FoldersOnlyFilterActive(const std::u16string& text, bool fullPath) {
  TFilters_AND parsed;
  ParseFilter(text, parsed, fullPath);
  bool found = false;
  for (const auto& group : parsed)
    for (const auto& item : group) found = found || (item.foldersonly && !item.NOTFlag);
  FreeFilter(parsed);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  std::string source;
  std::string dumpTo;
  bool list = false;
  bool extents = false;
  int parseThreads = -1;
  bool fullPath = false;
  std::u16string include, exclude;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--list") {
      list = true;
    } else if (a.starts_with("--parse-threads=")) {
      parseThreads = std::atoi(a.c_str() + 16);
    } else if (a == "--mft-extents") {
      extents = true;
    } else if (a == "--write-dump" && i + 1 < argc) {
      dumpTo = argv[++i];
    } else if (a.starts_with("--filter=")) {
      include = Utf8ToUtf16(a.substr(9));
    } else if (a.starts_with("--filterexclude=")) {
      exclude = Utf8ToUtf16(a.substr(16));
    } else if (a == "--filterfullpath") {
      fullPath = true;
    } else if (a.starts_with("--")) {
      return Usage();
    } else if (source.empty()) {
      source = a;
    } else {
      return Usage();
    }
  }
  if (source.empty()) return Usage();

  TSourceDescriptor d;
  d.Path = source;
  struct stat st {};
  if (stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    d.Kind = TSourceKind::Walk;
  } else if (EndsWith(source, ".csv") || EndsWith(source, ".tsv")) {
    d.Kind = TSourceKind::Walk;
  } else if (EndsWith(source, ".mft")) {
    d.Kind = TSourceKind::Dump;
  } else {
    d.Kind = TSourceKind::Volume;
    d.CaseInsensitive = true;
  }

  const bool foldersOnly = FoldersOnlyFilterActive(include, fullPath);
  const auto start = std::chrono::steady_clock::now();
  if (!dumpTo.empty()) {
    if (d.Kind != TSourceKind::Volume) return Usage();
    try {
      TNTFS_FILES writer(d);
      const std::string error = writer.SaveDumpToFile(dumpTo, true);
      if (!error.empty()) {
        std::fprintf(stderr, "scanbench: %s\n", error.c_str());
        return 1;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "scanbench: %s: %s\n", source.c_str(), e.what());
      return 1;
    }
    struct stat ds {};
    stat(dumpTo.c_str(), &ds);
    std::printf("dump_bytes %lld\nseconds %.3f\n", static_cast<long long>(ds.st_size),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
  }
  if (extents) {
    if (d.Kind != TSourceKind::Volume) return Usage();
    try {
      const TNTFS_FILES volume(d);
      const uint64_t C = volume.FVolData.BytesPerCluster;
      uint64_t left = uint64_t(volume.FVolData.MftValidDataLength);
      for (const TMFT_EXTENTS& e : volume.FMFTExtents) {
        const uint64_t bytes = std::min(left, uint64_t(e.VCNLength) * C);
        if (bytes == 0) break;
        std::printf("extent %llu %llu\n", static_cast<unsigned long long>(d.ByteOffset + uint64_t(e.LCN) * C),
                    static_cast<unsigned long long>(bytes));
        left -= bytes;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "scanbench: %s: %s\n", source.c_str(), e.what());
      return 1;
    }
    return 0;
  }
  std::unique_ptr<TNTFS_FILES> reader;
  double seconds = 0, rollupSeconds = 0;
  try {
    reader = std::make_unique<TNTFS_FILES>(d);
    reader->FMFTParseThreads = parseThreads;
    // The include filter is not applied while reading (a walk parses it for the full-path flag).
    reader->ProcessMFTRecords(include, exclude, fullPath, foldersOnly, true);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!reader->WasError) {
      TNTFS_FILES& r = *reader;
      if (foldersOnly) r.CalculateDirSizes(true, r.WasCSVFile, r.CSVHasFilesFlag, true, true);
      r.FilterResults(include, exclude, false, fullPath, foldersOnly);
      if (!r.FilterError.empty()) r.SetError(r.FilterError);
      r.CalculateDirSizes(true, r.WasCSVFile, r.CSVHasFilesFlag, foldersOnly, foldersOnly);
      rollupSeconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - seconds;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scanbench: %s: %s\n", source.c_str(), e.what());
    return 1;
  }
  if (reader->WasError) {
    std::fprintf(stderr, "scanbench: %s: %s\n", source.c_str(), Utf16ToUtf8(reader->ErrorMEssage).c_str());
    return 1;
  }

  uint64_t records = 0;
  for (PMFT_RECORD r : reader->FFileList) {
    if (!r) continue;
    ++records;
    if (list && !r->Filtered) {
      std::printf("%s\t%llu\t%llu\n", Utf16ToUtf8(GetRecordPath(*r)).c_str(),
                  static_cast<unsigned long long>(r->FileSize),
                  static_cast<unsigned long long>(r->AllocSize));
    }
  }
  const PMFT_RECORD root = reader->MFTRoot;
  const uint64_t files = root ? static_cast<uint32_t>(root->SubFoldersNumFiles()) : 0;
  const uint64_t folders = root ? static_cast<uint32_t>(root->SubFoldersNumDirs()) : 0;
  const uint64_t bytes = root ? root->SubFoldersTotSize : 0;
  const uint64_t allocated = root ? root->SubFoldersTotSizeAlloc : 0;
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf(
      "records %llu\nfiles %llu\nfolders %llu\nbytes %llu\nallocated %llu\nseconds %.3f\npeak_rss_kb %ld\n",
      static_cast<unsigned long long>(records), static_cast<unsigned long long>(files),
      static_cast<unsigned long long>(folders), static_cast<unsigned long long>(bytes),
      static_cast<unsigned long long>(allocated), seconds, ru.ru_maxrss);
  std::printf("rollup_seconds %.3f\n", rollupSeconds);
  // What the read could not take: a result with these lines is not the whole source.
  std::printf("unread %zu\n", reader->UnreadFolderCount());
  for (const std::u16string& w : reader->Warnings) std::printf("warning %s\n", Utf16ToUtf8(w).c_str());
  const auto freeing = std::chrono::steady_clock::now();
  reader.reset();
  std::printf("free_seconds %.3f\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - freeing).count());
  return 0;
}
