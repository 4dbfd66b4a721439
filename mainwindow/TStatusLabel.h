#pragma once
// A one-line label of fixed width for messages of any length (scan status, errors): a text
// too long for it ends in an ellipsis and shows whole in its tooltip.

#include <QLabel>

namespace quarnel::mainwindow {

class TStatusLabel : public QLabel {
public:
  using QLabel::QLabel;
  // The text does not fit the label's width.
  bool IsCut() const;

protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
};

}  // namespace quarnel::mainwindow
