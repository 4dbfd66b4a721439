#include "engine/ntfs/TNTFS_ProcessThread.h"

#include <span>

#include "engine/TNTFS_FILES.h"

namespace quarnel::engine {

namespace {
constexpr int kPrefetchAhead = 4;       // records
constexpr size_t kPrefetchBytes = 448;  // a record's header and first attributes
}  // namespace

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
  FSignalIdle.wait(lock, [this] { return !FWaiting.Data || WasError(); });
  if (WasError()) return;
  FWaiting = {first, count, data, alreadyFixedUp};
  lock.unlock();
  FSignalRestart.notify_one();
}

void TNTFS_ProcessThread::WaitBufferFree(const uint8_t* data) {
  std::unique_lock lock(FLock);
  FSignalIdle.wait(lock, [&] { return (FInHand != data && FWaiting.Data != data) || WasError(); });
}

void TNTFS_ProcessThread::WaitIdle() {
  std::unique_lock lock(FLock);
  FSignalIdle.wait(lock, [this] { return (!FBusy && !FWaiting.Data) || WasError(); });
}

void TNTFS_ProcessThread::Execute() {
  auto fail = [this](std::string message) {
    std::lock_guard lock(FLock);
    FErrorMessage = std::move(message);
    FWasError.store(true, std::memory_order_release);
    FBusy = false;
    FInHand = nullptr;
    FSignalIdle.notify_all();
  };
  for (;;) {
    {
      std::unique_lock lock(FLock);
      FBusy = false;
      FInHand = nullptr;
      FSignalIdle.notify_all();
      FSignalRestart.wait(lock, [this] { return FWaiting.Data || FTerminated; });
      if (!FWaiting.Data) return;
      FFromMFTRecNo = FWaiting.First;
      FRecordsToProcess = FWaiting.Count;
      FMFTData = FWaiting.Data;
      FAlreadyFixedUp = FWaiting.AlreadyFixedUp;
      FInHand = FWaiting.Data;
      FWaiting = {};
      FBusy = true;
    }
    // The slot is free again: the scan thread may hand over the next batch meanwhile.
    FSignalIdle.notify_all();
    try {
      ProcessBatch();
    } catch (const std::exception& e) {
      fail(e.what());
      return;
    } catch (...) {
      fail("error processmftrecord " + std::to_string(FFromMFTRecNo));
      return;
    }
  }
}

void TNTFS_ProcessThread::ProcessBatch() {
  const size_t R = FNF.FVolData.BytesPerFileRecordSegment;
  const uint64_t batchStart = FFromMFTRecNo;
  for (int i = 0; i < FRecordsToProcess && FFromMFTRecNo < FRecordLimit; ++i, ++FFromMFTRecNo) {
    // The scan thread wrote the batch on another core: ask for a later record's header and
    // first attributes now, so their cache misses overlap this record's decoding.
    if (i + kPrefetchAhead < FRecordsToProcess) {
      const uint8_t* ahead = FMFTData + size_t(i + kPrefetchAhead) * R;
      for (size_t line = 0; line < kPrefetchBytes; line += 64) __builtin_prefetch(ahead + line);
      __builtin_prefetch(ahead + 510);
      __builtin_prefetch(ahead + 1022);
    }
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
