// Times the duplicate search over a synthetic result held in memory, beside a reference run
// of the plain form (one sort of the records by CompareForDuplicates on the calling thread,
// then one pass grouping neighbours with normalised names).
//
//   duplicatesbench [FILES] [MODE]      (default 1,000,000 files, mode 1; mode 2 adds dates)
//
// Names like "f123456.txt" drawn from 400,000 numbers, every tenth with a copy suffix
// (" (2)" or " - Copy"); sizes follow the number for most files, so equal names mostly have
// equal sizes. Output lines (stable; scripts parse them), in seconds:
//   snapshot_s     taking the candidates (the window's thread)
//   worker_s       normalising, sorting and grouping (the worker; the window stays free)
//   apply_s        giving the records their groups (the window's thread)
//   groups         groups found, grouped_records their members
//   reference_s    the plain form, all on the calling thread; reference_groups its groups

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/SyntheticRecords.h"
#include "engine/TNTFS_FILES.h"
#include "engine/duplicates/NormalizeDupName.h"
#include "engine/duplicates/TDuplicateFinder.h"
#include "engine/rollup/RecordComparers.h"
#include "platform/text/FoldTable.h"

using namespace quarnel::engine;

using quarnel::bench::Digits;
using quarnel::bench::SecondsOf;

int main(int argc, char** argv) {
  const long wanted = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
  const int mode = argc > 2 ? std::atoi(argv[2]) : 1;
  if (wanted < 2 || (mode != 1 && mode != 2)) {
    std::fprintf(stderr, "usage: duplicatesbench [FILES] [1|2]\n");
    return 2;
  }
  quarnel::platform::InitializeFoldTable();
  auto reader = TNTFS_FILES::CreateSlow(u"/nonexistent-duplicatesbench");
  TNTFS_FILES& r = *reader;
  std::mt19937_64 rng(2027);
  quarnel::bench::TRecordMaker maker(r);
  std::vector<PMFT_RECORD> folders{maker.Add(nullptr, u"/bench", true)};
  const char16_t* exts[] = {u".txt", u".jpg", u".dat", u".mp3"};
  for (long i = 1; i < wanted + wanted / 100; ++i) {
    if (i % 101 == 0) {
      std::u16string name = u"d";
      name += Digits(uint64_t(i));
      folders.push_back(maker.Add(folders[rng() % folders.size()], name, true));
      continue;
    }
    const uint64_t n = rng() % 400000;
    std::u16string name = u"f";
    name += Digits(n);
    const uint64_t suffix = rng() % 20;
    if (suffix == 0) name += u" (2)";
    if (suffix == 1) name += u" - Copy";
    name += exts[n % 4];
    PMFT_RECORD f = maker.Add(folders[rng() % folders.size()], name, false, 40000 + double(rng() % 3));
    f->FileSize = rng() % 8 == 0 ? rng() % (1u << 30) : (n * 2654435761u) % (1u << 24) + 1;
    f->AllocSize = (f->FileSize + 4095) / 4096 * 4096;
  }
  r.MFTRoot = folders[0];
  r.CalculateDirSizes(true, false, true, false, false);
  int32_t counter = 1;
  r.SetNameSortIndex(r.MFTRoot, counter);
  const std::vector<TNTFS_FILES*> m = {&r};

  std::vector<TDupCandidate> candidates;
  const double snapshot = SecondsOf([&] { candidates = TakeDuplicateCandidates(m); });
  TDupGroups groups;
  std::atomic<bool> cancel{false};
  std::atomic<int> percent{0};
  const double worker =
      SecondsOf([&] { GroupDuplicates(candidates, TDupMode(mode), groups, cancel, percent); });
  const double apply = SecondsOf([&] { ApplyDuplicateGroups(m, groups); });
  std::printf("files %ld\nsnapshot_s %.3f\nworker_s %.3f\napply_s %.3f\ngroups %zu\ngrouped_records %zu\n",
              wanted, snapshot, worker, apply, groups.Count(), groups.Members.size());
  ClearDuplicateGroups(m);

  size_t referenceGroups = 0;
  const double reference = SecondsOf([&] {
    std::vector<PMFT_RECORD> list = r.FFileList;
    std::sort(list.begin(), list.end(), TRecordLess<CompareForDuplicates>());
    std::u16string anchorName;
    const TMFT_RECORD* anchor = nullptr;
    size_t run = 0;
    for (const TMFT_RECORD* p : list) {
      if (!p) continue;
      std::u16string name = NormalizeDupName(p->Name());
      const bool match = anchor && name == anchorName && p->SubFoldersTotSize == anchor->SubFoldersTotSize &&
                         p->SubFoldersNumFiles() == anchor->SubFoldersNumFiles() &&
                         p->SubFoldersNumDirs() == anchor->SubFoldersNumDirs() &&
                         (p->SubFoldersTotSize != 0 || p->SubFoldersTotSizeAlloc != 0) &&
                         (mode != 2 || DuplicateDatesMatch(p->ModifiedDate, anchor->ModifiedDate));
      if (match) {
        if (++run == 2) ++referenceGroups;
      } else {
        anchor = p;
        anchorName = std::move(name);
        run = 1;
      }
    }
  });
  std::printf("reference_s %.3f\nreference_groups %zu\n", reference, referenceGroups);
  return 0;
}
