#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/memory/ZeroedBlock.h"

namespace quarnel::platform {
namespace {

// Which pages of a fresh anonymous mapping are in memory.
std::vector<bool> Resident(const std::byte* map, size_t pages) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> vec(pages);
  EXPECT_EQ(mincore(const_cast<std::byte*>(map), pages * page, vec.data()), 0);
  std::vector<bool> in(pages);
  for (size_t i = 0; i < pages; ++i) in[i] = vec[i] & 1;
  return in;
}

// A fresh anonymous mapping, unmapped when it goes.
struct TMapping {
  explicit TMapping(size_t pages) : Bytes(pages * size_t(sysconf(_SC_PAGESIZE))) {
    void* raw = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    Data = raw == MAP_FAILED ? nullptr : static_cast<std::byte*>(raw);
  }
  ~TMapping() {
    if (Data) munmap(Data, Bytes);
  }
  TMapping(const TMapping&) = delete;
  TMapping& operator=(const TMapping&) = delete;
  size_t Bytes;
  std::byte* Data;
};

// Whether this kernel brings pages in ahead (tried on m's first page, which goes back after).
bool KernelPopulates(const TMapping& m) {
#ifdef MADV_POPULATE_WRITE
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  if (madvise(m.Data, page, MADV_POPULATE_WRITE) != 0) return false;
  madvise(m.Data, page, MADV_DONTNEED);
  return true;
#else
  return false;
#endif
}

TEST(ZeroedBlockPopulate, BringsInEveryPageThatHoldsAByteOfTheRange) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  constexpr size_t kPages = 16;
  struct TCase {
    const char* what;
    size_t startOff, endOff;  // the span within the mapping: [startOff, kPages * page - endOff)
    size_t from, to;          // the range of the span to bring in
  };
  const TCase cases[] = {
      {"whole pages, all of them", 0, 0, 0, kPages * page},
      // A vector's buffer: a malloc header before it, its capacity ending inside a page.
      {"a span off the page start, all of it", 16, 100, 0, kPages * page - 116},
      {"a span off the page start, a range inside", 16, 100, 3 * page, 7 * page + 1},
      {"a range that ends inside the first page", 16, 0, 0, 10},
      {"a range past the span's end stops there", 16, 2 * page, 5 * page, 100 * page},
      {"an empty range", 16, 0, 4 * page, 4 * page},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TMapping m(kPages);
    ASSERT_TRUE(m.Data);
    if (!KernelPopulates(m)) GTEST_SKIP() << "the kernel does not bring pages in ahead";
    std::byte* const map = m.Data;
    const std::span<std::byte> span(map + c.startOff, kPages * page - c.startOff - c.endOff);
    TZeroedBlock::Populate(span, c.from, c.to);
    const size_t to = std::min(c.to, span.size());
    const std::vector<bool> in = Resident(map, kPages);
    for (size_t i = 0; i < kPages; ++i) {
      const size_t pageStart = i * page, pageEnd = pageStart + page;
      const bool holdsRangeByte = c.from < to && pageStart < c.startOff + to && c.startOff + c.from < pageEnd;
      EXPECT_EQ(in[i], holdsRangeByte) << "page " << i;
    }
  }
}

// Several ranges in one pass, cut into pieces across them: exactly the whole pages inside
// each range come in, however the pieces fall.
TEST(ZeroedBlockPopulate, SeveralRangesBringInTheWholePagesInsideEach) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  constexpr size_t kPages = 24;
  for (const size_t perThread : {size_t(1), size_t(3), SIZE_MAX}) {
    SCOPED_TRACE(perThread);
    const TMapping m(kPages);
    ASSERT_TRUE(m.Data);
    if (!KernelPopulates(m)) GTEST_SKIP() << "the kernel does not bring pages in ahead";
    std::byte* const map = m.Data;
    // Pages 2-5 whole; 9-10 of a range from inside page 8 to inside page 11; nothing of a
    // range inside page 14; 17-21 whole.
    const std::span<std::byte> ranges[] = {{map + 2 * page, 4 * page},
                                           {map + 8 * page + 16, 3 * page},
                                           {map + 14 * page + 8, 100},
                                           {map + 17 * page, 5 * page}};
    TZeroedBlock::PopulateRanges(ranges, perThread);
    const std::vector<bool> in = Resident(map, kPages);
    for (size_t i = 0; i < kPages; ++i) {
      const bool want = (i >= 2 && i < 6) || (i >= 9 && i < 11) || (i >= 17 && i < 22);
      EXPECT_EQ(in[i], want) << "page " << i;
    }
  }
}

// Only whole pages inside the range go back (they read as zero and are out of memory): the
// pages at its ends may hold other data, which is kept.
TEST(ZeroedBlockDropRange, GivesBackOnlyTheWholePagesInsideTheRange) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  constexpr size_t kPages = 8;
  struct TCase {
    const char* what;
    size_t from, to;            // bytes of the mapping
    size_t firstGone, endGone;  // the pages that must go: [firstGone, endGone)
  };
  const TCase cases[] = {
      {"whole pages", 2 * page, 5 * page, 2, 5},
      {"ends inside pages", 2 * page - 1, 5 * page + 1, 2, 5},
      {"inside one page", page + 10, 2 * page - 10, 0, 0},
      {"empty", 3 * page, 3 * page, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TMapping m(kPages);
    ASSERT_TRUE(m.Data);
    auto* const map = reinterpret_cast<unsigned char*>(m.Data);
    std::memset(map, 0xAB, kPages * page);
    TZeroedBlock::DropRange(map + c.from, c.to - c.from);
    const std::vector<bool> in = Resident(m.Data, kPages);
    for (size_t i = 0; i < kPages; ++i) {
      const bool gone = i >= c.firstGone && i < c.endGone;
      EXPECT_EQ(in[i], !gone) << "page " << i;
      EXPECT_EQ(map[i * page], gone ? 0 : 0xAB) << "page " << i;
      EXPECT_EQ(map[i * page + page - 1], gone ? 0 : 0xAB) << "page " << i;
    }
  }
}

}  // namespace
}  // namespace quarnel::platform
