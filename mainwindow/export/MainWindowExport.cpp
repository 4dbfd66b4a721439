// The window's exports (CSV/TSV, file types, clipboard listing, treemap image) and the
// start-up target. The export logic itself lives in ExportRun and FormExport; this file is
// the window's side: dialogs, questions, notices.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include "app/startup/StartupTarget.h"
#include "mainwindow/SourceList.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "mainwindow/export/ExportNames.h"
#include "mainwindow/scan/ReaderChoice.h"
#include "platform/cmdline/TStartupValues.h"
#include "platform/files/TOutputFile.h"
#include "platform/text/Utf.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {

namespace {

// Override cursors stack in Qt, so the destructor takes off just the one set here, on a normal
// exit or an exception. Users open a block for it and show their message box after the block, when
// the wait cursor is gone.
struct TWaitCursor {
  TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// Starts the start-up target's scan at the window's first activation (or first showing,
// where the platform reports no activation), never again.
class TFirstActivation : public QObject {
public:
  TFirstActivation(QObject* parent, std::function<void()> start) : QObject(parent), FStart(std::move(start)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // FStart is emptied before the call, so another activation or showing that arrives while start
    // runs finds nothing to start. The explicit nullptr is needed because a moved-from
    // std::function has an unspecified state.
    if (FStart && (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)) {
      auto start = std::move(FStart);
      FStart = nullptr;
      start();
    }
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> FStart;
};

QString DocumentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }


}  // namespace

void TfrmQuarnelMain::WireExport() {
  const auto wire = [this](QAction* a, void (TfrmQuarnelMain::*member)()) {
    // Setting a dynamic property to an invalid QVariant removes it, so a wired action no longer
    // carries "pending".
    a->setProperty("pending", QVariant());
    connect(a, &QAction::triggered, this, [this, member] { Guarded([&] { (this->*member)(); }); });
  };
  wire(actExport, &TfrmQuarnelMain::actExportExecute);
  wire(actExportFileTypes, &TfrmQuarnelMain::actExportFileTypesExecute);
  wire(actExportVisible, &TfrmQuarnelMain::actExportVisibleExecute);
  wire(actExportTreemap, &TfrmQuarnelMain::actExportTreemapExecute);
  wire(DumpMFTFile1, &TfrmQuarnelMain::DumpMFTFile1Click);
  DumpMFTFile1->setEnabled(true);
  // The command line's switches seed the session's options; the first accepted export dialog
  // replaces them.
  ExportSession.Options = ExportValuesFromSwitches(platform::StartupValues());
  // Reads the target when called, not now, so it returns the absolute path once
  // ProcessStartupParameter has stored it.
  ScanHooks.PositionalParameter = [this] { return FStart.StartupTarget; };
  if (!FStart.BatchMode && !FStart.StartupTarget.isEmpty()) {
    // The event filter only starts this timer, so the scan begins after the activation event has
    // been handled. The timer is stopped first, or a repeating one could fire again during a long
    // scan.
    connect(timStartActivate, &QTimer::timeout, this, [this] {
      timStartActivate->stop();
      Guarded([this] { ProcessStartupParameter(); });
    });
    installEventFilter(new TFirstActivation(this, [this] { timStartActivate->start(); }));
  }
}

// True only when a scan was asked for. The flag is set before the other tests, so a target that is
// empty, unknown or missing from the source list is not tried a second time.
bool TfrmQuarnelMain::ProcessStartupParameter() {
  if (FStartupProcessed) return false;
  FStartupProcessed = true;
  ModifiedFolderParam.clear();
  QString path = FStart.StartupTarget;
  if (path.isEmpty()) return false;
  SetFileSearchHeightAll();
  // Classified from the text as given. A target of kind Nothing keeps that text, because the
  // portable device test below needs it and an absolute path would put the current folder in front
  // of it.
  const app::TStartupTargetKind kind = app::ClassifyStartupTarget(path.toStdU16String());
  // A relative name ("." or "src/") is scanned, and so exported, by its full path.
  if (kind != app::TStartupTargetKind::Nothing) {
    path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    FStart.StartupTarget = path;
  }
  // wanted is the kind of source to look for, entry the row found in the source list, both -1
  // while unknown.
  int wanted = -1;
  int entry = -1;
  if (kind == app::TStartupTargetKind::Folder) {
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    // The closing bracket makes the match exact: "/mnt/data" finds a row starting "[/mnt/data]"
    // but not one starting "[/mnt/data2]". Trailing slashes were cut above for the same reason.
    const QString key = u'[' + path + u']';
    for (int i = 0; i < cbDrive->count() && entry < 0; ++i)
      if (cbDrive->itemText(i).startsWith(key)) entry = i;
    wanted = kSourceChooseFolder;
  } else if (kind == app::TStartupTargetKind::DumpFile) {
    wanted = kSourceDump;
  } else if (kind == app::TStartupTargetKind::CsvFile) {
    wanted = kSourceCsv;
  } else if (DisplayPathToPortableObjectPath(path.toStdU16String())) {
    wanted = kSourcePortableDevice;
  } else {
    return false;
  }
  // Does nothing when a folder already matched a row of its own, as entry is then 0 or more. Rows
  // without data are skipped, since an invalid QVariant would read as the number 0.
  for (int i = 0; i < cbDrive->count() && entry < 0; ++i) {
    const QVariant v = cbDrive->itemData(i);
    if (v.isValid() && v.toInt() == wanted) entry = i;
  }
  if (entry < 0) return false;
  // Tag is 1 just while the index changes, which is when the combo's change signals run, and is 0
  // again before the scan starts.
  if (FSourceList) FSourceList->Tag = 1;
  cbDrive->setCurrentIndex(entry);
  if (FSourceList) FSourceList->Tag = 0;
  actScanExecute(nullptr);
  return true;
}

void TfrmQuarnelMain::actExportExecute() {
  if (!actExport->isEnabled() || ScanInProgress) return;
  // Fixed before the dialog opens; the selection, the button checked in the dialog and the
  // export's source all follow this value.
  const bool treeView = PageControl1->currentWidget() == tsTree;
  views::TSelectOptions options;
  options.SkipUnderListed = true;
  const views::TSelectedPaths selected = GetSelectedPaths(options, false, treeView ? vst : vstFiles);

  QString folder = ExportSession.Folder.isEmpty() ? DocumentsFolder() : ExportSession.Folder;
  while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
  const QString proposed = folder + QStringLiteral("/Quarnel_") + NowStamp() +
                           ExportSession.Extension;

  TfrmExportOptions dialog(this);
  dialog.DefaultExtension = ExportSession.Extension;
  dialog.edFilename->setText(proposed);
  // Without a selection the box is cleared and locked, so the export cannot be limited to nothing.
  if (selected.empty()) {
    dialog.cbSelectedOnly->setChecked(false);
    dialog.cbSelectedOnly->setEnabled(false);
    dialog.lblSelection->clear();
  } else {
    dialog.cbSelectedOnly->setChecked(true);
    QString label;
    // Names at most two paths and counts the rest: five selected items give two lines and "+ 3".
    for (size_t i = 0; i < selected.size() && i < 2; ++i) label += selected[i].Path + u'\n';
    if (selected.size() > 2) label += QStringLiteral("+ ") + QString::number(selected.size() - 2);
    dialog.lblSelection->setText(label);
  }
  QRadioButton* view = treeView ? dialog.rbTreeView : dialog.rbFileView;
  view->setChecked(true);
  view->setEnabled(true);
  // Later steps win: the session's options, then the stored ones, then the switches given on the
  // command line. ApplyGivenSwitches must follow SetValues, which would otherwise overwrite them.
  TExportOptionsValues shown = ExportSession.Options;
  if (ExportDialogStore.LoadOptions) ExportDialogStore.LoadOptions(shown);
  dialog.SetValues(shown);
  const platform::TStartupValues& values = platform::StartupValues();
  dialog.ApplyGivenSwitches(ExportValuesFromSwitches(values), GivenExportSwitches(values));
  dialog.ShowWarning = [this](const QString& text) { MessageDlg(text, app::TMsgDlgType::mtWarning, app::mbOK); };
  const bool ok = dialog.exec() == QDialog::Accepted;
  // Stored before the answer is looked at, so the choices of a cancelled dialog are kept in the
  // store too, while the session's options change only on acceptance.
  if (ExportDialogStore.SaveOptions) ExportDialogStore.SaveOptions(dialog.Values());
  if (!ok) return;

  ExportSession.Options = dialog.Values();
  // A relative name is resolved against the current directory. The folder and extension are
  // remembered before the replace question, so refusing it still leaves them for the next
  // proposal. "list.old.tsv" gives ".tsv"; a name without a suffix gives ".csv" for the next
  // proposal and is itself left as typed.
  const QString fileName = QFileInfo(dialog.edFilename->text()).absoluteFilePath();
  const QFileInfo info(fileName);
  ExportSession.Extension = info.suffix().isEmpty() ? QStringLiteral(".csv") : u'.' + info.suffix();
  ExportSession.Folder = info.absolutePath();
  if (!MayReplace(*this, fileName))
    return;
  // Missing parent folders are made only after the user has agreed to the file name.
  QDir().mkpath(info.absolutePath());

  TExportRequest request;
  request.FileName = fileName;
  // The limit comes straight from the command line's switch, not from the dialog's values.
  request.Options = ToCsvOptions(ExportSession.Options, values[platform::TSwitch::exportlimit].value, TreeDecimals);
  request.Titles = ExportColumnTitles();
  TExportResult result;
  {
    TWaitCursor wait;
    result = RunCsvExport(ExportSourcesOf(*this, treeView, dialog.cbSelectedOnly->isChecked()), request);
  }
  if (!result.Error.isEmpty()) {
    MessageDlg(result.Error, app::TMsgDlgType::mtError, app::mbOK);
    return;
  }
  MessageDlg(Translate("Export complete.") + u'\n' + result.Files.join(u'\n'), app::TMsgDlgType::mtInformation,
             app::mbOK);
}

void TfrmQuarnelMain::actExportFileTypesExecute() {
  if (!actExportFileTypes->isEnabled() || ScanInProgress) return;
  // The session's folder is only read here; the place chosen for this list does not become the
  // next proposal of the main export.
  QString folder = ExportSession.Folder.isEmpty() ? DocumentsFolder() : ExportSession.Folder;
  const QString proposed =
      folder + QStringLiteral("/Quarnel_FT_") + NowStamp() + QStringLiteral(".csv");
  const QString fileName =
      AskSaveFile(actExportFileTypes->text().remove(u'&'), proposed, QStringLiteral(".csv"), QStringLiteral(".csv"));
  if (fileName.isEmpty()) return;
  if (!MayReplace(*this, fileName))
    return;
  QString error;
  {
    TWaitCursor wait;
    // An empty string means success; other text is shown as the error.
    error = WriteFileTypeExport(fileName, FileTypeColumnTitles(), FileTypeRowsOf(*this));
  }
  if (!error.isEmpty()) {
    MessageDlg(error, app::TMsgDlgType::mtError, app::mbOK);
    return;
  }
  MessageDlg(Translate("Export complete.") + u'\n' + fileName, app::TMsgDlgType::mtInformation, app::mbOK);
}

void TfrmQuarnelMain::actExportVisibleExecute() {
  if (!actExport->isEnabled()) return;
  const QString text = VisibleListing(*this, PageControl1->currentWidget() == tsTree);
  // Replaces what the clipboard held, without asking.
  QGuiApplication::clipboard()->setText(text);
}

void TfrmQuarnelMain::actExportTreemapExecute() {
  // Without a top-level node there is nothing to draw, and during a scan the tree is still
  // changing.
  if (FolderTree().Model().TopLevelCount() == 0 || ScanInProgress) return;
  TfrmExportTreemap dialog(this);
  TExportTreemapValues stored;
  if (ExportDialogStore.LoadTreemap) ExportDialogStore.LoadTreemap(stored);
  dialog.SetValues(stored);
  // Caption and state come from the menu action, less the "&" that marks its shortcut letter. This
  // must follow SetValues so that the window's current setting wins over the stored one.
  dialog.cbShowFreeSpace->setText(actShowFreeSpace->text().remove(u'&'));
  dialog.cbShowFreeSpace->setChecked(actShowFreeSpace->isChecked());
  const bool save = dialog.exec() == QDialog::Accepted;
  if (ExportDialogStore.SaveTreemap) ExportDialogStore.SaveTreemap(dialog.Values());
  if (!save) return;
  const QString fileName = AskSaveFile(actExportTreemap->text().remove(u'&'), DocumentsFolder(),
                                       QStringLiteral(".png"), QStringLiteral(".png"));
  if (fileName.isEmpty()) return;
  if (!MayReplace(*this, fileName))
    return;
  {
    TWaitCursor wait;
    // Fast drawing is off for the image alone. The old value is put back before RedrawTreemap, so
    // the map on screen is drawn with the user's own setting.
    const bool fast = tm_FastDraw;
    tm_FastDraw = false;
    // Set to a failure before drawing, so a drawing that ends early is still reported. The message
    // stays away only if the text has been emptied by the end.
    LastTreemapFileError = Translate("The treemap could not be drawn.");
    DrawTreemap(dialog.cbShowFreeSpace->isChecked(), false, true, dialog.WidthValue(), dialog.HeightValue(),
                fileName, dialog.cbShadesofGray->isChecked());
    tm_FastDraw = fast;
    RedrawTreemap(false, true);
  }
  if (!LastTreemapFileError.isEmpty())
    MessageDlg(LastTreemapFileError, app::TMsgDlgType::mtError, app::mbOK);
}

}  // namespace quarnel::mainwindow
