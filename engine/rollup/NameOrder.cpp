// The depth-first name order: every record's SortNameIndex, the tie-break of every sort.

#include "engine/rollup/NameOrder.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/TNTFS_FILES.h"
#include "engine/UpcaseTable.h"
#include "engine/rollup/RecordComparers.h"
#include "platform/thread/ParallelFor.h"

namespace quarnel::engine {

void TNTFS_FILES::SetNameSortIndex(PMFT_RECORD p, int32_t& i) {
  NumberInNameOrder(p, i, FFileList.size() + 1);
}

void NumberInNameOrderSerial(PMFT_RECORD p, int32_t& i, size_t budget) {
  if (!p) return;
  std::vector<PMFT_RECORD> pending{p};  // an explicit stack: walks may be 10,000 levels deep
  std::vector<std::pair<PMFT_RECORD, uint32_t>> sorting;
  while (!pending.empty() && budget > 0) {
    --budget;
    PMFT_RECORD r = pending.back();
    pending.pop_back();
    if (!r) continue;
    r->SortNameIndex = i++;
    if (!r->Folder || r->Folder->ChildCount == 0) continue;
    PMFT_RECORD* kids = r->Folder->ChildData;
    const uint32_t n = r->Folder->ChildCount;
    sorting.clear();
    for (uint32_t k = 0; k < n; ++k) sorting.emplace_back(kids[k], k);
    std::sort(sorting.begin(), sorting.end(), [](const auto& a, const auto& b) {
      const int d = CompareByName(a.first, b.first);
      return d != 0 ? d < 0 : a.second < b.second;
    });
    for (uint32_t k = 0; k < n; ++k) kids[k] = sorting[k].first;
    for (uint32_t k = n; k-- > 0;) pending.push_back(kids[k]);
  }
}

namespace {

bool HasKids(const TMFT_RECORD* r) { return r && r->Folder && r->Folder->ChildCount > 0; }

// One child in its parent's sort: eight folded units of its name are packed into Hi and Lo,
// so most comparisons never reach the names.
struct TSortEntry {
  uint64_t Hi, Lo;
  PMFT_RECORD Rec;
  int32_t Earlier;  // SortNameIndex before this numbering
  uint32_t Pos;     // place in the list
};

constexpr size_t kKeyUnits = 8;
// Past this many units a tie is settled by the names themselves (only imported names are
// that long), so a sort never goes more than a few dozen levels deep.
constexpr size_t kDeepestKey = 256;

// The units [from, from + kKeyUnits) of name, folded; 0 past its end.
void PackKey(std::u16string_view name, TSortEntry& e, size_t from = 0) {
  uint64_t k[2] = {0, 0};
  for (size_t u = 0; u < kKeyUnits; ++u)
    k[u / 4] = (k[u / 4] << 16) | (from + u < name.size() ? Upcase(name[from + u]) : 0);
  e.Hi = k[0];
  e.Lo = k[1];
}

// CompareByName, then the list position, for two names whose first `from` units fold alike
// (up to the shorter name's end): the names are compared from there on.
bool RestLess(const TSortEntry& a, const TSortEntry& b, size_t from) {
  const auto x = a.Rec->Name(), y = b.Rec->Name();
  const size_t n = std::min(x.size(), y.size());
  for (size_t u = std::min(n, from); u < n; ++u) {
    const char16_t fx = Upcase(x[u]), fy = Upcase(y[u]);
    if (fx != fy) return fx < fy;
  }
  if (x.size() != y.size()) return x.size() < y.size();
  if (a.Earlier != b.Earlier) return a.Earlier < b.Earlier;
  return a.Pos < b.Pos;
}

// Nil entries go last, in list order; the others by their packed units alone.
bool KeyLess(const TSortEntry& a, const TSortEntry& b) {
  if (!a.Rec || !b.Rec) return a.Rec != b.Rec ? a.Rec != nullptr : a.Pos < b.Pos;
  return a.Hi != b.Hi ? a.Hi < b.Hi : a.Lo < b.Lo;
}

// CompareByName, then the list position. Equal keys mean the first units up to the shorter
// name (or eight) fold alike, so the names are compared from there on. A short name padded
// with 0 and a unit that folds to 0 pack alike, which only sends the pair to the full test.
bool EntryLess(const TSortEntry& a, const TSortEntry& b) {
  if (!a.Rec || !b.Rec || a.Hi != b.Hi || a.Lo != b.Lo) return KeyLess(a, b);
  return RestLess(a, b, kKeyUnits);
}

// Puts [first, last) in EntryLess order; the names fold alike in their first `from` units
// (up to the shorter one's end) and the keys hold the units from there. By the keys first,
// then each run that ties on them by its next units packed anew: names in one folder often
// share long beginnings (numbered files), and the names themselves are then read only for
// the last units, once per entry rather than once per comparison.
void SortFrom(TSortEntry* first, TSortEntry* last, size_t from) {
  std::sort(first, last, KeyLess);
  for (TSortEntry* run = first; run != last;) {
    TSortEntry* end = run + 1;
    while (end != last && run->Rec && end->Rec && run->Hi == end->Hi && run->Lo == end->Lo) ++end;
    if (end - run > 1) {
      const size_t next = from + kKeyUnits;
      size_t longest = 0;
      for (const TSortEntry* e = run; e != end; ++e) longest = std::max<size_t>(longest, e->Rec->FilenameLen);
      if (longest > next && next < kDeepestKey) {
        for (TSortEntry* e = run; e != end; ++e) PackKey(e->Rec->Name(), *e, next);
        SortFrom(run, end, next);
      } else {
        std::sort(run, end,
                  [next](const TSortEntry& a, const TSortEntry& b) { return RestLess(a, b, next); });
      }
    }
    run = end;
  }
}

// Records lie wherever the reader put them: ask for the next ones early.
constexpr uint32_t kAhead = 8;

void SortChildren(TFOLDER_TOTALS& f, std::vector<TSortEntry>& scratch) {
  const uint32_t n = f.ChildCount;
  PMFT_RECORD* kids = f.ChildData;
  if (n < 2) return;
  scratch.resize(n);
  for (uint32_t k = 0; k < n; ++k) {
    if (k + kAhead < n && kids[k + kAhead]) __builtin_prefetch(&kids[k + kAhead]->Filename);
    if (k + kAhead / 2 < n && kids[k + kAhead / 2]) __builtin_prefetch(kids[k + kAhead / 2]->Filename);
    PMFT_RECORD r = kids[k];
    TSortEntry& e = scratch[k];
    e.Rec = r;
    e.Pos = k;
    e.Earlier = r ? r->SortNameIndex : 0;
    if (r) {
      PackKey(r->Name(), e);
      if (r->Folder) __builtin_prefetch(&r->Folder->ChildCount);
    }
  }
  // Lists often come in name order already (a table written in that order); the order
  // is total, so a sorted list is the one answer.
  if (std::is_sorted(scratch.begin(), scratch.end(), EntryLess)) return;
  SortFrom(scratch.data(), scratch.data() + n, 0);
  for (uint32_t k = 0; k < n; ++k) kids[k] = scratch[k].Rec;
}

constexpr size_t kBatch = 16;  // folders whose first records are asked for together

void PrefetchFirstKids(const TFOLDER_TOTALS& f) {
  const uint32_t n = std::min(f.ChildCount, kAhead);
  for (uint32_t k = 0; k < n; ++k)
    if (f.ChildData[k]) __builtin_prefetch(&f.ChildData[k]->Filename);
}

// Items handed out one at a time to up to Slots() threads of the shared piece pool, the
// calling thread taking part: sub-trees differ widely in size, so fixed shares would not even out.
class TWorkers {
public:
  explicit TWorkers(unsigned threads) : FSlots(std::max(1u, threads)) {}

