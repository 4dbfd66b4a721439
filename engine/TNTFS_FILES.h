#pragma once
// The reader of one scan source: an NTFS volume or image read through its master file
// table, a dump of such a table, a folder walk (also CSV/TSV imports and devices), or a
// sub-tree of another reader's result.
//
// Created and freed on the GUI thread; ProcessMFTRecords and the passes run on one scan
// thread; the GUI thread reads the records only after that thread has finished. It owns
// every record (FStore), its lists and its worker threads. CancelProcess may be called
// from any thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/ntfs/TMFT_EXTENTS.h"
#include "engine/ntfs/TMFT_WORKRECORD.h"
#include "engine/ntfs/TNTFS_VOLUME_DATA_BUFFER.h"
#include "engine/records/RecordOps.h"
#include "engine/records/TMFT_RECORD.h"
#include "engine/records/TRecordStore.h"
#include "engine/rollup/TChildIndex.h"
#include "platform/memory/ZeroedArray.h"

namespace quarnel::platform {
class TDirLister;
class TPortableDevices;
class TVolume;
}  // namespace quarnel::platform

namespace quarnel::engine {

class TSlowScan;
class TNTFS_ProcessThread;

// (source index, percent complete, files so far, folders so far); called on the scan thread.
using TNFTS_OnProgress =
    std::function<void(int index, int percentcomplete, int64_t numfiles, int64_t numdirs)>;

enum class TSourceKind {
  Volume,  // an NTFS block device or image file, read raw
  Dump,    // a master-file-table dump file
  Walk,    // a folder walk, a CSV/TSV import or a device
};

// What a reader is created on; stands in for the drive letter of the Windows form.
struct TSourceDescriptor {
  TSourceKind Kind = TSourceKind::Walk;
  std::string Path;              // bytes: device, image, dump file, folder or CSV file
  uint64_t ByteOffset = 0;       // image files: where the volume starts
  std::u16string RootName;       // name of the root record; empty: derived from Path
  bool CaseInsensitive = false;  // name look-ups ignore case (NTFS, Windows-made CSV)
  bool ForceRecordRead = false;  // read every record one by one / use the older folder listing
};

class TNTFS_FILES {
public:
  // Opens the source at once for a volume or a dump (raises EEngineError when it cannot).
  explicit TNTFS_FILES(const TSourceDescriptor& source);
  // A copy of the sub-tree under rootmft, a rolled-up folder of another reader.
  TNTFS_FILES(PMFT_RECORD rootmft, std::u16string RootFolder);
  static std::unique_ptr<TNTFS_FILES> CreateSlow(const std::u16string& RootFolder);
  virtual ~TNTFS_FILES();
  TNTFS_FILES(const TNTFS_FILES&) = delete;
  TNTFS_FILES& operator=(const TNTFS_FILES&) = delete;

  // Reads the source into records; returns when done or cancelled.
  void ProcessMFTRecords(const std::u16string& FilterInclude, const std::u16string& FilterExclude,
                         bool FilterFullPath, bool foldersonlyflag, bool IncludeNTFSSpecialFiles);
  void CancelProcess() { FCancelled.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }

