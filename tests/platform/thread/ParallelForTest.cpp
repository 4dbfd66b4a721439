#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/thread/ParallelFor.h"
#include "platform/walk/TDirLister.h"

using quarnel::platform::ParallelFor;
using quarnel::platform::ParallelParts;

TEST(ParallelFor, PiecesCoverTheRangeOnceInOrder) {
  struct Case {
    size_t n, parts;
  } cases[] = {{0, 1}, {0, 4}, {1, 4}, {7, 3}, {10, 1}, {1000, 7}, {5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " in " << c.parts);
    const size_t parts = c.parts ? c.parts : 1;
    // SIZE_MAX marks a piece that was never run. For 0 items in 4 parts all four must still be
    // called, each with an empty range, or begin would not equal next.
    std::vector<std::pair<size_t, size_t>> pieces(parts, {SIZE_MAX, SIZE_MAX});
    std::vector<std::atomic<int>> seen(c.n);
    ParallelFor(c.n, c.parts, [&](size_t part, size_t begin, size_t end) {
      // Needs no lock: each part writes its own slot.
      pieces[part] = {begin, end};
      for (size_t i = begin; i < end; ++i) ++seen[i];
    });
    size_t next = 0;
    for (const auto& [begin, end] : pieces) {
      EXPECT_EQ(begin, next);
      // For 7 in 3 the limit is 7 / 3 + 1 = 3 items. A piece with end before begin would wrap to a
      // huge number and fail here too.
      EXPECT_LE(end - begin, c.n / parts + 1);
      next = end;
    }
    EXPECT_EQ(next, c.n);
    for (size_t i = 0; i < c.n; ++i) EXPECT_EQ(seen[i].load(), 1) << i;
  }
}

TEST(ParallelFor, AFailingPieceIsRethrownAfterTheOthersFinished) {
  std::atomic<int> finished{0};
  EXPECT_THROW(ParallelFor(800, 8,
                           [&](size_t part, size_t, size_t) {
                             if (part == 3 || part == 5) throw std::runtime_error("piece failed");
                             ++finished;
                           }),
               std::runtime_error);
  // Two of eight pieces throw, so exactly six count, and only if the call waited for them all
  // before rethrowing.
  EXPECT_EQ(finished.load(), 6);
  // The caller's own piece failing is no different.
  EXPECT_THROW(ParallelFor(10, 2,
                           [](size_t part, size_t, size_t) {
                             if (part == 0) throw std::logic_error("first");
                           }),
               std::logic_error);
}

TEST(ParallelFor, PartsGrowWithTheWorkUpToTheProcessors) {
  EXPECT_EQ(ParallelParts(0, 100), 1u);
  EXPECT_EQ(ParallelParts(99, 100), 1u);
  EXPECT_EQ(ParallelParts(100, 0), ParallelParts(100, 1));
  // So much work with a minimum of one item each gives the upper limit on this machine.
  const size_t most = ParallelParts(SIZE_MAX / 2, 1);
  EXPECT_GE(most, 1u);
  EXPECT_EQ(ParallelParts(100 * most + 50, 100), most);
}

// Pieces that split again, and callers on several threads at once, all finish.
TEST(ParallelFor, NestedAndSideBySideCallsFinish) {
  std::atomic<size_t> items{0};
  auto nested = [&] {
    // If outer pieces blocked the threads their inner pieces need, this would hang rather than
    // fail.
    ParallelFor(6, 6, [&](size_t, size_t, size_t) {
      ParallelFor(100, 4, [&](size_t, size_t begin, size_t end) { items += end - begin; });
    });
  };
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i) callers.emplace_back(nested);
  nested();
  for (std::thread& t : callers) t.join();
  // Three threads and the main one make 4 callers, each with 6 outer pieces of 100 items: 2400.
  EXPECT_EQ(items.load(), 4u * 6 * 100);
}

// Two passes started side by side (file types counted while names are ordered) each get
// their threads: every piece of both is running at the same time, none queues behind the
// other pass. A piece waits a while for the others and counts whether they all came.
TEST(ParallelFor, PassesSideBySideRunAllTheirPiecesAtOnce) {
  const size_t parts = size_t(std::max(1, quarnel::platform::UsableProcessorCount()));
  const size_t all = 2 * parts;
  std::mutex crit;
  std::condition_variable arrived;
  size_t running = 0, metAll = 0;
  auto pass = [&] {
    ParallelFor(parts, parts, [&](size_t, size_t, size_t) {
      std::unique_lock lock(crit);
      ++running;
      arrived.notify_all();
      if (arrived.wait_for(lock, std::chrono::seconds(20), [&] { return running == all; })) ++metAll;
    });
  };
  std::thread other(pass);
  pass();
  other.join();
  EXPECT_EQ(metAll, all);
}
