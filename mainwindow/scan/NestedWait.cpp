#include "mainwindow/scan/NestedWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace quarnel::mainwindow {

void WaitWhilePumping(const std::function<bool()>& done, int sliceMs) {
  if (done()) return;
  // The timer wakes the wait when another thread changes the condition without posting any
  // event; between its ticks the thread sleeps in the event dispatcher instead of spinning.
  QTimer tick;
  tick.start(sliceMs > 0 ? sliceMs : 1);
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

std::function<void()> WakeThisThread() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  return [dispatcher] {
    if (dispatcher) dispatcher->wakeUp();
  };
}

}  // namespace quarnel::mainwindow
