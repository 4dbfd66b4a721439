// Measures MatchFilter over 1,000,000 records held in memory: a plain name wildcard, a
// full-path wildcard and a regular expression, each one pass on one thread after a warm-up
// pass, and counts the heap allocations made during the timed pass (there should be none).
//
//   filterbench [RECORDS]
//
// Output: one line per filter: text, mode, records, matched, seconds, matches_per_second
// (MatchFilter calls per second), allocations.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/filter/FilterFuncs.h"
#include "engine/records/TRecordStore.h"
#include "platform/text/Utf.h"

using namespace quarnel::engine;

namespace {
std::atomic<uint64_t> gAllocations{0};
}

void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// /srv/data, 100 folders of 10 sub-folders each, the files spread evenly over the
// sub-folders, a third each .txt, .jpg and .log.
std::vector<PMFT_RECORD> BuildTree(TRecordStore& store, size_t total) {
  std::vector<PMFT_RECORD> all;
  all.reserve(total);
  auto add = [&](std::u16string_view name, PMFT_RECORD parent, bool folder, uint64_t size) {
    PMFT_RECORD r = store.NewRecord();
    store.SetName(*r, name);
    r->ParentMFTRec = parent;
    r->FileRecFlags = folder ? 3 : 1;
    r->FileSize = r->SubFoldersTotSize = size;
    all.push_back(r);
    return r;
  };
  PMFT_RECORD root = add(u"/srv/data", nullptr, true, 0);
  std::vector<PMFT_RECORD> subs;
  char buf[64];
  for (int d = 0; d < 100; ++d) {
    std::snprintf(buf, sizeof buf, "dir%03d", d);
    PMFT_RECORD dir = add(quarnel::platform::Utf8ToUtf16(buf), root, true, 0);
    for (int s = 0; s < 10; ++s) {
      std::snprintf(buf, sizeof buf, "sub%d", s);
      subs.push_back(add(quarnel::platform::Utf8ToUtf16(buf), dir, true, 0));
    }
  }
  static const char* const kExt[] = {"txt", "jpg", "log"};
  for (size_t i = 0; all.size() < total; ++i) {
    std::snprintf(buf, sizeof buf, "file%07zu.%s", i, kExt[i % 3]);
    add(quarnel::platform::Utf8ToUtf16(buf), subs[i % subs.size()], false, i);
  }
  return all;
}

void Run(const std::vector<PMFT_RECORD>& records, std::u16string_view text) {
  TFilters_AND filters;
  bool fullPath = false;
  ParseFilter(text, filters, fullPath);
  size_t matched = 0;
  for (PMFT_RECORD r : records) matched += MatchFilter(*r, filters, fullPath, true);  // warm-up

  const uint64_t allocationsBefore = gAllocations.load();
  const auto start = std::chrono::steady_clock::now();
  matched = 0;
  for (PMFT_RECORD r : records) matched += MatchFilter(*r, filters, fullPath, true);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint64_t allocations = gAllocations.load() - allocationsBefore;

  std::printf("%-22s %-9s records=%zu matched=%zu seconds=%.3f matches_per_second=%.0f allocations=%llu\n",
              quarnel::platform::Utf16ToUtf8(text).c_str(), fullPath ? "full-path" : "name", records.size(),
              matched, seconds, double(records.size()) / seconds,
              static_cast<unsigned long long>(allocations));
}

}  // namespace

int main(int argc, char** argv) {
  const size_t total = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  if (total < 1200) {
    std::fprintf(stderr, "usage: filterbench [RECORDS >= 1200]\n");
    return 2;
  }
  TRecordStore store;
  const std::vector<PMFT_RECORD> records = BuildTree(store, total);
  Run(records, u"*.txt");
  Run(records, u"sub3/*.txt");
  Run(records, u"/^file[0-9]*7\\.txt$/");
  return 0;
}