  // --- record lists and number indices ---
  // Appends rec; true when it took the index entry for its number (first record, no base).
  // (Defined here: the table read's assembly calls them for every record.)
  bool AddFileRec(PMFT_RECORD rec) {
    FFileList.push_back(rec);
    if (FFileListIndex.size() < rec->RecNo + 1) FFileListIndex.resize(rec->RecNo + 10000, 0);
    if (rec->FromExtension || FFileListIndex[rec->RecNo] != 0) return false;
    FFileListIndex[rec->RecNo] = static_cast<int32_t>(FFileList.size());
    return true;
  }
  void AddDirRec(PMFT_RECORD rec) {
    FDirList.push_back(rec);
    if (FDirListIndex.size() < rec->RecNo + 1) FDirListIndex.resize(rec->RecNo + 10000, 0);
    if (FDirListIndex[rec->RecNo] == 0) FDirListIndex[rec->RecNo] = static_cast<int32_t>(FDirList.size());
  }
  // List position of the record with that number, or -1.
  int64_t SearchFileRec(uint64_t recNo) const {
    return recNo < FFileListIndex.size() ? int64_t(FFileListIndex[recNo]) - 1 : -1;
  }
  int64_t SearchDirRec(uint64_t recNo) const {
    return recNo < FDirListIndex.size() ? int64_t(FDirListIndex[recNo]) - 1 : -1;
  }
  // Room in the file list and both number indices for n more records, for a reader that
  // can guess its count; the pages of the two indices, to be brought in ahead of use.
  std::array<std::span<std::byte>, 2> ReserveRecordLists(size_t n);
  static bool ValidMFTRecNo(uint64_t recNo) { return recNo > 23 || recNo == 5; }
  // Frees every record and empties the lists.
  void InitializeDirList();
  // A new zero-filled record owned by this reader.
  PMFT_RECORD NewRecord() { return FStore.NewRecord(); }
  TRecordStore& Store() { return FStore; }

  // ==== roll-up, filter pass, name order, sub-tree copy (engine/rollup/) ====
  // Rebuilds every child list and roll-up total. reset false only re-adds onto the current
  // totals; wascsvfile and CSVHasFilesFlag are this reader's fields of those names.
  void CalculateDirSizes(bool reset, bool wascsvfile, bool CSVHasFilesFlag, bool foldersonlyfilter,
                         bool ignorefilter);
  // Sets Filtered on every record from the include and exclude texts; blank texts leave the
  // flags alone unless ForceFilterFlag. FoldersOnlyFlag is accepted and not used.
  void FilterResults(const std::u16string& FilterInclude, const std::u16string& FilterExclude,
                     bool ForceFilterFlag, bool FilterFullPath, bool FoldersOnlyFlag);
  // Why the last filter pass stopped ("The expression is too complex: ..."), or empty. A
  // stopped pass leaves every record shown.
  std::u16string FilterError;
  // The exclude text and full-path flag a walk matched every record against while reading:
  // the filter pass does not match its records with the same filter again.
  std::optional<std::pair<std::u16string, bool>> FExcludeApplied;
  // Numbers p and its sub-tree in pre-order, children sorted by name (the lists stay sorted).
  void SetNameSortIndex(PMFT_RECORD p, int32_t& i);

protected:
  // t's listed children (and theirs) copied under d.
  void CopyChildren(PMFT_RECORD d, PMFT_RECORD t);
  // FChildIndex's array holds the Children spans (after a walk's first roll-up, the walk's
  // stores hold them).
  TChildIndex FChildIndex;
  std::vector<TSubTreeSum> FDirectSums, FTreeSums;  // per parent slot, reused between calls
  bool FAllocScaleChecked = false;                  // the $UpCase scale is looked at once per read
  void ApplyAllocScaleOnce();
  void ResetRollUpState();
  // A walk stores each folder's child list and own-files totals as it lists the folder, and
  // its sub-tree totals start from them; the first plain roll-up after it then only adds
  // the folders up (SumWalkFolders). Anything else that rolls up or marks records drops it.
  bool FWalkSumsReady = false;
  void SumWalkFolders();

public:
  // ==== end of roll-up ====

  // Sets WasError and a message cut to 255 units.
  void SetError(std::u16string_view message);

  // --- state the main window sets before a read ---
  TNFTS_OnProgress OnProgress;
  int index = 0;
  double Fgmttimeoffset = 0;
  bool FShowMaxModifiedDate = false;

