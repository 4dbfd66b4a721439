#pragma once
// The program's entry: the steps from the debug log's start lines to the end of the run. main()
// starts the modules, calls RunEntry and ends the modules in the reverse order.
//
// Main thread, before any other thread of the program exists.

#include <QString>
#include <functional>
#include <optional>

#include "app/entry/BatchJob.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "platform/drives/TDriveTable.h"
#include "platform/privilege/TPrivilege.h"

namespace quarnel::app {

// The first module: Qt must be able to write PNG (the treemap image). Says why on stderr when
// it cannot; the program then ends.
bool CheckImageWriting();

// Local time now as a TDateTime.
double LocalNow();

// Runs the entry; the process's exit status. No exception leaves it.
int RunEntry(int& argc, char** argv);

// Step 13's relaunch of a batch run as root. The status to end with when the elevated run
// ran (its own status, passed on); empty when it could not run, after telling report why:
// this run then carries on without raw access.
std::optional<int> RunRelaunch(const platform::TCommandLine& commandLine, platform::TPrivilege& privilege,
                               const platform::TDriveTable& table,
                               const std::function<void(const QString&)>& report);

// Creates the main form. In batch mode its construction runs the job (start.BatchJob, which
// fills outcome); the status is the job's, and any exception during construction ends the run
// with its message and a failure status. A window is shown and runs the message loop, whose
// status is returned. Messages for stderr go to report.
int RunMainForm(mainwindow::TMainWindowStart start, const TBatchOutcome& outcome,
                const std::function<void(const QString&)>& report);

}  // namespace quarnel::app
