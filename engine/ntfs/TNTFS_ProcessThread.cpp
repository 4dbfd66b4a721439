#include "engine/ntfs/TNTFS_ProcessThread.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/ntfs/RecordLayout.h"
#include "platform/memory/ZeroedBlock.h"
#include "platform/volume/TVolume.h"

namespace quarnel::engine {

namespace {
constexpr size_t kPage = 4096;
// Pages are brought in a page table's span at a time, each span by one thread: threads that
// fault pages under one table take its lock in turn. Two spans ahead of the assembly.
constexpr size_t kPageTableSpan = size_t(2) << 20;  // bytes
constexpr size_t kPopulateAhead = 2 * kPageTableSpan;
constexpr int kPrefetchAhead = 4;  // records
using TKind = TNTFS_FILES::TMftRecordKind;
}  // namespace

TNTFS_ProcessThread::TNTFS_ProcessThread(TNTFS_FILES& reader, uint64_t recordLimit, int batchRecords,
                                         int buffers, int wakeAfter, int parseThreads, int planAhead)
    : FNF(reader),
      FRecordLimit(recordLimit),
      FRecordBytes(reader.FVolData.BytesPerFileRecordSegment),
      // Each buffer on its own pages: the kernel copies from the page cache into page-aligned
      // memory several times faster than into memory that is merely 16-byte aligned.
      FBufferBytes((size_t(batchRecords) * FRecordBytes + kPage - 1) / kPage * kPage),
      FSlotBytes((FRecordBytes + kPage - 1) / kPage * kPage),
      FWakeAfter(std::max(1, std::min(wakeAfter, std::max(buffers, 2) / 2))),
      FSlots(size_t(std::max(buffers, 2))),
      FBatches(FSlots.size() + size_t(std::max(planAhead, 0))) {
  parseThreads = std::max(parseThreads, 0);
  FNumberSlotPages.Pages = reader.NumberSlotPages();
  const size_t slotBuffers = FSlotBytes * (FSlots.size() + 1);
  // Each read buffer under a page table of its own: the threads' first reads all fault
  // their buffers in at once, and faults under one table wait for its lock in turn. Only
  // the pages used are ever taken.
  const size_t stride = (FBufferBytes + kPageTableSpan - 1) / kPageTableSpan * kPageTableSpan;
  const size_t head = (slotBuffers + kPageTableSpan - 1) / kPageTableSpan * kPageTableSpan;
  FRing = static_cast<uint8_t*>(std::aligned_alloc(kPageTableSpan, head + stride * size_t(parseThreads + 1)));
  if (!FRing) throw std::bad_alloc();
  uint8_t* const read = FRing + head;
  // Each thread that parses keeps the names it reads in a store of its own, which the reader
  // owns: the assembly then takes them as they are, without copying them across cores. Room
  // for well over its share of the names is set aside in one chunk (pages come in only as
  // names fill it); past it, or when the room cannot be had, the store grows as usual.
  constexpr size_t kNameUnitsPerRecord = 64, kMaxNameUnits = size_t(32) << 20;
  const size_t nameUnits = std::min(
      kMaxNameUnits, (recordLimit / size_t(std::max(parseThreads, 0) + 1) + 1) * kNameUnitsPerRecord);
  auto nameStore = [this, nameUnits] {
    FNF.FWalkStores.push_back(std::make_unique<TRecordStore>());
    try {
      FNF.FWalkStores.back()->ReserveNames(nameUnits);
    } catch (const std::bad_alloc&) {
    }
    return FNF.FWalkStores.back().get();
  };
  try {
    // A slot's parsed records are made by the thread that first parses into it, so their
    // pages come in on the parse threads, side by side, not here before the read. The room
    // is taken here: a parse thread growing its own heap would hold up every other
    // thread's page faults.
    for (size_t i = 0; i < FSlots.size(); ++i) {
      FSlots[i].Data = FRing + i * FSlotBytes;
      FSlots[i].Parsed.reserve(size_t(batchRecords));
    }
    TRecordStore* const names = parseThreads > 0 ? nameStore() : nullptr;
    FThread = std::thread([this, read, names] { RunDecoder(read, names); });
  } catch (...) {
    std::free(FRing);
    throw;
  }
  // A parse thread the system refuses only makes the read slower.
  for (int i = 0; i < parseThreads; ++i) {
    try {
      uint8_t* const own = read + stride * size_t(i + 1);
      TRecordStore* const names = nameStore();
      FParsers.emplace_back([this, own, names] { RunParser(own, names); });
    } catch (...) {
      break;
    }
  }
}

TNTFS_ProcessThread::~TNTFS_ProcessThread() {
  WaitIdle();
  Stop();
  std::free(FRing);
}

void TNTFS_ProcessThread::Stop() {
  {
    std::lock_guard lock(FLock);
    FTerminated = true;
  }
  FSignalParse.notify_all();
  FSignalDecoder.notify_all();
  for (std::thread& t : FParsers) t.join();
  FThread.join();
}

void TNTFS_ProcessThread::ScanSleeps(uint64_t outstanding) {
  // The decoding thread wakes it once no batch is left, or once FWakeAfter more are free
  // than it waits for: FQueued - FDone + FWakeAfter <= outstanding.
  const uint64_t w = uint64_t(FWakeAfter);
  FScanWakeAt.store(w >= outstanding ? FQueued : FQueued - std::min(FQueued, outstanding - w));
}

bool TNTFS_ProcessThread::WaitForSpace(std::unique_lock<std::mutex>& lock, uint64_t outstanding) {
  // Said before FDone is looked at: the decoding thread that frees a buffer sees it.
  for (;;) {
    ScanSleeps(outstanding);
    if (FQueued - FDone.load() < outstanding || WasError()) break;
    FSignalIdle.wait(lock);
  }
  FScanWakeAt.store(UINT64_MAX);
  return !WasError();
}

void TNTFS_ProcessThread::Claim(uint64_t batch, TSlot& s) {
  const TBatch& b = BatchOf(batch);
  s.First = b.First;
  s.Count = b.Count;
  s.Read = b.Read;
  s.Dump = b.Dump;
  s.AlreadyFixedUp = b.AlreadyFixedUp;
  s.Position = b.Position;
}

void TNTFS_ProcessThread::Queued(std::unique_lock<std::mutex>& lock) {
  ++FQueued;
  // Sleeping threads are woken only once several batches wait (or no more may): a wake-up
  // costs more than parsing a batch, and the woken threads then take them all. Batches
  // that wait for slots are left to the decoding thread, which frees them.
  const bool enough = PlanFull() || FQueued - FClaimed >= uint64_t(FWakeAfter);
  bool wakeParsers = false;
  if (enough && FIdleParsers.load() > 0) {
    if (Claimable() >= std::min<uint64_t>(FQueued - FClaimed, FWakeAfter)) {
      wakeParsers = true;
    } else {
      FParseWakeAt.store(std::min(FParseWakeAt.load(), FClaimed + FWakeAfter - FSlots.size()));
    }
  }
  const bool wakeDecoder = enough && FDecoderWaiting;
  lock.unlock();
  if (wakeParsers) FSignalParse.notify_all();
  if (wakeDecoder) FSignalDecoder.notify_one();
}

void TNTFS_ProcessThread::QueueRead(uint64_t first, int count, uint64_t position, bool dumpBody) {
  std::unique_lock lock(FLock);
  if (!WaitForSpace(lock, FBatches.size())) return;
  TBatch& s = BatchOf(FQueued);
  s.First = first;
  s.Count = count;
  s.Read = true;
  s.Dump = dumpBody;
  s.AlreadyFixedUp = false;
  s.Position = position;
  Queued(lock);
}

std::span<uint8_t> TNTFS_ProcessThread::NextBuffer() {
  std::unique_lock lock(FLock);
  if (!WaitForSpace(lock, FSlots.size())) return {FRing + FSlots.size() * FSlotBytes, FSlotBytes};
  return {SlotOf(FQueued).Data, FSlotBytes};
}

void TNTFS_ProcessThread::QueueBatch(uint64_t first, int count, bool alreadyFixedUp) {
  std::unique_lock lock(FLock);
  if (WasError() || RingFull()) return;
  TBatch& s = BatchOf(FQueued);
  s.First = first;
  s.Count = std::min(count, int(FSlotBytes / FRecordBytes));
  s.Read = false;
  s.Dump = false;
  s.AlreadyFixedUp = alreadyFixedUp;
  s.Position = 0;
  Queued(lock);
}

void TNTFS_ProcessThread::WaitIdle() {
  std::unique_lock lock(FLock);
  if (FQueued > FClaimed) {
    FSignalParse.notify_all();
    FSignalDecoder.notify_one();
  }
  for (;;) {
    ScanSleeps(1);
    if (FDone >= FQueued || WasError()) break;
    FSignalIdle.wait(lock);
  }
  FScanWakeAt.store(UINT64_MAX);
}

void TNTFS_ProcessThread::Fail(std::string message) {
  std::lock_guard lock(FLock);
  FErrorMessage = std::move(message);
  FWasError.store(true, std::memory_order_release);
  FSignalIdle.notify_all();
  FSignalParse.notify_all();
}

void TNTFS_ProcessThread::PopulateAhead(std::span<std::byte> recordPages, std::span<std::byte> listPages) {
  FRecordPages.Pages = recordPages;
  FListPages.Pages = listPages;
}

void TNTFS_ProcessThread::TPopulated::Upto(size_t want) {
  want = std::min(want, Pages.size());
  const uintptr_t base = reinterpret_cast<uintptr_t>(Pages.data());
  size_t from = Done.load(std::memory_order_relaxed);
  while (from < want) {
    const size_t to = std::min(Pages.size(), ((base + from) / kPageTableSpan + 1) * kPageTableSpan - base);
    if (!Done.compare_exchange_weak(from, to, std::memory_order_relaxed)) continue;
    platform::TZeroedBlock::Populate(Pages, from, to);
    from = to;
  }
}

void TNTFS_ProcessThread::PopulateStep() {
  // The lists grow by about a record per record stored: their length says where the
  // decoding thread stores now.
  const size_t stored = size_t(FNF.FProgressDirs.load(std::memory_order_relaxed) +
                               FNF.FProgressFiles.load(std::memory_order_relaxed));
  FRecordPages.Upto(stored * sizeof(TMFT_RECORD) + kPopulateAhead);
  FListPages.Upto(stored * sizeof(PMFT_RECORD) + kPopulateAhead);
}

void TNTFS_ProcessThread::RunParser(uint8_t* readBuffer, TRecordStore* names) {
  TScratch scratch;
  std::unique_lock lock(FLock);
  for (;;) {
    for (;;) {
      if (WasError() || Claimable() > 0 || (FTerminated && FClaimed >= FQueued)) break;
      FIdleParsers.fetch_add(1);
      if (FClaimed < FQueued) {
        // Handed over but no slot free: the decoding thread wakes us once several are.
        FParseWakeAt.store(std::min(FParseWakeAt.load(), FClaimed + FWakeAfter - FSlots.size()));
      }
      if (Claimable() == 0) FSignalParse.wait(lock);
      FIdleParsers.fetch_sub(1);
    }
    if (WasError() || Claimable() == 0) {
      lock.unlock();
      // Its read buffer's pages go back now, beside the other parse threads', rather than
      // one after another when the ring is freed.
      platform::TZeroedBlock::DropRange(readBuffer, FBufferBytes);
      return;
    }
    const uint64_t b = FClaimed++;
    TSlot& s = SlotOf(b);
    Claim(b, s);
    // The decoding thread wakes one parse thread for the slots it frees; each passes the
    // wake on while batches are left, so the wake-ups cost the parse threads, not it.
    const bool passOn = FIdleParsers.load() > 0 && Claimable() > 0;
    lock.unlock();
    if (passOn) FSignalParse.notify_one();
    ParseSlot(s, readBuffer, names, scratch);
    // The decoding thread publishes the batch it sleeps for before it looks at Ready
    // again: one of the two sees the other's store.
    s.Ready.store(true);
    if (FDecoderWaitsFor.load() == b) {
      std::lock_guard wake(FLock);
      FSignalDecoder.notify_one();
    }
    PopulateStep();
    lock.lock();
  }
}

void TNTFS_ProcessThread::RunDecoder(uint8_t* readBuffer, TRecordStore* names) {
  TScratch scratch;
  for (;;) {
    const uint64_t b = FDone.load(std::memory_order_relaxed);
    TSlot& s = SlotOf(b);
    // The batch in record order: without the lock when a parse thread has finished it.
    if (!s.Ready.load(std::memory_order_acquire)) {
      std::unique_lock lock(FLock);
      // Published before Ready is looked at again: a parse thread finishing b sees it.
      FDecoderWaitsFor.store(b);
      while (!s.Ready.load()) {
        if (b == FQueued && FTerminated) return;
        if (b < FQueued && FClaimed == b) {
          // No parse thread has taken it: parse it here.
          ++FClaimed;
          Claim(b, s);
          lock.unlock();
          ParseSlot(s, readBuffer, names, scratch);
          s.Ready.store(true, std::memory_order_relaxed);
          lock.lock();
          break;
        }
        FDecoderWaiting = b == FQueued;
        FSignalDecoder.wait(lock);
        FDecoderWaiting = false;
      }
      FDecoderWaitsFor.store(kNoBatch);
    }
    try {
      AssembleSlot(s, scratch);
    } catch (const std::exception& e) {
      Fail(e.what());
      return;
    } catch (...) {
      Fail("error processmftrecord " + std::to_string(FFromMFTRecNo));
      return;
    }
    s.Ready.store(false, std::memory_order_relaxed);
    // The scan thread says it sleeps before it looks at FDone again (as above).
    FDone.store(b + 1);
    if (b + 1 >= FParseWakeAt.load()) {
      std::lock_guard lock(FLock);
      FParseWakeAt.store(UINT64_MAX);
      FSignalParse.notify_one();
    }
    // Looked at again under the lock: the scan thread may have woken and gone on since.
    if (b + 1 >= FScanWakeAt.load()) {
      std::lock_guard lock(FLock);
      if (b + 1 >= FScanWakeAt.load()) FSignalIdle.notify_one();
    }
  }
}

void TNTFS_ProcessThread::ParseSlot(TSlot& s, uint8_t* readBuffer, TRecordStore* names, TScratch& scratch) {
  // Nothing may leave a thread: what fails here fails the read once the batch's turn comes.
  try {
    const size_t R = FRecordBytes;
    if (s.Parsed.size() < size_t(s.Count)) s.Parsed.resize(size_t(s.Count));
    s.Whole = s.Count;
    s.Failure.clear();
    s.Kept.clear();
    uint8_t* const data = s.Read ? readBuffer : s.Data;
    if (s.Read) {
      const size_t want = size_t(s.Count) * R;
      const auto got = FNF.FVolume->ReadAt(s.Position, std::span(data, want));
      if (got.Bytes != want) {
        // Never decode what an earlier batch left in the buffer.
        std::memset(data + got.Bytes, 0, want - got.Bytes);
        s.Whole = int(got.Bytes / R);
        s.ShortAt = s.Position + got.Bytes;
        s.ShortErrno = got.Errno;
      }
    }
    // The assembly's number slots, ahead of every batch taken so far.
    FNumberSlotPages.Upto((s.First + uint64_t(s.Count)) * sizeof(TNTFS_FILES::TMftNumberSlot) +
                          kPopulateAhead);
    // A dump's records after a short read would be stale: only the whole ones are decoded.
    const int count = s.Dump ? s.Whole : s.Count;
    TRecordStore& store = names ? *names : FNF.FStore;
    TMFT_WORKRECORD& w = scratch.Work;
    s.Extras.clear();
    uint64_t recNo = s.First;
    for (int i = 0; i < count && recNo < FRecordLimit; ++i, ++recNo) {
      TParsed& p = s.Parsed[size_t(i)];
      const std::span<uint8_t> raw(data + size_t(i) * R, R);
      p.Kind = FNF.ClassifyMFTRecord(raw, w, recNo, s.AlreadyFixedUp, false);
      p.StoredName = nullptr;
      p.StoredLength = 0;
      p.Extra = 0;
      p.SizesSeen = false;
      if (p.Kind == TKind::Base) {
        if (!FNF.WalkMFTAttributes(raw, w, scratch.Links, false)) {
          p.Kind = TKind::Skip;
          continue;
        }
        p.StoredName = store.StoreName(w.Name);
        p.StoredLength = uint32_t(w.Name.size());
        p.SizesSeen = w.SizesSeen;
        if (!w.AttribList.empty() || !scratch.Links.empty()) {
          for (TMFT_DECODED& l : scratch.Links) {
            l.StoredName = store.StoreName(l.Name);
            l.StoredLength = l.Name.size();
          }
          TExtra& extra = s.Extras.emplace_back();
          extra.AttribList = std::move(w.AttribList);
          extra.Links = std::move(scratch.Links);
          w.AttribList.clear();
          scratch.Links.clear();
          p.Extra = uint32_t(s.Extras.size());
        }
      } else if (p.Kind == TKind::Skip || p.Kind == TKind::Misplaced) {
        continue;
      } else {
        p.KeptAt = uint32_t(s.Kept.size());
        s.Kept.insert(s.Kept.end(), raw.begin(), raw.end());
      }
      p.Rec = w.Rec;
      p.BaseFileRec = w.BaseFileRec;
    }
  } catch (const std::exception& e) {
    s.Failure = e.what();
    if (s.Failure.empty()) s.Failure = "error processmftrecord " + std::to_string(s.First);
  } catch (...) {
    s.Failure = "error processmftrecord " + std::to_string(s.First);
  }
}

std::runtime_error TNTFS_ProcessThread::RecordError(const TSlot& s, const std::exception& e) const {
  return std::runtime_error("error processmftrecord " + std::to_string(FFromMFTRecNo) + " " +
                            std::to_string(s.First) + ": " + e.what());
}

void TNTFS_ProcessThread::AssembleSlot(TSlot& s, TScratch& scratch) {
  if (!s.Failure.empty()) throw std::runtime_error(s.Failure);
  const size_t R = FRecordBytes;
  const int count = s.Dump ? s.Whole : s.Count;
  TMFT_WORKRECORD& w = scratch.Work;
  FFromMFTRecNo = s.First;
  for (int i = 0; i < count && FFromMFTRecNo < FRecordLimit; ++i, ++FFromMFTRecNo) {
    // A parse thread wrote these on another core: ask for a later record's lines now, so
    // their transfer overlaps this record's assembly. (Its name is only pointed to.)
    if (i + 2 * kPrefetchAhead < count) {
      const auto* bytes = reinterpret_cast<const char*>(&s.Parsed[size_t(i + 2 * kPrefetchAhead)]);
      for (size_t line = 0; line < sizeof(TParsed); line += 64) __builtin_prefetch(bytes + line);
    }
    if (i + kPrefetchAhead < count) {
      const TParsed& ahead = s.Parsed[size_t(i + kPrefetchAhead)];
      // Its parent's entry in the folder index: parents lie all over a volume in use, and
      // that look-up is most of what the assembly waits for.
      const uint64_t parent = ntfs::RecordNumberOf(ahead.Rec.ParentRec);
      if (parent < FNF.FDirListIndex.size()) __builtin_prefetch(&FNF.FDirListIndex[parent]);
    }
    if (i + kPrefetchAhead / 2 < count) {
      const uint64_t parent = ntfs::RecordNumberOf(s.Parsed[size_t(i + kPrefetchAhead / 2)].Rec.ParentRec);
      if (parent < FNF.FDirListIndex.size() && FNF.FDirListIndex[parent] > 0)
        __builtin_prefetch(&FNF.FDirList[size_t(FNF.FDirListIndex[parent]) - 1]);
    }
    TParsed& p = s.Parsed[size_t(i)];
    if (p.Kind == TKind::Skip) continue;
    if (p.Kind == TKind::Misplaced) {
      ++FNF.FMisplacedRecords;
      continue;
    }
    if (p.Kind == TKind::Deferred) {
      FNF.DeferMFTRecord(std::span(s.Kept).subspan(p.KeptAt, R), FFromMFTRecNo);
      continue;
    }
    TExtra* const extra = p.Extra ? &s.Extras[p.Extra - 1] : nullptr;
    try {
      // Most records are plain files: stored straight from the parse, then their further
      // names (hard links) as the general way adds them.
      if (p.Kind == TKind::Base && (!extra || extra->AttribList.empty()) &&
          FNF.AddPlainFile(p.Rec, p.StoredName, p.StoredLength)) {
        if (extra) FNF.AddHardLinks(extra->Links, FFromMFTRecNo);
        continue;
      }
    } catch (const std::exception& e) {
      throw RecordError(s, e);
    }
    // The record as the parse left it, in this thread's working record.
    w.Clear();
    w.Rec = p.Rec;
    w.BaseFileRec = p.BaseFileRec;
    w.StoredName = p.StoredName;
    w.StoredLength = p.StoredLength;
    w.SizesSeen = p.SizesSeen;
    THardLinkList* links = &scratch.Links;
    links->clear();
    if (p.Kind == TKind::Extension) {
      // Its extra names take their base's fields as stored so far.
      if (!FNF.WalkMFTAttributes(std::span(s.Kept).subspan(p.KeptAt, R), w, *links, false)) continue;
    } else if (extra) {
      w.AttribList.swap(extra->AttribList);
      links = &extra->Links;
    }
    FNF.FinishMFTRecord(w, FFromMFTRecNo, false);
    bool slotTaken = false;
    try {
      FNF.AddMFTRecord(w, false, slotTaken);
      FNF.AddHardLinks(*links, FFromMFTRecNo);
    } catch (const std::exception& e) {
      throw RecordError(s, e);
    }
  }
  const int64_t dirs = int64_t(FNF.FDirList.size());
  FNF.FProgressDirs.store(dirs, std::memory_order_relaxed);
  FNF.FProgressFiles.store(int64_t(FNF.FFileList.size()) - dirs, std::memory_order_relaxed);
  if (s.Whole == s.Count) return;
  if (s.Dump) {
    throw std::runtime_error("Did not read correct number of bytes (record " +
                             std::to_string(s.First + uint64_t(s.Whole)) + ")");
  }
  if (FNF.FReadShortfall.empty()) {
    FNF.FReadShortfall =
        "Could not read the master file table at byte " + std::to_string(s.ShortAt) + " (record " +
        std::to_string(s.First + uint64_t(s.Whole)) + ")" +
        (s.ShortErrno ? std::string(": ") + std::strerror(s.ShortErrno) : std::string(": volume ends"));
  }
  const uint64_t lost = (uint64_t(s.Count) * R - (s.ShortAt - s.Position) + R - 1) / R;
  FNF.FReadMissing += int64_t(lost);
}

}  // namespace quarnel::engine
