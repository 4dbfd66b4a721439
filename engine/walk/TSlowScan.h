#pragma once
// One folder walk of a reader: lists folders the newer way (getdents64 + statx) or the
// older way (readdir + fstatat), spreads sub-folders over worker threads and stores the
// entries as records numbered from 24 in the order taken (the root is 5).
//
// Lives on the scan thread's stack for one ProcessMFTRecords; every worker has stopped and
// been joined before it is gone. The shared counters, the reader's lists and the worker
// list are guarded by the reader's SlowScanCrit; each thread builds a folder's records in
// its own store and adds them to the lists in one locked step per folder.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/TNTFS_FILES.h"
#include "engine/walk/TSlowScanThread.h"
#include "engine/walk/TWalkExclude.h"
#include "platform/walk/TDirLister.h"

namespace quarnel::engine {

// What one thread needs to walk folders: its store, its filter and its buffers.
struct TSlowScanContext {
  TSlowScanContext(TRecordStore& store, const std::u16string& exclude, bool fullPath)
      : Store(store), Exclude(exclude, fullPath) {}
  TRecordStore& Store;
  TWalkExclude Exclude;
  platform::TDirListing Listing;
  std::u16string Name;
  std::vector<PMFT_RECORD> Batch;
  std::vector<uint32_t> LinkEntries;  // batch positions of files with more than one name
  std::vector<std::pair<uint64_t, uint64_t>> LinkIds;  // their (device, inode)
};

class TSlowScan {
public:
  TSlowScan(TNTFS_FILES& reader, std::u16string exclude, bool fullPath);
  ~TSlowScan();  // stops and joins the workers
  TSlowScan(const TSlowScan&) = delete;
  TSlowScan& operator=(const TSlowScan&) = delete;

  // Makes the root and walks the whole source; returns when done or cancelled.
  void Run();

  void SlowScanFolderAlloc(TSlowScanThread* W, TSlowScanContext& ctx, const TSlowScanJob& job);
  void SlowScanFolder(TSlowScanThread* W, TSlowScanContext& ctx, const TSlowScanJob& job, bool forced);
  // A worker holding job, or nil when none is free or allowed; the caller starts it.
  TSlowScanThread* TryStartSlowScanThread(const TSlowScanJob& job);
  // Waits until no worker holds a job, reporting progress; honours cancel.
  void WaitForSlowScanThreads();

  // Called by a worker whose walk threw: the walk then stops and starts again the older way.
  void WorkerFailed(const char* what);
  // A worker finished its job.
  void WorkerIdle(TSlowScanThread& W);
  bool Stopping() const;

  // Locked by workers while they wait for a job.
  std::mutex& Crit() { return FNF.SlowScanCrit; }
  TNTFS_FILES& Reader() { return FNF; }
  const std::u16string& ExcludeText() const { return FExcludeText; }
  bool FullPath() const { return FFullPath; }

private:
  void MakeRoot();
  void StopWorkers();
  // Turns one listing into records (excluded entries dropped) and adds them in one locked
  // step; fills subFolders with the folders to descend into.
  void StoreListing(TSlowScanContext& ctx, const TSlowScanJob& job, bool newer, std::vector<TSlowScanJob>& subFolders);
  void Report(bool force);
  bool OnScanThread(const TSlowScanThread* W) const { return W == nullptr; }

  TNTFS_FILES& FNF;
  const platform::TDirLister& FLister;
  std::u16string FExcludeText;
  bool FFullPath;
  int FMaxWorkers = 0;

  // Guarded by FNF.SlowScanCrit.
  uint64_t FNextRecNo = 24;
  int64_t FTotFolders = 0;
  int64_t FTotFiles = 0;
  int64_t FTotFoldersProcessed = 0;
  double FTotScore = 0;
  int FBusy = 0;
  std::atomic<bool> FFailed{false};
  std::string FFailure;
  std::vector<std::unique_ptr<TSlowScanThread>> SlowScanThreads;
  struct TLinkHash {
    size_t operator()(const std::pair<uint64_t, uint64_t>& p) const { return p.first * 0x9E3779B97F4A7C15ull ^ p.second; }
  };
  std::unordered_set<std::pair<uint64_t, uint64_t>, TLinkHash> FLinksSeen;
  std::condition_variable FAllIdle;

  int64_t FLastReport = 0;  // steady-clock milliseconds; scan thread only
  PMFT_RECORD FRoot = nullptr;
  uint64_t FRootDevice = 0;
};

// The compressed (allocated) size of a file, 0 when it cannot be asked.
uint64_t GetCompressedAllocation(const platform::TDirLister& lister, const std::string& path);

}  // namespace quarnel::engine
