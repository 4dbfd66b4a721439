#pragma once
// A walk worker: takes sub-folders that other walk threads offer and walks each one's whole
// sub-tree on a thread of its own, offering sub-folders in turn. Between jobs it waits for
// the next offer (ThreadComplete), so a walk starts at most its limit of threads however
// many folders change hands. Owned by its TSlowScan, which joins it; a job that throws ends
// that job and stops the walk, never the thread unjoined.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "engine/records/TMFT_RECORD.h"

namespace quarnel::engine {

class TSlowScan;
struct TSlowScanContext;

// One folder to walk: its own record (the parent of what it lists), that record's number,
// its path, its share of the progress score and the device it lies on.
struct TSlowScanJob {
  PMFT_RECORD ParentRec = nullptr;
  uint64_t ParentRecNo = 0;
  std::string FolderPath;  // bytes
  double FolderScore = 0;
  uint64_t Device = 0;
  // The open parent folder, for opening this one by its name alone; -1: open by path. Only
  // the thread that lists the parent may use it (an offered job never carries it).
  int ParentFd = -1;
};

// A sub-folder offered to the workers. Whoever sets Taken first walks it: a worker, or
// the thread that listed it when it comes to that folder and nobody took it.
struct TSlowScanOffer {
  TSlowScanJob Job;
  std::atomic<bool> Taken{false};
};

class TSlowScanThread {
public:
  // ctx: this worker's store, filter and buffers (owned by the walk).
  TSlowScanThread(TSlowScan& scan, TSlowScanContext& ctx);
  ~TSlowScanThread();  // joins; the walk has told its workers to stop before

  bool ThreadComplete = true;  // no job in hand; guarded by the walk's pool lock

private:
  void Execute();

  TSlowScan& FScan;
  TSlowScanContext& FContext;
  std::thread FThread;
};

}  // namespace quarnel::engine
