#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "platform/thread/ParallelFor.h"
#include "platform/thread/StepTeam.h"

using quarnel::platform::ParallelFor;
using quarnel::platform::TStepTeam;

namespace {

// Phases of different sizes, each checking that the one before was complete: every step
// runs once, and no step starts before the phase before it is done.
void RunPhases(size_t helpers) {
  const size_t sizes[] = {1, 0, 7, 1000, 3, TStepTeam::kMaxSteps};
  std::vector<std::vector<std::atomic<int>>> runs;
  for (size_t n : sizes) runs.emplace_back(n);
  std::atomic<bool> complete{true};
  TStepTeam::Run(helpers, [&](TStepTeam& team) {
    for (size_t p = 0; p < std::size(sizes); ++p) {
      team.Steps(sizes[p], [&, p](size_t k) {
        if (p > 0)
          for (const auto& done : runs[p - 1])
            if (done.load(std::memory_order_relaxed) != 1) complete = false;
        runs[p][k].fetch_add(1, std::memory_order_relaxed);
      });
    }
  });
  EXPECT_TRUE(complete.load());
  for (size_t p = 0; p < std::size(sizes); ++p)
    for (size_t k = 0; k < sizes[p]; ++k) ASSERT_EQ(runs[p][k].load(), 1) << p << " " << k;
}

}  // namespace

TEST(StepTeam, EveryStepOnceAndPhasesInOrder) {
  for (const size_t helpers : {size_t(0), size_t(1), size_t(4), size_t(40)}) {
    SCOPED_TRACE(helpers);
    RunPhases(helpers);
  }
  // From a pool thread the helpers run in line after the owner: the owner does it all.
  ParallelFor(2, 2, [](size_t, size_t, size_t) { RunPhases(3); });
}

TEST(StepTeam, AFailingStepIsRethrownOnceItsPhaseIsDone) {
  std::atomic<int> ran{0};
  bool reachedNext = false;
  EXPECT_THROW(TStepTeam::Run(4,
                              [&](TStepTeam& team) {
                                team.Steps(50, [&](size_t k) {
                                  if (k == 17) throw std::runtime_error("step failed");
                                  ++ran;
                                });
                                reachedNext = true;
                              }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 49);
  EXPECT_FALSE(reachedNext);
  // A phase larger than it can count is refused, not cut short.
  EXPECT_THROW(
      TStepTeam::Run(1, [](TStepTeam& team) { team.Steps(TStepTeam::kMaxSteps + 1, [](size_t) {}); }),
      std::length_error);
  // The team is usable again afterwards, and a failing program lets its helpers go.
  EXPECT_THROW(TStepTeam::Run(3, [](TStepTeam&) { throw std::logic_error("program failed"); }),
               std::logic_error);
  RunPhases(3);
}
