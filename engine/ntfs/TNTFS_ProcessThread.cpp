#include "engine/ntfs/TNTFS_ProcessThread.h"

#include <span>

#include "engine/TNTFS_FILES.h"

namespace quarnel::engine {

TNTFS_ProcessThread::TNTFS_ProcessThread(TNTFS_FILES& reader, uint64_t recordLimit)
    : FNF(reader), FRecordLimit(recordLimit) {
  FThread = std::thread([this] { Execute(); });
}

TNTFS_ProcessThread::~TNTFS_ProcessThread() {
  WaitIdle();
  {
    std::lock_guard lock(FLock);
    FTerminated = true;
  }
  FSignalRestart.notify_one();
  FThread.join();
}

void TNTFS_ProcessThread::QueueBatch(uint64_t first, int count, uint8_t* data, bool alreadyFixedUp) {
  std::unique_lock lock(FLock);
  FSignalIdle.wait(lock, [this] { return !FBusy || WasError(); });
  if (WasError()) return;
  FFromMFTRecNo = first;
  FRecordsToProcess = count;
  FMFTData = data;
  FAlreadyFixedUp = alreadyFixedUp;
  FBusy = true;
  lock.unlock();
  FSignalRestart.notify_one();
}

void TNTFS_ProcessThread::WaitIdle() {
  std::unique_lock lock(FLock);
  FSignalIdle.wait(lock, [this] { return !FBusy || WasError(); });
}

void TNTFS_ProcessThread::Execute() {
  for (;;) {
    {
      std::unique_lock lock(FLock);
      FSignalRestart.wait(lock, [this] { return FBusy || FTerminated; });
      if (FTerminated && !FBusy) return;
    }
    try {
      ProcessBatch();
    } catch (const std::exception& e) {
      std::lock_guard lock(FLock);
      FErrorMessage = e.what();
      FWasError.store(true, std::memory_order_release);
      FBusy = false;
      FSignalIdle.notify_all();
      return;
    } catch (...) {
      std::lock_guard lock(FLock);
      FErrorMessage = "error processmftrecord " + std::to_string(FFromMFTRecNo);
      FWasError.store(true, std::memory_order_release);
      FBusy = false;
      FSignalIdle.notify_all();
      return;
    }
    {
      std::lock_guard lock(FLock);
      FBusy = false;
    }
    FSignalIdle.notify_all();
  }
}

void TNTFS_ProcessThread::ProcessBatch() {
  const size_t R = FNF.FVolData.BytesPerFileRecordSegment;
  const uint64_t batchStart = FFromMFTRecNo;
  for (int i = 0; i < FRecordsToProcess && FFromMFTRecNo < FRecordLimit; ++i, ++FFromMFTRecNo) {
    const std::span<uint8_t> raw(FMFTData + size_t(i) * R, R);
    if (!FNF.DecodeMFTRecord(raw, FWork, FFromMFTRecNo, FLinks, false, FAlreadyFixedUp, false)) continue;
    bool slotTaken = false;
    try {
      FNF.AddMFTRecord(FWork, false, slotTaken);
      FNF.AddHardLinks(FLinks, FFromMFTRecNo);
    } catch (const std::exception& e) {
      throw std::runtime_error("error processmftrecord " + std::to_string(FFromMFTRecNo) + " " +
                               std::to_string(batchStart) + ": " + e.what());
    }
  }
  const int64_t dirs = int64_t(FNF.FDirList.size());
  FNF.FProgressDirs.store(dirs, std::memory_order_relaxed);
  FNF.FProgressFiles.store(int64_t(FNF.FFileList.size()) - dirs, std::memory_order_relaxed);
}

}  // namespace quarnel::engine
