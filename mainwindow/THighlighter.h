#pragma once
// Where the file view's search matches a drawn name or path: the search's plain texts (the
// term cache, filterssearch) found case- and accent-insensitively at every place, and each
// regular expression's first match. Ranges are found on the plain text and drawn as runs
// (views/MarkupText), so nothing a name holds is ever read as markup. GUI thread only.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <vector>

#include "engine/filter/TFilters_AND.h"
#include "views/MarkupText.h"

namespace quarnel::mainwindow {

class THighlighter {
public:
  // Takes the terms of a newly parsed search (the window's filters, when filterschanged).
  void SetFilters(const engine::TFilters_AND& filters);
  // The cached plain texts, folded, in the order they are sought: the AND groups from the
  // last to the first, each group's terms in order. A wildcard term gives its pieces between
  // "*"s, or nothing when it holds "?"; negated terms, comparisons and kind tests give
  // nothing (a negated term's text is what the shown rows do not hold).
  const QStringList& Terms() const { return filterssearch; }
  bool Empty() const { return filterssearch.isEmpty() && FRegexes.empty(); }
  // A term names a path (it holds "/"), so the search matched whole paths.
  bool PathSearch() const { return FPathSearch; }

  // The places to highlight in text, merged and sorted. Matched characters in Arabic script
  // stay plain: their joined letters would break apart.
  views::TTextRanges HighlightMatches(QStringView text) const;

private:
  QStringList filterssearch;
  std::vector<std::shared_ptr<const engine::TFilterRegex>> FRegexes;
  bool FPathSearch = false;
  mutable std::u16string FFolded;  // scratch of HighlightMatches
};

}  // namespace quarnel::mainwindow