  unsigned Slots() const { return FSlots; }

  // fn(slot, item) for every item below count; slot < Slots() tells the threads apart.
  // The first exception of any item is thrown here once every thread is done.
  void ForEach(size_t count, bool spread, const std::function<void(unsigned, size_t)>& fn) {
    if (!spread || FSlots == 1) {
      for (size_t k = 0; k < count; ++k) fn(0, k);
      return;
    }
    std::atomic<size_t> next{0};
    platform::ParallelFor(FSlots, FSlots, [&](size_t slot, size_t, size_t) {
      try {
        for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) fn(unsigned(slot), k);
      } catch (...) {
        next.store(count, std::memory_order_relaxed);  // the others stop at their next item
        throw;
      }
    });
  }

  // fn(slot) once on each of Slots() threads (spread) or once on this one. onFailure runs on
  // a thread whose fn threw, before the exception is thrown here once every thread is done.
  void Together(bool spread, const std::function<void(unsigned)>& fn,
                const std::function<void()>& onFailure) {
    if (!spread || FSlots == 1) {
      fn(0);
      return;
    }
    platform::ParallelFor(FSlots, FSlots, [&](size_t slot, size_t, size_t) {
      try {
        fn(unsigned(slot));
      } catch (...) {
        onFailure();
        throw;
      }
    });
  }

private:
  unsigned FSlots;
};

// The numbers a folder's sub-tree takes as its roll-up counted them. The numbering trusts
// these to place every sub-tree at once and checks them on the way.
int64_t CountedSize(const TFOLDER_TOTALS& f) {
  return 1 + int64_t(std::max(f.SubFoldersNumFiles, 0)) + std::max(f.SubFoldersNumDirs, 0);
}

// The pass mostly waits for records and names scattered over memory: threads beyond eight
// still shorten it (1M dump: 6.3 to 5.2 ms with twelve).
unsigned DefaultThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : std::min(n, 12u);
}

