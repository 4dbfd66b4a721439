#pragma once
// The application object: an exception that escapes an event handler goes to the main
// window's application-exception handler (logged, and shown when memory ran out) instead of
// ending the program inside Qt's event dispatch.

#include <QApplication>

namespace quarnel::app {

class TQuarnelApplication : public QApplication {
public:
  TQuarnelApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quarnel::app
