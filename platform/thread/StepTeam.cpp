#include "platform/thread/StepTeam.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/thread/ParallelFor.h"
#include "platform/walk/TDirLister.h"

namespace quarnel::platform {

namespace {

constexpr uint64_t kNextMask = 0xFFFF;

void Pause(unsigned& spins) {
  // A short wait spins; a long one (a slow sequential part, a busy machine) lets others run.
  if (++spins < 4096) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  } else {
    std::this_thread::yield();
  }
}

}  // namespace

void TStepTeam::Run(size_t helpers, const std::function<void(TStepTeam&)>& program) {
  // More helpers than processors would only wait for each other.
  helpers = std::min(helpers, size_t(std::max(1, UsableProcessorCount())) - 1);
  TStepTeam team;
  const std::thread::id owner = std::this_thread::get_id();
  ParallelFor(helpers + 1, helpers + 1, [&](size_t part, size_t, size_t) {
    if (part > 0) {
      // A piece run in line on the owner's thread (no pool thread for it) has nothing to do.
      if (std::this_thread::get_id() != owner) team.Help();
      return;
    }
    struct TFinish {
      TStepTeam& team;
      ~TFinish() { team.FFinished.store(true, std::memory_order_release); }
    } finish{team};
    program(team);
  });
}

void TStepTeam::Steps(size_t steps, const std::function<void(size_t)>& step) {
  if (steps == 0) return;
  if (steps > kMaxSteps) throw std::length_error("TStepTeam: more steps than a phase can count");
  const uint64_t phase = (FClaim.load(std::memory_order_relaxed) >> 32) + 1;
  FStep[phase & 1] = &step;
  FDone.store(0, std::memory_order_relaxed);
  const uint64_t word = (phase << 32) | (uint64_t(steps) << 16);
  FClaim.store(word, std::memory_order_release);
  Work(word);
  unsigned spins = 0;
  while (FDone.load(std::memory_order_acquire) < steps) Pause(spins);
  std::exception_ptr failed;
  {
    std::lock_guard lock(FFailCrit);
    failed = std::exchange(FFailed, nullptr);
  }
  if (failed) std::rethrow_exception(failed);
}

void TStepTeam::Work(uint64_t word) {
  const uint64_t phase = word >> 32;
  const size_t steps = (word >> 16) & kNextMask;
  // A failed claim reloads word: another thread claimed first, or the phase is over.
  while ((word >> 32) == phase && (word & kNextMask) < steps) {
    if (!FClaim.compare_exchange_weak(word, word + 1, std::memory_order_acquire, std::memory_order_acquire))
      continue;
    try {
      (*FStep[phase & 1])(word & kNextMask);
    } catch (...) {
      std::lock_guard lock(FFailCrit);
      if (!FFailed) FFailed = std::current_exception();
    }
    FDone.fetch_add(1, std::memory_order_acq_rel);
    word = FClaim.load(std::memory_order_acquire);
  }
}

void TStepTeam::Help() {
  uint64_t seen = 0;  // phase number last worked on
  unsigned spins = 0;
  for (;;) {
    const uint64_t word = FClaim.load(std::memory_order_acquire);
    if ((word >> 32) != seen) {
      seen = word >> 32;
      Work(word);
      spins = 0;
      continue;
    }
    if (FFinished.load(std::memory_order_acquire)) return;
    Pause(spins);
  }
}

}  // namespace quarnel::platform