using TPlaced = std::pair<TFOLDER_TOTALS*, int32_t>;  // a folder with children and its number

// Sub-trees waiting for a thread, and how many threads are numbering one: a thread that
// finds none waiting sleeps until one is shared or the last busy thread is done, as a busy
// one may still share some.
class TSharedSubTrees {
public:
  // Big ones go first: the kids they share are what the other threads would wait for.
  void Push(std::vector<TPlaced> item, bool big) {
    std::lock_guard lock(FLock);
    if (big)
      FWaiting.push_front(std::move(item));
    else
      FWaiting.push_back(std::move(item));
    FWake.notify_one();
  }
  // The next item into `into`, and the caller counts as busy until Done; false once none is
  // waiting and none is busy, or after Stop.
  bool Take(std::vector<TPlaced>& into) {
    std::unique_lock lock(FLock);
    FWake.wait(lock, [this] { return FStopped || !FWaiting.empty() || FBusy == 0; });
    if (FStopped || FWaiting.empty()) return false;
    into = std::move(FWaiting.front());
    FWaiting.pop_front();
    ++FBusy;
    return true;
  }
  void Done() {
    std::lock_guard lock(FLock);
    if (--FBusy == 0 && FWaiting.empty()) FWake.notify_all();
  }
  void Stop() {
    std::lock_guard lock(FLock);
    FStopped = true;
    FWake.notify_all();
  }

private:
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::vector<TPlaced>> FWaiting;
  unsigned FBusy = 0;
  bool FStopped = false;
};

// Sorts f's list and numbers its kids after f's own number by their counted sizes; the kids
// with children go to place with their numbers. False when the counts disagree with f's.
template <typename Place>
bool SortAndNumber(TFOLDER_TOTALS& f, int32_t number, std::vector<TSortEntry>& scratch, Place&& place) {
  SortChildren(f, scratch);
  int64_t cursor = int64_t(number) + 1;
  for (uint32_t k = 0; k < f.ChildCount; ++k) {
    PMFT_RECORD r = f.ChildData[k];
    if (!r) continue;
    r->SortNameIndex = int32_t(cursor);
    if (HasKids(r)) {
      place(r->Folder, int32_t(cursor));
      cursor += CountedSize(*r->Folder);
    } else {
      ++cursor;
    }
  }
  return cursor - number == CountedSize(f);
}

// One depth below p, in pre-order, for numbering from the lists alone. The folders with
// children among Folders[j]'s kids are the next level's [FirstSub[j], FirstSub[j] + SubCount[j]).
struct TLevel {
  std::vector<TFOLDER_TOTALS*> Folders;
  std::vector<uint32_t> FirstSub, SubCount, Leaves;  // Leaves: kids that are not nil and have none
  std::vector<int64_t> Size;                         // numbers taken by the folder and its sub-tree
  std::vector<int32_t> Number;
};

bool SpreadLevel(const std::vector<TFOLDER_TOTALS*>& folders, const TNameOrderOptions& options) {
  size_t kids = 0;
  for (const TFOLDER_TOTALS* f : folders) kids += f->ChildCount;
  return folders.size() > 1 && kids >= options.MinParallelKids;
}

