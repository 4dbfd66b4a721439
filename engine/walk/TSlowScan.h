#pragma once
// One folder walk of a reader: lists folders the newer way (getdents64 + statx) or the
// older way (readdir + fstatat), spreads sub-folders over worker threads and stores the
// entries as records numbered from 24 in the order taken (the root is 5).
//
// Lives on the scan thread's stack for one ProcessMFTRecords; every worker has stopped and
// been joined before it is gone. Each thread builds a folder's records in its own store and
// numbers the whole folder with one atomic step; the records reach the reader's lists, in
// number order, on the scan thread once every worker has stopped, so no lock guards the
// lists while walking. The counters and the score are atomics; the reader's SlowScanCrit
// guards the hard-link set, FPoolCrit the offers and the workers.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/TNTFS_FILES.h"
#include "engine/filter/TFilterBudget.h"
#include "engine/walk/TSlowScanThread.h"
#include "engine/walk/TWalkExclude.h"
#include "platform/walk/TDirLister.h"

namespace quarnel::engine {

// The sub-folders of one folder a thread is walking, and which of them it has offered.
struct TSlowScanFrame {
  std::vector<TSlowScanJob>* SubFolders = nullptr;
  std::vector<std::shared_ptr<TSlowScanOffer>> Offers;
  size_t Current = 0;    // the sub-folder walked now; earlier ones are done
  size_t NextOffer = 1;  // the first not offered yet
};

// What one thread needs to walk folders: its store, its filter and its buffers.
struct TSlowScanContext {
  TSlowScanContext(TRecordStore& store, const std::u16string& exclude, bool fullPath)
      : Store(store), Exclude(exclude, fullPath) {}
  TRecordStore& Store;
  TWalkExclude Exclude;
  platform::TDirListing Listing;
  std::u16string Name;
  std::vector<PMFT_RECORD> Batch;
  // Numbered records not yet in the reader's lists: runs of records that lie side by side
  // in Store and have consecutive numbers (a folder's entries, split where a chunk ends).
  struct TRun {
    uint64_t FirstRecNo;
    PMFT_RECORD First;
    size_t Count;
  };
  std::vector<TRun> Runs;
  std::vector<std::pair<uint64_t, PMFT_RECORD>> AddedFolders;
  std::vector<TSlowScanFrame*> Frames;  // the folders being walked, shallowest first
  // Folders this thread keeps open while it walks below them, shallowest first: a folder
  // below one opens relative to the nearest, by the rest of its path.
  struct THeld {
    int Fd;
    const std::string* Path;
  };
  std::vector<THeld> Held;
  std::vector<std::pair<PMFT_RECORD, int>> Unread;  // folders no way could list, with the errno
  std::vector<uint32_t> LinkEntries;    // batch positions of files with more than one name
  std::vector<std::pair<uint64_t, uint64_t>> LinkIds;  // their (device, inode)
};

// One large listing whose stat calls are shared out: pieces are claimed in turn by the
// thread that lists the folder and by idle walk threads.
struct TStatShare {
  const std::function<void(size_t, size_t)>* StatRange = nullptr;
  size_t Count = 0;
  std::atomic<size_t> Next{0};
  int Helpers = 0;  // threads inside its pieces besides the owner; guarded by FPoolCrit
  bool Open() const { return Next.load(std::memory_order_relaxed) < Count; }
};

class TSlowScan : private platform::TStatSharer {
public:
  TSlowScan(TNTFS_FILES& reader, std::u16string exclude, bool fullPath);
  ~TSlowScan();  // stops and joins the workers
  TSlowScan(const TSlowScan&) = delete;
  TSlowScan& operator=(const TSlowScan&) = delete;

  // Makes the root and walks the whole source; returns when done or cancelled.
  void Run();

  void SlowScanFolderAlloc(TSlowScanThread* W, TSlowScanContext& ctx, const TSlowScanJob& job);
  void SlowScanFolder(TSlowScanThread* W, TSlowScanContext& ctx, const TSlowScanJob& job, bool forced);
  // Offers a sub-folder to the workers (starting one when fewer than the limit run and none
  // waits), or nil when no worker is allowed or enough offers wait already.
  std::shared_ptr<TSlowScanOffer> TryStartSlowScanThread(const TSlowScanJob& job);
  // Waits until no worker holds a job, reporting progress; honours cancel.
  void WaitForSlowScanThreads();

  // A worker's life: take offers until the walk stops.
  void WorkerLoop(TSlowScanThread& W, TSlowScanContext& ctx);
  // A walk thread failed: the walk stops, and starts again the older way.
  // Walks one offered sub-tree; any exception becomes the walk's failure.
  void RunJob(TSlowScanThread* W, TSlowScanContext& ctx, const TSlowScanJob& job);
  void WorkerFailed(const char* what);
  bool Stopping() const;

