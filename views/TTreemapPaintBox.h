#pragma once
// The treemap area: paints the last picture (drawn at the screen's device pixels), then the
// outlines of the selection and of the hovered node over it, and reports the mouse in the
// picture's pixels. The picture is only made again when the results or the size change;
// outlines cost one repaint of this widget. GUI thread only.

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace quarnel::views {

struct TTreemapOutlines {
  std::vector<QRect> Selected;  // in picture pixels; the outline is drawn inside
  std::optional<QRect> Hover;
};

class TTreemapPaintBox : public QWidget {
  Q_OBJECT

public:
  explicit TTreemapPaintBox(QWidget* parent = nullptr);

  // The size a picture for this widget has: its size in device pixels.
  QSize DeviceSize() const;
  // A point of the widget in the picture's pixels.
  QPoint ToPicture(const QPointF& widgetPos) const;
  void SetPicture(const QImage& picture);
  void ClearPicture();
  bool HasPicture() const { return !FPicture.isNull(); }
  // Repaints only the part of the widget over r (picture pixels) and its outline.
  void UpdatePictureRect(const QRect& r);
  // Asked on every paint while a picture is shown.
  std::function<TTreemapOutlines()> Outlines;
  // Outline pens in picture pixels.
  int SelectionPen = 2;
  int HoverPen = 1;

signals:
  void MouseDown(const QPoint& picturePos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void MouseMoved(const QPoint& picturePos);
  // The second press of a double click: this, then MouseDown for the same press.
  void DoubleClicked(const QPoint& picturePos);
  void ContextMenuAsked(const QPoint& picturePos, const QPoint& globalPos);
  void MouseLeft();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  QPixmap FPicture;  // in the screen's own format, so a repaint only copies
};

}  // namespace quarnel::views
