#pragma once
// The decoding thread of a master-file-table read: decodes each batch of raw records the
// scan thread hands over and assembles them into the reader's lists. While it runs, only
// it touches the reader's lists, indices and record store; the scan thread touches them
// again only after WaitIdle. The hand-over is a mutex and two condition variables: neither
// side spins.
//
// The batches go through a ring of buffers the thread owns, taken in turn. Each side
// sleeps only when it cannot go on, and is woken only once several batches are ready or
// several buffers are free again: a wake-up costs more than decoding a batch that is
// already in the cache, and a buffer handed across cores on every batch keeps both waiting.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/ntfs/TMFT_WORKRECORD.h"

namespace quarnel::engine {

class TNTFS_FILES;

class TNTFS_ProcessThread {
public:
  // Starts the thread at once with a ring of `buffers` buffers of bufferBytes each; records
  // numbered recordLimit or beyond are never decoded. wakeAfter: batches (or free buffers)
  // that make a sleeping side worth waking, at most half the ring.
  TNTFS_ProcessThread(TNTFS_FILES& reader, uint64_t recordLimit, size_t bufferBytes, int buffers,
                      int wakeAfter);
  // WaitIdle, then ends the thread and waits for it.
  ~TNTFS_ProcessThread();
  TNTFS_ProcessThread(const TNTFS_ProcessThread&) = delete;
  TNTFS_ProcessThread& operator=(const TNTFS_ProcessThread&) = delete;

  // The buffer for the next batch, once the thread has finished with it (at once when the
  // thread has failed). The scan thread fills it and then calls QueueBatch.
  std::span<uint8_t> NextBuffer();
  // Hands over count records in the buffer NextBuffer returned, the first numbered first.
  // alreadyFixedUp: the records were read by number and need no fixup.
  void QueueBatch(uint64_t first, int count, bool alreadyFixedUp);
  // Returns when every batch handed over is finished (at once when the thread has failed).
  void WaitIdle();

  bool WasError() const { return FWasError.load(std::memory_order_acquire); }
  // The failure; read it only once WasError is true.
  const std::string& ErrorMessage() const { return FErrorMessage; }

private:
  struct TBatch {
    uint64_t First = 0;
    int Count = 0;
    bool AlreadyFixedUp = false;
  };

  void Execute();
  void ProcessBatch(const TBatch& batch, uint8_t* data);
  uint8_t* Buffer(uint64_t batch) { return FRing + size_t(batch % uint64_t(FSlots)) * FBufferBytes; }

  TNTFS_FILES& FNF;
  const uint64_t FRecordLimit;
  const size_t FBufferBytes;
  const int FSlots;
  const int FWakeAfter;
  uint8_t* FRing = nullptr;  // FSlots buffers back to back, on their own pages

  std::mutex FLock;
  std::condition_variable FSignalRestart;  // batches to decode, or the end
  std::condition_variable FSignalIdle;     // buffers free again, idle, or failed
  // Guarded by FLock. Batches count from 0; batch b uses buffer b mod FSlots.
  std::vector<TBatch> FBatches;  // by b mod FSlots
  uint64_t FQueued = 0;          // batches handed over
  uint64_t FDone = 0;            // batches finished
  bool FScanWaiting = false;     // the scan thread sleeps until buffers are free or all is done
  bool FDecoderWaiting = false;  // the decoding thread sleeps until batches are ready
  bool FFlush = false;           // decode whatever is queued without waiting for more
  bool FTerminated = false;
  std::atomic<bool> FWasError{false};
  std::string FErrorMessage;

  uint64_t FFromMFTRecNo = 0;  // decoding thread: the record in hand
  TMFT_WORKRECORD FWork;
  THardLinkList FLinks;
  std::thread FThread;
};

}  // namespace quarnel::engine
