// Size roll-up: child lists and the file and folder counts, sizes and allocated sizes of
// every folder, in one bottom-up pass over the parents (no walk up the ancestors per record).

#include <limits>
#include <vector>

#include "engine/TNTFS_FILES.h"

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

// What one parent gathers from its sub-tree in a pass.
struct TSubTreeSum {
  int64_t files = 0;
  int64_t dirs = 0;
  uint64_t size = 0;
  uint64_t alloc = 0;
  TDateTime newest = -std::numeric_limits<TDateTime>::infinity();
};

}  // namespace

void TNTFS_FILES::ResetRollUpState() {
  FChildIndex.Clear();
  FAllocScaleChecked = false;
  FAllocScale = 1;
}

// A dump without volume data was decoded with 4096-byte clusters, so every allocation is off
// by the real cluster size over 4096; $UpCase, whose allocation equals its size, shows by how
// much. Done once per read, to every record, so no record is ever scaled twice and a read
// that knew its cluster size (a live volume, a dump with volume data, a walk that happens to
// hold a "$UpCase") is left alone.
void TNTFS_FILES::ApplyAllocScaleOnce() {
  if (FAllocScaleChecked) return;
  FAllocScaleChecked = true;
  FAllocScale = 1;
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
  FAllocScale = scale;
  for (PMFT_RECORD r : FFileList)
    if (r) r->AllocSize = SaturatingProduct(r->AllocSize, scale);
}

void TNTFS_FILES::CalculateDirSizes(bool reset, bool wascsvfile, bool CSVHasFilesFlag, bool foldersonlyfilter,
                                    bool ignorefilter) {
  ApplyAllocScaleOnce();
  const bool csvNoFiles = wascsvfile && !CSVHasFilesFlag;
  // Folders' own FileSize and AllocSize seed their totals: a CSV folder row carries its
  // exported totals, and a folders-only pass shows what the read found.
  const bool seedFromOwn = csvNoFiles || (!wascsvfile && foldersonlyfilter);
  const int64_t folderWeight = csvNoFiles ? 0 : 1;
  const bool anyRecord = wascsvfile || ignorefilter;
  auto counted = [anyRecord](const TMFT_RECORD& r) { return anyRecord || !r.Filtered; };
  auto listed = [&counted](const TMFT_RECORD& r) { return counted(r) && !r.Deleted; };

  for (PMFT_RECORD r : FFileList) {
    if (!r) continue;
    if (reset) {
      r->SubFoldersTotSize = seedFromOwn ? r->FileSize : 0;
      r->SubFoldersTotSizeAlloc = seedFromOwn ? r->AllocSize : 0;
      if (TFOLDER_TOTALS* f = r->Folder) {
        f->ThisFolderTotSize = f->ThisFolderTotSizeAlloc = 0;
        f->ThisFolderNumFiles = f->ThisFolderNumDirs = 0;
        // An import without file rows keeps the counts it read.
        if (!csvNoFiles) f->SubFoldersNumFiles = f->SubFoldersNumDirs = 0;
      } else if (r->IsFolder() && (r->SubFoldersTotSize || r->SubFoldersTotSizeAlloc)) {
        FStore.EnsureFolder(*r);  // so the folder's own-files totals read 0, not its seed
      }
    }
    if (r->Folder) {
      r->Folder->ChildData = nullptr;
      r->Folder->ChildCount = 0;
    }
    // A file's totals are its own size, so files and folders sort by the same fields.
    if (!r->IsFolder() && counted(*r)) {
      r->SubFoldersTotSize = r->FileSize;
      r->SubFoldersTotSizeAlloc = r->AllocSize;
      if (TFOLDER_TOTALS* f = r->Folder) {  // a damaged read gave a file children
        f->ThisFolderTotSize = r->FileSize;
        f->ThisFolderTotSizeAlloc = r->AllocSize;
      }
    }
  }

  FChildIndex.Build(FFileList, FStore, listed);
  const auto& order = FChildIndex.Order();
  std::vector<TSubTreeSum> sums(FChildIndex.SlotCount());
  for (size_t s = 0; s < FChildIndex.SlotCount(); ++s) {
    const auto& slot = FChildIndex.Slot(static_cast<uint32_t>(s));
    slot.Rec->Folder->ChildData = slot.Listed ? FChildIndex.ListedData(static_cast<uint32_t>(s)) : nullptr;
    slot.Rec->Folder->ChildCount = slot.Listed;
  }

  // Children before parents: each parent's sum is complete when it is read.
  for (size_t k = order.size(); k-- > 0;) {
    const uint32_t q = order[k];
    const auto& slot = FChildIndex.Slot(q);
    TMFT_RECORD& parent = *slot.Rec;
    TFOLDER_TOTALS& f = *parent.Folder;
    TSubTreeSum& sum = sums[q];
    const auto kids = FChildIndex.AllChildren(q);
    for (uint32_t i = 0; i < kids.size(); ++i) {
      const TMFT_RECORD& c = *kids[i];
      if (i < slot.Listed) {
        if (c.IsFolder()) {
          f.ThisFolderNumDirs = static_cast<int32_t>(f.ThisFolderNumDirs + folderWeight);
          sum.dirs += folderWeight;
        } else {
          // Extra names of a hard-linked file add their size but not the allocation again.
          const uint64_t alloc = c.DoNotCountFlag ? 0 : c.AllocSize;
          f.ThisFolderNumFiles = static_cast<int32_t>(f.ThisFolderNumFiles + 1);
          f.ThisFolderTotSize += c.FileSize;
          f.ThisFolderTotSizeAlloc += alloc;
          sum.files += 1;
          sum.size += c.FileSize;
          sum.alloc += alloc;
          if (FShowMaxModifiedDate && c.ModifiedDate > sum.newest) sum.newest = c.ModifiedDate;
        }
      }
      // Records left out of the lists still pass on what lies below them.
      const uint32_t cs = FChildIndex.SlotOf(&c);
      if (cs != TChildIndex::kNone && FChildIndex.Slot(cs).Reached) {
        const TSubTreeSum& below = sums[cs];
        sum.files += below.files;
        sum.dirs += below.dirs;
        sum.size += below.size;
        sum.alloc += below.alloc;
        if (below.newest > sum.newest) sum.newest = below.newest;
      }
    }
    parent.SubFoldersTotSize += sum.size;
    parent.SubFoldersTotSizeAlloc += sum.alloc;
    f.SubFoldersNumFiles = static_cast<int32_t>(f.SubFoldersNumFiles + sum.files);
    f.SubFoldersNumDirs = static_cast<int32_t>(f.SubFoldersNumDirs + sum.dirs);
    if (FShowMaxModifiedDate && sum.newest > parent.ModifiedDate) parent.ModifiedDate = sum.newest;
  }
}

}  // namespace quarnel::engine