  // The progress score so far, 0 to 1 (1 once every leaf folder has added its share).
  double Score() const { return FTotScore.load(); }

private:
  void MakeRoot();
  // Opens a job's folder: by name below its open parent, else by the rest of its path below
  // the nearest folder this thread holds open, else by its whole path (at any depth).
  int OpenJobFolder(const TSlowScanContext& ctx, const TSlowScanJob& job) const;
  void StopWorkers();   // LetWorkersGo, then JoinWorkers
  void LetWorkersGo();  // tells every worker to stop after its job
  void JoinWorkers();   // waits for them
  // Hands every numbered record to the reader's lists in number order.
  void MergeRecords();
  void Restart();
  // Turns one listing into records (excluded entries dropped) and numbers them in one
  // step; fills subFolders with the folders to descend into.
  void StoreListing(TSlowScanContext& ctx, const TSlowScanJob& job, bool newer,
                    std::vector<TSlowScanJob>& subFolders);
  // The listed folder's child list and totals from the records just stored.
  void StoreFolderSums(TSlowScanContext& ctx, const TSlowScanJob& job);
  void Report(bool force);
  // Runs the pieces of a large listing's stat calls here and on idle walk threads.
  void Share(size_t count, const std::function<void(size_t, size_t)>& statRange) override;
  static void RunPieces(TStatShare& share);
  // Helps with some open share; false when there is none. lock holds FPoolCrit and is
  // released while helping.
  bool HelpWithShare(std::unique_lock<std::mutex>& lock);
  // Brings in one slice of the pages the merge will fill (scan thread, while it waits);
  // false when nothing is left to do.
  bool PrepareListsStep();
  struct TPrepared {
    size_t Count = 0;  // records the lists are being made ready for
  } FPrepared;
  size_t FListBase = 0;  // the reader's list length before the walk's records
  bool OnScanThread(const TSlowScanThread* W) const { return W == nullptr; }
  // Walks the sub-folders of one folder: offered ones that a worker took are skipped.
  template <typename WalkOne>
  void WalkSubFolders(TSlowScanThread* W, TSlowScanContext& ctx, std::vector<TSlowScanJob>& subFolders,
                      bool offer, WalkOne walkOne);
  // Offers sub-folders waiting in this thread's frames, shallowest first, while the
  // workers have fewer offers than there are workers.
  void OfferWaitingFolders(TSlowScanContext& ctx);

  TNTFS_FILES& FNF;
  const platform::TDirLister& FLister;
  std::u16string FExcludeText;
  bool FFullPath;
  int FMaxWorkers = 0;  // workers while the walk finds what it lists in the cache
  // A cold cache makes the walk wait on the disk, not on the processors: once the walk is
  // seen reading from the disk, up to FColdWorkers keep more requests in flight (0: the
  // limit is fixed). Grows only; scan thread.
  std::atomic<int> FWorkerLimit{0};
  int FColdWorkers = 0;
  int WorkerLimit() const { return FWorkerLimit.load(std::memory_order_relaxed); }
  struct TColdWatch {
    int64_t LastMs = 0;
    int64_t LastInBlocks = -1;
  } FColdWatch;
  void WatchForColdCache();

  std::mutex& Crit() { return FNF.SlowScanCrit; }

  // Shared by every walk thread.
  std::atomic<uint64_t> FNextRecNo{24};
  std::atomic<int64_t> FTotFolders{0};
  std::atomic<int64_t> FTotFiles{0};
  std::atomic<double> FTotScore{0};
  std::atomic<int64_t> FTotFoldersProcessed{0};
  std::atomic<bool> FFailed{false};
  TFilterBudget FBudget;  // the exclude filter's regular expressions, over the whole walk
  std::string FFailure;  // guarded by FNF.SlowScanCrit, as FLinksSeen

  // The offers and the workers, guarded by FPoolCrit (never held with SlowScanCrit).
  std::mutex FPoolCrit;
  std::condition_variable FPoolWake;  // an offer came, or the workers must stop
  std::condition_variable FAllIdle;
  std::deque<std::shared_ptr<TSlowScanOffer>> FPool;  // oldest (shallowest) first
  std::vector<TStatShare*> FShares;                   // listings whose stat calls may be helped with
  std::condition_variable FShareDone;                 // a helper left a share
  std::vector<std::unique_ptr<TSlowScanThread>> SlowScanThreads;
  std::vector<std::unique_ptr<TSlowScanThread>> FLeaving;    // told to stop, not joined yet
  std::vector<std::unique_ptr<TSlowScanContext>> FContexts;  // [0]: the scan thread's
  int FBusy = 0;                                             // workers holding a job
  int FSleepers = 0;                                         // workers waiting for an offer
  bool FStopWorkers = false;
  std::atomic<int> FAvailable{0};  // offers nobody has taken yet
  struct TLinkHash {
    size_t operator()(const std::pair<uint64_t, uint64_t>& p) const {
      return p.first * 0x9E3779B97F4A7C15ull ^ p.second;
    }
  };
  std::unordered_set<std::pair<uint64_t, uint64_t>, TLinkHash> FLinksSeen;

  int64_t FLastReport = 0;  // steady-clock milliseconds; scan thread only
  PMFT_RECORD FRoot = nullptr;
  uint64_t FRootDevice = 0;
};

// The compressed (allocated) size of a file, 0 when it cannot be asked.
uint64_t GetCompressedAllocation(const platform::TDirLister& lister, const std::string& path);

}  // namespace quarnel::engine
