#include "engine/walk/TWalkExclude.h"

#include "engine/filter/FilterFuncs.h"

namespace quarnel::engine {

TWalkExclude::TWalkExclude(const std::u16string& text, bool fullPath) : FFullPath(fullPath) {
  // Parsed with the flag already final, so the items take the same form as in the pair.
  bool flag = fullPath;
  ParseFilter(text, FFilter, flag);
  FActive = !FFilter.empty();
}

TWalkExclude::~TWalkExclude() { FreeFilter(FFilter); }

bool TWalkExclude::Excluded(const TMFT_RECORD& rec, TFilterBudget* budget) {
  return MatchFilter(rec, FFilter, FFullPath, false, budget);
}

bool WalkFilterFullPath(const std::u16string& include, const std::u16string& exclude, bool fullPath) {
  TFilters_AND inc, exc;
  ParseFilterPair(include, exclude, inc, exc, fullPath);
  FreeFilter(inc);
  FreeFilter(exc);
  return fullPath;
}

}  // namespace quarnel::engine
