#pragma once
// A compiled regular-expression term of a filter: PCRE2 in 16-bit mode, JIT-compiled where
// the machine allows it. Case-insensitive (Unicode rules), "." matches line ends too, "$"
// only at the very end, and subjects holding lone surrogates (names with bytes that were not
// UTF-8) are matched instead of rejected.
//
// Thread rule: the compiled pattern is read-only after Compile and may be shared by any
// number of threads; Exec takes its match data, match limits and JIT stack from storage of
// the calling thread, made on that thread's first Exec and reused after that (no allocation
// per match).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/filter/TFilterBudget.h"

namespace quarnel::engine {

class TFilterRegex {
public:
  // Why an expression did not compile: PCRE2's message and the offset in the expression.
  struct TCompileError {
    std::u16string message;
    size_t offset = 0;
  };

  ~TFilterRegex();
  TFilterRegex(const TFilterRegex&) = delete;
  TFilterRegex& operator=(const TFilterRegex&) = delete;

  // The compiled expression, or nullptr with error filled in. An empty expression does not
  // compile (it would select everything, which no user means by "//").
  static std::unique_ptr<TFilterRegex> Compile(std::u16string_view expression,
                                               TCompileError* error = nullptr);

  // True when the expression occurs anywhere in subject. A match that runs into PCRE2's
  // match, depth or heap limits is no result: it reports to budget, which then stops its
  // pass (and false is returned). Matches with a budget are timed now and then against it.
  // Without a budget a limit hit reads as no match.
  bool Exec(std::u16string_view subject, TFilterBudget* budget = nullptr) const;
  // Without a budget, giving where the first match lies (in UTF-16 units); the search
  // highlighting marks it.
  bool Find(std::u16string_view subject, size_t& start, size_t& length) const;
  // The expression as written (for messages).
  const std::u16string& Expression() const { return FExpression; }

  bool Jitted() const { return FJitted; }

private:
  explicit TFilterRegex(void* code, bool jitted, std::u16string_view expression)
      : FCode(code), FJitted(jitted), FExpression(expression) {}
  void* FCode;  // pcre2_code_16
  bool FJitted;
  std::u16string FExpression;
};

}  // namespace quarnel::engine
