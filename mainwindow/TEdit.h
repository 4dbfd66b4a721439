#pragma once
// The search and filter boxes of the main window (edFileSearch, edFilterInclude,
// edFilterExclude): line edits that colour the filter language as the user types. Outside
// double quotes, a term from its operator ("!", "/", "<", "=", ">"), its size or attribute
// prefix ("S", "A") or its comparison word ("NAMELEN", "PATHLEN", "DUPSIZE", "DUPCOUNT")
// followed by an operator is coloured up to the next blank.
//
// The colours are QTextLayout formats handed to the box's own text layout, so the box keeps
// its own caret, selection, scrolling and input handling. Right-to-left input and Arabic
// script are left to the box's plain painting (their shaping does not survive piecewise
// colouring). GUI thread only.

#include <QLineEdit>

#include "views/MarkupText.h"

namespace quarnel::mainwindow {

class TEdit : public QLineEdit {
  Q_OBJECT

public:
  explicit TEdit(QWidget* parent = nullptr);

  // The coloured pieces of a filter text.
  static views::TTextRanges SyntaxRanges(QStringView text);
  // The colour of those pieces: teal, lightened.
  static QColor SyntaxColor();
  // The ranges now handed to the layout (empty while the text is painted plainly).
  const views::TTextRanges& ColouredRanges() const { return FColoured; }

  // Hands the current text's colours to the layout.
  void DrawSyntaxText();

protected:
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

private:
  void SetFormats(const views::TTextRanges& ranges);
  views::TTextRanges FColoured;
  bool FComposing = false;  // an input method is composing: its own formats stand
  bool FSetting = false;
};

}  // namespace quarnel::mainwindow
