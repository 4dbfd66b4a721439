#pragma once
// The scan's exclude filter as one walk thread matches it: excluded entries are not stored
// and excluded folders not entered. Matched with size terms off, as the filter pass does
// later. A parsed filter with a regular expression keeps match state, so every thread
// parses its own copy from the text.

#include <string>

#include "engine/filter/TFilters_AND.h"
#include "engine/records/TMFT_RECORD.h"

namespace quarnel::engine {

class TWalkExclude {
public:
  // fullPath: the full-path flag after both scan filters were parsed.
  TWalkExclude(const std::u16string& text, bool fullPath);
  ~TWalkExclude();
  TWalkExclude(const TWalkExclude&) = delete;
  TWalkExclude& operator=(const TWalkExclude&) = delete;

  // The filter has at least one group.
  bool Active() const { return FActive; }
  // rec is complete but for its number; its parents are stored. Regular expressions spend
  // budget (shared by the walk's threads), when one is given.
  bool Excluded(const TMFT_RECORD& rec, TFilterBudget* budget = nullptr);

private:
  TFilters_AND FFilter;
  bool FActive = false;
  bool FFullPath = false;
};

// The full-path flag the scan's two filter texts give together (either may switch it on).
bool WalkFilterFullPath(const std::u16string& include, const std::u16string& exclude, bool fullPath);

}  // namespace quarnel::engine
