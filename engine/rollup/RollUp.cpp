// Size roll-up: child lists and the file and folder counts, sizes and allocated sizes of
// every folder, in one bottom-up pass over the parents (no walk up the ancestors per record).

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "engine/TNTFS_FILES.h"
#include "platform/thread/ParallelFor.h"
#include "platform/thread/StepTeam.h"

namespace quarnel::engine {

namespace {

// Round-half-to-even of n / d, d > 0.
uint64_t RoundedQuotient(uint64_t n, uint64_t d) {
  const uint64_t q = n / d, r = n % d;
  const uint64_t rest = d - r;  // 2r against d without overflow
  if (r > rest || (r == rest && (q & 1))) return q + 1;
  return q;
}

uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return p > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                  : static_cast<uint64_t>(p);
}

}  // namespace

void TNTFS_FILES::ResetRollUpState() {
  FChildIndex.Clear();
  FDirectSums = {};
  FTreeSums = {};
  FAllocScaleChecked = false;
  FWalkSumsReady = false;
}

void TNTFS_FILES::SumWalkFolders() {
  // A walk numbers a folder's entries when it lists the folder, after the folder itself was
  // numbered, so every folder comes after its parent in the folder list: taken from the end,
  // each one's sub-tree totals are complete before they go to its parent.
  auto add32 = [](int32_t& to, int32_t v) {
    to = static_cast<int32_t>(static_cast<uint32_t>(to) + static_cast<uint32_t>(v));
  };
  const std::vector<PMFT_RECORD>& dirs = FDirList;
  for (size_t i = dirs.size(); i-- > 0;) {
    // Parents lie anywhere in memory: fetch the coming ones early.
    if (i >= 16 && dirs[i - 16]) __builtin_prefetch(dirs[i - 16]);
    if (i >= 8 && dirs[i - 8]) {
      __builtin_prefetch(dirs[i - 8]->Folder);
      __builtin_prefetch(dirs[i - 8]->ParentMFTRec, 1);
    }
    if (i >= 4 && dirs[i - 4] && dirs[i - 4]->ParentMFTRec)
      __builtin_prefetch(dirs[i - 4]->ParentMFTRec->Folder, 1);
    const PMFT_RECORD d = dirs[i];
    if (!d || !d->Folder || !d->ParentMFTRec || !d->ParentMFTRec->Folder) continue;
    TMFT_RECORD& up = *d->ParentMFTRec;
    AddSaturating(up.SubFoldersTotSize, d->SubFoldersTotSize);
    AddSaturating(up.SubFoldersTotSizeAlloc, d->SubFoldersTotSizeAlloc);
    add32(up.Folder->SubFoldersNumFiles, d->Folder->SubFoldersNumFiles);
    add32(up.Folder->SubFoldersNumDirs, d->Folder->SubFoldersNumDirs);
  }
}

// A dump without volume data was decoded with 4096-byte clusters, so every allocation is off
// by the real cluster size over 4096; $UpCase, whose allocation equals its size, shows by how
// much. Done once per read, to every record, so no record is ever scaled twice and a read
// that knew its cluster size (a live volume, a dump with volume data, a walk that happens to
// hold a "$UpCase") is left alone.
void TNTFS_FILES::ApplyAllocScaleOnce() {
  if (FAllocScaleChecked) return;
  FAllocScaleChecked = true;
  if (FDescriptor.Kind != TSourceKind::Dump || FVOLDATAFLAG) return;
  PMFT_RECORD upcase = nullptr;
  const int64_t at = SearchFileRec(10);
  if (at >= 0 && static_cast<size_t>(at) < FFileList.size()) upcase = FFileList[at];
  if ((!upcase || upcase->Name() != u"$UpCase") && FFileList.size() > 10) upcase = FFileList[10];
  if (!upcase || upcase->Name() != u"$UpCase" || upcase->FileSize == 0 || upcase->AllocSize == 0) return;
  // Only an allocation below the size means clusters above 4096 bytes; the opposite ratio
  // would come from a damaged record and is not applied.
  const uint64_t scale = RoundedQuotient(upcase->FileSize, upcase->AllocSize);
  if (scale <= 1) return;
  for (PMFT_RECORD r : FFileList)
    if (r) r->AllocSize = SaturatingProduct(r->AllocSize, scale);
}

