#pragma once
// A walk worker: walks the whole sub-tree of each folder it is handed, on a thread of its
// own, and goes idle (ThreadComplete) in between, so a walk starts at most its limit of
// threads however many folders it hands out. Owned by its TSlowScan, which hands it jobs
// and joins it; a job that throws ends the job, never the thread unjoined.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/records/TMFT_RECORD.h"
#include "engine/records/TRecordStore.h"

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
};

class TSlowScanThread {
public:
  // store: where this worker's records go (owned by the reader).
  TSlowScanThread(TSlowScan& scan, TRecordStore& store);
  ~TSlowScanThread();  // asks the thread to end after its job and joins it

  // Under SlowScanCrit: gives the worker a job (it must be ThreadComplete).
  void Assign(TSlowScanJob job);
  // Lets an assigned job run (after SlowScanCrit is released).
  void Start();

  bool ThreadComplete = true;  // guarded by SlowScanCrit

private:
  void Execute();

  TSlowScan& FScan;
  TRecordStore& FStore;
  std::optional<TSlowScanJob> FJob;  // guarded by SlowScanCrit
  bool FStop = false;
  std::condition_variable FWake;
  std::thread FThread;
};

}  // namespace quarnel::engine
