#include "engine/walk/TSlowScanThread.h"

#include <exception>

#include "engine/walk/TSlowScan.h"

namespace quarnel::engine {

TSlowScanThread::TSlowScanThread(TSlowScan& scan, TRecordStore& store) : FScan(scan), FStore(store) {
  FThread = std::thread([this] { Execute(); });
}

TSlowScanThread::~TSlowScanThread() {
  {
    std::lock_guard lock(FScan.Crit());
    FStop = true;
  }
  FWake.notify_one();
  if (FThread.joinable()) FThread.join();
}

void TSlowScanThread::Assign(TSlowScanJob job) {
  FJob = std::move(job);
  ThreadComplete = false;
}

void TSlowScanThread::Start() { FWake.notify_one(); }

void TSlowScanThread::Execute() {
  // The context (and its parsed filter) is this thread's own for its whole life.
  std::unique_ptr<TSlowScanContext> ctx;
  try {
    ctx = std::make_unique<TSlowScanContext>(FStore, FScan.ExcludeText(), FScan.FullPath());
  } catch (const std::exception& e) {
    FScan.WorkerFailed(e.what());
  }
  std::unique_lock lock(FScan.Crit());
  for (;;) {
    FWake.wait(lock, [this] { return FJob.has_value() || FStop; });
    if (!FJob) return;
    TSlowScanJob job = std::move(*FJob);
    FJob.reset();
    lock.unlock();
    // Nothing may leave the thread: a failed job stops the walk, which then starts over.
    if (ctx) {
      try {
        FScan.SlowScanFolderAlloc(this, *ctx, job);
      } catch (const std::exception& e) {
        FScan.WorkerFailed(e.what());
      } catch (...) {
        FScan.WorkerFailed("unknown error");
      }
    }
    lock.lock();
    FScan.WorkerIdle(*this);
  }
}

}  // namespace quarnel::engine
