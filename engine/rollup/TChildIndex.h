#pragma once
// Parent-to-children index of one reader's records, built from the ParentMFTRec links in
// two linear passes (count, then place) into one contiguous array. Per parent a slot: its
// children sit together, those the caller lists first (they become the Children span after
// a roll-up), then the others (filtered, deleted), which the passes still walk through.
// Order() gives the slots reachable from a root, every parent before its children, so a
// pass can run bottom-up or top-down without recursion, however deep the tree.
//
// A parent's slot number is kept in its TFOLDER_TOTALS (RollUpSlot) and checked against the
// slot, so a stale number from another index is never trusted. Records caught in a parent
// cycle are in no root's sub-tree: they get slots but are not Reached.
//
// Owned by its reader (the roll-up's index backs the Children spans) or by a pass; touched
// only by the thread that runs the pass (and by the helpers it starts for it).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "engine/records/TMFT_RECORD.h"
#include "engine/records/TRecordStore.h"
#include "platform/memory/ZeroedArray.h"
#include "platform/thread/ParallelFor.h"
#include "platform/thread/StepTeam.h"

namespace quarnel::engine {

// The slot number sits in what was padding: folders cost no more for it.
static_assert(sizeof(TFOLDER_TOTALS) <= 48);

// Byte totals stop at the largest value instead of wrapping round to a small one.
inline void AddSaturating(uint64_t& to, uint64_t v) {
  if (__builtin_add_overflow(to, v, &to)) to = std::numeric_limits<uint64_t>::max();
}

// What a parent gathers from its children or its sub-tree in a roll-up.
struct TSubTreeSum {
  int64_t files = 0;
  int64_t dirs = 0;
  uint64_t size = 0;
  uint64_t alloc = 0;
  TDateTime newest = -std::numeric_limits<TDateTime>::infinity();  // newest file date
  void Add(const TSubTreeSum& o) {
    files += o.files;
    dirs += o.dirs;
    AddSaturating(size, o.size);
    AddSaturating(alloc, o.alloc);
    if (o.newest > newest) newest = o.newest;
  }
};

class TChildIndex {
public:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr uint32_t kPending = UINT32_MAX - 1;

  struct TSlot {
    PMFT_RECORD Rec = nullptr;
    uint32_t Start = 0;       // first child in the array
    uint32_t All = 0;         // children in the array
    uint32_t Listed = 0;      // of which listed (the first ones)
    uint32_t Parent = kNone;  // the slot of Rec's parent
    bool Reached = false;
    bool ParentPending = false;  // Rec has a parent whose slot was not made when Rec's was
  };

  // records: a reader's FFileList (nil entries skipped). Every record that is some record's
  // parent gets a TFOLDER_TOTALS from store. listed(rec) decides which children come first.
  // visit(rec, parentSlot, listed) runs once per record, in list order, in the same pass that
  // finds the parents (parentSlot kNone for a root), so a caller needs no pass of its own.
  // prefetchSlot(slot) may ask for the caller's per-slot data of a coming record early.
  template <typename ListedFn, typename VisitFn, typename PrefetchFn>
  void Build(const std::vector<PMFT_RECORD>& records, TRecordStore& store, ListedFn listed, VisitFn visit,
             PrefetchFn prefetchSlot);
  template <typename ListedFn>
  void Build(const std::vector<PMFT_RECORD>& records, TRecordStore& store, ListedFn listed) {
    Build(
        records, store, listed, [](TMFT_RECORD&, uint32_t, bool) {}, [](uint32_t) {});
  }

  // Build for a roll-up that sums every listed record into sums[its parent's slot] with
  // addToSums(sum, rec); sums ends with one entry per slot. visitRecord(rec, listed) runs
  // once per record and may touch only rec and rec.Folder; it returns true when rec needs a
  // TFOLDER_TOTALS, which is then made here. A long list whose siblings lie together (a
  // walk, a read in folder order) is split over threads: each reads its piece of the
  // records once, and only the runs of siblings are looked up in list order, so slots,
  // child lists and sums come out as from one thread. parts: 0 decides by size and layout,
  // 1 keeps to one thread, more forces that many pieces (tests).
  template <typename ListedFn, typename VisitFn, typename AddFn>
  void BuildSummed(const std::vector<PMFT_RECORD>& records, TRecordStore& store, ListedFn listed,
                   VisitFn visitRecord, AddFn addToSums, std::vector<TSubTreeSum>& sums, size_t parts);

