#include "views/TTreemapPaintBox.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace quarnel::views {

namespace {

// A band of pen pixels along the inside of r's pixels.
void DrawOutline(QPainter& p, const QRect& r, const QColor& color, int pen) {
  if (r.width() <= 0 || r.height() <= 0) return;
  const qreal w = std::min<qreal>(pen, std::min(r.width(), r.height()) / 2.0);
  p.setPen(QPen(color, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.drawRect(QRectF(r.left() + w / 2, r.top() + w / 2, r.width() - w, r.height() - w));
}

}  // namespace

TTreemapPaintBox::TTreemapPaintBox(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(1, 1);
}

QSize TTreemapPaintBox::DeviceSize() const {
  const qreal dpr = devicePixelRatioF();
  return QSize(std::max(0, int(std::lround(width() * dpr))), std::max(0, int(std::lround(height() * dpr))));
}

QPoint TTreemapPaintBox::ToPicture(const QPointF& widgetPos) const {
  const qreal dpr = devicePixelRatioF();
  return QPoint(int(std::floor(widgetPos.x() * dpr)), int(std::floor(widgetPos.y() * dpr)));
}

void TTreemapPaintBox::SetPicture(const QImage& picture) {
  FPicture = QPixmap::fromImage(picture);
  FPicture.setDevicePixelRatio(devicePixelRatioF());
  update();
}

void TTreemapPaintBox::ClearPicture() {
  FPicture = QPixmap();
  update();
}

void TTreemapPaintBox::UpdatePictureRect(const QRect& r) {
  if (r.isEmpty()) return;
  const qreal dpr = devicePixelRatioF();
  // Whole widget pixels around it; a pixel more for the rounding.
  update(QRectF(r.x() / dpr, r.y() / dpr, r.width() / dpr, r.height() / dpr).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void TTreemapPaintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  if (FPicture.isNull()) return;
  p.drawPixmap(QPoint(0, 0), FPicture);
  if (!Outlines) return;
  const TTreemapOutlines o = Outlines();
  // Outlines in the picture's own pixels, whatever the screen's scale.
  const qreal dpr = FPicture.devicePixelRatio();
  p.scale(1 / dpr, 1 / dpr);
  p.setBrush(Qt::NoBrush);
  for (const QRect& r : o.Selected) DrawOutline(p, r, Qt::white, SelectionPen);
  if (o.Hover) DrawOutline(p, *o.Hover, QColor(0xB0, 0xB0, 0xB0), HoverPen);
}

void TTreemapPaintBox::mousePressEvent(QMouseEvent* event) {
  emit MouseDown(ToPicture(event->position()), event->button(), event->modifiers());
}

void TTreemapPaintBox::mouseMoveEvent(QMouseEvent* event) { emit MouseMoved(ToPicture(event->position())); }

void TTreemapPaintBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click: the double click first, then the press, which the
  // double click's handler may have asked to be ignored.
  if (event->button() == Qt::LeftButton) emit DoubleClicked(ToPicture(event->position()));
  mousePressEvent(event);
}

void TTreemapPaintBox::contextMenuEvent(QContextMenuEvent* event) {
  emit ContextMenuAsked(ToPicture(event->pos()), event->globalPos());
  event->accept();
}

void TTreemapPaintBox::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  emit MouseLeft();
}

}  // namespace quarnel::views
