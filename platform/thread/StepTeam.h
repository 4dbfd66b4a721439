#pragma once
// A pass made of many short phases on a few threads started once: each phase is a number
// of steps that the owner and its helpers claim one at a time, and the next phase starts
// once every step of the last is done. Waking threads per phase (ParallelFor) costs tens to
// hundreds of microseconds each time; between phases the helpers here only spin.
//
// Nothing depends on a helper taking part: the owner does every step no helper claimed, so
// a team whose helpers could not be had (or run late) still finishes, on one thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

namespace quarnel::platform {

class TStepTeam {
public:
  // Most steps a phase may have.
  static constexpr size_t kMaxSteps = 0xFFFF;

  // Runs program(team) on the calling thread, with up to `helpers` pool threads (at most
  // one fewer than the processors) taking part in its phases, and returns once program has
  // returned and every helper has let go. program must not start a ParallelFor of its own
  // (the pool's threads may all be helping here); an exception from it is rethrown here.
  static void Run(size_t helpers, const std::function<void(TStepTeam&)>& program);

  // Runs step(k) for every k in [0, steps) on the team and returns once all are done; the
  // first exception a step threw is rethrown then. More than kMaxSteps steps throw
  // std::length_error. Owner only.
  void Steps(size_t steps, const std::function<void(size_t)>& step);

private:
  TStepTeam() = default;
  void Help();
  // Claims and runs steps of the phase `word` was read in until none is left.
  void Work(uint64_t word);

  // Phase number (upper 32 bits), its step count (16 bits) and the next unclaimed step (low
  // 16 bits): a claim is one compare-and-swap, and a claim for a phase that has ended fails.
  alignas(64) std::atomic<uint64_t> FClaim{0};
  alignas(64) std::atomic<size_t> FDone{0};
  std::atomic<bool> FFinished{false};
  // The step function of the phase, by the parity of its number: a helper that claimed a
  // step reads its phase's slot while the owner may already fill the next phase's.
  const std::function<void(size_t)>* FStep[2] = {nullptr, nullptr};
  std::mutex FFailCrit;
  std::exception_ptr FFailed;
};

}  // namespace quarnel::platform
