#pragma once
// The hand-over of a scan thread's report to the GUI thread: the calling thread waits until
// the GUI thread has run the call (a blocking queued call), or runs it at once when it already
// is the GUI thread (a sub-tree copy reads on the GUI thread).
//
// Created on the GUI thread; Call may be used from any thread. The GUI thread must never wait
// for a scan thread without handling events (see WaitWhilePumping), or a thread that waits
// here would never be served. When the hand-over object goes away first, pending calls are
// dropped and their callers released.

#include <QObject>
#include <functional>

namespace quarnel::mainwindow {

class TGuiHandOver : public QObject {
  Q_OBJECT
public:
  explicit TGuiHandOver(QObject* parent = nullptr);
  void Call(const std::function<void()>& fn);
  // As a plain function, for TMFTThread::HandOver; the object must outlive the threads.
  std::function<void(const std::function<void()>&)> AsFunction();
};

}  // namespace quarnel::mainwindow
