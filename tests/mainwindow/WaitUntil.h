#pragma once
// Waits, handling events, until done() holds or ms have passed; says which. For gtest tests:
// QTRY_* report to QtTest's own log and return from the test, which gtest counts as passed.

#include <QElapsedTimer>
#include <QTest>

namespace quarnel::test {

template <class F>
bool WaitUntil(F done, int ms = 10000) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > ms) return false;
    QTest::qWait(5);
  }
  return true;
}

}  // namespace quarnel::test