// Numbers the sub-tree of p, whose lists are sorted already, by sizes summed from the lists.
// False when more than budget records were met.
bool NumberSortedLists(PMFT_RECORD p, int32_t& i, size_t budget, const TNameOrderOptions& options,
                       TWorkers& workers) {
  std::vector<TLevel> levels(1);
  levels[0].Folders.push_back(p->Folder);
  size_t visited = 1;
  for (size_t d = 0; !levels[d].Folders.empty(); ++d) {
    TLevel& level = levels[d];
    const size_t n = level.Folders.size();
    for (const TFOLDER_TOTALS* f : level.Folders) visited += f->ChildCount;
    if (visited > budget) return false;
    level.SubCount.assign(n, 0);
    level.Leaves.assign(n, 0);
    const bool spread = SpreadLevel(level.Folders, options);
    const size_t chunk = spread ? std::max<size_t>(1, n / (size_t(workers.Slots()) * 16)) : n;
    const size_t chunks = (n + chunk - 1) / chunk;
    std::vector<std::vector<TFOLDER_TOTALS*>> found(chunks);
    workers.ForEach(chunks, spread, [&](unsigned, size_t c) {
      for (size_t j = c * chunk; j < std::min(n, (c + 1) * chunk); ++j) {
        const TFOLDER_TOTALS& f = *level.Folders[j];
        for (uint32_t k = 0; k < f.ChildCount; ++k) {
          PMFT_RECORD r = f.ChildData[k];
          if (HasKids(r)) {
            found[c].push_back(r->Folder);
            ++level.SubCount[j];
          } else if (r) {
            ++level.Leaves[j];
          }
        }
      }
    });
    level.FirstSub.resize(n);
    uint32_t first = 0;
    for (size_t j = 0; j < n; ++j) {
      level.FirstSub[j] = first;
      first += level.SubCount[j];
    }
    TLevel next;
    next.Folders.reserve(first);
    for (const auto& part : found) next.Folders.insert(next.Folders.end(), part.begin(), part.end());
    levels.push_back(std::move(next));  // level is invalid from here on
  }
  levels.pop_back();  // the empty one

  // Bottom up: how many numbers each sub-tree takes.
  for (size_t d = levels.size(); d-- > 0;) {
    TLevel& level = levels[d];
    const TLevel* below = d + 1 < levels.size() ? &levels[d + 1] : nullptr;
    level.Size.resize(level.Folders.size());
    for (size_t j = 0; j < level.Folders.size(); ++j) {
      int64_t size = 1 + level.Leaves[j];
      for (uint32_t q = 0; q < level.SubCount[j]; ++q) size += below->Size[level.FirstSub[j] + q];
      level.Size[j] = size;
    }
  }

  // Top down: every folder hands its kids their numbers.
  levels[0].Number.assign(1, i);
  for (size_t d = 0; d < levels.size(); ++d) {
    TLevel& level = levels[d];
    TLevel* below = d + 1 < levels.size() ? &levels[d + 1] : nullptr;
    if (below) below->Number.resize(below->Folders.size());
    const size_t n = level.Folders.size();
    const bool spread = SpreadLevel(level.Folders, options);
    const size_t chunk = spread ? std::max<size_t>(1, n / (size_t(workers.Slots()) * 16)) : n;
    workers.ForEach((n + chunk - 1) / chunk, spread, [&](unsigned, size_t c) {
      for (size_t j = c * chunk; j < std::min(n, (c + 1) * chunk); ++j) {
        const TFOLDER_TOTALS& f = *level.Folders[j];
        int64_t cursor = int64_t(level.Number[j]) + 1;
        uint32_t q = level.FirstSub[j];
        const uint32_t qEnd = q + level.SubCount[j];
        for (uint32_t k = 0; k < f.ChildCount; ++k) {
          if (k + kAhead < f.ChildCount && f.ChildData[k + kAhead])
            __builtin_prefetch(&f.ChildData[k + kAhead]->SortNameIndex, 1);
          PMFT_RECORD r = f.ChildData[k];
          if (!r) continue;
          r->SortNameIndex = int32_t(cursor);
          // The folders with children lie in the level below in list order.
          if (q < qEnd && r->Folder == below->Folders[q]) {
            below->Number[q] = int32_t(cursor);
            cursor += below->Size[q++];
          } else {
            ++cursor;
          }
        }
      }
    });
  }
  i = int32_t(int64_t(i) + levels[0].Size[0]);
  return true;
}

}  // namespace

