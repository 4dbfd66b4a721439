// Reads one source with the engine's reader and prints what it found and how long it took.
//
//   scanbench SOURCE [--list]
//   scanbench VOLUME --write-dump FILE
//
// SOURCE: a folder (walked), a file ending in .mft (a dump), anything else (an NTFS device or
// image). With --list, one line per record in use first: path TAB size TAB allocated.
// Output lines (stable; scripts parse them): records, files, folders, bytes, allocated,
// seconds, peak_rss_kb. --write-dump writes VOLUME's master-file-table dump to FILE instead
// and prints "dump_bytes N" and "seconds S".

#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/EngineError.h"
#include "engine/TNTFS_FILES.h"
#include "platform/text/Utf.h"

using namespace quarnel::engine;
using quarnel::platform::Utf16ToUtf8;

namespace {

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: scanbench SOURCE [--list] | scanbench VOLUME --write-dump FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string source;
  std::string dumpTo;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--list") {
      list = true;
    } else if (a == "--write-dump" && i + 1 < argc) {
      dumpTo = argv[++i];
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
  } else if (EndsWith(source, ".mft")) {
    d.Kind = TSourceKind::Dump;
  } else {
    d.Kind = TSourceKind::Volume;
    d.CaseInsensitive = true;
  }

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
  std::unique_ptr<TNTFS_FILES> reader;
  try {
    reader = std::make_unique<TNTFS_FILES>(d);
    reader->ProcessMFTRecords(u"", u"", false, false, false);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scanbench: %s: %s\n", source.c_str(), e.what());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (reader->WasError) {
    std::fprintf(stderr, "scanbench: %s: %s\n", source.c_str(), Utf16ToUtf8(reader->ErrorMEssage).c_str());
    return 1;
  }

  uint64_t records = 0, files = 0, folders = 0, bytes = 0, allocated = 0;
  for (PMFT_RECORD r : reader->FFileList) {
    if (!r) continue;
    ++records;
    if (list) {
      std::printf("%s\t%llu\t%llu\n", Utf16ToUtf8(GetRecordPath(*r)).c_str(),
                  static_cast<unsigned long long>(r->FileSize),
                  static_cast<unsigned long long>(r->AllocSize));
    }
    if (r == reader->MFTRoot) continue;
    if (r->IsFolder()) {
      ++folders;
    } else {
      ++files;
      bytes += r->FileSize;
      if (!r->DoNotCountFlag) allocated += r->AllocSize;
    }
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf(
      "records %llu\nfiles %llu\nfolders %llu\nbytes %llu\nallocated %llu\nseconds %.3f\npeak_rss_kb %ld\n",
      static_cast<unsigned long long>(records), static_cast<unsigned long long>(files),
      static_cast<unsigned long long>(folders), static_cast<unsigned long long>(bytes),
      static_cast<unsigned long long>(allocated), seconds, ru.ru_maxrss);
  return 0;
}
