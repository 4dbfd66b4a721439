#pragma once
// The decoding thread of a master-file-table read and the parse threads beside it.
//
// The scan thread plans the batches (where each lies, how many records) and hands them over
// in record order. Parse threads take them in turn: each reads its batch's bytes with one
// positional read, applies the fixups and walks the attributes of every base record into a
// decoded form. None of that reads the reader's lists, so batches are parsed side by side
// and several cores copy from the page cache at once. The decoding thread takes the parsed
// batches in record order and assembles them into the reader's lists (everything that
// depends on what was stored before). With no parse threads it reads and parses each batch
// itself, just before assembling it.
//
// While the thread runs, only it touches the reader's lists, indices and record store; the
// scan thread touches them again only after WaitIdle. One mutex and three condition
// variables; nobody spins. A parsed batch and a freed buffer are handed over through
// atomics, so the decoding thread takes the lock only when it has to sleep or wake someone.
// Every thread is joined by the destructor.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/TNTFS_FILES.h"
#include "engine/ntfs/TMFT_WORKRECORD.h"

namespace quarnel::engine {

class TNTFS_ProcessThread {
public:
  // Starts the decoding thread and up to parseThreads parse threads (fewer when the system
  // refuses more) with a ring of `buffers` batches of batchRecords records each; records
  // numbered recordLimit or beyond are never decoded. wakeAfter: free buffers that make the
  // sleeping scan thread worth waking, at most half the ring.
  TNTFS_ProcessThread(TNTFS_FILES& reader, uint64_t recordLimit, int batchRecords, int buffers, int wakeAfter,
                      int parseThreads, int planAhead = 0);
  // WaitIdle, then ends every thread and waits for them.
  ~TNTFS_ProcessThread();
  TNTFS_ProcessThread(const TNTFS_ProcessThread&) = delete;
  TNTFS_ProcessThread& operator=(const TNTFS_ProcessThread&) = delete;

  // Hands over count records numbered from first, whose bytes lie back to back at byte
  // position of the volume; a parse thread reads them. dumpBody: a short read keeps the
  // whole records, then the read fails; otherwise what is missing reads as zeros and is
  // counted. Waits for a free buffer first (returns at once when the thread has failed).
  void QueueRead(uint64_t first, int count, uint64_t position, bool dumpBody);
  // The buffer for a batch the scan thread reads itself (room for one record at least),
  // once a slot is free (a spare one when the thread has failed). The scan thread fills it
  // and then calls QueueBatch.
  std::span<uint8_t> NextBuffer();
  // Hands over count records in the buffer NextBuffer returned, the first numbered first.
  // alreadyFixedUp: the records were read by number and need no fixup.
  void QueueBatch(uint64_t first, int count, bool alreadyFixedUp);
  // Returns when every batch handed over is assembled (at once when the thread has failed).
  void WaitIdle();

  bool WasError() const { return FWasError.load(std::memory_order_acquire); }
  // The failure; read it only once WasError is true.
  const std::string& ErrorMessage() const { return FErrorMessage; }
  // Pages the decoding thread will store records and list entries in: with parse threads
  // they bring them in a little ahead of it, as a write would (the contents do not change),
  // so that it takes no page faults. Call before the first batch.
  void PopulateAhead(std::span<std::byte> recordPages, std::span<std::byte> listPages);
  // Parse threads running beside the decoding thread.
  int ParseThreads() const { return int(FParsers.size()); }

private:
  // What a parse step leaves of a record for the assembly: only what the assembly reads. A
  // parsed batch is written on one core and read on another, and every line of it moves
  // between the two, so it takes three lines a record; the parse works in a record of its
  // own thread, which stays in that core's cache.
  struct alignas(64) TParsed {
    TMFT_RECORD Rec;  // as decoded, its name held apart
    uint64_t BaseFileRec = 0;
    const char16_t* StoredName = nullptr;  // in one of the reader's stores; nil for no name
    uint32_t StoredLength = 0;
    uint32_t KeptAt = 0;  // a record the assembly reads again: where its bytes lie in Kept
    uint32_t Extra = 0;   // 1 + its place in Extras, for the few that have more; 0 for none
    TNTFS_FILES::TMftRecordKind Kind = TNTFS_FILES::TMftRecordKind::Skip;
    bool SizesSeen = false;
  };
  static_assert(sizeof(TParsed) == 192);
  // A record's attribute list and its further names (hard links).
  struct TExtra {
    std::vector<TATTRIB_RECORD> AttribList;
    THardLinkList Links;
  };
  // What the scan thread hands over.
  struct TBatch {
    uint64_t First = 0;
    int Count = 0;
    bool Read = false;  // the bytes are still to be read at Position
    bool Dump = false;
    bool AlreadyFixedUp = false;
    uint64_t Position = 0;
  };
  struct TSlot {
    // The batch, copied in when a parse step takes it.
    uint64_t First = 0;
    int Count = 0;
    bool Read = false;  // the bytes are still to be read at Position
    bool Dump = false;
    bool AlreadyFixedUp = false;
    uint64_t Position = 0;
    // Set by the parse step.
    std::atomic<bool> Ready{false};  // parsed; set by the parse step, cleared by the assembly
    int Whole = 0;                   // records delivered whole
    uint64_t ShortAt = 0;            // a volume read: the first byte not delivered, when Whole < Count
    int ShortErrno = 0;
    std::string Failure;          // what the parse step threw
    std::vector<TParsed> Parsed;  // by record in the batch
    std::vector<TExtra> Extras;
    // Fixed-up copies of the few records the assembly reads itself (deferred, extensions):
    // the batch's bytes are read into the parsing thread's own buffer, which stays in its
    // cache, and are gone once the batch is parsed.
    std::vector<uint8_t> Kept;
    uint8_t* Data = nullptr;  // records the scan thread read itself (QueueBatch)
  };