void NumberInNameOrder(PMFT_RECORD p, int32_t& i, size_t budget, const TNameOrderOptions& options) {
  if (!p || budget == 0) return;
  p->SortNameIndex = i;
  if (!HasKids(p)) {
    ++i;
    return;
  }
  TWorkers workers(options.Threads > 0 ? options.Threads : DefaultThreads());
  std::vector<std::vector<TSortEntry>> scratch(workers.Slots());
  std::atomic<bool> countsHold{true};
  std::atomic<size_t> visited{1};

  // Sub-trees bigger than this are shared out: their folders' kids go to whichever thread
  // is free. Smaller ones are numbered whole by the thread that takes them.
  const int64_t whole = CountedSize(*p->Folder);
  const int64_t limit = std::max<int64_t>(1, whole / (int64_t(workers.Slots()) * 8));
  TSharedSubTrees shared;
  shared.Push({{p->Folder, i}}, true);
  std::atomic<bool> overBudget{false};
  const bool spread = whole >= int64_t(options.MinParallelKids);
  workers.Together(
      spread,
      [&](unsigned slot) {
        std::vector<TPlaced> stack, group;
        bool hold = true;
        while (shared.Take(stack)) {
          int64_t grouped = 0;
          auto shareGroup = [&] {
            shared.Push(std::move(group), false);
            group.clear();
            grouped = 0;
          };
          auto place = [&](TFOLDER_TOTALS* f, int32_t number, bool share) {
            if (!share) {
              stack.emplace_back(f, number);
              return;
            }
            // A big kid goes out alone and first, the small ones in groups of about a share.
            const int64_t size = CountedSize(*f);
            if (size > limit) {
              shared.Push({{f, number}}, true);
              return;
            }
            group.emplace_back(f, number);
            grouped += size;
            if (grouped >= limit) shareGroup();
          };
          while (!stack.empty() && !overBudget.load(std::memory_order_relaxed)) {
            // Folders whose numbers are known do not depend on each other: a batch of them asks
            // for its lists, then for their first records, before the first one is sorted.
            TPlaced batch[kBatch];
            const size_t b = std::min(stack.size(), kBatch);
            for (size_t q = 0; q < b; ++q) batch[q] = stack[stack.size() - 1 - q];
            stack.resize(stack.size() - b);
            for (size_t q = 0; q < b; ++q) __builtin_prefetch(batch[q].first->ChildData);
            for (size_t q = 0; q < b; ++q) PrefetchFirstKids(*batch[q].first);
            size_t seen = 0;
            for (size_t q = 0; q < b; ++q) {
              TFOLDER_TOTALS& f = *batch[q].first;
              seen += f.ChildCount;
              const bool share = CountedSize(f) > limit;
              const size_t from = stack.size();
              hold = SortAndNumber(f, batch[q].second, scratch[slot],
                                   [&](TFOLDER_TOTALS* kid, int32_t number) { place(kid, number, share); }) &&
                     hold;
              // Kept in list order, so each batch takes neighbours.
              std::reverse(stack.begin() + std::ptrdiff_t(from), stack.end());
              if (!group.empty()) shareGroup();
            }
            // Only a parent cycle of a damaged read gets past the budget.
            if (visited.fetch_add(seen, std::memory_order_relaxed) + seen > budget) {
              overBudget.store(true);
              shared.Stop();
            }
          }
          shared.Done();
        }
        if (!hold) countsHold.store(false, std::memory_order_relaxed);
      },
      [&shared] { shared.Stop(); });
  if (overBudget.load()) {
    NumberInNameOrderSerial(p, i, budget);
    return;
  }
  if (countsHold.load()) {
    i = int32_t(int64_t(i) + CountedSize(*p->Folder));
    return;
  }
  // The counts do not match the lists (a filtered or folders-only roll-up, a damaged read):
  // every list is sorted, the numbers are given again from the lists themselves.
  if (!NumberSortedLists(p, i, budget, options, workers)) NumberInNameOrderSerial(p, i, budget);
}

}  // namespace quarnel::engine
