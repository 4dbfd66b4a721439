/*
 * Copies the fields that decide a match out of the records, sorts small keys over those copies,
 * and cuts the sorted order into runs of equal entries, which become the duplicate groups. The
 * constructor takes the copy and starts Run, which hands it to GroupDuplicates; the records are
 * reached again only when ApplyDuplicateGroups attaches the result. Cancel flag, percentage and
 * finished flag are atomics shared between the threads. The groups and the outcome flags are plain
 * members, so read them only once Finished is true or Wait has returned.
 */
#include "engine/duplicates/TDuplicateFinder.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "engine/TNTFS_FILES.h"
#include "engine/duplicates/NormalizeDupName.h"
#include "engine/records/RecordOps.h"
#include "engine/rollup/RecordComparers.h"
#include "platform/thread/ParallelFor.h"

namespace quarnel::engine {

namespace {

// The sign is turned round so that larger values sort first: Descending(5, 3) is -1.
template <typename T>
int Descending(T a, T b) {
  return a > b ? -1 : (a < b ? 1 : 0);
}

// NaN compares false with everything, which would make it equal to every date and break the sort's
// ordering. So two NaNs count as equal and a single one goes last.
int DatesDescending(TDateTime a, TDateTime b) {
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  return Descending(a, b);
}

// The fields DuplicateMatches wants equal come before the date, so possible partners end up side
// by side with their dates falling. Order is unique within a snapshot, which makes the result the
// same however the work was split.
int KeyCompare(const TDupCandidate& a, const TDupCandidate& b) {
  if (int d = a.Normalized.compare(b.Normalized)) return d < 0 ? -1 : 1;
  if (int d = Descending(a.Size, b.Size)) return d;
  if (int d = Descending(a.Files, b.Files)) return d;
  if (int d = Descending(a.Dirs, b.Dirs)) return d;
  if (int d = DatesDescending(a.Date, b.Date)) return d;
  if (a.SortNameIndex != b.SortNameIndex) return a.SortNameIndex < b.SortNameIndex ? -1 : 1;
  return a.Order < b.Order ? -1 : (a.Order > b.Order ? 1 : 0);
}

// One entry of the key array: the first four normalised units packed, so most comparisons
// stay in the array instead of reaching the candidates.
struct TDupKey {
  uint64_t Prefix;
  uint32_t Index;
};

// The first unit lands in the highest bits and missing units are 0, so comparing the numbers
// agrees with comparing the names. "ab" gives 0x0061006200000000. Equal prefixes decide nothing
// and need the full KeyCompare.
uint64_t PrefixOf(std::u16string_view n) {
  uint64_t p = 0;
  for (size_t i = 0; i < 4; ++i) p = (p << 16) | (i < n.size() ? n[i] : 0u);
  return p;
}

// Units of work between two looks at the cancel flag.
constexpr size_t kCancelStride = 16 * 1024;

}  // namespace

bool DuplicateKeyLess(const TDupCandidate& a, const TDupCandidate& b) { return KeyCompare(a, b) < 0; }

// Allocated size only serves to reject empty candidates; two copies may occupy different amounts
// of disk and still match.
bool DuplicateMatches(const TDupCandidate& anchor, const TDupCandidate& c, TDupMode mode) {
  if (c.Size == 0 && c.Alloc == 0) return false;
  if (c.Size != anchor.Size || c.Files != anchor.Files || c.Dirs != anchor.Dirs) return false;
  if (mode == dmNameSizeDate && !DuplicateDatesMatch(c.Date, anchor.Date)) return false;
  return c.Normalized == anchor.Normalized;
}

std::vector<TDupCandidate> TakeDuplicateCandidates(const std::vector<TNTFS_FILES*>& m) {
  size_t total = 0;
  for (const TNTFS_FILES* r : m)
    if (r) total += r->FFileList.size();
  std::vector<TDupCandidate> out;
  out.reserve(total);
  for (const TNTFS_FILES* r : m) {
    if (!r) continue;
    for (PMFT_RECORD rec : r->FFileList) {
      // A record that is gone from disk is no copy of anything; an empty file is a copy of
      // every other empty file of its name, which tells nobody anything.
      if (!rec || rec->Deleted || (rec->SubFoldersTotSize == 0 && rec->SubFoldersTotSizeAlloc == 0)) continue;
      TDupCandidate& c = out.emplace_back();
      c.Rec = rec;
      c.Name = rec->Name();
      c.Size = rec->SubFoldersTotSize;
      c.Alloc = rec->SubFoldersTotSizeAlloc;
      c.Files = rec->SubFoldersNumFiles();
      c.Dirs = rec->SubFoldersNumDirs();
      c.Date = rec->ModifiedDate;
      c.SortNameIndex = rec->SortNameIndex;
      // Counts kept candidates only, so skipped records leave no gaps.
      c.Order = uint32_t(out.size() - 1);
    }
  }
  return out;
}

// On false, groups may be partly filled and must not be used.
bool GroupDuplicates(std::vector<TDupCandidate>& candidates, TDupMode mode, TDupGroups& groups,
                     const std::atomic<bool>& cancel, std::atomic<int>& percent) {
  groups = TDupGroups{};
  percent.store(0, std::memory_order_relaxed);
  const auto cancelled = [&] { return cancel.load(std::memory_order_relaxed); };
  const size_t n = candidates.size();

  // Normalised names, each part of the snapshot into a buffer of its own; the views are
  // set once a part's buffer has stopped growing.
  const size_t parts = platform::ParallelParts(n, 64 * 1024);
  std::vector<std::u16string> buffers(parts);
  std::vector<TDupKey> keys(n);
  platform::ParallelFor(n, parts, [&](size_t part, size_t begin, size_t end) {
    std::u16string& buffer = buffers[part];
    std::vector<size_t> starts;
    starts.reserve(end - begin + 1);
    for (size_t i = begin; i < end; ++i) {
      if ((i - begin) % kCancelStride == 0 && cancelled()) return;
      starts.push_back(buffer.size());
      AppendNormalizedDupName(candidates[i].Name, buffer);
    }
    // The closing offset gives the last name an end, as each length is the next start minus its
    // own.
    starts.push_back(buffer.size());
    for (size_t i = begin; i < end; ++i) {
      TDupCandidate& c = candidates[i];
      c.Normalized =
          std::u16string_view(buffer).substr(starts[i - begin], starts[i - begin + 1] - starts[i - begin]);
      keys[i] = {PrefixOf(c.Normalized), uint32_t(i)};
    }
  });
  // A part that stopped early left keys and views unset, so this check has to come before the
  // sort.
  if (cancelled()) return false;
  percent.store(40, std::memory_order_relaxed);

  // The key array, sorted in parts on several threads and merged pairwise.
  const auto less = [&candidates](const TDupKey& a, const TDupKey& b) {
    if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix;
    return KeyCompare(candidates[a.Index], candidates[b.Index]) < 0;
  };
  std::vector<size_t> bounds;
  for (size_t i = 0; i <= parts; ++i) bounds.push_back(n * i / parts);
  platform::ParallelFor(parts, parts, [&](size_t, size_t begin, size_t end) {
    for (size_t p = begin; p < end; ++p)
      std::sort(keys.begin() + ptrdiff_t(bounds[p]), keys.begin() + ptrdiff_t(bounds[p + 1]), less);
  });
  if (cancelled()) return false;
  percent.store(70, std::memory_order_relaxed);
  // Each round doubles the sorted stretch. With 5 parts, the first round merges 0 with 1 and 2
  // with 3, the next 0-1 with 2-3, and the last adds part 4, which until then has mid equal to hi
  // and is passed over.
  for (size_t width = 1; width < parts; width *= 2) {
    const size_t merges = (parts + 2 * width - 1) / (2 * width);
    platform::ParallelFor(merges, merges, [&](size_t, size_t begin, size_t end) {
      for (size_t k = begin; k < end; ++k) {
        const size_t lo = 2 * width * k, mid = std::min(lo + width, parts),
                     hi = std::min(lo + 2 * width, parts);
        if (mid < hi)
          std::inplace_merge(keys.begin() + ptrdiff_t(bounds[lo]), keys.begin() + ptrdiff_t(bounds[mid]),
                             keys.begin() + ptrdiff_t(bounds[hi]), less);
      }
    });
    if (cancelled()) return false;
  }
  percent.store(85, std::memory_order_relaxed);

  // Runs of neighbours in key order that match the run's first record. The date tolerance
  // belongs here, never to the sort: a tolerance is no ordering.
  for (size_t i = 0; i < n;) {
    // Every member is compared with the run's first record, not its neighbour, so small date
    // differences cannot add up along a run.
    const TDupCandidate& anchor = candidates[keys[i].Index];
    size_t j = i + 1;
    while (j < n && DuplicateMatches(anchor, candidates[keys[j].Index], mode)) ++j;
    if (j - i >= 2) {
      for (size_t k = i; k < j; ++k) groups.Members.push_back(candidates[keys[k].Index].Rec);
      groups.Starts.push_back(groups.Members.size());
    }
    // True when the run crossed a multiple of the stride, however long it was. With n 100000 and j
    // 50000 the percentage becomes 92.
    if (i / kCancelStride != j / kCancelStride) {
      if (cancelled()) return false;
      percent.store(85 + int(15 * j / n), std::memory_order_relaxed);
    }
    i = j;
  }
  // The views point into buffers that end with this call.
  for (TDupCandidate& c : candidates) c.Normalized = {};
  percent.store(100, std::memory_order_relaxed);
  return true;
}

void ClearDuplicateGroups(const std::vector<TNTFS_FILES*>& m) {
  if (TLiveDupGroup::Count() == 0) return;
  for (TNTFS_FILES* r : m) {
    if (!r) continue;
    for (PMFT_RECORD rec : r->FFileList)
      if (rec && rec->DupFiles) ReleaseDupFiles(*rec);
  }
}

void ApplyDuplicateGroups(const std::vector<TNTFS_FILES*>& m, const TDupGroups& groups) {
  // Clearing first lets old groups go through ReleaseDupFiles before their pointers are
  // overwritten, and leaves no old group on records outside the new ones.
  ClearDuplicateGroups(m);
  for (size_t g = 0; g < groups.Count(); ++g) {
    const auto first = groups.Members.begin() + ptrdiff_t(groups.Starts[g]);
    const auto last = groups.Members.begin() + ptrdiff_t(groups.Starts[g + 1]);
    // Three members pass a count of 2, the copies besides the record itself.
    auto* group = new TDUPFILES(int(last - first) - 1, std::vector<PMFT_RECORD>(first, last));
    for (auto it = first; it != last; ++it) (*it)->DupFiles = group;
  }
}

TDuplicateFinder::TDuplicateFinder(const std::vector<TNTFS_FILES*>& m, TDupMode mode)
    : FMode(mode), FCandidates(TakeDuplicateCandidates(m)) {
  try {
    FWorker = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // FWorker stays unjoinable here, so a later Wait returns at once.
    Run();
  }
}

// Destroying a joinable std::thread ends the program, so the join cannot be left out; cancelling
// first keeps it short.
TDuplicateFinder::~TDuplicateFinder() {
  Cancel();
  Wait();
}

void TDuplicateFinder::Wait() {
  if (FWorker.joinable()) FWorker.join();
}

// An exception leaving a thread's function would end the program, so all are caught here.
void TDuplicateFinder::Run() {
  try {
    FComplete = GroupDuplicates(FCandidates, FMode, FGroups, FCancel, FPercent);
  } catch (...) {
    // Out of memory on the way: no groups.
    FComplete = false;
    FFailed = true;
    FGroups = TDupGroups{};
  }
  FCandidates = {};
  // Must stay the last store: its release pairs with the acquire in Finished, making the results
  // visible to whoever sees true.
  FFinished.store(true, std::memory_order_release);
}

}  // namespace quarnel::engine
