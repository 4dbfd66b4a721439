#pragma once
// A panel background that runs from one colour to another; it keeps itself the size of its
// parent and lies below the parent's other children.

#include <QColor>
#include <QWidget>

namespace quarnel::mainwindow {

class TGradient : public QWidget {
  Q_OBJECT
public:
  TGradient(QWidget* parent, QColor start, QColor end, Qt::Orientation direction);
  void SetColors(QColor start, QColor end);
  QColor StartColor() const { return FStart; }
  QColor EndColor() const { return FEnd; }

protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QColor FStart, FEnd;
  Qt::Orientation FDirection;
};

}  // namespace quarnel::mainwindow
