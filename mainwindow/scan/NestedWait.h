#pragma once
// The GUI thread's wait for work on other threads: the condition is tested, pending events
// are handled, and again, until it holds. The window stays alive meanwhile, and a thread that
// waits in a hand-over (TGuiHandOver) is served. GUI thread only; re-entrant (a handler run
// from inside the wait may wait again).

#include <functional>

namespace quarnel::mainwindow {

// Returns once done() is true; done is tested before the first event is handled.
// sliceMs bounds each spell of waiting for events, so a condition set by another thread
// without any event is still seen promptly.
void WaitWhilePumping(const std::function<bool()>& done, int sliceMs = 10);

// A call any thread may make to wake the calling thread's wait at once, so a condition set
// just before it is tested again without waiting for the slice to end. The function must
// not outlive the calling thread.
std::function<void()> WakeThisThread();

}  // namespace quarnel::mainwindow
