#include "platform/memory/ZeroedBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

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

void TZeroedBlock::PopulateRange(void* data, size_t bytes, bool onThreads) {
  if (!data || bytes == 0) return;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  // Whole pages inside the range only: the pages at its ends may hold other data.
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) / page * page;
  if (from >= to) return;
  const size_t pages = (to - from) / page;
  const std::span<std::byte> all(reinterpret_cast<std::byte*>(from), to - from);
  ParallelFor(pages, onThreads ? ParallelParts(pages, 256) : 1,
              [&](size_t, size_t begin, size_t end) { Populate(all, begin * page, end * page); });
}

void TZeroedBlock::DropRange(void* data, size_t bytes) {
  if (!data || bytes == 0) return;
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) / page * page;
  if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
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