  // A thread's own working record, its name buffers with room for the longest name (255
  // units) from the start: a thread's first allocation makes its heap, which changes the
  // address space, and at the first batch that would wait for (and hold up) every thread
  // bringing pages in.
  struct TScratch {
    TScratch() {
      Work.Name.reserve(256);
      Work.NameScratch.reserve(256);
    }
    TMFT_WORKRECORD Work;
    THardLinkList Links;
  };
  // names: where the thread keeps the names it parses (nil: the reader's own store, which
  // only the decoding thread may touch).
  void RunDecoder(uint8_t* readBuffer, TRecordStore* names);
  void RunParser(uint8_t* readBuffer, TRecordStore* names);
  void ParseSlot(TSlot& s, uint8_t* readBuffer, TRecordStore* names, TScratch& scratch);
  void AssembleSlot(TSlot& s, TScratch& scratch);
  // What storing the record in hand threw, naming the record and its batch.
  std::runtime_error RecordError(const TSlot& s, const std::exception& e) const;
  void Fail(std::string message);
  bool RingFull() const { return FQueued - FDone >= uint64_t(FSlots.size()); }
  bool PlanFull() const { return FQueued - FDone >= uint64_t(FBatches.size()); }
  // Batches a parse step may take now: handed over, and with a free slot.
  uint64_t Claimable() const {
    return std::min(FQueued, FDone.load() + uint64_t(FSlots.size())) - std::min(FClaimed, FQueued);
  }
  TSlot& SlotOf(uint64_t batch) { return FSlots[batch % FSlots.size()]; }
  TBatch& BatchOf(uint64_t batch) { return FBatches[batch % FBatches.size()]; }
  // Waits (holding lock) until fewer than `outstanding` batches are not yet assembled;
  // false when the thread has failed.
  bool WaitForSpace(std::unique_lock<std::mutex>& lock, uint64_t outstanding);
  void Claim(uint64_t batch, TSlot& s);
  void Queued(std::unique_lock<std::mutex>& lock);
  void Stop();
  void PopulateStep();

  TNTFS_FILES& FNF;
  const uint64_t FRecordLimit;
  const size_t FRecordBytes;
  const size_t FBufferBytes;  // a read buffer: one batch
  const size_t FSlotBytes;    // a slot's own buffer: what QueueBatch hands over
  const int FWakeAfter;
  // The slots' own buffers, a spare, then a read buffer for each parse thread and one for
  // the decoding thread, all on their own pages.
  uint8_t* FRing = nullptr;
  std::vector<TSlot> FSlots;
  // Batches handed over and not yet assembled: more than the slots, so the scan thread
  // can sleep a while without the parse threads running dry.
  std::vector<TBatch> FBatches;

  std::mutex FLock;
  std::condition_variable FSignalParse;    // batches to parse, the end or a failure
  std::condition_variable FSignalDecoder;  // a batch queued or parsed, or the end
  std::condition_variable FSignalIdle;     // buffers free again, idle, or failed
  // Guarded by FLock. Batches count from 0; batch b uses slot b mod the ring's size.
  uint64_t FQueued = 0;            // batches handed over
  uint64_t FClaimed = 0;           // batches taken by a parse step
  std::atomic<uint64_t> FDone{0};  // batches assembled (written by the decoding thread only)
  // Parse threads asleep. Counted before they look at FDone, so that the decoding thread
  // that frees slots sees them.
  std::atomic<int> FIdleParsers{0};
  // Parse threads that sleep for a free slot: the decoding thread wakes one once FDone
  // reaches this (set before they look at FDone again), and it wakes the next.
  std::atomic<uint64_t> FParseWakeAt{UINT64_MAX};
  // While the scan thread sleeps for room: the FDone from which it is woken (set under FLock
  // before it looks at FDone again), else UINT64_MAX. The decoding thread compares without
  // the lock first, as the scan thread is asleep for most batches.
  std::atomic<uint64_t> FScanWakeAt{UINT64_MAX};
  void ScanSleeps(uint64_t outstanding);
  bool FDecoderWaiting = false;  // for a batch to be queued
  // The batch the decoding thread sleeps for until it is parsed, or kNoBatch. Set under
  // FLock; a parse step that finishes that batch takes FLock to wake it.
  static constexpr uint64_t kNoBatch = UINT64_MAX;
  std::atomic<uint64_t> FDecoderWaitsFor{kNoBatch};
  bool FTerminated = false;
  std::atomic<bool> FWasError{false};
  std::string FErrorMessage;

  // An array whose pages come in ahead of its use, from its start.
  struct TPopulated {
    std::span<std::byte> Pages;
    std::atomic<size_t> Done{0};  // bytes from the start whose pages are in
    // Brings the pages in up to want bytes, a page table's span at a time, each by the
    // thread that claims it.
    void Upto(size_t want);
  };
  TPopulated FRecordPages, FListPages, FNumberSlotPages;

  uint64_t FFromMFTRecNo = 0;  // decoding thread: the record in hand
  std::thread FThread;
  std::vector<std::thread> FParsers;
};

}  // namespace quarnel::engine
