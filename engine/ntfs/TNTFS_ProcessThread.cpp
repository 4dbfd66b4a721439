#include "engine/ntfs/TNTFS_ProcessThread.h"

#include <cstdlib>
#include <new>

#include "engine/TNTFS_FILES.h"

namespace quarnel::engine {

namespace {
constexpr size_t kPage = 4096;
constexpr int kPrefetchAhead = 4;       // records
constexpr size_t kPrefetchBytes = 448;  // a record's header and first attributes
}  // namespace

TNTFS_ProcessThread::TNTFS_ProcessThread(TNTFS_FILES& reader, uint64_t recordLimit, size_t bufferBytes,
                                         int buffers, int wakeAfter)
    : FNF(reader),
      FRecordLimit(recordLimit),
      // Each buffer on its own pages: the kernel copies from the page cache into page-aligned
      // memory several times faster than into memory that is merely 16-byte aligned.
      FBufferBytes((bufferBytes + kPage - 1) / kPage * kPage),
      FSlots(buffers < 2 ? 2 : buffers),
      FWakeAfter(wakeAfter < 1            ? 1
                 : wakeAfter > FSlots / 2 ? FSlots / 2
                                          : wakeAfter),
      FBatches(size_t(FSlots)) {
  FRing = static_cast<uint8_t*>(std::aligned_alloc(kPage, FBufferBytes * size_t(FSlots)));
  if (!FRing) throw std::bad_alloc();
  try {
    FThread = std::thread([this] { Execute(); });
  } catch (...) {
    std::free(FRing);
    throw;
  }
}

TNTFS_ProcessThread::~TNTFS_ProcessThread() {
  WaitIdle();
  {
    std::lock_guard lock(FLock);
    FTerminated = true;
  }
  FSignalRestart.notify_one();
  FThread.join();
  std::free(FRing);
}

std::span<uint8_t> TNTFS_ProcessThread::NextBuffer() {
  std::unique_lock lock(FLock);
  while (FQueued - FDone >= uint64_t(FSlots) && !WasError()) {
    FScanWaiting = true;
    FSignalIdle.wait(lock);
  }
  FScanWaiting = false;
  return {Buffer(FQueued), FBufferBytes};
}

void TNTFS_ProcessThread::QueueBatch(uint64_t first, int count, bool alreadyFixedUp) {
  std::unique_lock lock(FLock);
  if (WasError() || FQueued - FDone >= uint64_t(FSlots)) return;
  FBatches[FQueued % uint64_t(FSlots)] = {first, count, alreadyFixedUp};
  ++FQueued;
  const bool wake = FDecoderWaiting && FQueued - FDone >= uint64_t(FWakeAfter);
  lock.unlock();
  if (wake) FSignalRestart.notify_one();
}

void TNTFS_ProcessThread::WaitIdle() {
  std::unique_lock lock(FLock);
  FFlush = true;
  if (FDecoderWaiting && FQueued > FDone) FSignalRestart.notify_one();
  while (FDone < FQueued && !WasError()) {
    FScanWaiting = true;
    FSignalIdle.wait(lock);
  }
  FScanWaiting = false;
  FFlush = false;
}

void TNTFS_ProcessThread::Execute() {
  auto fail = [this](std::string message) {
    std::lock_guard lock(FLock);
    FErrorMessage = std::move(message);
    FWasError.store(true, std::memory_order_release);
    FSignalIdle.notify_all();
  };
  std::unique_lock lock(FLock);
  for (;;) {
    if (FQueued == FDone) {
      FDecoderWaiting = true;
      FSignalRestart.wait(lock, [this] {
        const uint64_t ready = FQueued - FDone;
        return FTerminated || ready >= uint64_t(FWakeAfter) || (ready > 0 && FFlush);
      });
      FDecoderWaiting = false;
      if (FQueued == FDone) return;  // terminated
    }
    // Batches are decoded in the order handed over, without sleeping while any is ready.
    const uint64_t b = FDone;
    const TBatch batch = FBatches[b % uint64_t(FSlots)];
    lock.unlock();
    try {
      ProcessBatch(batch, Buffer(b));
    } catch (const std::exception& e) {
      fail(e.what());
      return;
    } catch (...) {
      fail("error processmftrecord " + std::to_string(FFromMFTRecNo));
      return;
    }
    lock.lock();
    FDone = b + 1;
    const uint64_t outstanding = FQueued - FDone;
    if (FScanWaiting && (outstanding == 0 || uint64_t(FSlots) - outstanding >= uint64_t(FWakeAfter)))
      FSignalIdle.notify_one();
  }
}

void TNTFS_ProcessThread::ProcessBatch(const TBatch& batch, uint8_t* data) {
  const size_t R = FNF.FVolData.BytesPerFileRecordSegment;
  FFromMFTRecNo = batch.First;
  for (int i = 0; i < batch.Count && FFromMFTRecNo < FRecordLimit; ++i, ++FFromMFTRecNo) {
    // The scan thread wrote the batch on another core: ask for a later record's header and
    // first attributes now, so their cache misses overlap this record's decoding.
    if (i + kPrefetchAhead < batch.Count) {
      const uint8_t* ahead = data + size_t(i + kPrefetchAhead) * R;
      for (size_t line = 0; line < kPrefetchBytes; line += 64) __builtin_prefetch(ahead + line);
      __builtin_prefetch(ahead + 510);
      __builtin_prefetch(ahead + 1022);
    }
    const std::span<uint8_t> raw(data + size_t(i) * R, R);
    if (!FNF.DecodeMFTRecord(raw, FWork, FFromMFTRecNo, FLinks, false, batch.AlreadyFixedUp, false)) continue;
    bool slotTaken = false;
    try {
      FNF.AddMFTRecord(FWork, false, slotTaken);
      FNF.AddHardLinks(FLinks, FFromMFTRecNo);
    } catch (const std::exception& e) {
      throw std::runtime_error("error processmftrecord " + std::to_string(FFromMFTRecNo) + " " +
                               std::to_string(batch.First) + ": " + e.what());
    }
  }
  const int64_t dirs = int64_t(FNF.FDirList.size());
  FNF.FProgressDirs.store(dirs, std::memory_order_relaxed);
  FNF.FProgressFiles.store(int64_t(FNF.FFileList.size()) - dirs, std::memory_order_relaxed);
}

}  // namespace quarnel::engine