  // --- results ---
  PMFT_RECORD MFTRoot = nullptr;
  std::vector<PMFT_RECORD> FFileList;  // every record, in the order added; may hold nil entries
  std::vector<PMFT_RECORD> FDirList;   // the folder records again
  bool WasError = false;
  std::u16string ErrorMEssage;
  // What the read could not take as it found it, though it went on: one line each, in the
  // order met. Emptied when a read starts.
  std::vector<std::u16string> Warnings;
  void AddWarning(std::u16string_view message) { Warnings.emplace_back(message); }
  // The folders the read could not list, in no particular order; each record's ReadState
  // says why (TReadState.h, ReadStateReason). The totals leave out what lies in them.
  // Emptied when a read starts.
  std::vector<PMFT_RECORD> FUnreadFolders;
  size_t UnreadFolderCount() const { return FUnreadFolders.size(); }
  // Marks rec as not listed for that errno, and every folder above it as incomplete.
  void MarkUnreadFolder(TMFT_RECORD& rec, int err);
  bool WasCSVFile = false;
  bool CSVHasFilesFlag = false;
  TDiskSizeInfo CSVDinfo;
  uint8_t DuplicatesLocatedMethod = 0;
  int64_t NumMFTRecords = 0;

  // --- the source ---
  TSourceDescriptor FDescriptor;
  std::u16string FSource;      // display form of the source (a walk strips a trailing "/")
  char16_t FSeparator = u'/';  // path separator of this result
  uint32_t FBytesPerCluster = 4096;
  bool FSlowMode = false;
  PMFT_RECORD FMFTSource = nullptr;
  bool FUseReadMFTFunction = false;

  // --- master-file-table state (volume and dump readers) ---
  bool FVOLDATAFLAG = false;
  char16_t FVOLDATADRIVELETTER = 0;

  // --- folder walk (walk/) ---
  friend class TSlowScan;
  // Workers a walk may start; -1: one fewer than the processors (none under a debugger).
  int FWalkMaxWorkers = -1;
  // Lists the folders; nil: the system's. Tests hand in fakes.
  const platform::TDirLister* FDirLister = nullptr;
  // Taken by the walk's threads for what they share beyond atomics (the hard-link set).
  std::mutex SlowScanCrit;
  // Each walk worker's records and names, and the names each thread of a table read parsed;
  // owned here so they live as long as the lists.
  std::vector<std::unique_ptr<TRecordStore>> FWalkStores;
  // Pieces the roll-up splits the records into: 0 decides by size and layout, 1 keeps it on
  // one thread, more forces that many (tests).
  size_t FRollUpParts = 0;
  // Orphan removal looks at every record even when the folders alone would do (tests).
  bool FOrphansRecordByRecord = false;

protected:
  // Source branches of ProcessMFTRecords, each in the file of its own concept.
  void DoMFTRead();  // ntfs/: volume or dump
  void DoSlowMode(const std::u16string& FilterInclude, const std::u16string& FilterExclude,
                  bool FilterFullPath);  // walk/
  void DoCSVImport();                    // csv/
  void DoLoadFromMFTSource();            // rollup/: sub-tree copy

  // Volume and dump branches of the constructor (ntfs/).
  void OpenVolume();
  void OpenDumpFile();
  void CloseSource();

  std::atomic<bool> FCancelled{false};
  TRecordStore FStore;
  std::vector<int32_t> FFileListIndex;  // per record number: 1-based position in FFileList, 0 = none
  std::vector<int32_t> FDirListIndex;

private:
  void CommonInitialize();

  // ==== portable-device walk (engine/devices/) ====
public:
  // The device layer a walk asks whether its source text names a device (the display name,
  // then "/" and the names of nested objects); nil: no devices, every source is a folder.
  // Not owned; the layer serialises its own calls.
  platform::TPortableDevices* FMTPDevMan = nullptr;
  std::string FMTPDeviceID;         // the device the source named, once resolved
  std::u16string FMTPFriendlyName;  // the source text, when it named a device
  // The device and the start object a source text names. mtpid stays empty when no device
  // that opens has the first level's name; parentid empty when a later level is missing
  // (missing then names it). An error text when the device layer failed, else empty.
  std::string GetMTPIDFromFriendlyName(const std::u16string& fname, std::string& mtpid, std::string& parentid,
                                       std::u16string* missing = nullptr);

protected:
  // Walks the device FSource names into records; false (nothing done) when it names none.
  bool DoDeviceWalk(const std::u16string& FilterExclude, bool FilterFullPath);
  // ==== end of portable-device walk ====

