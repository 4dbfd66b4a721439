/*
 * Places icons in cells, discards pending keyboard input, reports the input direction and keeps
 * the style hook flags. Drawing goes through IconTargetRect, so the geometry can be worked out
 * without a painter. FlushKeyMessages combines a temporary application-wide event filter with the
 * removal of posted key events. The hook setters and StyleHookActive share one bit set that starts
 * with all three hooks on.
 */
#include "mainwindow/WidgetHelpers.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <cstdlib>

namespace quarnel::mainwindow {

QRect IconTargetRect(const QRect& cell, const QSize& icon) {
  // A difference of exactly 4 still centres: a 16-pixel icon in a 20-pixel-high cell keeps its
  // size, while in a 21-pixel one it is stretched.
  if (std::abs(cell.height() - icon.height()) > 4) return QRect(cell.topLeft(), cell.size());
  // C++ division truncates toward zero, as the halves must.
  return QRect(cell.left() + (cell.width() - icon.width()) / 2,
               cell.top() + (cell.height() - icon.height()) / 2, icon.width(), icon.height());
}

void DrawIconInRect(QPainter& painter, const QRect& cell, const QPixmap& icon) {
  if (icon.isNull()) return;
  // A high-resolution pixmap counts at its logical size: 32 pixels at a device pixel ratio of 2
  // are treated as 16.
  const QSize own = icon.deviceIndependentSize().toSize();
  painter.drawPixmap(IconTargetRect(cell, own), icon);
}

namespace {

class TKeySwallower : public QObject {
public:
  explicit TKeySwallower(QWidget* window) : FWindow(window) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      // The shortcut events are swallowed too, since a queued key could otherwise still trigger a
      // command through its shortcut.
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut: {
        auto* w = qobject_cast<QWidget*>(watched);
        // Objects that are not widgets, and widgets in other top-level windows, get their events
        // as usual.
        if (w && FWindow && w->window() == FWindow) return true;
        break;
      }
      default:
        break;
    }
    return false;
  }

private:
  // Turns null if the window is destroyed while events run; from then on nothing is swallowed.
  QPointer<QWidget> FWindow;
};

unsigned& HookSet() {
  static unsigned hooks =
      unsigned(TStyleHook::Menus) | unsigned(TStyleHook::Dialogs) | unsigned(TStyleHook::Tooltips);
  return hooks;
}

void SetHook(TStyleHook hook, bool on) {
  if (on)
    HookSet() |= unsigned(hook);
  else
    HookSet() &= ~unsigned(hook);
}

}  // namespace

void FlushKeyMessages(QWidget* window) {
  if (!window || !QCoreApplication::instance()) return;
  window = window->window();
  // Window-system key events are not posted events: let them arrive and drop them on the way.
  TKeySwallower swallower(window);
  QCoreApplication::instance()->installEventFilter(&swallower);
  // Handles other pending events as well, such as timers and repaints, so their handlers can run
  // inside this call; socket notifiers are held back.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  QCoreApplication::instance()->removeEventFilter(&swallower);
  // Takes out key events still posted to the top-level window itself.
  QCoreApplication::removePostedEvents(window, QEvent::KeyPress);
  QCoreApplication::removePostedEvents(window, QEvent::KeyRelease);
}

bool IsRightToLeftKeyboardLayout() {
  auto* im = QGuiApplication::inputMethod();
  return im && im->inputDirection() == Qt::RightToLeft;
}

void SetDialogStyleHooks(bool on) { SetHook(TStyleHook::Dialogs, on); }
void SetMenuStyleHooks(bool on) { SetHook(TStyleHook::Menus, on); }
void SetMenuStyleHooksLegacy(bool) {}
bool StyleHookActive(TStyleHook hook) { return (HookSet() & unsigned(hook)) != 0; }

}  // namespace quarnel::mainwindow
