/*
 * Checks a batch run's source and the outputs it asks for, and collects the results as messages
 * and an exit status. RunBatchJob stops at the first check that does not pass, so a call adds one
 * message through TBatchOutcome::Fail. The caller owns the outcome and prints its messages later.
 */
#include "app/entry/BatchJob.h"

#include "app/startup/StartupTarget.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "platform/DebugLog.h"

namespace quarnel::app {

namespace {

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

}  // namespace

void TBatchOutcome::Fail(const QString& message, int status) {
  errors << message;
  // The first failure fixes the status and later ones only add messages: kExitBadUsage (2)
  // followed by kExitFailed (1) still ends with 2.
  if (exitCode == kExitOk) exitCode = status;
  platform::DebugLog(message.toStdString());
}

void RunBatchJob(mainwindow::TfrmQuarnelMain&, const platform::TStartupValues& values,
                 const platform::TCommandLine& commandLine, TBatchOutcome& outcome) {
  const std::u16string source = commandLine.GetPositionalParameter(1);
  // Checked before the classification, so that a missing source gets its own message instead of
  // being called a path that does not exist.
  if (source.empty()) {
    outcome.Fail(
        QStringLiteral("Quarnel: no source to scan: name a folder, a .mft dump or a .csv/.tsv export "
                       "after the switches."),
        kExitBadUsage);
    return;
  }
  const QString name = ToQString(source);
  if (ClassifyStartupTarget(source) == TStartupTargetKind::Nothing) {
    outcome.Fail(QStringLiteral("Quarnel: cannot scan \"%1\": it is no folder, .mft dump or .csv/.tsv export "
                                "file (or it does not exist).")
                     .arg(name));
    return;
  }
  // The scan of a batch run and its outputs are not built yet: say so rather than end as if
  // the files had been written.
  if (values[platform::TSwitch::dumpmftfile].Given()) {
    outcome.Fail(
        QStringLiteral("Quarnel: the table dump (--dumpmftfile) is not supported yet; nothing was "
                       "written."));
    return;
  }
  outcome.Fail(
      QStringLiteral("Quarnel: batch scans (--export, --exportfiletypes, --treemapimagefile) are not "
                     "supported yet; \"%1\" was not scanned and nothing was written.")
          .arg(name));
}

}  // namespace quarnel::app