  // ==== NTFS volume and dump reading (engine/ntfs/) ====
public:
  // A volume or dump reader over bytes the caller provides (an in-memory image in tests);
  // source.Kind says which. Raises EEngineError like the constructor above.
  TNTFS_FILES(const TSourceDescriptor& source, std::unique_ptr<platform::TVolume> volume);

  TNTFS_VOLUME_DATA_BUFFER FVolData;
  TMFT_WORKRECORD FMFT;                   // record 0 ($MFT) with the data runs of all its pieces
  std::vector<TMFT_EXTENTS> FMFTExtents;  // the $MFT file's clusters, from every $DATA piece
  bool FMFTExtentsAvailable = false;
  char16_t FDriveLetter = u'C';  // dumps: the letter in the trailer
  std::u16string FMFTRootName;   // what record 5 ("."), the root, is named

  const TMFT_WORKRECORD* GetMFTRecord() const { return &FMFT; }

  // Decodes one FILE record of FVolData's record size (raw, changed in place by the fixup).
  // alreadyFixedUp: read by record number or taken from the deferred list. deferred: taken
  // from the deferred list (its base has been seen). fillRuns: keep the data runs. An
  // extension record whose base comes later is copied to the deferred list instead (false).
  // False for a record that is not a FILE record in use, or is corrupt.
  bool DecodeMFTRecord(std::span<uint8_t> raw, TMFT_WORKRECORD& target, uint64_t recNo, THardLinkList& links,
                       bool fillRuns, bool alreadyFixedUp, bool deferred);
  // Stores what s contributes; true when it became (or filled) a stored record. slotTaken:
  // the stored record's number was indexed already.
  bool AddMFTRecord(TMFT_DECODED& s, bool copy, bool& slotTaken);
  // AddMFTRecord for a base record of a file with no attribute list (the most common
  // record), taken as the parse left it: its name already stored; its further names are
  // added after it as ever. False, with nothing changed, when the record is not of that
  // kind or its number holds a record already; AddMFTRecord then takes it.
  bool AddPlainFile(TMFT_RECORD& rec, const char16_t* storedName, size_t storedLength);

  // Where record n lies (extents when known, else $MFT's own runs).
  std::optional<TDiskPos> LocateMFTRecord(uint64_t n) const;
  // Record n by number, fixed up and checked to be that record; zero-filled and false when
  // it cannot be located or read, or is another record. dest holds one record.
  bool ReadMFTRecord(uint64_t n, std::span<uint8_t> dest);
  // Reads the start of a file whose runs rec holds, up to dest.size() and its FileSize;
  // sparse runs read as zeros. False when a cluster cannot be located or read.
  bool LoadFileDirect(const TMFT_WORKRECORD& rec, std::span<uint8_t> dest, size_t& bytesRead);
  // Fills FMFTExtents from every unnamed $DATA piece of record 0 and its extension records.
  void GetMFTExtents();
  // Adds the $DATA pieces of $MFT's extension records to FMFT's runs; first holds the
  // table's first records as read (record 0 already fixed up).
  void MergeMFTPieces(std::span<const uint8_t> first);

  // Writes the $MFT and the dump trailer to out. An error text (what failed and where)
  // or empty on success; on failure what was written is incomplete.
  std::string SaveFileToStream(const TMFT_WORKRECORD& mft, std::ostream& out, bool UseMFTExtents);
  // Writes a dump file whole or not at all: into a temporary beside path, renamed on success,
  // removed on failure. An error text or empty.
  std::string SaveDumpToFile(const std::string& path, bool UseMFTExtents);

  // Sizes the lists and number indices for a table of that many records (the assembly
  // stores no number at or beyond it); FreeMFTLists drops the assembly's own lists.
  void PrepareMFTLists(int64_t records);
  void FreeMFTLists();

