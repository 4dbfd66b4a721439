#pragma once
// One file or folder of a scan result, and the small records that travel with it.
//
// Records live in their reader's TRecordStore (stable addresses, zero-filled on creation)
// and are never freed one by one; their names live in the same store. The scan thread
// writes them; the GUI thread reads them only after the scan thread has finished.
//
// Kept compact because a volume holds millions of them: a folder's roll-up totals and child
// list sit in a TFOLDER_TOTALS that only records with children get, and the decoder's data
// runs and attribute list stay on its working record.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::engine {

// Days since 1899-12-30 00:00 UTC; the fraction is the time of day.
using TDateTime = double;

struct TMFT_RECORD;
using PMFT_RECORD = TMFT_RECORD*;

// One data run of a non-resident attribute.
struct TDATA_RUN {
  uint64_t RunLength = 0;  // clusters
  int64_t Offset = 0;      // cluster number; relative to the previous run when IsOffset
  bool IsOffset = false;
  bool IsSparse = false;  // no clusters on disk (the run has no offset field)
};

// One entry of a record's attribute list.
struct TATTRIB_RECORD {
  uint32_t AttribType = 0;
  uint64_t FileRef = 0;  // file reference of the record holding the attribute
};

// One group of duplicate files; every member's DupFiles points here. dupcount is the number
// of members minus one and also the references still held minus one: the last member to
// let go (ReleaseDupFiles) frees the group.
// Counts the duplicate groups alive in the process: while there are none, no record points
// to one, and a reader being emptied need not look at every record to let go of them.
class TLiveDupGroup {
public:
  TLiveDupGroup() noexcept { Counter().fetch_add(1, std::memory_order_relaxed); }
  TLiveDupGroup(const TLiveDupGroup&) noexcept : TLiveDupGroup() {}
  TLiveDupGroup& operator=(const TLiveDupGroup&) noexcept { return *this; }
  ~TLiveDupGroup() { Counter().fetch_sub(1, std::memory_order_relaxed); }
  static size_t Count() { return Counter().load(std::memory_order_relaxed); }

private:
  static std::atomic<size_t>& Counter() {
    static std::atomic<size_t> n{0};
    return n;
  }
};

struct TDUPFILES {
  TDUPFILES() = default;
  TDUPFILES(int count, std::vector<PMFT_RECORD> files) : dupcount(count), dupfiles(std::move(files)) {}
  int dupcount = 0;
  std::vector<PMFT_RECORD> dupfiles;
  TLiveDupGroup live;
};
using PDUPFILES = TDUPFILES*;

// Roll-up of a record that has (or had) children: rebuilt by every roll-up.
struct TFOLDER_TOTALS {
  uint64_t ThisFolderTotSize = 0;       // bytes of the files directly in this folder
  uint64_t ThisFolderTotSizeAlloc = 0;  // their allocated bytes
  int32_t ThisFolderNumFiles = 0;
  int32_t ThisFolderNumDirs = 0;
  int32_t SubFoldersNumFiles = 0;  // whole sub-tree
  int32_t SubFoldersNumDirs = 0;
  PMFT_RECORD* ChildData = nullptr;  // span into the owner's child array
  uint32_t ChildCount = 0;
  uint32_t RollUpSlot = 0;  // scratch of the roll-up and filter passes (fills the padding)
};

struct TMFT_RECORD {
  uint64_t RecNo = 0;      // record number (per source kind: see TNTFS_FILES)
  uint64_t ParentRec = 0;  // parent's record number; 0 when none is named
  uint64_t FileSize = 0;   // bytes
  uint64_t AllocSize = 0;  // allocated bytes on disk

  TDateTime ModifiedDate = 0;  // UTC
  TDateTime LastAccessDate = 0;
  TDateTime CreatedDate = 0;

  // Whole sub-tree; for a file its own size and allocated size after a roll-up.
  uint64_t SubFoldersTotSize = 0;
  uint64_t SubFoldersTotSizeAlloc = 0;

  PMFT_RECORD ParentMFTRec = nullptr;  // nil for a root
  const char16_t* Filename = nullptr;  // FilenameLen units and a terminating 0, owned by the store
  TFOLDER_TOTALS* Folder = nullptr;    // roll-up of a record with children; nil for a file
  PDUPFILES DupFiles = nullptr;

  uint32_t DOSAttrib = 0;           // Windows file attributes
  uint32_t TotDataRunClusters = 0;  // MFT: clusters of the data runs
  // Depth-first name order, the tie-break of every sort (a table read's orphan pass keeps
  // folders' distances to the root in it while it runs, and leaves it 0).
  int32_t SortNameIndex = 0;

  uint16_t FileRecFlags = 0;  // bit 0 in use, bit 1 folder
  uint16_t FilenameLen = 0;   // UTF-16 units; 0 = unnamed placeholder (root paths pass 255)
  uint8_t FileFlags = 0;      // no source fills it; merged by OR and copied

  uint8_t HasFileSizeFlags = 0;  // MFT: bit 0 FileSize known, bit 1 AllocSize known
  bool DoNotCountFlag = false;   // allocated size not added to ancestors (extra hard-link names)
  bool Deleted = false;          // marked deleted by folder monitoring; left out of roll-ups
  bool IndexMe = false;          // MFT: data lives in other records, or this is such a record
  bool Filtered = false;         // hidden by the current filters
  uint8_t ReadState = 0;         // folders: a TReadState (whether the read could list it)
  bool FromExtension = false;    // MFT: made from an extension record, so its number is not its own

  bool IsFolder() const { return (FileRecFlags & 2) != 0; }
  std::u16string_view Name() const { return {Filename ? Filename : u"", FilenameLen}; }

  // Roll-up accessors: a file reports its own size as its folder totals, and no counts.
  uint64_t ThisFolderTotSize() const { return Folder ? Folder->ThisFolderTotSize : SubFoldersTotSize; }
  uint64_t ThisFolderTotSizeAlloc() const {
    return Folder ? Folder->ThisFolderTotSizeAlloc : SubFoldersTotSizeAlloc;
  }
  int32_t ThisFolderNumFiles() const { return Folder ? Folder->ThisFolderNumFiles : 0; }
  int32_t ThisFolderNumDirs() const { return Folder ? Folder->ThisFolderNumDirs : 0; }
  int32_t SubFoldersNumFiles() const { return Folder ? Folder->SubFoldersNumFiles : 0; }
  int32_t SubFoldersNumDirs() const { return Folder ? Folder->SubFoldersNumDirs : 0; }
  std::span<PMFT_RECORD const> Children() const {
    return Folder ? std::span<PMFT_RECORD const>(Folder->ChildData, Folder->ChildCount)
                  : std::span<PMFT_RECORD const>();
  }
};
// Two cache lines, and a store's chunks start on a line: the passes over all records
// (roll-up, name order, file types, the treemap) read a record's fields from one or two
// lines, never three.
static_assert(sizeof(TMFT_RECORD) == 128);

// Capacity, free, reserved and used space of a source, in bytes.
struct TDiskSizeInfo {
  std::u16string itempath;
  bool hastotalandfreespace = false;
  uint64_t totalspace = 0;
  uint64_t freespace = 0;
  uint64_t reservedspace = 0;
  uint64_t usedspace = 0;
};

}  // namespace quarnel::engine
