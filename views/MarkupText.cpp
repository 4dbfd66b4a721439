/*
 * Turns text into runs, each with its own font and color, and paints them side by side on one
 * line. Runs come either from highlighted character ranges or from inline tags, which change a
 * current font and color as the text is scanned. Both kinds end in the same drawing loop, where a
 * pen offset passed from run to run decides where the next one starts. No state outlives a call.
 */
#include "views/MarkupText.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace quarnel::views {

// Sorting by start lets each range be compared with the last merged one only. Touching ranges join
// too: {2,3} and {5,2} become {2,5}.
TTextRanges MergeRanges(TTextRanges ranges) {
  std::erase_if(ranges, [](const TTextRange& r) { return r.Length <= 0; });
  std::sort(ranges.begin(), ranges.end(),
            [](const TTextRange& a, const TTextRange& b) { return a.Start < b.Start; });
  TTextRanges out;
  for (const TTextRange& r : ranges) {
    if (!out.empty() && r.Start <= out.back().Start + out.back().Length) {
      TTextRange& last = out.back();
      // The larger end wins, so a range nested inside the previous one cannot shorten it.
      last.Length = std::max(last.Start + last.Length, r.Start + r.Length) - last.Start;
    } else {
      out.push_back(r);
    }
  }
  return out;
}

TTextRuns HighlightRuns(const QString& text, const TTextRanges& ranges, const QFont& font,
                        const QColor& color, const QColor& highlight) {
  QFont bold = font;
  bold.setBold(true);
  TTextRuns runs;
  // End of the text already put into runs; what lies between it and the next range keeps the plain
  // font.
  int at = 0;
  for (const TTextRange& r : MergeRanges(ranges)) {
    // Clamping keeps ranges inside the text: with 10 characters, {8,5} highlights 8 to 10, and a
    // range starting past the end adds nothing.
    const int start = std::clamp(r.Start, at, int(text.size()));
    const int end = std::clamp(r.Start + r.Length, start, int(text.size()));
    if (start > at) runs.push_back({text.mid(at, start - at), font, color});
    if (end > start) runs.push_back({text.mid(start, end - start), bold, highlight});
    at = end;
  }
  if (at < text.size()) runs.push_back({text.mid(at), font, color});
  return runs;
}

QColor HighlightColor(bool dark) { return dark ? QColor(0x70, 0xBE, 0xFF) : QColor(0x38, 0x38, 0xFF); }

namespace {

// One run: measured in its font, drawn unless the space left is empty; the pen moves on.
void FlushMarkupRun(QPainter& p, const QRect& rect, const TTextRun& run, int flags, bool fill, int& pen) {
  if (run.Text.isEmpty()) return;
  const int width = QFontMetrics(run.Font).horizontalAdvance(run.Text);
  QRect space = rect;
  space.setLeft(rect.left() + pen);
  if (space.right() >= space.left()) {
    p.setFont(run.Font);
    p.setPen(run.Color);
    if (fill)
      p.fillRect(QRect(space.left(), rect.top(), std::min(width, space.width()), rect.height()),
                 p.background());
    p.drawText(space, flags, run.Text);
  }
  // The pen moves even for a run that did not fit, so the total is the full text width and can
  // exceed the rectangle's.
  pen += width;
}

int DrawRuns(QPainter& p, const QRect& rect, const TTextRuns& runs, int flags, bool fill) {
  p.save();
  // Intersecting keeps a clip the caller has already set; save and restore also give back its font
  // and pen.
  p.setClipRect(rect, Qt::IntersectClip);
  int pen = 0;
  for (const TTextRun& run : runs) FlushMarkupRun(p, rect, run, flags | Qt::AlignLeft, fill, pen);
  p.restore();
  return pen;
}

// Red sits in the lowest byte, so 0x0000FF is red; the top byte is ignored.
QColor FromBgr(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// A number as the markup writes one: decimal, or hexadecimal after "$"; false when it is none.
bool MarkupNumber(const QString& text, uint32_t& value) {
  const QString t = text.trimmed();
  bool ok = false;
  const qlonglong n = t.startsWith(u'$') ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok, 10);
  // Negative values are let through and wrap: -1 becomes 0xFFFFFFFF, which FromBgr shows as white.
  if (!ok || n < INT32_MIN || n > UINT32_MAX) return false;
  value = uint32_t(n);
  return true;
}

}  // namespace

int DrawTextRuns(QPainter& p, const QRect& rect, const TTextRuns& runs, int flags) {
  return DrawRuns(p, rect, runs, flags, false);
}

