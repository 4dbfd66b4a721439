/*
 * Runs a callable on the thread its QObject belongs to, and returns only after it has run or been
 * dropped.
 */
#include "mainwindow/scan/GuiHandOver.h"

#include <QThread>

namespace quarnel::mainwindow {

TGuiHandOver::TGuiHandOver(QObject* parent) : QObject(parent) {}

void TGuiHandOver::Call(const std::function<void()>& fn) {
  // A blocking queued call to the current thread would deadlock, hence the direct call.
  if (QThread::currentThread() == thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(
      this, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

std::function<void(const std::function<void()>&)> TGuiHandOver::AsFunction() {
  return [this](const std::function<void()>& fn) { Call(fn); };
}

}  // namespace quarnel::mainwindow
