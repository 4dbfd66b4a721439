#pragma once
// A block of zero-filled memory taken straight from the kernel: nothing is written before
// first use, so pages a reader never reaches cost nothing and nothing is cleared twice.
// Small blocks come from the heap, cleared.

#include <cstddef>
#include <span>

namespace quarnel::platform {

class TZeroedBlock {
public:
  TZeroedBlock() = default;
  // Throws std::bad_alloc when the memory cannot be had. Small pages only: a short-lived
  // scan that asks for huge pages waits for the kernel to find (or compact) 2 MiB of fresh
  // memory per fault, which on a virtual machine handing free memory back to its host made
  // a first read twice as slow.
  explicit TZeroedBlock(size_t bytes);
  ~TZeroedBlock();
  TZeroedBlock(TZeroedBlock&& other) noexcept;
  TZeroedBlock& operator=(TZeroedBlock&& other) noexcept;
  TZeroedBlock(const TZeroedBlock&) = delete;
  TZeroedBlock& operator=(const TZeroedBlock&) = delete;

  void* Data() const { return FData; }
  // Hands a large block's pages back to the system now; it reads as zero afterwards (a small
  // block keeps its contents). Several blocks can so be emptied side by side before they go.
  void DropPages();
  size_t Size() const { return FSize; }
  // The block when it is made of whole pages of its own (large blocks), else empty.
  std::span<std::byte> Pages() const;
  // Brings in the pages that hold bytes [from, to) of pages now, as a write would, so the
  // thread that writes there later takes no page faults. Safe while other threads use the
  // memory: the contents do not change.
  static void Populate(std::span<std::byte> pages, size_t from, size_t to);
  // Populate for any writable memory (a vector's fresh capacity): the whole pages inside
  // [data, data + bytes), shared out among threads unless onThreads is false, so a large
  // array costs its page faults on all of them, not on one.
  static void PopulateRange(void* data, size_t bytes, bool onThreads = true);
  // PopulateRange for several ranges in one pass: their whole pages are shared out among
  // threads, at least pagesPerThread a thread.
  static void PopulateRanges(std::span<const std::span<std::byte>> ranges, size_t pagesPerThread);
  // Hands the whole pages inside [data, data + bytes) of any writable memory back to the
  // system now, on this thread; they read as zero afterwards.
  static void DropRange(void* data, size_t bytes);

private:
  void Release();
  void* FData = nullptr;
  size_t FSize = 0;
  bool FMapped = false;
};

}  // namespace quarnel::platform
