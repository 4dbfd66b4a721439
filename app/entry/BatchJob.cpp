#include "app/entry/BatchJob.h"

#include <QAction>
#include <QLabel>

#include "app/startup/StartupTarget.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/export/BatchDump.h"
#include "mainwindow/export/ExportNames.h"
#include "platform/DebugLog.h"
#include "platform/files/TOutputFile.h"
#include "platform/text/Utf.h"
#include "views/TExtListView.h"
#include "views/TFolderTreeView.h"

namespace quarnel::app {

namespace {

using platform::TSwitch;

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// The name a switch gives, placeholders replaced, its folder made (a failure there shows as
// the file's own).
QString OutputName(const platform::TStartupValues& values, TSwitch id) {
  const QString name = mainwindow::ReplaceStartTime(ToQString(values[id].text), values.StartTime);
  platform::CreateParentFolders(platform::Utf16ToUtf8(name.toStdU16String()));
  return name;
}

void RunExports(mainwindow::TfrmQuarnelMain& form, const platform::TStartupValues& values, TBatchOutcome& outcome) {
  if (values[TSwitch::export_].Given()) {
    mainwindow::TExportRequest request;
    request.FileName = OutputName(values, TSwitch::export_);
    request.Options = mainwindow::ToCsvOptions(mainwindow::ExportValuesFromSwitches(values),
                                               values[TSwitch::exportlimit].value, form.TreeDecimals);
    request.UseFilters = true;
    request.Filter = values[TSwitch::filter].derived;
    request.FilterExclude = values[TSwitch::filterexclude].derived;
    request.FilterFullPath = values[TSwitch::filterfullpath].On();
    request.Titles = mainwindow::ExportColumnTitles();
    mainwindow::TExportSources sources = mainwindow::ExportSourcesOf(form, true, false);
    // Nothing shows the tree or changes it meanwhile: its order is the records' order.
    sources.WalkRecords = true;
    const mainwindow::TExportResult result = mainwindow::RunCsvExport(sources, request);
    if (!result.Error.isEmpty()) outcome.Fail(QStringLiteral("Quarnel: ") + result.Error);
  }
  if (values[TSwitch::exportfiletypes].Given()) {
    form.BuildExtSizes();
    views::TExtListModel& list = form.FileTypeList().Model();
    const int order = values[TSwitch::sortbyfiletypes].value;
    if (order == 1)
      list.sort(views::extSize, Qt::DescendingOrder);
    else if (order == 2)
      list.sort(views::extAllocated, Qt::DescendingOrder);
    else
      list.sort(views::extExtension, Qt::AscendingOrder);
    const QString error = mainwindow::WriteFileTypeExport(OutputName(values, TSwitch::exportfiletypes),
                                                          mainwindow::FileTypeColumnTitles(),
                                                          mainwindow::FileTypeRowsOf(form));
    if (!error.isEmpty()) outcome.Fail(QStringLiteral("Quarnel: ") + error);
  }
  if (values[TSwitch::treemapimagefile].Given()) {
    form.actShowAllocatedSize->setChecked(values[TSwitch::treemapimageshowallocated].On());
    const QString name = mainwindow::WithPngExtension(OutputName(values, TSwitch::treemapimagefile));
    form.FolderTree().Model().sort(views::colAllocated, Qt::DescendingOrder);
    form.LastTreemapFileError = QStringLiteral("the treemap image could not be drawn");
    form.DrawTreemap(values[TSwitch::treemapimagefreespace].On(), true, true, values[TSwitch::treemapimagewidth].value,
                     values[TSwitch::treemapimageheight].value, name, values[TSwitch::treemapimagegray].On());
    if (!form.LastTreemapFileError.isEmpty())
      outcome.Fail(QStringLiteral("Quarnel: %1: %2").arg(name, form.LastTreemapFileError));
  }
}

}  // namespace

void TBatchOutcome::Fail(const QString& message, int status) {
  errors << message;
  // The first failure fixes the status and later ones only add messages: kExitBadUsage (2)
  // followed by kExitFailed (1) still ends with 2.
  if (exitCode == kExitOk) exitCode = status;
  platform::DebugLog(message.toStdString());
}

void RunBatchJob(mainwindow::TfrmQuarnelMain& form, const platform::TStartupValues& values,
                 const platform::TCommandLine& commandLine, TBatchOutcome& outcome) {
  const std::u16string source = commandLine.GetPositionalParameter(1);
  if (source.empty()) {
    outcome.Fail(
        QStringLiteral("Quarnel: no source to scan: name a folder, a .mft dump or a .csv/.tsv export "
                       "after the switches."),
        kExitBadUsage);
    return;
  }
  const QString name = ToQString(source);
  if (values[TSwitch::dumpmftfile].Given()) {
    // Only the dump runs, whatever else was asked.
    const QString error = mainwindow::RunBatchDump(
        name, mainwindow::WithDumpExtension(OutputName(values, TSwitch::dumpmftfile)));
    if (!error.isEmpty()) outcome.Fail(QStringLiteral("Quarnel: ") + error);
    return;
  }
  form.SetStartupTarget(name);
  if (ClassifyStartupTarget(source) == TStartupTargetKind::Nothing || !form.ProcessStartupParameter()) {
    outcome.Fail(QStringLiteral("Quarnel: cannot scan \"%1\": it is no folder, .mft dump or .csv/.tsv export "
                                "file (or it does not exist).")
                     .arg(name));
    return;
  }
  bool any = false;
  for (const auto& reader : form.Readers()) {
    if (!reader) continue;
    any = true;
    for (const std::u16string& w : reader->ImportWarnings)
      outcome.Fail(QStringLiteral("Quarnel: %1: %2").arg(name, ToQString(w)));
    // What the scan could not read makes every output incomplete.
    if (const size_t unread = reader->UnreadFolderCount())
      outcome.Fail(QStringLiteral("Quarnel: %1: %2 could not be read; the outputs leave %3 out")
                       .arg(name,
                            unread == 1 ? QStringLiteral("1 folder") : QStringLiteral("%1 folders").arg(unread),
                            unread == 1 ? QStringLiteral("it") : QStringLiteral("them")));
    for (const std::u16string& w : reader->Warnings)
      outcome.Fail(QStringLiteral("Quarnel: %1: %2").arg(name, ToQString(w)));
  }
  if (!any) {
    outcome.Fail(QStringLiteral("Quarnel: the scan of \"%1\" failed: %2").arg(name, form.lblStatus->text()));
    return;
  }
  RunExports(form, values, outcome);
}

}  // namespace quarnel::app
