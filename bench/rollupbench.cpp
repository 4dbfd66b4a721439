// Times the passes that follow a read on a synthetic tree held in memory.
//
//   rollupbench [RECORDS]          (default 1,000,000)
//
// The tree: about one folder in ten, each new folder under a folder picked at random (some
// ten levels on average, thirty at most), files spread over the folders with names like
// "f123456.txt". Output lines (stable; scripts parse them): records, folders,
// depth, rollup_ms (first roll-up), rollup_again_ms, filter_name_ms ("*.txt"),
// filter_fullpath_ms ("*/d7*/*.txt"), name_sort_ms.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/SyntheticRecords.h"
#include "engine/TNTFS_FILES.h"

using namespace quarnel::engine;

namespace {

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <typename F>
double Time(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return MsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  const long wanted = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
  if (wanted < 2) {
    std::fprintf(stderr, "usage: rollupbench [RECORDS]\n");
    return 2;
  }
  auto reader = TNTFS_FILES::CreateSlow(u"/nonexistent-rollupbench");
  TNTFS_FILES& r = *reader;
  std::mt19937_64 rng(2026);
  std::vector<PMFT_RECORD> folders;
  std::vector<int> depth;
  quarnel::bench::TRecordMaker maker(r);
  auto add = [&](PMFT_RECORD parent, const std::u16string& name, bool folder) {
    return maker.Add(parent, name, folder, 40000 + double(rng() % 9000));
  };
  folders.push_back(add(nullptr, u"/bench", true));
  depth.push_back(0);
  const char16_t* exts[] = {u".txt", u".jpg", u".dat", u".cpp", u".h", u".mp3", u"", u".tar.gz"};
  int maxDepth = 0;
  for (long i = 1; i < wanted; ++i) {
    if (rng() % 10 == 0) {
      const size_t k = rng() % folders.size();
      std::u16string name = u"d";
      for (char c : std::to_string(i)) name.push_back(char16_t(c));
      folders.push_back(add(folders[k], name, true));
      depth.push_back(depth[k] + 1);
      if (depth.back() > maxDepth) maxDepth = depth.back();
    } else {
      PMFT_RECORD parent = folders[rng() % folders.size()];
      std::u16string name = u"f";
      for (char c : std::to_string(rng() % 1000000)) name.push_back(char16_t(c));
      name += exts[rng() % 8];
      PMFT_RECORD f = add(parent, name, false);
      f->FileSize = rng() % (1 << 20);
      f->AllocSize = (f->FileSize + 4095) / 4096 * 4096;
    }
  }
  r.MFTRoot = folders[0];

  const double rollup = Time([&] { r.CalculateDirSizes(true, false, true, false, false); });
  const double again = Time([&] { r.CalculateDirSizes(true, false, true, false, false); });
  const double byName = Time([&] { r.FilterResults(u"*.txt", u"", false, false, false); });
  const double byPath = Time([&] { r.FilterResults(u"*/d7*/*.txt", u"", false, false, false); });
  r.CalculateDirSizes(true, false, true, false, false);
  int32_t counter = 1;
  const double sortIndex = Time([&] { r.SetNameSortIndex(r.MFTRoot, counter); });

  std::printf("records %ld\nfolders %zu\ndepth %d\nrollup_ms %.1f\nrollup_again_ms %.1f\n", wanted,
              folders.size(), maxDepth, rollup, again);
  std::printf("filter_name_ms %.1f\nfilter_fullpath_ms %.1f\nname_sort_ms %.1f\n", byName, byPath, sortIndex);
  return 0;
}
