#include "engine/filter/TFilterRegex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <chrono>

namespace quarnel::engine {

namespace {

// Bounds for one match, so that a pattern that backtracks without end (from a typed or
// pasted filter) costs a fixed amount per record instead of stalling a scan.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 100'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 1024 * 1024;

// What one thread needs to match: made on its first Exec, kept until the thread ends.
struct TThreadMatchState {
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jitStack = nullptr;
  uint64_t budget = 0;   // the Id of the budget the last match was made against
  uint32_t untimed = 0;  // matches against it since the last timed one

  TThreadMatchState() {
    // One pair is enough: only whether the expression occurs matters (a too-small vector
    // still reports the match, with result 0).
    data = pcre2_match_data_create(1, nullptr);
    context = pcre2_match_context_create(nullptr);
    if (context) {
      pcre2_set_match_limit(context, kMatchLimit);
      pcre2_set_depth_limit(context, kDepthLimit);
      pcre2_set_heap_limit(context, kHeapLimitKiB);
      jitStack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
      if (jitStack) pcre2_jit_stack_assign(context, nullptr, jitStack);
    }
  }
  ~TThreadMatchState() {
    pcre2_jit_stack_free(jitStack);
    pcre2_match_context_free(context);
    pcre2_match_data_free(data);
  }
  TThreadMatchState(const TThreadMatchState&) = delete;
  TThreadMatchState& operator=(const TThreadMatchState&) = delete;
};

TThreadMatchState& ThreadMatchState() {
  static thread_local TThreadMatchState state;
  return state;
}

PCRE2_SPTR Units(std::u16string_view s) { return reinterpret_cast<PCRE2_SPTR>(s.data()); }

}  // namespace

TFilterRegex::~TFilterRegex() { pcre2_code_free(static_cast<pcre2_code*>(FCode)); }

std::unique_ptr<TFilterRegex> TFilterRegex::Compile(std::u16string_view expression, TCompileError* error) {
  if (expression.empty()) {
    if (error) *error = {u"empty expression", 0};
    return nullptr;
  }
  constexpr uint32_t options =
      PCRE2_UTF | PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_INVALID_UTF;
  int code = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* compiled =
      pcre2_compile(Units(expression), expression.size(), options, &code, &offset, nullptr);
  if (!compiled) {
    if (error) {
      PCRE2_UCHAR message[256];
      const int n = pcre2_get_error_message(code, message, std::size(message));
      error->message.assign(reinterpret_cast<const char16_t*>(message), n > 0 ? size_t(n) : 0);
      error->offset = offset;
    }
    return nullptr;
  }
  // Without JIT (no executable memory, or an unsupported machine) the interpreter matches.
  const bool jitted = pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE) == 0;
  return std::unique_ptr<TFilterRegex>(new TFilterRegex(compiled, jitted, expression));
}

bool TFilterRegex::Exec(std::u16string_view subject, TFilterBudget* budget) const {
  TThreadMatchState& state = ThreadMatchState();
  if (!state.data || !state.context) return false;
  // An empty view may carry no address; PCRE2 wants one even for no units.
  const PCRE2_SPTR units = subject.empty() ? Units(u"") : Units(subject);
  // One match in kSampleEvery is timed, and counts for all of them.
  if (budget && budget->Id() != state.budget) {
    state.budget = budget->Id();
    state.untimed = 0;
  }
  const bool timed = budget && state.untimed++ % TFilterBudget::kSampleEvery == 0;
  const auto start = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  const int rc = pcre2_match(static_cast<const pcre2_code*>(FCode), units, subject.size(), 0, 0, state.data,
                             state.context);
  if (timed) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    budget->Charge(ns * TFilterBudget::kSampleEvery, TFilterBudget::kSampleEvery, FExpression);
  }
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    if (budget) budget->LimitHit(FExpression);
    return false;
  }
  return rc >= 0;
}

bool TFilterRegex::Find(std::u16string_view subject, size_t& start, size_t& length) const {
  if (!Exec(subject)) return false;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(ThreadMatchState().data);
  // A match that looks behind its start (\K) may end before it.
  start = std::min<size_t>(ovector[0], subject.size());
  length = ovector[1] > ovector[0] ? std::min<size_t>(ovector[1], subject.size()) - start : 0;
  return true;
}

}  // namespace quarnel::engine
