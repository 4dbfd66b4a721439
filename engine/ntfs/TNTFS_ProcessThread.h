#pragma once
// The decoding thread of a master-file-table read: decodes each batch of raw records the
// scan thread hands over and assembles them into the reader's lists. While it runs, only
// it touches the reader's lists, indices and record store; the scan thread touches them
// again only after WaitIdle. The hand-over is a mutex and two condition variables: neither
// side spins.
//
// With two alternating buffers, the next batch may be handed over while the last is still
// being decoded: it waits in a slot and the thread takes it up without going to sleep, so
// the scan thread's wake-up overlaps the decoding instead of stalling it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "engine/ntfs/TMFT_WORKRECORD.h"

namespace quarnel::engine {

class TNTFS_FILES;

class TNTFS_ProcessThread {
public:
  // Starts the thread at once; records numbered recordLimit or beyond are never decoded.
  TNTFS_ProcessThread(TNTFS_FILES& reader, uint64_t recordLimit);
  // WaitIdle, then ends the thread and waits for it.
  ~TNTFS_ProcessThread();
  TNTFS_ProcessThread(const TNTFS_ProcessThread&) = delete;
  TNTFS_ProcessThread& operator=(const TNTFS_ProcessThread&) = delete;

  // Hands over count records at data, the first numbered first, once the waiting slot is
  // free. The buffer must stay untouched until WaitBufferFree(data) or WaitIdle returns.
  // alreadyFixedUp: the records were read by number and need no fixup.
  void QueueBatch(uint64_t first, int count, uint8_t* data, bool alreadyFixedUp);
  // Returns when the buffer at data is neither waiting nor being decoded.
  void WaitBufferFree(const uint8_t* data);
  // Returns when no batch is waiting or in hand (each returns at once when the thread has failed).
  void WaitIdle();

  bool WasError() const { return FWasError.load(std::memory_order_acquire); }
  // The failure; read it only once WasError is true.
  const std::string& ErrorMessage() const { return FErrorMessage; }

private:
  void Execute();
  void ProcessBatch();

  TNTFS_FILES& FNF;
  const uint64_t FRecordLimit;

  std::mutex FLock;
  std::condition_variable FSignalRestart;  // a batch was handed over, or the end
  std::condition_variable FSignalIdle;     // a batch was taken up or finished
  struct TBatch {
    uint64_t First = 0;
    int Count = 0;
    uint8_t* Data = nullptr;  // nullptr: none
    bool AlreadyFixedUp = false;
  };
  TBatch FWaiting;                   // guarded by FLock: handed over, not yet taken up
  const uint8_t* FInHand = nullptr;  // guarded by FLock: the buffer being decoded
  bool FBusy = false;                // guarded by FLock
  bool FTerminated = false;          // guarded by FLock
  std::atomic<bool> FWasError{false};
  std::string FErrorMessage;

  // The batch being decoded: the decoding thread's own copy.
  uint64_t FFromMFTRecNo = 0;
  int FRecordsToProcess = 0;
  uint8_t* FMFTData = nullptr;
  bool FAlreadyFixedUp = false;

  TMFT_WORKRECORD FWork;
  THardLinkList FLinks;
  std::thread FThread;
};

}  // namespace quarnel::engine