  // BuildSummed for a list whose parents are all folders of dirs, each at the place its
  // record number gives (dirIndex[rec.ParentRec] - 1), as a table read leaves them: a
  // parent is known by its place without reading it, so one pass on the team's threads
  // visits, counts and sums every record, in `parts` pieces (0: by size). Slots follow
  // dirs' order; child lists and sums come out as from BuildSummed, and treeSums as sums
  // after SumUp. False, with no index built, when some record's parent is not where its
  // number says (or dirs holds a parent twice): the caller then takes BuildSummed, which
  // visits the records again.
  template <typename ListedFn, typename VisitFn, typename AddFn>
  bool BuildSummedByNumber(const std::vector<PMFT_RECORD>& records, const std::vector<PMFT_RECORD>& dirs,
                           const std::vector<int32_t>& dirIndex, TRecordStore& store, ListedFn listed,
                           VisitFn visitRecord, AddFn addToSums, std::vector<TSubTreeSum>& sums,
                           std::vector<TSubTreeSum>& treeSums, platform::TStepTeam& team, size_t parts);
  // Record pieces BuildSummedByNumber takes for a list this long.
  static size_t PiecesByNumber(size_t records) {
    return std::min(platform::ParallelParts(records, kPieceByNumber), kMostPieces);
  }

  uint32_t SlotOf(const TMFT_RECORD* p) const {
    if (!p || !p->Folder) return kNone;
    const uint32_t s = p->Folder->RollUpSlot - 1;
    return s < FSlots.size() && FSlots[s].Rec == p ? s : kNone;
  }
  const TSlot& Slot(uint32_t s) const { return FSlots[s]; }
  size_t SlotCount() const { return FSlots.size(); }
  // The slot of records[i]'s parent (kNone for a root or a nil entry).
  uint32_t ParentSlotOfRecord(size_t i) const {
    return FRecordParent[i] == kNone ? kNone : FRecordParent[i] >> 1;
  }
  std::span<PMFT_RECORD const> AllChildren(uint32_t s) const {
    return {FKids.data() + FSlots[s].Start, FSlots[s].All};
  }
  PMFT_RECORD* ListedData(uint32_t s) { return FKids.data() + FSlots[s].Start; }
  // Reached slots, parents before their children.
  const std::vector<uint32_t>& Order() const { return FOrder; }
  // Turns sums (one per slot, each its own) into each reached slot's whole sub-tree.
  void SumUp(std::vector<TSubTreeSum>& sums) const;