  // Pipeline steps (scan thread, after the decoding thread has stopped).
  void ProcessOutOfSequenceRecords();
  void RemoveOrphans();

protected:
  friend class TNTFS_ProcessThread;
  void ReadBatches();
  void ReportMFTProgress(int64_t next, int64_t total);
  PMFT_RECORD AddPlaceholder(uint64_t recNo);
  PMFT_RECORD FindBaseRecord(uint64_t base) const;
  PMFT_RECORD StoreNew(const TMFT_DECODED& s);
  // What every record passes before it is stored: its parent's number made safe, and its
  // number, its key (the number it is stored under) and flags checked; the key, or nothing
  // when the record is not taken.
  std::optional<uint64_t> AdmitRecord(TMFT_RECORD& sr, uint64_t baseFileRec, bool named) const;
  // The listed folder (or placeholder) with that number, or nil.
  PMFT_RECORD ListedParent(uint64_t parent) const;
  // A new file record n under its parent (q: ListedParent of sr.ParentRec; a placeholder
  // when nil), listed, and its number slots set.
  void ListNewFile(PMFT_RECORD n, const TMFT_RECORD& sr, uint64_t key, PMFT_RECORD q, bool isExtension,
                   bool copy, bool& slotTaken);
  // n's parent, q, or a placeholder with that number when q is nil, unless n has one.
  void LinkParent(TMFT_RECORD& n, uint64_t parent, PMFT_RECORD q);
  // rec's name from s: the copy a parse thread kept already, else a new one.
  void TakeName(TMFT_RECORD& rec, const TMFT_DECODED& s);
  void AddHardLinks(THardLinkList& links, uint64_t recNo);
  bool LoadVolumeBitmap();

  std::unique_ptr<platform::TVolume> FVolume;  // the volume, or the dump file
  uint64_t FDumpBodySize = 0;                  // dumps: bytes of records before the trailer
  uint64_t FDumpPromisedBytes = 0;             // dumps: the valid length the trailer states
  int64_t FMFTRecordLimit = 0;                 // records of the table; no number at or beyond it is stored
  // What the assembly keeps per record number, in one flat array (numbers stay below
  // FMFTRecordLimit); freed when the read ends. Records by their 1-based place in FFileList
  // (0 = none), which no entry leaves while the read runs: half the memory of pointers.
  struct TMftNumberSlot {
    uint32_t Ex;            // by key: a stored file record that may still receive parts
    uint32_t Indexed;       // by own number: the stored record flagged IndexMe
    uint32_t LastSizeless;  // by key: 1-based entry in FSizeless of its last record stored
                            // without both sizes known; 0 = none
  };
  platform::TZeroedArray<TMftNumberSlot> FNumberSlots;
  // Records stored without both sizes known: (record, the entry before it of its key).
  std::vector<std::pair<PMFT_RECORD, uint32_t>> FSizeless;
  // Places in FFileList of the files listed without a parent (a parent may still come from
  // a later record). Every parent is a folder of FDirList, so once the folders' chains are
  // known these are the only records orphan removal has to look at one by one.
  std::vector<uint32_t> FUnparented;
  PMFT_RECORD ListedAt(uint32_t place) const { return place ? FFileList[place - 1] : nullptr; }
  PMFT_RECORD ExAt(uint64_t key) const {
    return key < FNumberSlots.size() ? ListedAt(FNumberSlots[key].Ex) : nullptr;
  }
  PMFT_RECORD IndexedAt(uint64_t n) const {
    return n < FNumberSlots.size() ? ListedAt(FNumberSlots[n].Indexed) : nullptr;
  }
  // FNumberSlots' bytes, for bringing their pages in ahead as a write would: the assembly
  // reads a slot before it writes it, and a read alone would map the shared zero page,
  // whose replacement on the write stops every thread of the process.
  std::span<std::byte> NumberSlotPages() {
    return {reinterpret_cast<std::byte*>(FNumberSlots.data()), FNumberSlots.size() * sizeof(TMftNumberSlot)};
  }
  // Deferred raw records: record number (8 bytes) then the fixed-up record, back to back.
  std::vector<uint8_t> FOOSFileList;
  std::atomic<int64_t> FOOSCount{0};
  // In-use records whose own number disagrees with their place in the table: runs that map
  // the same clusters twice, or a wrong record size. Skipped; reported as a warning.
  int64_t FMisplacedRecords = 0;
  // Sizes of the lists, published by the decoding thread for progress reports.
  std::atomic<int64_t> FProgressFiles{0};
  std::atomic<int64_t> FProgressDirs{0};