void TNTFS_FILES::CalculateDirSizes(bool reset, bool wascsvfile, bool CSVHasFilesFlag, bool foldersonlyfilter,
                                    bool ignorefilter) {
  ApplyAllocScaleOnce();
  // Right after a walk nothing is filtered or deleted yet and every folder holds its own
  // totals and child list; the newest-date option needs the files' dates summed as well.
  if (std::exchange(FWalkSumsReady, false) && reset && !wascsvfile && !foldersonlyfilter &&
      !FShowMaxModifiedDate) {
    SumWalkFolders();
    return;
  }
  const bool csvNoFiles = wascsvfile && !CSVHasFilesFlag;
  // Folders' own FileSize and AllocSize seed their totals: a CSV folder row carries its
  // exported totals, and a folders-only pass shows what the read found.
  const bool seedFromOwn = csvNoFiles || (!wascsvfile && foldersonlyfilter);
  const int64_t folderWeight = csvNoFiles ? 0 : 1;
  const bool anyRecord = wascsvfile || ignorefilter;
  auto counted = [anyRecord](const TMFT_RECORD& r) { return anyRecord || !r.Filtered; };
  auto listed = [&counted](const TMFT_RECORD& r) { return counted(r) && !r.Deleted; };

  // One pass over the records: each is reset, placed under its parent and added to the
  // parent's direct sums, so every record is read from memory once. visitRecord touches
  // the record alone (and asks for its totals when a seed needs them).
  auto visitRecord = [&](TMFT_RECORD& r, bool) {
    TFOLDER_TOTALS* f = r.Folder;
    bool needFolder = false;
    if (reset) {
      r.SubFoldersTotSize = seedFromOwn ? r.FileSize : 0;
      r.SubFoldersTotSizeAlloc = seedFromOwn ? r.AllocSize : 0;
      if (f) {
        f->ThisFolderTotSize = f->ThisFolderTotSizeAlloc = 0;
        f->ThisFolderNumFiles = f->ThisFolderNumDirs = 0;
        // An import without file rows keeps the counts it read.
        if (!csvNoFiles) f->SubFoldersNumFiles = f->SubFoldersNumDirs = 0;
      } else if (r.IsFolder() && (r.SubFoldersTotSize || r.SubFoldersTotSizeAlloc)) {
        needFolder = true;  // so the folder's own-files totals read 0, not its seed
      }
    }
    if (f) {
      f->ChildData = nullptr;
      f->ChildCount = 0;
    }
    // A file's totals are its own size, so files and folders sort by the same fields.
    if (!r.IsFolder() && counted(r)) {
      r.SubFoldersTotSize = r.FileSize;
      r.SubFoldersTotSizeAlloc = r.AllocSize;
      if (f) {  // a damaged read gave a file children
        f->ThisFolderTotSize = r.FileSize;
        f->ThisFolderTotSizeAlloc = r.AllocSize;
      }
    }
    return needFolder;
  };
  auto addToSums = [&](TSubTreeSum& d, const TMFT_RECORD& r) {
    if (r.IsFolder()) {
      d.dirs += folderWeight;
    } else {
      d.files += 1;
      AddSaturating(d.size, r.FileSize);
      // Extra names of a hard-linked file add their size but not the allocation again.
      if (!r.DoNotCountFlag) AddSaturating(d.alloc, r.AllocSize);
      if (FShowMaxModifiedDate && r.ModifiedDate > d.newest) d.newest = r.ModifiedDate;
    }
  };
  auto writeBack = [&](uint32_t s, size_t end) {
    // Parents lie anywhere in memory: fetch the coming ones and then their totals early.
    if (s + 16 < end) __builtin_prefetch(FChildIndex.Slot(s + 16).Rec, 1);
    if (s + 8 < end) __builtin_prefetch(FChildIndex.Slot(s + 8).Rec->Folder, 1);
    const auto& slot = FChildIndex.Slot(s);
    TMFT_RECORD& parent = *slot.Rec;
    TFOLDER_TOTALS& f = *parent.Folder;
    // A file given children by a damaged read whose totals were made while placing them.
    if (!parent.IsFolder() && counted(parent)) {
      f.ThisFolderTotSize = parent.FileSize;
      f.ThisFolderTotSizeAlloc = parent.AllocSize;
    }
    f.ChildData = slot.Listed ? FChildIndex.ListedData(s) : nullptr;
    f.ChildCount = slot.Listed;
    const TSubTreeSum& d = FDirectSums[s];
    f.ThisFolderNumFiles = static_cast<int32_t>(f.ThisFolderNumFiles + d.files);
    f.ThisFolderNumDirs = static_cast<int32_t>(f.ThisFolderNumDirs + d.dirs);
    AddSaturating(f.ThisFolderTotSize, d.size);
    AddSaturating(f.ThisFolderTotSizeAlloc, d.alloc);
    if (!slot.Reached) return;  // on a parent cycle of a damaged read: no sub-tree to sum
    const TSubTreeSum& t = FTreeSums[s];
    AddSaturating(parent.SubFoldersTotSize, t.size);
    AddSaturating(parent.SubFoldersTotSizeAlloc, t.alloc);
    f.SubFoldersNumFiles = static_cast<int32_t>(f.SubFoldersNumFiles + t.files);
    f.SubFoldersNumDirs = static_cast<int32_t>(f.SubFoldersNumDirs + t.dirs);
    if (FShowMaxModifiedDate && t.newest > parent.ModifiedDate) parent.ModifiedDate = t.newest;
  };
  auto writeSlots = [&](size_t from, size_t to) {
    for (size_t s = from; s < to; ++s) writeBack(static_cast<uint32_t>(s), to);
  };

  // A table read's parents sit where their numbers say in the folder list: the whole
  // roll-up runs as one team of threads.
  if (reset && FDescriptor.Kind != TSourceKind::Walk && !wascsvfile && !FDirList.empty()) {
    const size_t parts = FRollUpParts ? FRollUpParts : TChildIndex::PiecesByNumber(FFileList.size());
    bool built = false;
    platform::TStepTeam::Run(parts - 1, [&](platform::TStepTeam& team) {
      built = FChildIndex.BuildSummedByNumber(FFileList, FDirList, FDirListIndex, FStore, listed, visitRecord,
                                              addToSums, FDirectSums, FTreeSums, team, parts);
      if (!built) return;
      // Each slot writes its own parent alone.
      constexpr size_t kSlotsPerStep = 2048;
      const size_t slots = FChildIndex.SlotCount();
      const size_t steps =
          std::min((slots + kSlotsPerStep - 1) / kSlotsPerStep, platform::TStepTeam::kMaxSteps);
      team.Steps(steps, [&](size_t k) { writeSlots(slots * k / steps, slots * (k + 1) / steps); });
    });
    if (built) return;
  }
  FDirectSums.clear();
  FChildIndex.BuildSummed(FFileList, FStore, listed, visitRecord, addToSums, FDirectSums, FRollUpParts);
  const size_t slots = FChildIndex.SlotCount();
  // Children before parents. Slots left out of the lists (filtered, deleted) still pass on
  // what lies below them.
  FTreeSums = FDirectSums;
  FChildIndex.SumUp(FTreeSums);
  // Each slot writes its own parent alone, so the slots are shared out among threads.
  platform::ParallelFor(slots, platform::ParallelParts(slots, 16 * 1024),
                        [&](size_t, size_t from, size_t to) { writeSlots(from, to); });
}

}  // namespace quarnel::engine
