// The status line: messages too long for its width stay readable through its tooltip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QToolTip>

#include "mainwindow/TStatusLabel.h"
#include "tests/mainwindow/scan/ScanTestSupport.h"

namespace quarnel::mainwindow {
namespace {

QString ToolTipShownFor(TStatusLabel& label) {
  QToolTip::hideText();
  QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&label, &e);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST(StatusLabel, LongTextIsCutWithItsWholeTextInTheTooltip) {
  test::EnsureApp();
  const QString longText =
      "Error: Cannot open the CSV file: Cannot read /tmp/some/folder/p.csv: it is a named pipe, not a file";
  struct Case {
    QString text;
    bool cut;
  } const cases[] = {{"Ready...", false}, {longText, true}, {QString(), false}};
  for (const Case& c : cases) {
    TStatusLabel label(c.text);
    label.resize(200, 20);
    label.show();
    EXPECT_EQ(label.IsCut(), c.cut) << c.text.toStdString();
    EXPECT_EQ(ToolTipShownFor(label), c.cut ? c.text : QString()) << c.text.toStdString();
    EXPECT_EQ(label.text(), c.text) << "the text itself is kept whole";
  }
}

// A cut text is drawn shortened, not run off the right edge: the last pixel columns stay blank
// only when the ellipsis ends before them, and something is drawn at the start.
TEST(StatusLabel, CutTextIsDrawnInsideTheLabel) {
  test::EnsureApp();
  TStatusLabel label(QString(400, QChar('W')));
  label.resize(120, 20);
  const QImage img = label.grab().toImage();
  const QColor bg = img.pixelColor(img.width() - 1, 0);
  int lastInk = -1;
  for (int x = 0; x < img.width(); ++x)
    for (int y = 0; y < img.height(); ++y)
      if (img.pixelColor(x, y) != bg) lastInk = std::max(lastInk, x);
  EXPECT_GT(lastInk, 0);
  EXPECT_LT(lastInk, img.width() - 2) << "no letter is cut in half at the right edge";
}

}  // namespace
}  // namespace quarnel::mainwindow
