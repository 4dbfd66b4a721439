/*
 * Paints three small square pictures, a miniature treemap, a magnifier and a funnel, on
 * transparent pixmaps. Each function takes its canvas from Blank and then places its shapes as
 * fractions of the side length, so one set of numbers serves all sizes. Nothing is cached: a call
 * paints a new pixmap. As with other QPixmap work, the Qt GUI application must exist first.
 */
#include "mainwindow/Pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace quarnel::mainwindow {

namespace {

// Size 32 at a ratio of 2 gives 64 x 64 real pixels, while painters still work in coordinates from
// 0 to 32. The fill is needed because a new QPixmap starts with undefined content.
QPixmap Blank(int size, qreal dpr) {
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  return pm;
}

}  // namespace

QPixmap QuarnelLogo(int size, qreal dpr) {
  QPixmap pm = Blank(size, dpr);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  // A small treemap: one large block and a column of smaller ones, cushion-lit.
  struct Block {
    // Fractions of the side: at size 100 the large block runs from 4 to 60 across and from 4 to 96
    // down.
    qreal x, y, w, h;
    QColor c;
  } blocks[] = {
      {0.04, 0.04, 0.56, 0.92, QColor(0x2F, 0x6F, 0xD0)}, {0.62, 0.04, 0.34, 0.44, QColor(0xE0, 0x8A, 0x1E)},
      {0.62, 0.50, 0.34, 0.24, QColor(0x3C, 0xA5, 0x4A)}, {0.62, 0.76, 0.16, 0.20, QColor(0xC8, 0x3A, 0x3A)},
      {0.80, 0.76, 0.16, 0.20, QColor(0x8A, 0x4F, 0xC0)},
  };
  for (const auto& b : blocks) {
    const QRectF r(b.x * s, b.y * s, b.w * s, b.h * s);
    // The centre lies a quarter of the way up and left of the middle, which puts the highlight
    // there.
    QRadialGradient g(r.center() - QPointF(r.width() / 4, r.height() / 4), std::max(r.width(), r.height()));
    g.setColorAt(0, b.c.lighter(160));
    g.setColorAt(1, b.c.darker(130));
    p.setPen(QPen(QColor(0, 0, 0, 90), s / 64));
    p.setBrush(g);
    p.drawRoundedRect(r, s / 32, s / 32);
  }
  return pm;
}

QPixmap SearchPicture(int size, qreal dpr) {
  QPixmap pm = Blank(size, dpr);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  p.setPen(QPen(QColor(0x40, 0x40, 0x40), s / 9, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(QColor(0xCF, 0xE6, 0xFA));
  p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.5, s * 0.5));
  // Starts just outside the circle's outline, which crosses the diagonal at about 0.55.
  p.drawLine(QPointF(s * 0.56, s * 0.56), QPointF(s * 0.88, s * 0.88));
  return pm;
}

QPixmap FilterPicture(int size, qreal dpr) {
  QPixmap pm = Blank(size, dpr);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  QPainterPath funnel;
  funnel.moveTo(s * 0.1, s * 0.15);
  funnel.lineTo(s * 0.9, s * 0.15);
  funnel.lineTo(s * 0.58, s * 0.5);
  funnel.lineTo(s * 0.58, s * 0.85);
  funnel.lineTo(s * 0.42, s * 0.75);
  funnel.lineTo(s * 0.42, s * 0.5);
  funnel.closeSubpath();
  p.setPen(QPen(QColor(0x30, 0x30, 0x30), s / 16));
  p.setBrush(QColor(0x4A, 0x90, 0xD9));
  p.drawPath(funnel);
  return pm;
}

}  // namespace quarnel::mainwindow
