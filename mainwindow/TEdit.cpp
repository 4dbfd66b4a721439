/*
 * Finds the terms of the filter language in the box's text and colours them through the line
 * edit's own text layout. Each text change leads to DrawSyntaxText, which works out the ranges and
 * has SetFormats send them as an input-method event to the box itself. That event arrives in the
 * same handler as real input-method events, so FSetting tells the two apart, and FComposing holds
 * the colours back while text is being composed.
 */
#include "mainwindow/TEdit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QTextCharFormat>
#include <QTextLayout>

#include "mainwindow/ColorMath.h"
#include "mainwindow/FormatSize.h"
#include "mainwindow/QtColor.h"
#include "mainwindow/WidgetHelpers.h"

namespace quarnel::mainwindow {

namespace {

bool IsOperator(QChar c) { return c == u'!' || c == u'/' || c == u'<' || c == u'=' || c == u'>'; }
// Without "/", which starts a term but compares nothing: "NAMELEN/5" is coloured from the "/" on,
// "NAMELEN<5" from the "N".
bool IsComparison(QChar c) { return c == u'!' || c == u'<' || c == u'=' || c == u'>'; }

// From i, word followed by a comparison operator and then by something other than a blank.
bool WordStartsTerm(QStringView text, qsizetype i, QLatin1StringView word) {
  const qsizetype n = word.size();
  // The operator and one character after it must both exist, so "NAMELEN>" is not yet a term while
  // "NAMELEN>5" is.
  if (i + n + 1 >= text.size()) return false;
  if (text.mid(i, n).compare(word, Qt::CaseInsensitive) != 0) return false;
  return IsComparison(text[i + n]) && text[i + n + 1] != u' ';
}

}  // namespace

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this] { DrawSyntaxText(); });
}

// One pass with two states. A blank ends the colour only outside quotes, so a quoted value with
// blanks stays coloured to its end. In "a S>5 b" the "S" at 2 starts a term, 3 and 4 follow, and
// the blank at 5 ends it.
views::TTextRanges TEdit::SyntaxRanges(QStringView text) {
  views::TTextRanges ranges;
  bool quoted = false, coloured = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'"') quoted = !quoted;
    if (!quoted && c != u'"') {
      const bool nextIsText = i + 1 < text.size() && text[i + 1] != u' ';
      if (c == u' ') {
        coloured = false;
      } else if ((IsOperator(c) && nextIsText) || WordStartsTerm(text, i, QLatin1StringView("PATHLEN")) ||
                 WordStartsTerm(text, i, QLatin1StringView("NAMELEN")) ||
                 WordStartsTerm(text, i, QLatin1StringView("DUPSIZE")) ||
                 WordStartsTerm(text, i, QLatin1StringView("DUPCOUNT")) ||
                 ((c == u'A' || c == u'a' || c == u'S' || c == u's') && i + 2 < text.size() &&
                  IsComparison(text[i + 1]) && text[i + 2] != u' ')) {
        coloured = true;
      }
    }
    if (coloured) ranges.push_back({int(i), 1});
  }
  return views::MergeRanges(std::move(ranges));
}

// The number has blue in its high byte: blue 80, green 80, red 0 is teal.
QColor TEdit::SyntaxColor() { return TColorToQColor(LightenColor(0x808000)); }

void TEdit::DrawSyntaxText() {
  if (FComposing) return;
  const QString t = text();
  const bool plain = echoMode() != QLineEdit::Normal || IsRightToLeftKeyboardLayout() ||
                     ContainsArabicScript(t) || t.isRightToLeft();
  views::TTextRanges ranges = plain ? views::TTextRanges{} : SyntaxRanges(t);
  // An edit moves the pieces, so the layout gets them again after every change.
  if (ranges.empty() && FColoured.empty()) return;
  // An empty list is sent too when colours were shown before, since that is what takes them off
  // the layout.
  SetFormats(ranges);
  FColoured = std::move(ranges);
}

void TEdit::SetFormats(const views::TTextRanges& ranges) {
  // A line edit takes formats for its layout only through an input-method event; one with
  // no text to commit or compose changes nothing else (the caret and selection stay).
  QTextCharFormat format;
  format.setForeground(SyntaxColor());
  QList<QInputMethodEvent::Attribute> attributes;
  const int caret = cursorPosition();
  // Format positions in the event count from the caret, not from the start of the text: with the
  // caret at 5, a range at 2 goes out as -3.
  for (const views::TTextRange& r : ranges)
    attributes.append({QInputMethodEvent::TextFormat, r.Start - caret, r.Length, format});
  QInputMethodEvent event(QString(), attributes);
  // sendEvent calls inputMethodEvent before it returns. Without the flag the handler would take
  // this event for the user's, draw again and send the next one without end.
  FSetting = true;
  QCoreApplication::sendEvent(this, &event);
  FSetting = false;
}

void TEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (!FSetting) {
    // Set before the base class runs, because a textChanged it emits calls DrawSyntaxText, which
    // must hold back while text is composed.
    FComposing = !event->preeditString().isEmpty();
    if (FComposing) FColoured.clear();
  }
  QLineEdit::inputMethodEvent(event);
  // Composing may end with the text unchanged, as when it is cancelled; no textChanged comes then,
  // so the colours are handed over here.
  if (!FSetting && !FComposing) {
    FColoured.clear();
    DrawSyntaxText();
  }
}

void TEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
      event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::KeyboardLayoutChange) {
    FColoured.clear();
    DrawSyntaxText();
  }
}

void TEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // The keyboard layout may have changed while the box was away.
  DrawSyntaxText();
}

}  // namespace quarnel::mainwindow
