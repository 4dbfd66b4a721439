#pragma once
// The command-line job of a batch run, run from the main form's construction: the source the
// first positional parameter names, its scan, then the outputs the switches ask for. Every
// failure is collected with its message and makes the run's status non-zero; nothing is shown.
//
// GUI thread (inside the form's construction).

#include <QString>
#include <QStringList>

#include "app/startup/EntryPlan.h"

namespace quarnel::mainwindow {
class TfrmQuarnelMain;
}

namespace quarnel::app {

struct TBatchOutcome {
  int exitCode = kExitOk;
  QStringList errors;  // for stderr, in the order they happened
  void Fail(const QString& message, int status = kExitFailed);
};

void RunBatchJob(mainwindow::TfrmQuarnelMain& form, const platform::TStartupValues& values,
                 const platform::TCommandLine& commandLine, TBatchOutcome& outcome);

}  // namespace quarnel::app
