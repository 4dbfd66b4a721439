// Text drawn in runs: highlighted matches and inline markup.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "views/MarkupText.h"

namespace quarnel::views {
namespace {

// Each character of a tag, brackets included, turns into one space, so an offset found in the
// stripped text also fits the original: in "a<B>b<b>c" the b stays at index 4. Stripping and
// rendering treat odd input differently: "a<b" loses its tail here, while rendering keeps an
// unclosed "<" as text.
TEST(MarkupText, StripKeepsLengthAndPositions) {
  struct Case {
    QString text, stripped;
  } cases[] = {
      {"plain", "plain"}, {"a<B>b<b>c", "a   b   c"}, {"<<B>>x", "     x"},  // nested: the depth counts both
      {"a>b", "a>b"},  // a closing character alone stays
      {"a<b", "a  "},  // an open tag runs to the end
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StripMarkupTags(c.text), c.stripped) << c.text.toStdString();
}

// A capital letter switches a style on and the small letter switches it off; styles add up, so "u"
// in "<I>i<U>u" is both italic and underlined. A bare "color" tag returns to the start colour, and
// an unreadable colour value gives black.
TEST(MarkupText, TagsSwitchFontAndColourRunByRun) {
  QFont base("Sans", 10);
  const QColor start(10, 20, 30);
  struct Case {
    QString text;
    // Each run: text, bold, italic, underline, colour, point size.
    struct Run {
      QString text;
      bool bold, italic, underline;
      QColor color;
      int points;
    };
    // Text before, between and after tags makes the runs, and empty pieces make none: "<I>i"
    // starts directly with "i". An unknown tag changes no style but still ends the run, hence two
    // runs for "<14>big<what>same".
    std::vector<Run> runs;
  } cases[] = {
      {"a<B>b<b>c",
       {{"a", false, false, false, start, 10},
        {"b", true, false, false, start, 10},
        {"c", false, false, false, start, 10}}},
      {"<I>i<U>u", {{"i", false, true, false, start, 10}, {"u", false, true, true, start, 10}}},
      // Colour names in any case; numbers in blue-green-red order, "$" for hexadecimal.
      {"<RED>r<color $ff0000>b<color>s",
       {{"r", false, false, false, QColor(255, 0, 0), 10},
        {"b", false, false, false, QColor(0, 0, 255), 10},
        {"s", false, false, false, start, 10}}},
      {"<color 255>x<color bad>y<dkgray>z",
       {{"x", false, false, false, QColor(255, 0, 0), 10},
        {"y", false, false, false, QColor(0, 0, 0), 10},
        {"z", false, false, false, QColor(128, 128, 128), 10}}},
      {"<14>big<what>same",
       {{"big", false, false, false, start, 14}, {"same", false, false, false, start, 14}}},
      // A doubled opening character is one; one with no closing character is text.
      {"a<<b>c", {{"a<b>c", false, false, false, start, 10}}},
      {"x < y", {{"x < y", false, false, false, start, 10}}},
  };
  for (const Case& c : cases) {
    const TTextRuns runs = RenderMarkupRuns(c.text, base, start, u'<', u'>');
    // The sizes must match before the loop, which indexes both lists with the same i.
    ASSERT_EQ(runs.size(), c.runs.size()) << c.text.toStdString();
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].Text, c.runs[i].text) << c.text.toStdString();
      EXPECT_EQ(runs[i].Font.bold(), c.runs[i].bold) << c.text.toStdString() << " " << i;
      EXPECT_EQ(runs[i].Font.italic(), c.runs[i].italic) << c.text.toStdString() << " " << i;
      EXPECT_EQ(runs[i].Font.underline(), c.runs[i].underline) << c.text.toStdString() << " " << i;
      EXPECT_EQ(runs[i].Color, c.runs[i].color) << c.text.toStdString() << " " << i;
      EXPECT_EQ(runs[i].Font.pointSize(), c.runs[i].points) << c.text.toStdString() << " " << i;
    }
  }
  QFont f = base;
  QColor color = start;
  // The tag comes without its brackets, and the font and colour are changed in place.
  ApplyMarkupTag("font Serif", f, color, start);
  EXPECT_EQ(f.family(), "Serif");
  // The cut is at the first space and only that space is dropped, so a leading space gives an
  // empty first word and a double one leaves a space on the rest.
  EXPECT_EQ(SplitFirstWord(" color  $ff"), (std::pair<QString, QString>{"", "color  $ff"}));
  EXPECT_EQ(SplitFirstWord("color  $ff"), (std::pair<QString, QString>{"color", " $ff"}));
}

TEST(MarkupText, HighlightRunsCutTheTextAtTheMergedRanges) {
  const QFont font("Sans", 10);
  const QColor text(0, 0, 0), mark = HighlightColor(false);
  // Ranges are start and length, in any order. {1, 2} and {2, 2} overlap and merge into indexes 1
  // to 3, "bcd"; {5, 2} gives "fg"; the empty {7, 0} adds no run.
  const TTextRuns runs = HighlightRuns("abcdefgh", {{5, 2}, {1, 2}, {2, 2}, {7, 0}}, font, text, mark);
  ASSERT_EQ(runs.size(), 5u);
  const QString pieces[] = {"a", "bcd", "e", "fg", "h"};
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].Text, pieces[i]);
    // The text starts outside a match, so plain and highlighted runs alternate and the odd indexes
    // are the bold ones.
    EXPECT_EQ(runs[i].Font.bold(), i % 2 == 1);
    EXPECT_EQ(runs[i].Color, i % 2 == 1 ? mark : text);
  }
  // Ranges past the end are cut to the text.
  EXPECT_EQ(HighlightRuns("ab", {{1, 9}}, font, text, mark).back().Text, "b");
  EXPECT_EQ(HighlightColor(true), QColor(0x70, 0xBE, 0xFF));
}

TEST(MarkupText, RunsAreDrawnLeftToRightAndClippedByTheRectangle) {
  QImage image(200, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setFont(QFont("Sans", 10));
  p.setPen(Qt::black);
  const QRect rect(10, 0, 60, 20);
  // The result is the width of the whole text, not of the part that fits: it exceeds the 60-pixel
  // rectangle although the drawing is cut there.
  const int width = [&] {
    TTextRuns runs = RenderMarkupRuns("<red>WWWW<blue>WWWWWWWWWWWW", p.font(), Qt::black, u'<', u'>');
    return DrawTextRuns(p, rect, runs, Qt::AlignVCenter | Qt::TextSingleLine);
  }();
  // Painting ends before the pixels are read.
  p.end();
  EXPECT_GT(width, rect.width());
  bool red = false, blue = false, outside = false;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c == Qt::white) continue;
      if (!rect.contains(x, y)) outside = true;
      // Smoothed glyph edges blend with the white background, so only strongly coloured pixels
      // count as red or blue, while the check for drawing outside takes any pixel that is not
      // white.
      if (c.red() > 200 && c.blue() < 80) red = true;
      if (c.blue() > 200 && c.red() < 80) blue = true;
    }
  EXPECT_TRUE(red);
  EXPECT_TRUE(blue);
  EXPECT_FALSE(outside);
}

}  // namespace
}  // namespace quarnel::views