// Tags become blanks of equal length, so positions in the result still match the original: "a<B>b"
// gives "a", three blanks, "b".
QString StripMarkupTags(const QString& text) {
  QString out = text;
  int depth = 0;
  for (QChar& c : out) {
    // Kept because c may be blanked before the closing bracket is tested.
    const QChar original = c;
    if (original == u'<') ++depth;
    if (depth > 0) c = u' ';
    if (original == u'>') --depth;
  }
  return out;
}

std::pair<QString, QString> SplitFirstWord(const QString& tag) {
  const qsizetype blank = tag.indexOf(u' ');
  if (blank < 0) return {tag.trimmed(), QString()};
  return {tag.left(blank).trimmed(), tag.mid(blank + 1)};
}

// Single letters are case-sensitive, capital for on and small for off; color names and the words
// font and color ignore case. A tag that matches nothing changes nothing.
void ApplyMarkupTag(const QString& tag, QFont& font, QColor& color, const QColor& startColor) {
  if (tag.size() == 1) {
    switch (tag[0].unicode()) {
      case u'B':
        font.setBold(true);
        return;
      case u'b':
        font.setBold(false);
        return;
      case u'I':
        font.setItalic(true);
        return;
      case u'i':
        font.setItalic(false);
        return;
      case u'U':
        font.setUnderline(true);
        return;
      case u'u':
        font.setUnderline(false);
        return;
      default:
        // Other single characters go on, since a one-digit tag such as "8" is a point size.
        break;
    }
  }
  static const struct {
    const char* name;
    uint32_t bgr;
  } kColors[] = {{"black", 0x000000},  {"maroon", 0x000080},  {"green", 0x008000}, {"olive", 0x008080},
                 {"navy", 0x800000},   {"purple", 0x800080},  {"teal", 0x808000},  {"gray", 0x808080},
                 {"silver", 0xC0C0C0}, {"red", 0x0000FF},     {"lime", 0x00FF00},  {"yellow", 0x00FFFF},
                 {"blue", 0xFF0000},   {"fuchsia", 0xFF00FF}, {"aqua", 0xFFFF00},  {"white", 0xFFFFFF},
                 {"ltgray", 0xC0C0C0}, {"dkgray", 0x808080}};
  for (const auto& c : kColors) {
    if (tag.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
      color = FromBgr(c.bgr);
      return;
    }
  }
  const auto [word, rest] = SplitFirstWord(tag);
  if (word.compare(QLatin1String("font"), Qt::CaseInsensitive) == 0 && !rest.isEmpty()) {
    font.setFamily(rest.trimmed());
  } else if (word.compare(QLatin1String("color"), Qt::CaseInsensitive) == 0) {
    // A bare "color" returns to the starting color, while one with an unreadable number gives
    // black.
    if (tag.trimmed().size() == word.size()) {
      color = startColor;
    } else {
      uint32_t bgr = 0;
      color = FromBgr(MarkupNumber(rest, bgr) ? bgr : 0);
    }
  } else {
    bool ok = false;
    const int points = tag.trimmed().toInt(&ok, 10);
    // Zero is raised to 1 because Qt accepts only point sizes above zero.
    if (ok && points >= 0 && !tag.trimmed().startsWith(u'+')) font.setPointSize(std::max(points, 1));
  }
}

TTextRuns RenderMarkupRuns(const QString& text, const QFont& font, const QColor& color, QChar open,
                           QChar close) {
  TTextRuns runs;
  QFont f = font;
  QColor c = color;
  QString run;
  const auto flush = [&] {
    if (!run.isEmpty()) runs.push_back({run, f, c});
    run.clear();
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == open) {
      // A doubled opening character stands for one literal character and starts no tag.
      if (i + 1 < text.size() && text[i + 1] == open) {
        run += open;
        ++i;
        continue;
      }
      const qsizetype end = text.indexOf(close, i + 1);
      if (end >= 0) {
        // The pending text must go out before the tag changes f and c, or it would take the new
        // style: in "a<B>b" only "b" is bold.
        flush();
        ApplyMarkupTag(text.mid(i + 1, end - i - 1), f, c, color);
        i = end;
        continue;
      }
    }
    // An opening character with no closing one after it also lands here and stays visible as text.
    run += text[i];
  }
  flush();
  return runs;
}

void DrawMarkupText(QPainter& p, const QString& text, const QRect& rect, int flags, bool transparent,
                    QChar open, QChar close) {
  // The painter's current font and pen color are the starting style, and that color is what a bare
  // color tag restores.
  DrawRuns(p, rect, RenderMarkupRuns(text, p.font(), p.pen().color(), open, close), flags, !transparent);
}

}  // namespace quarnel::views
