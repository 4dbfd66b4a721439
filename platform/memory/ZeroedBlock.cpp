#include "platform/memory/ZeroedBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/thread/ParallelFor.h"

namespace quarnel::platform {

namespace {
constexpr size_t kMapFrom = size_t(1) << 20;  // bytes; smaller blocks come from the heap
// Small blocks start on a cache line, as mapped ones do: a store's records are two lines
// each, and a record that straddled three would cost every pass over it a line more.
constexpr size_t kLine = 64;
}  // namespace

TZeroedBlock::TZeroedBlock(size_t bytes) : FSize(bytes) {
  if (bytes == 0) return;
  if (bytes < kMapFrom) {
    const size_t rounded = (bytes + kLine - 1) / kLine * kLine;
    FData = std::aligned_alloc(kLine, rounded);
    if (!FData) throw std::bad_alloc();
    std::memset(FData, 0, rounded);
    return;
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  FData = p;
  FMapped = true;
}

TZeroedBlock::~TZeroedBlock() { Release(); }

TZeroedBlock::TZeroedBlock(TZeroedBlock&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)),
      FSize(std::exchange(other.FSize, 0)),
      FMapped(std::exchange(other.FMapped, false)) {}

TZeroedBlock& TZeroedBlock::operator=(TZeroedBlock&& other) noexcept {
  // Without this test a self-move would release the block and lose its contents.
  if (this != &other) {
    Release();
    FData = std::exchange(other.FData, nullptr);
    FSize = std::exchange(other.FSize, 0);
    FMapped = std::exchange(other.FMapped, false);
  }
  return *this;
}

std::span<std::byte> TZeroedBlock::Pages() const {
  if (!FMapped) return {};
  return {static_cast<std::byte*>(FData), FSize};
}

void TZeroedBlock::Populate(std::span<std::byte> pages, size_t from, size_t to) {
  to = std::min(to, pages.size());
  if (from >= to) return;
  // Every page that holds a byte of [from, to): the span may start or end inside a page (a
  // vector's buffer), and the system takes only page-aligned ranges. Those pages belong to
  // the span's mapping, and bringing them in changes no byte.
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t base = reinterpret_cast<uintptr_t>(pages.data());
  const uintptr_t first = (base + from) / page * page;
  const uintptr_t last = (base + to + page - 1) / page * page;
#ifdef MADV_POPULATE_WRITE
  // Kernels before 5.14 refuse it: the pages then come in on first use, as usual.
  madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

namespace {

// The whole pages inside [data, data + bytes): the pages at its ends may hold other data.
std::span<std::byte> WholePagesOf(void* data, size_t bytes) {
  if (!data || bytes == 0) return {};
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) / page * page;
  if (from >= to) return {};
  return {reinterpret_cast<std::byte*>(from), to - from};
}

}  // namespace

void TZeroedBlock::PopulateRange(void* data, size_t bytes, bool onThreads) {
  const std::span<std::byte> range(static_cast<std::byte*>(data), data ? bytes : 0);
  PopulateRanges({&range, 1}, onThreads ? 256 : SIZE_MAX);
}

void TZeroedBlock::PopulateRanges(std::span<const std::span<std::byte>> ranges, size_t pagesPerThread) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  std::vector<std::span<std::byte>> whole;
  size_t pages = 0;
  for (const std::span<std::byte>& r : ranges) {
    whole.push_back(WholePagesOf(r.data(), r.size()));
    pages += whole.back().size() / page;
  }
  if (pages == 0) return;
  // The ranges' pages one after the other, cut into pieces of about equal count.
  ParallelFor(pages, ParallelParts(pages, pagesPerThread), [&](size_t, size_t begin, size_t end) {
    size_t at = 0;  // pages before the range
    for (const std::span<std::byte>& w : whole) {
      const size_t n = w.size() / page;
      if (begin < at + n && end > at)
        Populate(w, (std::max(begin, at) - at) * page, (std::min(end, at + n) - at) * page);
      at += n;
    }
  });
}

void TZeroedBlock::DropRange(void* data, size_t bytes) {
  const std::span<std::byte> whole = WholePagesOf(data, bytes);
  if (!whole.empty()) madvise(whole.data(), whole.size(), MADV_DONTNEED);
}

void TZeroedBlock::DropPages() {
  if (!FMapped) return;
  // Giving pages back costs about what taking them did: a large block is given back in
  // pieces side by side.
  constexpr size_t kPiece = size_t(2) << 20;
  const size_t pieces = std::min<size_t>(8, ParallelParts((FSize + kPiece - 1) / kPiece, 1));
  ParallelFor(pieces, pieces, [this, pieces](size_t, size_t begin, size_t end) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t from = FSize * begin / pieces / page * page;
    const size_t to = end == pieces ? FSize : FSize * end / pieces / page * page;
    if (from < to) madvise(static_cast<std::byte*>(FData) + from, to - from, MADV_DONTNEED);
  });
}

void TZeroedBlock::Release() {
  if (FMapped) {
    munmap(FData, FSize);
  } else {
    std::free(FData);
  }
  FData = nullptr;
  FSize = 0;
  FMapped = false;
}

}  // namespace quarnel::platform
