/*
 * Wraps the delivery of each event in a catch-all and routes what it catches by whether the main
 * window pointer is set.
 */
#include "app/entry/TQuarnelApplication.h"

#include <exception>

#include "mainwindow/TfrmQuarnelMain.h"
#include "platform/DebugLog.h"

namespace quarnel::app {

TQuarnelApplication::TQuarnelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQuarnelApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    if (mainwindow::frmQuarnelMain)
      mainwindow::frmQuarnelMain->ApplicationEvents1Exception(std::current_exception());
    else
      platform::DebugLog("Unhandled exception before the main window exists");
    // The event counts as not handled, and the message loop carries on.
    return false;
  }
}

}  // namespace quarnel::app
