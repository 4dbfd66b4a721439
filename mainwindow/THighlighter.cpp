/*
 * Turns a parsed search into folded plain terms and regular expressions, then finds where they
 * match a drawn text. SetFilters must run before HighlightMatches, which reads both lists. Plain
 * terms are sought in a folded copy, regular expressions in the text as it stands.
 */
#include "mainwindow/THighlighter.h"

#include "mainwindow/FormatSize.h"
#include "platform/text/FoldTable.h"

namespace quarnel::mainwindow {

namespace {

// Folds unit by unit, so the length stays the same.
QString Folded(std::u16string_view text) {
  QString s(qsizetype(text.size()), Qt::Uninitialized);
  for (size_t i = 0; i < text.size(); ++i) s[qsizetype(i)] = QChar(platform::FoldTable[text[i]]);
  return s;
}

}  // namespace

void THighlighter::SetFilters(const engine::TFilters_AND& filters) {
  filterssearch.clear();
  FRegexes.clear();
  FPathSearch = false;
  for (auto group = filters.rbegin(); group != filters.rend(); ++group) {
    for (const engine::TFilterItem& item : *group) {
      // Comes before the skip below, so a negated or comparing term can also make this a path
      // search.
      FPathSearch |= item.backslash;
      if (item.NOTFlag || item.sizeop != 0 || item.foldersonly || item.filesonly || item.dupsonly) continue;
      if (item.regex) {
        FRegexes.push_back(item.regex);
        continue;
      }
      const QString text = Folded(item.filtertext);
      if (!item.wildcards) {
        if (!text.isEmpty()) filterssearch.append(text);
        continue;
      }
      if (text.contains(u'?')) continue;
      // "*foo*bar" gives "foo" and "bar", each sought on its own, whatever their order in the
      // text.
      for (const QString& piece : text.split(u'*'))
        if (!piece.isEmpty()) filterssearch.append(piece);
    }
  }
}

views::TTextRanges THighlighter::HighlightMatches(QStringView text) const {
  views::TTextRanges ranges;
  const std::u16string_view plain(reinterpret_cast<const char16_t*>(text.data()), size_t(text.size()));
  const auto add = [&](size_t start, size_t length) {
    if (length == 0 || ContainsArabicScript(text.mid(qsizetype(start), qsizetype(length)))) return;
    ranges.push_back({int(start), int(length)});
  };
  for (const auto& regex : FRegexes) {
    size_t start = 0, length = 0;
    if (regex->Find(plain, start, length)) add(start, length);
  }
  FFolded.assign(plain);
  // Positions found in the folded copy are used on the original text, which relies on folding
  // keeping each unit in its place.
  platform::FoldString(FFolded);
  for (const QString& term : filterssearch) {
    const std::u16string_view t(reinterpret_cast<const char16_t*>(term.data()), size_t(term.size()));
    // Goes on after each match, so "aa" in "aaaa" is found at 0 and 2. An empty term would never
    // move on; SetFilters stores none.
    for (size_t at = FFolded.find(t); at != std::u16string::npos; at = FFolded.find(t, at + t.size()))
      add(at, t.size());
  }
  return views::MergeRanges(std::move(ranges));
}

}  // namespace quarnel::mainwindow
