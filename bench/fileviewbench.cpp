// Times the file view's list over a synthetic result held in memory.
//
//   fileviewbench [FILES]          (default 1,000,000)
//
// The tree: one folder per hundred files, each under a folder picked at random, files with
// names like "f123456.txt" spread over the folders. Output lines (stable; scripts parse
// them), in seconds:
//   sort_s            the first build's sort of the source list (largest allocation first)
//   fill_1000_s       the 1,000 largest files, no search
//   fill_all_s        every file, no search
//   search_name_s     "*7*.mp3", limit 1,000 (the merge stops at the 1,000th match)
//   search_rare_s     "f99999*", limit 1,000 (a handful of matches: every record is looked at)
//   search_path_s     "d7*/*.txt" (full paths), limit 1,000
//   search_path_rare_s "d7*/f99999*" (full paths, a handful of matches), limit 1,000
//   resort_name_s     a sort by name, as a click on the name column does
//   slice_max_s       the longest slice of FileListSliceRecords (20,000) records while the
//                     rare name search runs: what the window waits for between two events
//   slice_path_max_s  the same for the rare full-path search
//   *_serial_s        the reference: the same search matched on one thread, in the same run

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/SyntheticRecords.h"
#include "engine/TNTFS_FILES.h"
#include "engine/filelist/FileList.h"
#include "engine/rollup/RecordComparers.h"
#include "platform/text/FoldTable.h"

using namespace quarnel::engine;

using quarnel::bench::Digits;
using quarnel::bench::SecondsOf;

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const long wanted = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
  if (wanted < 2) {
    std::fprintf(stderr, "usage: fileviewbench [FILES]\n");
    return 2;
  }
  quarnel::platform::InitializeFoldTable();
  auto reader = TNTFS_FILES::CreateSlow(u"/nonexistent-fileviewbench");
  TNTFS_FILES& r = *reader;
  std::mt19937_64 rng(2026);
  std::vector<PMFT_RECORD> folders;
  quarnel::bench::TRecordMaker maker(r);
  auto add = [&](PMFT_RECORD parent, const std::u16string& name, bool folder) {
    return maker.Add(parent, name, folder, 40000 + double(rng() % 9000));
  };
  folders.push_back(add(nullptr, u"/bench", true));
  const char16_t* exts[] = {u".txt", u".jpg", u".dat", u".cpp", u".h", u".mp3", u"", u".tar.gz"};
  for (long i = 1; i < wanted + wanted / 100; ++i) {
    if (i % 101 == 0) {
      std::u16string name = u"d";
      name += Digits(uint64_t(i));
      folders.push_back(add(folders[rng() % folders.size()], name, true));
    } else {
      std::u16string name = u"f";
      name += Digits(rng() % 1000000);
      name += exts[rng() % 8];
      PMFT_RECORD f = add(folders[rng() % folders.size()], name, false);
      f->FileSize = rng() % (1 << 30);
      f->AllocSize = (f->FileSize + 4095) / 4096 * 4096;
    }
  }
  r.MFTRoot = folders[0];
  r.CalculateDirSizes(true, false, true, false, false);
  int32_t counter = 1;
  r.SetNameSortIndex(r.MFTRoot, counter);

  const std::vector<TNTFS_FILES*> m = {&r};
  TRecordCompare last = nullptr;
  auto build = [&](const std::u16string& text, bool entirePath, int64_t limit, int column, bool descending,
                   double* longestSlice = nullptr) {
    TFileListQuery q;
    q.SearchText = text;
    q.MatchEntirePath = entirePath;
    q.RowLimit = limit;
    q.Order = FileListMergeOrder(column, descending);
    SortScanResults(m, q.Order.Compare, last);
    TFileListBuild b(m, q);
    for (;;) {
      const auto start = std::chrono::steady_clock::now();
      const bool done = b.Step(20000);
      if (longestSlice) *longestSlice = std::max(*longestSlice, SecondsSince(start));
      if (done) break;
    }
    return b.Rows.size();
  };

  size_t rows = 0;
  const double sort =
      SecondsOf([&] { SortScanResults(m, FileListMergeOrder(fcAllocated, true).Compare, last); });
  const double fill1000 = SecondsOf([&] { rows = build(u"", false, 1000, fcAllocated, true); });
  std::printf("files %ld\nfolders %zu\nsort_s %.3f\nfill_1000_s %.4f (%zu rows)\n", wanted, folders.size(),
              sort, fill1000, rows);
  const double fillAll = SecondsOf([&] { rows = build(u"", false, 0, fcAllocated, true); });
  std::printf("fill_all_s %.3f (%zu rows)\n", fillAll, rows);
  const double byName = SecondsOf([&] { rows = build(u"*7*.mp3", false, 1000, fcAllocated, true); });
  std::printf("search_name_s %.4f (%zu rows)\n", byName, rows);
  double slice = 0;
  const double rare = SecondsOf([&] { rows = build(u"f99999*", false, 1000, fcAllocated, true, &slice); });
  std::printf("search_rare_s %.3f (%zu rows)\n", rare, rows);
  const double byPath = SecondsOf([&] { rows = build(u"d7*/*.txt", false, 1000, fcAllocated, true); });
  std::printf("search_path_s %.3f (%zu rows)\n", byPath, rows);
  double slicePath = 0;
  const double pathRare =
      SecondsOf([&] { rows = build(u"d7*/f99999*", false, 1000, fcAllocated, true, &slicePath); });
  std::printf("search_path_rare_s %.3f (%zu rows)\n", pathRare, rows);
  // The reference: the two rare searches matched on this thread alone.
  const size_t chunk = TFileListBuild::MatchChunkPerThread;
  TFileListBuild::MatchChunkPerThread = size_t(1) << 40;
  const double rareSerial = SecondsOf([&] { rows = build(u"f99999*", false, 1000, fcAllocated, true); });
  const double pathRareSerial =
      SecondsOf([&] { rows = build(u"d7*/f99999*", false, 1000, fcAllocated, true); });
  TFileListBuild::MatchChunkPerThread = chunk;
  std::printf("search_rare_serial_s %.3f\nsearch_path_rare_serial_s %.3f\n", rareSerial, pathRareSerial);
  const double resort =
      SecondsOf([&] { SortScanResults(m, FileListMergeOrder(fcName, false).Compare, last); });
  std::printf("resort_name_s %.3f\nslice_max_s %.4f\nslice_path_max_s %.4f\n", resort, slice, slicePath);
  return 0;
}