  void Clear() {
    FSlots = {};
    FKids = {};
    FOrder = {};
    FParents = {};
    FReached = {};
    FRecordParent = {};
    FScratch = {};
  }

private:
  // Records one thread takes at least, and the list length from which threads pay.
  static constexpr size_t kRecordsPerPart = 64 * 1024;
  static constexpr size_t kParallelFrom = 256 * 1024;
  // BuildSummedByNumber: records a piece takes at least, and pieces at most (beyond them the
  // pass waits on memory, not on cores, and every piece costs its own arrays); places per
  // step of its passes over the places.
  static constexpr size_t kPieceByNumber = 40 * 1024;
  static constexpr size_t kMostPieces = 10;
  static constexpr size_t kPlacesPerStep = 1024;
  // Consecutive records [Begin, End) whose parent, where they have one, is Parent.
  struct TSiblingRun {
    PMFT_RECORD Parent;
    // What the slot lookup needs of the parent, read by the run's own thread: its totals, its
    // parent and that one's totals, as they were before any slot was made.
    TFOLDER_TOTALS* ParentFolder;
    PMFT_RECORD Grand;
    TFOLDER_TOTALS* GrandFolder;
    size_t Begin, End;
    uint32_t All = 0, Listed = 0;
    uint32_t Slot = 0, ListedAt = 0, OtherAt = 0;  // the slot and where the run's children go in it
    TSubTreeSum Sum;
  };
  // Numbers the runs' parents in list order on threads, taking each run for a new parent
  // unless it goes on from the run before; false (nothing usable made) when some parent has
  // no totals yet or has runs apart from each other, which one thread then sorts out.
  bool SlotsOnThreads(std::vector<std::vector<TSiblingRun>>& runs);
  // Asks for the two lines of a record that a pass reads and writes.
  static void PrefetchRecord(const TMFT_RECORD* r) {
    const char* at = reinterpret_cast<const char*>(r);
    __builtin_prefetch(at, 1);
    __builtin_prefetch(at + 64, 1);
  }
  // A sample of the list has, on average, several siblings in a row.
  static bool SiblingsTogether(const std::vector<PMFT_RECORD>& records);
  // The slots' own tree and Order, once every slot is made: FParents from the slots, then
  // BuildSlotTree and FinishSlots.
  void MakeSlotTree();
  // Order and FReached from FParents (a slot's parent slot, kNone for a root, kPending for
  // a parent looked up here by its record and left so when it has no slot); reads the
  // slots only for those lookups.
  void BuildSlotTree();
  // Parent and Reached of slots [from, to) from FParents and FReached.
  void FinishSlots(size_t from, size_t to);

  uint32_t SlotFor(PMFT_RECORD p, TRecordStore& store) {
    uint32_t s = SlotOf(p);
    if (s != kNone) return s;
    TFOLDER_TOTALS& f = store.EnsureFolder(*p);
    s = static_cast<uint32_t>(FSlots.size());
    f.RollUpSlot = s + 1;
    // Its parent, when already met, is known now, while p is at hand; the rest are looked
    // up once every slot exists.
    const uint32_t up = SlotOf(p->ParentMFTRec);
    FSlots.push_back(TSlot{p});
    FSlots.back().Parent = up;
    FSlots.back().ParentPending = up == kNone && p->ParentMFTRec;
    return s;
  }

  // SlotFor with what a run already read of the parent: a parent whose totals exist is not
  // read at all. A parent without totals then may have got them from an earlier run.
  uint32_t SlotFor(const TSiblingRun& run, TRecordStore& store) {
    TFOLDER_TOTALS* f = run.ParentFolder ? run.ParentFolder : run.Parent->Folder;
    if (f) {
      const uint32_t s = f->RollUpSlot - 1;
      if (s < FSlots.size() && FSlots[s].Rec == run.Parent) return s;
    } else {
      f = &store.EnsureFolder(*run.Parent);
    }
    const uint32_t s = static_cast<uint32_t>(FSlots.size());
    f->RollUpSlot = s + 1;
    uint32_t up = kNone;
    if (run.Grand) {
      const TFOLDER_TOTALS* g = run.GrandFolder ? run.GrandFolder : run.Grand->Folder;
      const uint32_t gs = g ? g->RollUpSlot - 1 : kNone;
      if (gs < FSlots.size() && FSlots[gs].Rec == run.Grand) up = gs;
    }
    FSlots.push_back(TSlot{run.Parent});
    FSlots.back().Parent = up;
    FSlots.back().ParentPending = up == kNone && run.Grand;
    return s;
  }

