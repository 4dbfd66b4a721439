/*
 * Totals the charged match time across a pass's threads and latches the first expression that
 * overruns or hits a limit.
 */
#include "engine/filter/TFilterBudget.h"

namespace quarnel::engine {

std::u16string TFilterBudget::Message() const {
  if (!Exceeded()) return {};
  std::lock_guard lock(FLock);
  return std::u16string(kExpressionTooComplex) + u": /" + FExpression + u"/";
}

void TFilterBudget::Stop(std::u16string_view expression) {
  std::lock_guard lock(FLock);
  // Checked under the lock, so a later thread cannot replace the first expression.
  if (FExceeded.load()) return;
  FExpression.assign(expression);
  FExceeded.store(true);
}

void TFilterBudget::LimitHit(std::u16string_view expression) { Stop(expression); }

void TFilterBudget::Charge(int64_t ns, uint32_t matches, std::u16string_view expression) {
  const int64_t spent = FSpentNs.fetch_add(ns, std::memory_order_relaxed) + ns;
  const int64_t done = FMatches.fetch_add(matches, std::memory_order_relaxed) + matches;
  // With the defaults, a first sample (32 matches) may total 2.00064 s, so one timed match above
  // 62.52 ms stops the pass.
  if (spent > FSlackNs + done * FPerMatchNs) Stop(expression);
}

}  // namespace quarnel::engine
