// The master-file-table read: raw records in batches through a ring of buffers to
// the decoding thread, then the deferred records, orphan removal and the root.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "engine/EngineError.h"
#include "engine/TNTFS_FILES.h"
#include "engine/ntfs/TNTFS_ProcessThread.h"
#include "platform/DebugLog.h"
#include "platform/memory/ZeroedBlock.h"
#include "platform/text/Utf.h"
#include "platform/thread/ParallelFor.h"
#include "platform/volume/TVolume.h"
#include "platform/walk/TDirLister.h"

namespace quarnel::engine {

using platform::DebugLog;

namespace {

constexpr int kBatchRecords = 256;
// The ring of batch buffers, and how many batches (or free buffers) wake a sleeping side.
constexpr int kRingBatches = 16;
constexpr int kWakeBatches = 4;
// With parse threads, fewer and larger hand-overs: a wake-up costs them more than they gain,
// and the decoding thread, which makes most of them, is the one every other thread waits
// for. Half the ring (as many as one wake-up can free).
constexpr int kWakeBatchesParsed = 32;
// With parse threads, batches the scan thread may hand over beyond the ring: a scan thread
// slow to wake then does not leave them without work. A cancelled read still assembles
// what was handed over, so this stays a small part of a large table.
constexpr int kPlanAhead = 128;
constexpr int kRingBatchesPerParser = 6;  // so every parse thread finds work while a batch waits
constexpr size_t kPopulateAhead = 8192;   // records
// Parse threads: only for tables this large, and never more than this many (the decoding
// thread assembles in record order and stops gaining from more).
constexpr int64_t kParallelFrom = 32768;  // records
constexpr int kMaxParseThreads = 8;
// Orphan removal on several threads: only for this many records, and at most this many.
constexpr int64_t kParallelOrphansFrom = 65536;
constexpr int kMaxOrphanThreads = 8;
constexpr size_t kOrphanPiece = 8192;  // records a thread takes at a time
// Folders a thread takes at a time: each may walk up its chain, so fewer, on more threads.
constexpr size_t kOrphanFolderPiece = 1024;
constexpr int kProgressEvery = 50;  // batches
constexpr uint64_t kRootRecord = 5;
constexpr int kMaxDepth = 256;

class TReadFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace

void TNTFS_FILES::PrepareMFTLists(int64_t records) {
  FMFTRecordLimit = records;
  const size_t n = static_cast<size_t>(records);
  FFileList.reserve(n);
  // The folder list too: growing it while the read runs would change the address space under
  // every thread bringing pages in. Only the pages used come in.
  FDirList.reserve(n);
  // Zeroing the indices would take every page fault here, before the read begins: the fresh
  // pages of both come in on several threads at once first.
  std::vector<int32_t>* const indices[] = {&FFileListIndex, &FDirListIndex};
  for (std::vector<int32_t>* index : indices) {
    index->clear();
    index->reserve(n);
  }
  const std::span<std::byte> fresh[] = {
      {reinterpret_cast<std::byte*>(FFileListIndex.data()), n * sizeof(int32_t)},
      {reinterpret_cast<std::byte*>(FDirListIndex.data()), n * sizeof(int32_t)}};
  platform::TZeroedBlock::PopulateRanges(fresh, 512);
  for (std::vector<int32_t>* index : indices) index->assign(n, 0);
  FNumberSlots = platform::TZeroedArray<TMftNumberSlot>(n);
  FSizeless.clear();
  FUnparented.clear();
  FOOSFileList.clear();
  FOOSCount = 0;
  FMisplacedRecords = 0;
  FProgressFiles = 0;
  FProgressDirs = 0;
}

void TNTFS_FILES::FreeMFTLists() {
  // The number slots are a large block: its pages go back on several threads.
  FNumberSlots.DropPages();
  FNumberSlots = {};
  FSizeless = {};
  FUnparented = {};
  FOOSFileList = {};
  FOOSCount = 0;
}

void TNTFS_FILES::AddHardLinks(THardLinkList& links, uint64_t /*recNo*/) {
  for (TMFT_DECODED& copy : links) {
    bool slotTaken = false;
    AddMFTRecord(copy, true, slotTaken);
  }
  links.clear();
}

void TNTFS_FILES::ReportMFTProgress(int64_t next, int64_t total) {
  if (!OnProgress) return;
  const int64_t deferred = FOOSCount.load(std::memory_order_relaxed);
  const int64_t dirs = FProgressDirs.load(std::memory_order_relaxed);
  const int64_t files = FProgressFiles.load(std::memory_order_relaxed);
  const int64_t whole = total + deferred;
  const int percent = whole > 0 ? int(std::min<int64_t>(100, next * 100 / whole)) : 0;
  OnProgress(index, percent, files, dirs);
}

int TNTFS_FILES::MFTParseThreadsFor(int64_t records) const {
  if (FMFTParseThreads >= 0) return std::min(FMFTParseThreads, kMaxParseThreads);
  // A small table is read before a thread would have started.
  if (records < kParallelFrom) return 0;
  return std::clamp(platform::UsableProcessorCount() - 1, 0, kMaxParseThreads);
}

void TNTFS_FILES::ReadBatches() {
  const uint32_t R = FVolData.BytesPerFileRecordSegment;
  const bool dump = FDescriptor.Kind == TSourceKind::Dump;
  int64_t N = NumMFTRecords;
  int64_t next = 0;
  // The first place the volume did not deliver what was asked, reported once the read ends.
  FReadShortfall.clear();
  FReadMissing = 0;
  int64_t missing = 0;  // records read by number that could not be read, counted with a shortfall

  if (!dump && !FUseReadMFTFunction && !LocateMFTRecord(0)) {
    DebugLog("Record 0 cannot be located; reading records by number");
    FUseReadMFTFunction = true;
  }
  // The decoding thread would take a page fault every few records it stores: the scan
  // thread, which mostly waits for buffers, brings the pages in a little ahead instead.
  const std::span<std::byte> recordPages = FStore.ReserveRecords(size_t(N));
  const std::span<std::byte> listPages(reinterpret_cast<std::byte*>(FFileList.data()),
                                       FFileList.capacity() * sizeof(PMFT_RECORD));
  size_t populated = 0;  // records
  auto populateAhead = [&](int64_t records) {
    const size_t to = size_t(records) + kPopulateAhead;
    platform::TZeroedBlock::Populate(recordPages, populated * sizeof(TMFT_RECORD), to * sizeof(TMFT_RECORD));
    platform::TZeroedBlock::Populate(listPages, populated * sizeof(PMFT_RECORD), to * sizeof(PMFT_RECORD));
    populated = std::max(populated, to);
  };
  const int parsers = MFTParseThreadsFor(N);
  if (parsers == 0) populateAhead(0);
  std::optional<TNTFS_ProcessThread> thread;
  // No more buffers than the table has batches.
  const int ring =
      int(std::min<int64_t>(kRingBatches + kRingBatchesPerParser * parsers, N / kBatchRecords + 2));
  thread.emplace(*this, uint64_t(N), kBatchRecords, ring, parsers > 0 ? kWakeBatchesParsed : kWakeBatches,
                 parsers, parsers > 0 ? kPlanAhead : 0);
  if (parsers > 0) thread->PopulateAhead(recordPages, listPages);
  ReportMFTProgress(0, N);
  try {
    for (int64_t pass = 1; next < N; ++pass) {
      int n = 0;
      if (dump) {
        const int64_t available = int64_t(FDumpBodySize / R) - next;
        if (available <= 0) throw TReadFailure("Did not read correct number of bytes");
        n = int(std::min<int64_t>({available, kBatchRecords, N - next}));
        if (thread->WasError()) throw TReadFailure(thread->ErrorMessage());
        thread->QueueRead(uint64_t(next), n, uint64_t(next) * R, true);
      } else {
        std::optional<TDiskPos> pos;
        if (!FUseReadMFTFunction) {
          pos = LocateMFTRecord(uint64_t(next));
          if (!pos) {
            DebugLog("Record " + std::to_string(next) + " cannot be located; reading records by number");
            FUseReadMFTFunction = true;
          }
        }
        if (!FUseReadMFTFunction && pos->Count >= 1) {
          n = int(std::min<int64_t>({int64_t(std::min<uint64_t>(pos->Count, kBatchRecords)), N - next}));
          if (thread->WasError()) throw TReadFailure(thread->ErrorMessage());
          thread->QueueRead(uint64_t(next), n, pos->Position, false);
        } else {
          n = 1;
          const std::span<uint8_t> buffer = thread->NextBuffer();
          if (!ReadMFTRecord(uint64_t(next), buffer.first(R))) ++missing;
          if (thread->WasError()) throw TReadFailure(thread->ErrorMessage());
          thread->QueueBatch(uint64_t(next), n, true);
        }
      }
      if (parsers == 0) populateAhead(next + n);
      next += n;
      if (Cancelled()) N = next;
      if (pass % kProgressEvery == 0) ReportMFTProgress(next, N);
    }
  } catch (const std::exception& e) {
    SetError(platform::Utf8ToUtf16(e.what()));
  }
  // The read's last batches take a few milliseconds more to assemble: meanwhile the threads
  // of the passes after it (orphans, roll-up) are started, so they find them waiting.
  if (parsers > 0) platform::PrepareParallelThreads(size_t(platform::UsableProcessorCount()));
  thread->WaitIdle();
  const bool threadFailed = thread->WasError();
  const std::string threadMessage = threadFailed ? thread->ErrorMessage() : std::string();
  thread.reset();
  if (threadFailed && !WasError) SetError(platform::Utf8ToUtf16(threadMessage));
  missing += FReadMissing;
  if (!FReadShortfall.empty() && !WasError) {
    SetError(platform::Utf8ToUtf16(FReadShortfall + "; " + std::to_string(missing) + " records missing"));
  }
  ReportMFTProgress(next, N);
}

void TNTFS_FILES::DoMFTRead() {
  if (!FVolume) {
    SetError(u"The source was closed after its first read");
    return;
  }
  const uint32_t R = FVolData.BytesPerFileRecordSegment;
  if (!ValidRecordSize(R) || !ValidClusterSize(FVolData.BytesPerCluster)) {
    SetError(u"Bad record or cluster size");
    CloseSource();
    return;
  }
  NumMFTRecords = FVolData.MftValidDataLength > 0 ? FVolData.MftValidDataLength / R : 0;
  try {
    PrepareMFTLists(NumMFTRecords);
    ReadBatches();
    ProcessOutOfSequenceRecords();
    if (FMisplacedRecords > 0) {
      const std::string text = std::to_string(FMisplacedRecords) +
                               " records of the master file table were skipped: each lies at the "
                               "place of another record number (clusters mapped twice, or a wrong "
                               "record size)";
      DebugLog(text);
      AddWarning(platform::Utf8ToUtf16(text));
    }
    ReportMFTProgress(100, 100);
    RemoveOrphans();
    if (FDescriptor.Kind == TSourceKind::Dump && FDumpPromisedBytes > FDumpBodySize && !WasError &&
        !Cancelled()) {
      SetError(platform::Utf8ToUtf16("Did not read correct number of bytes: the dump holds " +
                                     std::to_string(FDumpBodySize) + " of the " +
                                     std::to_string(FDumpPromisedBytes) + " bytes its trailer promises"));
    }
  } catch (const std::exception& e) {
    SetError(platform::Utf8ToUtf16(e.what()));
  }
  CloseSource();
  FreeMFTLists();
  const int64_t root = SearchDirRec(kRootRecord);
  MFTRoot = root >= 0 ? FDirList[root] : nullptr;
  // A read that ended before the root's own record keeps its placeholder: name it.
  if (MFTRoot && MFTRoot->FilenameLen == 0) {
    FStore.SetName(*MFTRoot, FMFTRootName);
    MFTRoot->FileRecFlags = 3;
  }
}

void TNTFS_FILES::ProcessOutOfSequenceRecords() {
  const size_t R = FVolData.BytesPerFileRecordSegment;
  const size_t entry = 8 + R;
  TMFT_WORKRECORD work;
  THardLinkList links;
  for (size_t at = 0; at + entry <= FOOSFileList.size(); at += entry) {
    uint64_t recNo;
    std::memcpy(&recNo, FOOSFileList.data() + at, 8);
    const std::span<uint8_t> raw(FOOSFileList.data() + at + 8, R);
    if (!DecodeMFTRecord(raw, work, recNo, links, false, true, true)) continue;
    bool slotTaken = false;
    AddMFTRecord(work, false, slotTaken);
    AddHardLinks(links, recNo);
  }
  FOOSFileList.clear();
  FOOSCount = 0;
}

void TNTFS_FILES::RemoveOrphans() {
  const int64_t ri = SearchDirRec(kRootRecord);
  const PMFT_RECORD root = ri >= 0 ? FDirList[ri] : nullptr;
  // Parents are folders: each folder's distance to the root is found once and remembered, so
  // a record costs one step, not a walk to the root. It is kept in the folder itself, in its
  // name-order field, which nothing has set yet (and which is 0 again when the passes end),
  // so a record's step reads only its parent; only folders the folder list holds keep one.
  // What is remembered depends only on the tree (a folder's exact distance, or that its
  // chain ends without the root), so ranges looked at side by side share one memory: a
  // racing thread can only store the same value.
  constexpr uint32_t kUnknown = 0, kNoRoot = UINT32_MAX;
  static_assert(sizeof(TMFT_RECORD::SortNameIndex) == sizeof(uint32_t));
  // The orphans among list[from, to): records more than `most` steps from the root.
  auto findOrphans = [this, root](const std::vector<PMFT_RECORD>& list, size_t from, size_t to, uint32_t most,
                                  std::vector<size_t>& orphans) {
    auto distance = [](const TMFT_RECORD* p) {
      auto* field = reinterpret_cast<uint32_t*>(&const_cast<TMFT_RECORD*>(p)->SortNameIndex);
      return std::atomic_ref<uint32_t>(*field);
    };
    std::vector<std::pair<const TMFT_RECORD*, uint32_t>> path;  // (folder, its step from the record)
    auto placeOf = [&](const TMFT_RECORD* p) {
      const int64_t i = SearchDirRec(p->RecNo);
      return i >= 0 && FDirList[i] == p ? i : -1;
    };
    // Steps from r up to the root (1 for a child of the root), or kNoRoot when the root is
    // not within kMaxDepth of r or the chain ends without it.
    auto stepsToRoot = [&](const TMFT_RECORD* r) {
      path.clear();
      uint32_t steps = kNoRoot;
      bool ended = false;
      const TMFT_RECORD* p = r->ParentMFTRec;
      for (uint32_t k = 1; k <= uint32_t(kMaxDepth); ++k, p = p->ParentMFTRec) {
        if (!p) {
          ended = true;
          break;
        }
        if (p == root) {
          steps = k;
          break;
        }
        const uint32_t known = distance(p).load(std::memory_order_relaxed);
        if (known != kUnknown) {
          if (known == kNoRoot) {
            ended = true;
          } else {
            steps = k + known;
          }
          break;
        }
        path.emplace_back(p, k);
      }
      // Folders on the way learn their own distance; a chain cut by the depth bound or a
      // cycle teaches nothing (a folder higher up may still be near enough).
      if (steps != kNoRoot || ended) {
        for (const auto& [q, k] : path) {
          if (placeOf(q) >= 0)
            distance(q).store(steps == kNoRoot ? kNoRoot : steps - k, std::memory_order_relaxed);
        }
      }
      return steps;
    };
    for (size_t i = from; i < to; ++i) {
      // Parents lie all over a volume in use: ask early for what the coming records look up
      // (the record, then its parent's distance), each step reading only what the step
      // before fetched.
      if (i + 16 < to && list[i + 16]) __builtin_prefetch(&list[i + 16]->ParentMFTRec);
      if (i + 8 < to && list[i + 8] && list[i + 8]->ParentMFTRec)
        __builtin_prefetch(&list[i + 8]->ParentMFTRec->SortNameIndex);
      const PMFT_RECORD r = list[i];
      if (!r || r == root) continue;
      bool orphan;
      if (root) {
        orphan = stepsToRoot(r) > most;
      } else {
        // Without a root a record stays when its chain ends within the depth.
        const TMFT_RECORD* p = r->ParentMFTRec;
        for (int k = 0; k < kMaxDepth && p; ++k) p = p->ParentMFTRec;
        orphan = p != nullptr;
      }
      if (orphan) orphans.push_back(i);
    }
  };
  // A large list is looked at by several threads: a pass reads every record of it. They
  // take pieces in turn, so a thread that starts late takes fewer. Gives the places found.
  const int helperThreads = FMFTParseThreads >= 0 ? std::min(FMFTParseThreads, kMaxOrphanThreads - 1)
                            : FFileList.size() >= size_t(kParallelOrphansFrom)
                                ? std::clamp(platform::UsableProcessorCount() - 1, 0, kMaxOrphanThreads - 1)
                                : 0;
  auto pass = [&](const std::vector<PMFT_RECORD>& list, size_t piece, uint32_t most) {
    const size_t n = list.size();
    const size_t parts = std::min(size_t(helperThreads), n / piece) + 1;
    std::vector<std::vector<size_t>> found(parts);
    std::vector<std::exception_ptr> failed(parts);
    std::atomic<size_t> next{0};
    auto part = [&](size_t k) {
      try {
        for (size_t from; (from = next.fetch_add(piece, std::memory_order_relaxed)) < n;)
          findOrphans(list, from, std::min(n, from + piece), most, found[k]);
      } catch (...) {
        failed[k] = std::current_exception();
        next.store(n);
      }
    };
    // A thread that could not be had leaves its pieces to the others.
    platform::ParallelFor(parts, parts, [&](size_t k, size_t, size_t) { part(k); });
    for (const std::exception_ptr& e : failed)
      if (e) std::rethrow_exception(e);
    std::vector<size_t> places;
    for (const auto& f : found) places.insert(places.end(), f.begin(), f.end());
    return places;
  };
  auto forgetDistances = [this] {
    for (PMFT_RECORD d : FDirList)
      if (d) d->SortNameIndex = 0;
  };
  std::vector<size_t> places;
  try {
    // Every parent is a folder: when each folder reaches the root with a step to spare, a
    // record with a parent is within reach, and only the files listed without one are left.
    // Otherwise every record is looked at (the folders' distances are known by then).
    if (root && !FOrphansRecordByRecord &&
        pass(FDirList, kOrphanFolderPiece, uint32_t(kMaxDepth) - 1).empty()) {
      for (const uint32_t i : FUnparented)
        if (FFileList[i] && !FFileList[i]->ParentMFTRec) places.push_back(i);
    } else {
      places = pass(FFileList, kOrphanPiece, uint32_t(kMaxDepth));
    }
  } catch (...) {
    forgetDistances();
    throw;
  }
  forgetDistances();
  if (places.empty()) return;
  DebugLog("RemoveOrphans: " + std::to_string(places.size()));
  std::vector<PMFT_RECORD> orphans;
  orphans.reserve(places.size());
  for (const size_t i : places) orphans.push_back(FFileList[i]);
  std::sort(orphans.begin(), orphans.end());
  for (PMFT_RECORD& r : FDirList)
    if (r && std::binary_search(orphans.begin(), orphans.end(), r)) r = nullptr;
  for (const size_t i : places) {
    FreeMFTRecord(*FFileList[i]);
    FFileList[i] = nullptr;
  }
}

void TNTFS_FILES::CloseSource() { FVolume.reset(); }

}  // namespace quarnel::engine
