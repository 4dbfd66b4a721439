#pragma once
// What one filter pass may spend on regular expressions, so that one expression cannot stall
// a scan: a match that runs into PCRE2's match, depth or heap limits, or a pass whose
// matches take more than a slack plus a fixed time per match on average, makes the filter
// "too complex". That is an error of the filter, never a result: the pass stops and says so.
//
// Shared by every thread of one pass (a walk's threads); all members are atomic. Time is
// sampled (one match in kSampleEvery is timed and counted for all of them), so a budget
// costs next to nothing on a pass of cheap matches.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace quarnel::engine {

// How the message of a filter that stopped its pass begins.
inline constexpr std::u16string_view kExpressionTooComplex = u"The expression is too complex";

class TFilterBudget {
public:
  static constexpr int64_t kDefaultSlackNs = 2'000'000'000;  // 2 s
  static constexpr int64_t kDefaultPerMatchNs = 20'000;      // 20 µs on average
  static constexpr uint32_t kSampleEvery = 32;

  explicit TFilterBudget(int64_t slackNs = kDefaultSlackNs, int64_t perMatchNs = kDefaultPerMatchNs)
      : FSlackNs(slackNs), FPerMatchNs(perMatchNs), FId(NextId().fetch_add(1) + 1) {}

  // Tells budgets apart (each thread counts its matches towards the next timed one per
  // budget, so the first match of a pass is always timed).
  uint64_t Id() const { return FId; }

  // The pass must stop: a limit was hit or the time is spent.
  bool Exceeded() const { return FExceeded.load(std::memory_order_relaxed); }
  // "The expression is too complex: <expression>" for the first expression that stopped the
  // pass; empty while none did.
  std::u16string Message() const;

  // Called by the matcher. A match that hit a limit:
  void LimitHit(std::u16string_view expression);
  // ns spent on `matches` matches of expression.
  void Charge(int64_t ns, uint32_t matches, std::u16string_view expression);

private:
  void Stop(std::u16string_view expression);

  static std::atomic<uint64_t>& NextId() {
    static std::atomic<uint64_t> next{0};
    return next;
  }
  const int64_t FSlackNs;
  const int64_t FPerMatchNs;
  const uint64_t FId;
  std::atomic<int64_t> FSpentNs{0};
  std::atomic<int64_t> FMatches{0};
  std::atomic<bool> FExceeded{false};
  mutable std::mutex FLock;  // guards FExpression
  std::u16string FExpression;
};

}  // namespace quarnel::engine
