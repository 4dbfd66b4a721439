/*
 * Both painting and hovering measure the text afresh through one test, so ellipsis and tooltip
 * agree without any stored state.
 */
#include "mainwindow/TStatusLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace quarnel::mainwindow {

// Strictly wider: a 100-pixel text in a 100-pixel rectangle still fits, 101 is cut.
bool TStatusLabel::IsCut() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

bool TStatusLabel::event(QEvent* e) {
  // A tooltip set on the label takes precedence and is left to QLabel.
  if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    if (IsCut())
      QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text(), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QLabel::event(e);
}

void TStatusLabel::paintEvent(QPaintEvent* e) {
  if (!IsCut()) {
    QLabel::paintEvent(e);
    return;
  }
  QPainter painter(this);
  const QRect r = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
  style()->drawItemText(&painter, r, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(), shown,
                        foregroundRole());
}

}  // namespace quarnel::mainwindow