  std::vector<TSlot> FSlots;
  // Every build writes these in full before reading them, so they are not cleared: their
  // pages come in where they are first written, on the threads that write them.
  template <typename T>
  static void AtLeast(platform::TZeroedArray<T>& a, size_t n) {
    if (a.size() < n) a = platform::TZeroedArray<T>(n);
  }
  platform::TZeroedArray<PMFT_RECORD> FKids;
  std::vector<uint32_t> FOrder;
  std::vector<uint32_t> FParents;  // per slot, for BuildSlotTree and SumUp
  std::vector<uint8_t> FReached;
  platform::TZeroedArray<uint32_t> FRecordParent;  // per record: its parent's slot * 2 + listed, or kNone
  std::vector<uint32_t> FScratch;                  // placing cursors, then the slots' own child lists
};

template <typename ListedFn, typename VisitFn, typename PrefetchFn>
void TChildIndex::Build(const std::vector<PMFT_RECORD>& records, TRecordStore& store, ListedFn listed,
                        VisitFn visit, PrefetchFn prefetchSlot) {
  FSlots.clear();
  FOrder.clear();
  const size_t count = records.size();
  AtLeast(FRecordParent, count);
  // Count. Siblings tend to sit together in a read, so the last parent is remembered.
  PMFT_RECORD lastParent = nullptr;
  uint32_t lastSlot = kNone;
  for (size_t i = 0; i < count; ++i) {
    // Parents lie anywhere in memory: fetch what the coming records will look up in three
    // steps (parent, its totals, its slot and sums), each reading only what the step
    // before has fetched.
    if (i + 40 < count && records[i + 40]) {  // the record itself, both its lines
      const char* at = reinterpret_cast<const char*>(records[i + 40]);
      __builtin_prefetch(at);
      __builtin_prefetch(at + 64);
    }
    if (i + 24 < count && records[i + 24]) __builtin_prefetch(records[i + 24]->ParentMFTRec);
    if (i + 16 < count && records[i + 16] && records[i + 16]->ParentMFTRec)
      __builtin_prefetch(records[i + 16]->ParentMFTRec->Folder);
    if (i + 8 < count && records[i + 8] && records[i + 8]->ParentMFTRec) {
      if (const TFOLDER_TOTALS* pf = records[i + 8]->ParentMFTRec->Folder) {
        const uint32_t ps = pf->RollUpSlot - 1;
        if (ps < FSlots.size()) {
          __builtin_prefetch(&FSlots[ps]);
          prefetchSlot(ps);
        }
      }
    }
    const PMFT_RECORD r = records[i];
    FRecordParent[i] = kNone;
    if (!r) continue;
    const bool isListed = listed(*r);
    if (!r->ParentMFTRec) {
      visit(*r, kNone, isListed);
      continue;
    }
    if (r->ParentMFTRec != lastParent) {
      lastParent = r->ParentMFTRec;
      lastSlot = SlotFor(lastParent, store);
    }
    FRecordParent[i] = lastSlot * 2 + (isListed ? 1 : 0);
    TSlot& s = FSlots[lastSlot];
    ++s.All;
    s.Listed += isListed ? 1 : 0;
    visit(*r, lastSlot, isListed);
  }
  uint32_t total = 0;
  // Placing cursors: per slot, the next listed place and the next other place.
  FScratch.resize(FSlots.size() * 2);
  for (size_t si = 0; si < FSlots.size(); ++si) {
    TSlot& s = FSlots[si];
    s.Start = total;
    FScratch[2 * si] = total;
    FScratch[2 * si + 1] = total + s.Listed;
    total += s.All;
  }
  AtLeast(FKids, total);
  // Place, keeping the records' list order within each group; only the small arrays and the
  // pointers themselves are read.
  for (size_t i = 0; i < count; ++i) {
    const uint32_t code = FRecordParent[i];
    if (code == kNone) continue;
    const uint32_t si = code >> 1;
    FKids[FScratch[2 * si + ((code & 1) ? 0 : 1)]++] = records[i];
  }
  MakeSlotTree();
}

template <typename ListedFn, typename VisitFn, typename AddFn>
void TChildIndex::BuildSummed(const std::vector<PMFT_RECORD>& records, TRecordStore& store, ListedFn listed,
                              VisitFn visitRecord, AddFn addToSums, std::vector<TSubTreeSum>& sums,
                              size_t parts) {
  const size_t count = records.size();
  if (parts == 0) {
    parts = count >= kParallelFrom && SiblingsTogether(records)
                ? platform::ParallelParts(count, kRecordsPerPart)
                : 1;
  }
  if (parts <= 1) {
    Build(
        records, store, listed,
        [&](TMFT_RECORD& r, uint32_t parentSlot, bool isListed) {
          if (visitRecord(r, isListed)) store.EnsureFolder(r);
          if (parentSlot == kNone) return;
          // Slots are numbered in the order parents are first met.
          if (parentSlot >= sums.size()) sums.resize(parentSlot + 1);
          if (isListed) addToSums(sums[parentSlot], r);
        },
        [&sums](uint32_t slot) {
          if (slot < sums.size()) __builtin_prefetch(&sums[slot], 1);
        });
    sums.resize(FSlots.size());
    return;
  }

  FSlots.clear();
  FOrder.clear();
  AtLeast(FRecordParent, count);
  // Each piece visits its records and gathers its runs of siblings; until the slots are
  // known, a record's code is only its listed bit.
  std::vector<std::vector<TSiblingRun>> runs(parts);
  std::vector<std::vector<PMFT_RECORD>> needFolder(parts);
  platform::ParallelFor(count, parts, [&](size_t part, size_t begin, size_t end) {
    std::vector<TSiblingRun>& own = runs[part];
    own.reserve((end - begin) / 8);
    for (size_t i = begin; i < end; ++i) {
      if (i + 16 < end && records[i + 16]) PrefetchRecord(records[i + 16]);
      const PMFT_RECORD r = records[i];
      FRecordParent[i] = kNone;
      if (!r) continue;
      const bool isListed = listed(*r);
      if (visitRecord(*r, isListed)) needFolder[part].push_back(r);
      const PMFT_RECORD parent = r->ParentMFTRec;
      if (!parent) continue;
      if (own.empty() || own.back().Parent != parent) {
        const PMFT_RECORD grand = parent->ParentMFTRec;
        own.push_back(TSiblingRun{
            parent, parent->Folder, grand, grand ? grand->Folder : nullptr, i, i, 0, 0, 0, 0, 0, {}});
      }
      TSiblingRun& run = own.back();
      run.End = i + 1;
      ++run.All;
      FRecordParent[i] = isListed ? 1 : 0;
      if (isListed) {
        ++run.Listed;
        addToSums(run.Sum, *r);
      }
    }
  });
  for (const auto& list : needFolder)
    for (PMFT_RECORD r : list) store.EnsureFolder(*r);

  // Parents get their slots as one thread would give them: in list order, on threads when
  // no parent has runs apart from each other, else on this thread.
  if (!SlotsOnThreads(runs)) {
    FSlots.clear();
    PMFT_RECORD lastParent = nullptr;
    uint32_t lastSlot = kNone;
    for (auto& own : runs) {
      for (size_t k = 0; k < own.size(); ++k) {
        if (k + 8 < own.size()) {
          if (own[k + 8].ParentFolder) __builtin_prefetch(own[k + 8].ParentFolder, 1);
          if (own[k + 8].GrandFolder) __builtin_prefetch(own[k + 8].GrandFolder);
        }
        TSiblingRun& run = own[k];
        if (run.Parent != lastParent) {
          lastParent = run.Parent;
          lastSlot = SlotFor(run, store);
        }
        run.Slot = lastSlot;
      }
    }
  }
  // Each run learns where its children go among its parent's.
  sums.assign(FSlots.size(), TSubTreeSum{});
  for (auto& own : runs) {
    for (TSiblingRun& run : own) {
      TSlot& s = FSlots[run.Slot];
      run.ListedAt = s.Listed;
      run.OtherAt = s.All - s.Listed;
      s.All += run.All;
      s.Listed += run.Listed;
      sums[run.Slot].Add(run.Sum);
    }
  }
  uint32_t total = 0;
  for (TSlot& s : FSlots) {
    s.Start = total;
    total += s.All;
  }
  AtLeast(FKids, total);
  // Each piece places its own runs' children, in list order within each group.
  platform::ParallelFor(count, parts, [&](size_t part, size_t, size_t) {
    for (const TSiblingRun& run : runs[part]) {
      const TSlot& s = FSlots[run.Slot];
      uint32_t listedAt = s.Start + run.ListedAt;
      uint32_t otherAt = s.Start + s.Listed + run.OtherAt;
      for (size_t i = run.Begin; i < run.End; ++i) {
        const uint32_t code = FRecordParent[i];
        if (code == kNone) continue;
        FRecordParent[i] = run.Slot * 2 + code;
        FKids[code ? listedAt++ : otherAt++] = records[i];
      }
    }
  });
  MakeSlotTree();
}

template <typename ListedFn, typename VisitFn, typename AddFn>
bool TChildIndex::BuildSummedByNumber(const std::vector<PMFT_RECORD>& records,
                                      const std::vector<PMFT_RECORD>& dirs,
                                      const std::vector<int32_t>& dirIndex, TRecordStore& store,
                                      ListedFn listed, VisitFn visitRecord, AddFn addToSums,
                                      std::vector<TSubTreeSum>& sums, std::vector<TSubTreeSum>& treeSums,
                                      platform::TStepTeam& team, size_t parts) {
  const size_t count = records.size();
  const uint32_t places = static_cast<uint32_t>(dirs.size());
  if (dirs.size() >= kNone / 2 || count >= kNone) return false;
  if (parts == 0) parts = PiecesByNumber(count);
  // Each pass runs at most a piece per record piece and per range of places, and a few more.
  constexpr size_t kMostSteps = platform::TStepTeam::kMaxSteps / 4;
  parts = std::min(parts, kMostSteps);
  AtLeast(FRecordParent, count);
  AtLeast(FKids, count);
  // The place of a record's parent in dirs, or kNone, taken from its number alone.
  auto placeOf = [&](const TMFT_RECORD& r) {
    return r.ParentRec < dirIndex.size() ? static_cast<uint32_t>(dirIndex[r.ParentRec] - 1) : kNone;
  };
  auto piece = [&](size_t k, size_t of, size_t n) { return std::pair(n * k / of, n * (k + 1) / of); };
  // Per piece of the records and per place: its children there (then where the piece's
  // next child of either group goes in the child array), and the sum of its listed ones.
  struct TPieceCount {
    uint32_t All = 0;
    uint32_t Listed = 0;
  };
  std::vector<std::vector<TPieceCount>> counts(parts);
  std::vector<std::vector<TSubTreeSum>> pieceSums(std::max<size_t>(parts, 2));
  std::vector<std::vector<PMFT_RECORD>> needFolder(parts);
  // Taken here, filled on the team: memory from this thread's heap, which a read has
  // usually just given back with its pages still in, where a helper's heap is new.
  for (size_t p = 0; p < parts; ++p) {
    counts[p].reserve(places);
    pieceSums[p].reserve(places);
  }
  FSlots.clear();
  FSlots.reserve(places);
  FOrder.clear();
  FOrder.reserve(places);
  FScratch.reserve(size_t(places) * 3 + 1);
  FParents.reserve(places);
  FReached.reserve(places);
  std::atomic<bool> misplaced{false};
  // The first steps, which the owner takes while its helpers wake, fill the slots' arrays
  // for every place (the passes over the places cut them down to the slots).
  constexpr size_t kFirstSteps = 2;
  team.Steps(kFirstSteps + parts, [&](size_t step) {
    switch (step) {
      case 0:
        FSlots.resize(places);
        return;
      case 1:
        FParents.resize(places);
        platform::TZeroedBlock::PopulateRange(FOrder.data(), places * sizeof(uint32_t), false);
        platform::TZeroedBlock::PopulateRange(FScratch.data(), FScratch.capacity() * sizeof(uint32_t), false);
        return;
    }
    const size_t part = step - kFirstSteps;
    const auto [begin, end] = piece(part, parts, count);
    std::vector<TPieceCount>& own = counts[part];
    std::vector<TSubTreeSum>& ownSums = pieceSums[part];
    own.assign(places, TPieceCount{});
    ownSums.assign(places, TSubTreeSum{});
    // The child array is written all over later, by every piece: its pages come in now,
    // a slice per piece.
    platform::TZeroedBlock::PopulateRange(FKids.data() + begin, (end - begin) * sizeof(PMFT_RECORD), false);
    for (size_t i = begin; i < end; ++i) {
      // What the coming records look up, in three steps (the record, its parent's place,
      // the place's counts), each reading only what the step before fetched.
      if (i + 32 < end && records[i + 32]) PrefetchRecord(records[i + 32]);
      if (i + 16 < end && records[i + 16]) {
        const uint64_t n = records[i + 16]->ParentRec;
        if (n < dirIndex.size()) __builtin_prefetch(&dirIndex[n]);
      }
      if (i + 8 < end && records[i + 8]) {
        const uint32_t d = placeOf(*records[i + 8]);
        if (d < places) {
          __builtin_prefetch(&own[d], 1);
          __builtin_prefetch(&ownSums[d], 1);
          __builtin_prefetch(&dirs[d]);
        }
      }
      const PMFT_RECORD r = records[i];
      FRecordParent[i] = kNone;
      if (!r) continue;
      const bool isListed = listed(*r);
      if (visitRecord(*r, isListed)) needFolder[part].push_back(r);
      if (!r->ParentMFTRec) continue;
      const uint32_t d = placeOf(*r);
      if (d >= places || dirs[d] != r->ParentMFTRec) {
        misplaced.store(true, std::memory_order_relaxed);
        return;
      }
      FRecordParent[i] = d * 2 + (isListed ? 1 : 0);
      ++own[d].All;
      if (isListed) {
        ++own[d].Listed;
        addToSums(ownSums[d], *r);
      }
    }
  });
  for (const auto& list : needFolder)
    for (PMFT_RECORD r : list) store.EnsureFolder(*r);
  if (misplaced.load()) return false;

  // Per range of places: the children of each place, and the places among them that have
  // children but no totals yet.
  const size_t ranges = std::min((places + kPlacesPerStep - 1) / kPlacesPerStep, kMostSteps);
  std::vector<uint32_t> all(places), listedOf(places), slotOfPlace(places);
  std::vector<uint32_t> newFolders(ranges + 1);
  team.Steps(ranges, [&](size_t range) {
    const auto [begin, end] = piece(range, ranges, places);
    uint32_t lacking = 0;
    for (size_t d = begin; d < end; ++d) {
      if (d + 8 < end && dirs[d + 8]) __builtin_prefetch(&dirs[d + 8]->Folder);
      uint32_t a = 0, l = 0;
      for (size_t p = 0; p < parts; ++p) {
        a += counts[p][d].All;
        l += counts[p][d].Listed;
      }
      all[d] = a;
      listedOf[d] = l;
      if (a && !dirs[d]->Folder) ++lacking;
    }
    newFolders[range + 1] = lacking;
  });
  // Slots for the places that have children, in dirs' order, and where their children start.
  uint32_t slotCount = 0, total = 0;
  for (uint32_t d = 0; d < places; ++d) {
    slotOfPlace[d] = all[d] ? slotCount++ : kNone;
    const uint32_t a = all[d];
    all[d] = total;  // from here on: the place's first child
    total += a;
  }
  for (size_t k = 0; k < ranges; ++k) newFolders[k + 1] += newFolders[k];
  TFOLDER_TOTALS* folders = newFolders[ranges] ? store.NewFolders(newFolders[ranges]) : nullptr;
  FSlots.resize(slotCount);
  FParents.resize(slotCount);
  // The slots' records get their totals, the pieces' sums go to piece 0's.
  team.Steps(ranges, [&](size_t range) {
    const auto [begin, end] = piece(range, ranges, places);
    TFOLDER_TOTALS* nextFolder = folders ? folders + newFolders[range] : nullptr;
    for (size_t d = begin; d < end; ++d) {
      if (d + 8 < end && slotOfPlace[d + 8] != kNone) {
        const char* at = reinterpret_cast<const char*>(dirs[d + 8]);
        __builtin_prefetch(at + offsetof(TMFT_RECORD, ParentRec));
        __builtin_prefetch(at + offsetof(TMFT_RECORD, Folder), 1);
      }
      const uint32_t s = slotOfPlace[d];
      if (s == kNone) continue;
      const PMFT_RECORD rec = dirs[d];
      // A record twice in dirs is seen by two ranges at once: the one not left in its
      // totals finds that out below.
      std::atomic_ref<TFOLDER_TOTALS*> folder(rec->Folder);
      TFOLDER_TOTALS* f = folder.load(std::memory_order_relaxed);
      if (!f) {
        f = nextFolder++;
        folder.store(f, std::memory_order_relaxed);
      }
      std::atomic_ref<uint32_t>(f->RollUpSlot).store(s + 1, std::memory_order_relaxed);
      TSlot& slot = FSlots[s];
      slot.Rec = rec;
      slot.Start = all[d];
      slot.Listed = listedOf[d];
      slot.All = (d + 1 < places ? all[d + 1] : total) - all[d];
      FParents[s] = kNone;
      if (rec->ParentMFTRec) {
        const uint32_t up = placeOf(*rec);
        if (up < places && dirs[up] == rec->ParentMFTRec && slotOfPlace[up] != kNone) {
          FParents[s] = slotOfPlace[up];
        } else {
          FParents[s] = kPending;  // looked up by its record once every slot exists
          slot.ParentPending = true;
        }
      }
      TSubTreeSum sum = pieceSums[0][d];
      uint32_t listedAt = slot.Start, otherAt = slot.Start + slot.Listed;
      for (size_t p = 0; p < parts; ++p) {
        if (p > 0) sum.Add(pieceSums[p][d]);
        TPieceCount& c = counts[p][d];
        const uint32_t a = c.All, l = c.Listed;
        c.Listed = listedAt;
        c.All = otherAt;
        listedAt += l;
        otherAt += a - l;
      }
      pieceSums[0][d] = sum;
    }
  });
  // Each piece places its children, in list order within each group; the ranges check that
  // every slot's record kept its number. Meanwhile (step 0, on one thread) the sums go to
  // slot order and the slots' own tree is made and summed up, from small arrays only.
  std::atomic<bool> twice{false};
  team.Steps(1 + parts + ranges, [&](size_t k) {
    if (k == 0) {
      std::vector<TSubTreeSum>& direct = pieceSums[0];
      std::vector<TSubTreeSum>& tree = pieceSums[1];  // no piece reads it any more
      if (tree.size() < slotCount) tree.resize(slotCount);
      for (uint32_t d = 0; d < places; ++d) {
        const uint32_t s = slotOfPlace[d];
        if (s == kNone) continue;
        tree[s] = direct[d];
        direct[s] = direct[d];  // in place: a slot's number is never above its place
      }
      direct.resize(slotCount);
      tree.resize(slotCount);
      sums.swap(direct);
      treeSums.swap(tree);
      BuildSlotTree();
      SumUp(treeSums);
      return;
    }
    if (k > parts) {
      const auto [begin, end] = piece(k - 1 - parts, ranges, places);
      for (size_t d = begin; d < end; ++d) {
        const uint32_t s = slotOfPlace[d];
        if (s == kNone) continue;
        TFOLDER_TOTALS* f = std::atomic_ref<TFOLDER_TOTALS*>(dirs[d]->Folder).load(std::memory_order_relaxed);
        if (std::atomic_ref<uint32_t>(f->RollUpSlot).load(std::memory_order_relaxed) != s + 1)
          twice.store(true, std::memory_order_relaxed);
      }
      return;
    }
    const auto [begin, end] = piece(k - 1, parts, count);
    std::vector<TPieceCount>& own = counts[k - 1];
    for (size_t i = begin; i < end; ++i) {
      const uint32_t code = FRecordParent[i];
      if (code == kNone) continue;
      TPieceCount& c = own[code >> 1];
      FKids[(code & 1) ? c.Listed++ : c.All++] = records[i];
      FRecordParent[i] = slotOfPlace[code >> 1] * 2 + (code & 1);
    }
  });
  if (twice.load()) {
    FSlots.clear();
    FOrder.clear();
    return false;
  }
  const size_t slotRanges = std::min((slotCount + kPlacesPerStep - 1) / kPlacesPerStep, kMostSteps);
  team.Steps(slotRanges, [&](size_t range) {
    const auto [begin, end] = piece(range, slotRanges, slotCount);
    FinishSlots(begin, end);
  });
  return true;
}

}  // namespace quarnel::engine
