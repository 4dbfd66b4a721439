#pragma once
// Text drawn in runs of differing font and colour: search matches in a name or path
// (ranges found on the plain text, so a name holding "<" or ">" is never read as markup),
// and lines that carry inline tags ("<B>", "<color $ff0000>", ...) for texts the program
// writes itself. GUI thread only.

#include <QChar>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <utility>
#include <vector>

class QPainter;

namespace quarnel::views {

// A piece of a text in UTF-16 units.
struct TTextRange {
  int Start = 0;
  int Length = 0;
  bool operator==(const TTextRange&) const = default;
};
using TTextRanges = std::vector<TTextRange>;

// The union of ranges, sorted, with touching and overlapping ranges joined and empty ones
// dropped.
TTextRanges MergeRanges(TTextRanges ranges);

struct TTextRun {
  QString Text;
  QFont Font;
  QColor Color;
};
using TTextRuns = std::vector<TTextRun>;

// text cut into runs: the ranges in bold in the highlight colour, the rest as given.
TTextRuns HighlightRuns(const QString& text, const TTextRanges& ranges, const QFont& font,
                        const QColor& color, const QColor& highlight);

// The markup colour of a highlighted match: a strong blue, or a light blue on dark.
QColor HighlightColor(bool dark);

// Draws the runs one after another from rect's left edge, each left-aligned where the
// previous one ended and clipped by rect; flags are Qt's text flags used for every run
// (vertical alignment, single line). A run that starts past the right edge is not drawn.
// Returns the width of all runs.
int DrawTextRuns(QPainter& p, const QRect& rect, const TTextRuns& runs, int flags);

// --- inline markup ---

// text with every character inside a tag ("<" to ">", nesting counted) turned into a
// blank: the same length, every other character where it was.
QString StripMarkupTags(const QString& text);

// The tag's first word (up to its first blank, trimmed) and the rest after that blank.
std::pair<QString, QString> SplitFirstWord(const QString& tag);

// What a tag does to the font and colour: "B"/"b", "I"/"i", "U"/"u" (letter case counts)
// switch bold, italic and underline; the sixteen standard colour names and "ltgray" and
// "dkgray" (any case) set that colour; "font NAME" the face; "color N" the colour N in
// blue-green-red order ("$" for hexadecimal; not a number: black); "color" alone goes
// back to startColor; a whole number the size in points. Anything else does nothing.
void ApplyMarkupTag(const QString& tag, QFont& font, QColor& color, const QColor& startColor);

// The runs of a tagged text: tags applied as they come, a doubled opening character standing
// for one, an opening character with no closing one after it taken literally.
TTextRuns RenderMarkupRuns(const QString& text, const QFont& font, const QColor& color, QChar open,
                           QChar close);

// Draws a tagged line into rect, starting with the painter's font and pen colour. Without
// transparent, each run's background is filled with the painter's background first.
void DrawMarkupText(QPainter& p, const QString& text, const QRect& rect, int flags, bool transparent,
                    QChar open = u'<', QChar close = u'>');

}  // namespace quarnel::views