  // ==== parallel table read (engine/ntfs/) ====
  // Decoding split into the part that reads no list, so parse threads can do it for many
  // records at once, and the part the decoding thread does in record order.
public:
  enum class TMftRecordKind : uint8_t {
    Skip,       // no FILE record in use, or a bad fixup
    Misplaced,  // an in-use record that names another number than its place (counted, skipped)
    Deferred,   // an extension whose base comes later: copied to the deferred list
    Extension,  // an extension record: its attributes are walked in record order
    Base,       // a base record: its attributes may be walked out of order
  };
  // Checks the signature, applies the fixup and reads the header into t (cleared first).
  // Reads no list: safe on any thread for its own raw and t.
  TMftRecordKind ClassifyMFTRecord(std::span<uint8_t> raw, TMFT_WORKRECORD& t, uint64_t recNo,
                                   bool alreadyFixedUp, bool deferred) const;
  // Walks the attributes of a classified record into t and links; false when corrupt. For
  // a base record it reads no list (safe on a parse thread); an extension's extra names take
  // fields of its stored base.
  bool WalkMFTAttributes(std::span<const uint8_t> raw, TMFT_WORKRECORD& t, THardLinkList& links,
                         bool fillRuns) const;
  // What a walked record shares with records stored earlier (its base, its indexed
  // extensions); decoding thread, in record order.
  void FinishMFTRecord(TMFT_WORKRECORD& t, uint64_t recNo, bool deferred);
  void DeferMFTRecord(std::span<const uint8_t> raw, uint64_t recNo);
  // Threads that read and parse batches beside the decoding thread (and, at most seven, that
  // help orphan removal); -1: chosen from the processors and the table's size, 0: the
  // decoding thread reads and parses itself and orphan removal runs on the scan thread.
  int FMFTParseThreads = -1;
  // The parse threads a read of a table of that many records uses.
  int MFTParseThreadsFor(int64_t records) const;

protected:
  // The first place the volume did not deliver a batch, and the records lost that way;
  // set by the decoding thread, read once it has stopped.
  std::string FReadShortfall;
  int64_t FReadMissing = 0;
  // ==== end of parallel table read ====

  // ==== CSV/TSV import (engine/csv/) ====
public:
  // Reads an export back into records: TAB-separated when tsv, else comma-separated; size
  // (bytes, at least 1) scales the progress. False with line the number of the line that
  // could not be taken (an invalid date, a "." or ".." in a path), or 0 when no folder was
  // found (a blank root is then added). Raises nothing; a stream that fails mid-way ends the
  // import like the end of the file. Blocks of lines are parsed on that many threads (0: as
  // many as the machine and the size call for; 1: all in the calling thread).
  bool ImportCSVStream(std::istream& in, bool tsv, uint64_t size, bool& HasFilesFlag, int64_t& line,
                       int threads = 0);
  // The same for a file; raises EEngineError when it cannot be opened.
  bool ImportCSVFile(const std::u16string& path, bool& HasFilesFlag, int64_t& line);
  // Why the last import failed ("invalid date", ...), empty when it did not.
  std::u16string ImportFailure;
  // Rows the last import skipped, each "line N: why"; the rest of the file was read.
  std::vector<std::u16string> ImportWarnings;
  // ==== end of CSV/TSV import ====

  // ==== file view (engine/filelist/) ====
public:
  // FFileList in the order of FViewOrderBy, for the file view's merge. A copy, so that
  // FFileList keeps the positions its number index points at. Filled by SortScanResults.
  std::vector<PMFT_RECORD> FViewOrder;
  int (*FViewOrderBy)(const TMFT_RECORD*, const TMFT_RECORD*) = nullptr;
  // ==== end of file view ====
};

using PNTFS_FILES = TNTFS_FILES*;

}  // namespace quarnel::engine
