#pragma once
// Finding duplicate files over all scan results: records that share their normalised name
// (NormalizeDupName), their total size, their counts of files and folders below and, in the
// stricter mode, their modification time to within kDuplicateDateTolerance.
//
// The window's thread takes a snapshot of what the grouping reads (TDupCandidate) and hands
// it to a worker thread owned by the finder, which normalises the names, sorts a key array
// and forms the groups; the records themselves are only written by Apply, again on the
// window's thread. So the window stays free while a million records are grouped, and no
// record ever holds a group from a search that did not finish.
//
// The readers must outlive the finder (its destructor stops and waits for the worker), and
// their names must not change while it runs.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/records/TMFT_RECORD.h"

namespace quarnel::engine {

class TNTFS_FILES;

// The duplicate modes, as the "Duplicate Files" choice numbers them.
enum TDupMode : int {
  dmNone = 0,
  dmNameSize = 1,
  dmNameSizeDate = 2,
};

// What the grouping reads of one record.
struct TDupCandidate {
  PMFT_RECORD Rec = nullptr;
  std::u16string_view Name;        // the record's own name (points into its reader's store)
  std::u16string_view Normalized;  // filled by the worker
  uint64_t Size = 0;               // SubFoldersTotSize
  uint64_t Alloc = 0;              // SubFoldersTotSizeAlloc
  int32_t Files = 0, Dirs = 0;     // SubFoldersNumFiles, SubFoldersNumDirs
  TDateTime Date = 0;              // ModifiedDate, UTC
  int32_t SortNameIndex = 0;
  uint32_t Order = 0;  // position in the snapshot: sources in order, then list order
};

// The sort order of the key array: normalised name, size (largest first), files and folders
// below (most first), the exact date (newest first, dates that are no number last), then
// name order and snapshot position. A strict weak ordering with no two candidates equal.
bool DuplicateKeyLess(const TDupCandidate& a, const TDupCandidate& b);

// Whether a candidate joins the group whose first member (in key order) is anchor.
bool DuplicateMatches(const TDupCandidate& anchor, const TDupCandidate& c, TDupMode mode);

// The groups: Members holds every grouped record, group after group, each group in key
// order; group g is Members[Starts[g]] up to Members[Starts[g + 1]] (Starts ends with
// Members.size()).
struct TDupGroups {
  std::vector<PMFT_RECORD> Members;
  std::vector<size_t> Starts{0};
  size_t Count() const { return Starts.size() - 1; }
};

// The candidates of all readers, in source order and each reader's list order. Nil slots,
// records marked deleted and records whose size and allocated size are both 0 never group
// and are left out.
std::vector<TDupCandidate> TakeDuplicateCandidates(const std::vector<TNTFS_FILES*>& m);

// The whole search on the calling thread (the worker runs it): false when cancel was set
// before it ended. percent rises from 0 to 100.
bool GroupDuplicates(std::vector<TDupCandidate>& candidates, TDupMode mode, TDupGroups& groups,
                     const std::atomic<bool>& cancel, std::atomic<int>& percent);

// Every record of the readers lets go of its group (the groups are freed).
void ClearDuplicateGroups(const std::vector<TNTFS_FILES*>& m);
// Clears every group, then gives each group's members one shared TDUPFILES.
void ApplyDuplicateGroups(const std::vector<TNTFS_FILES*>& m, const TDupGroups& groups);

class TDuplicateFinder {
public:
  // Takes the snapshot on the calling thread, which must own the records, and starts the
  // worker (or, when no thread can be had, searches before returning).
  TDuplicateFinder(const std::vector<TNTFS_FILES*>& m, TDupMode mode);
  ~TDuplicateFinder();
  TDuplicateFinder(const TDuplicateFinder&) = delete;
  TDuplicateFinder& operator=(const TDuplicateFinder&) = delete;

  TDupMode Mode() const { return FMode; }
  // 0 to 100; any thread.
  int Percent() const { return FPercent.load(std::memory_order_relaxed); }
  // The worker has ended (searched to the end or stopped); any thread.
  bool Finished() const { return FFinished.load(std::memory_order_acquire); }
  // Asks the worker to stop; any thread.
  void Cancel() { FCancel.store(true, std::memory_order_relaxed); }
  // Waits for the worker to end.
  void Wait();
  // After the worker ended: true when the search went to the end, and then the groups;
  // Failed when it ended early for want of memory rather than by Cancel.
  bool Complete() const { return FComplete; }
  bool Failed() const { return FFailed; }
  const TDupGroups& Groups() const { return FGroups; }

private:
  void Run();

  TDupMode FMode;
  std::vector<TDupCandidate> FCandidates;
  TDupGroups FGroups;
  bool FComplete = false, FFailed = false;
  std::atomic<bool> FCancel{false};
  std::atomic<bool> FFinished{false};
  std::atomic<int> FPercent{0};
  std::thread FWorker;
};

}  // namespace quarnel::engine
