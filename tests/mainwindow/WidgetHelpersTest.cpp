/*
 * Pins down where an icon lands in a cell, first as computed rectangles and then as painted
 * pixels, and how the style hook switches act on one member each. The hook switches are
 * process-wide state, so that test turns them on again at the end.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "QtPrinters.h"
#include "mainwindow/WidgetHelpers.h"

using namespace quarnel::mainwindow;

TEST(DrawIconInRect, CentresOrStretches) {
  // The height difference decides: up to 4 keeps the icon's size, 5 or more stretches it to the
  // cell. For the 20x12 cell the offsets are (20-16)/2 = 2 and (12-16)/2 = -2. In the 15-wide cell
  // -1/2 becomes 0.
  struct Case {
    QRect cell;
    QSize icon;
    QRect expected;
  } cases[] = {
      {QRect(10, 100, 24, 20), QSize(16, 16), QRect(14, 102, 16, 16)},  // 4 apart: own size, centred
      {QRect(10, 100, 24, 22), QSize(16, 16), QRect(10, 100, 24, 22)},  // 6 apart: stretched
      {QRect(0, 0, 20, 12), QSize(16, 16), QRect(2, -2, 16, 16)},       // taller icon, 4 apart
      {QRect(0, 0, 20, 11), QSize(16, 16), QRect(0, 0, 20, 11)},        // taller icon, 5 apart
      {QRect(0, 0, 15, 20), QSize(16, 16), QRect(0, 2, 16, 16)},        // halves truncate toward zero
  };
  for (const auto& c : cases) EXPECT_EQ(IconTargetRect(c.cell, c.icon), c.expected) << c.cell.height();
}

TEST(DrawIconInRect, PaintsWhereTheRectSays) {
  QImage canvas(40, 40, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  QPixmap icon(16, 16);
  icon.fill(Qt::red);
  {
    // The painter ends with this block, before the canvas is read.
    QPainter p(&canvas);
    DrawIconInRect(p, QRect(0, 0, 24, 20), icon);
  }
  // The icon starts at (4, 2), so its last pixel is (4+15, 2+15) = (19, 17); columns 3 and 20 stay
  // white.
  EXPECT_EQ(canvas.pixelColor(4, 2), QColor(Qt::red));
  EXPECT_EQ(canvas.pixelColor(19, 17), QColor(Qt::red));
  EXPECT_EQ(canvas.pixelColor(3, 2), QColor(Qt::white));
  EXPECT_EQ(canvas.pixelColor(20, 2), QColor(Qt::white));
}

TEST(StyleHooks, SwitchOneMemberAndKeepTheOthers) {
  SetDialogStyleHooks(false);
  EXPECT_FALSE(StyleHookActive(TStyleHook::Dialogs));
  EXPECT_TRUE(StyleHookActive(TStyleHook::Menus));
  EXPECT_TRUE(StyleHookActive(TStyleHook::Tooltips));
  // The legacy setter leaves the Menus hook on; only SetMenuStyleHooks turns it off.
  SetMenuStyleHooksLegacy(false);
  EXPECT_TRUE(StyleHookActive(TStyleHook::Menus));
  SetMenuStyleHooks(false);
  EXPECT_FALSE(StyleHookActive(TStyleHook::Menus));
  SetDialogStyleHooks(true);
  SetMenuStyleHooks(true);
  EXPECT_TRUE(StyleHookActive(TStyleHook::Dialogs));
  EXPECT_TRUE(StyleHookActive(TStyleHook::Menus));
}
