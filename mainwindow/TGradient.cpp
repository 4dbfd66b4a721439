/*
 * Paints a two-colour gradient behind a panel's other children. Qt does not resize a plain child
 * with its parent, so an event filter on the parent copies each new size; mouse events pass
 * through. The parent must not be null.
 */
#include "mainwindow/TGradient.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

namespace quarnel::mainwindow {

TGradient::TGradient(QWidget* parent, QColor start, QColor end, Qt::Orientation direction)
    : QWidget(parent), FStart(start), FEnd(end), FDirection(direction) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  parent->installEventFilter(this);
  setGeometry(parent->rect());
  lower();
}

void TGradient::SetColors(QColor start, QColor end) {
  FStart = start;
  FEnd = end;
  update();
}

void TGradient::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF r = rect();
  QLinearGradient g(r.topLeft(), FDirection == Qt::Vertical ? r.bottomLeft() : r.topRight());
  g.setColorAt(0, FStart);
  g.setColorAt(1, FEnd);
  p.fillRect(r, g);
}

// Returning false lets the parent still handle its own events.
bool TGradient::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return false;
}

}  // namespace quarnel::mainwindow
