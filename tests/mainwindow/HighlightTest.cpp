// The file view's search highlighting and the syntax colouring of the search boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "engine/filelist/FileList.h"
#include "engine/filter/FilterFuncs.h"
#include "mainwindow/TEdit.h"
#include "mainwindow/THighlighter.h"
#include "platform/text/FoldTable.h"

namespace quarnel::mainwindow {
namespace {

using views::TTextRange;
using views::TTextRanges;

// The search as the file view parses it.
THighlighter HighlighterFor(const QString& search) {
  platform::InitializeFoldTable();
  engine::TFilters_AND filters;
  bool fullPath = false;
  engine::ParseFilter(engine::FoldSearchText(search.toStdU16String()), filters, fullPath);
  THighlighter h;
  h.SetFilters(filters);
  return h;
}

TEST(Highlighter, FindsEveryPlaceOfEveryTermWithoutTouchingTheText) {
  struct Case {
    const char* search;
    QString text;
    TTextRanges ranges;
  } cases[] = {
      {"report", "Report_REPORT_report.txt", {{0, 6}, {7, 6}, {14, 6}}},
      // Accents fold, and the text keeps them: the ranges are its own positions.
      {"cafe", "Café and CAFÉ", {{0, 4}, {9, 4}}},
      {"é", "cafe", {{3, 1}}},
      // Wildcards contribute the pieces between their stars; "?" gives nothing to mark.
      {"*ab*cd*", "xxabyycdxab", {{2, 2}, {6, 2}, {9, 2}}},
      {"a?c", "abc", {}},
      {"*.mp3", "song.mp3 .mp3", {{4, 4}, {9, 4}}},
      // Names are never markup: "<" and ">" are characters like any other.
      {"<b>", "a<b>c <B>", {{1, 3}, {6, 3}}},
      {"b", "<b>x b", {{1, 1}, {5, 1}}},
      // Every group and alternative; overlapping matches join.
      {"abc|cd xy", "abcdxy", {{0, 6}}},
      {"aa", "aaaaa", {{0, 4}}},
      // A regular expression marks its first match.
      {"/[0-9]+/", "v12 and 345", {{1, 2}}},
      // Negated terms, comparisons and kind tests mark nothing.
      {"!tmp S>1 =file", "tmp.file", {}},
      {"\"a b\"", "xa by", {{1, 3}}},
      // Arabic script stays whole.
      {"\u0645", "\u0645\u0631x", {}},
      {"", "anything", {}},
  };
  for (const Case& c : cases) {
    const THighlighter h = HighlighterFor(QString::fromUtf8(c.search));
    EXPECT_EQ(h.HighlightMatches(c.text), c.ranges) << c.search << " in " << c.text.toStdString();
  }
}

TEST(Highlighter, TermCacheRunsFromTheLastGroupToTheFirst) {
  const THighlighter h = HighlighterFor("one *two*three* four|five");
  EXPECT_EQ(h.Terms(), (QStringList{"four", "five", "two", "three", "one"}));
  EXPECT_TRUE(HighlighterFor("").Empty());
  EXPECT_TRUE(HighlighterFor("S>1M").Empty());
}

TEST(SyntaxEdit, ColoursEachKindOfTermFromItsOperatorToTheNextBlank) {
  struct Case {
    QString text;
    TTextRanges ranges;
  } cases[] = {
      {"report", {}},
      {"S>10M x", {{0, 5}}},
      {"s<=1k", {{0, 5}}},
      {"a=h", {{0, 3}}},
      {"A!R", {{0, 3}}},
      {"namelen>5", {{0, 9}}},
      {"PathLen<=30", {{0, 11}}},
      {"dupsize>1G", {{0, 10}}},
      {"DUPCOUNT>=2", {{0, 11}}},
      {"!tmp", {{0, 4}}},
      {"=dup =folder", {{0, 4}, {5, 7}}},
      {"/^ab/", {{0, 5}}},
      // A prefix or operator needs something after it.
      {"S> 1", {}},
      {"x =", {}},
      {"dupcount", {}},
      // Inside quotes nothing starts; the quote itself takes the colour it meets.
      {"\"a>b\" c", {}},
      {"!\"a b\"", {{0, 6}}},
      // Any word ending in a prefix letter starts a term there (as the filter reads it).
      {"data=x", {{3, 3}}},
  };
  for (const Case& c : cases) EXPECT_EQ(TEdit::SyntaxRanges(c.text), c.ranges) << c.text.toStdString();
}

// How many pixels of a box's picture have the syntax colour (antialiasing aside).
int SyntaxPixels(TEdit& box) {
  QImage image(box.size(), QImage::Format_RGB32);
  box.render(&image);
  const QColor want = TEdit::SyntaxColor();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
              std::abs(c.blue() - want.blue()) <
          24)
        ++n;
    }
  return n;
}

TEST(SyntaxEdit, TheBoxDrawsItsTermsInColourAndRightToLeftTextPlainly) {
  TEdit box;
  box.resize(300, 28);
  box.setFont(QFont(box.font().family(), 14));
  box.setText("plain words");
  EXPECT_TRUE(box.ColouredRanges().empty());
  EXPECT_EQ(SyntaxPixels(box), 0);
  box.setText("S>10M");
  EXPECT_EQ(box.ColouredRanges(), (TTextRanges{{0, 5}}));
  EXPECT_GT(SyntaxPixels(box), 10);
  // Typing goes on: the colours follow the text, the caret and text stay the user's.
  box.setCursorPosition(5);
  box.insert(" x");
  EXPECT_EQ(box.text(), "S>10M x");
  EXPECT_EQ(box.cursorPosition(), 7);
  EXPECT_EQ(box.ColouredRanges(), (TTextRanges{{0, 5}}));
  EXPECT_GT(SyntaxPixels(box), 10);
  box.setSelection(0, 3);
  EXPECT_EQ(box.selectedText(), "S>1");
  box.setText("\u0645\u0631 S>1");
  EXPECT_TRUE(box.ColouredRanges().empty());
  EXPECT_EQ(SyntaxPixels(box), 0);
}

}  // namespace
}  // namespace quarnel::mainwindow
