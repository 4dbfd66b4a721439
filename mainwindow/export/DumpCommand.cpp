// The window's Dump MFT File command: the table of the selected NTFS drive written whole to
// a file on a worker thread, while the window stays usable and Esc (Cancel) stops it.
#include <QAction>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <thread>

#include "engine/TNTFS_FILES.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "mainwindow/export/BatchDump.h"
#include "mainwindow/scan/ReaderChoice.h"
#include "platform/privilege/Elevation.h"
#include "platform/text/Utf.h"
#include "platform/volume/TVolume.h"

namespace quarnel::mainwindow {

namespace {

QString MountOfEntry(const QString& text) {
  const int open = text.indexOf(u'[');
  const int close = open < 0 ? -1 : text.indexOf(u']', open + 1);
  return close < 0 ? QString() : text.mid(open + 1, close - open - 1);
}

}  // namespace

void TfrmQuarnelMain::ShowDumpProgress(int percent, uint64_t written, uint64_t total) {
  // Rising percents at once, others at most once a second, as the scan's.
  if (!ApplyScanProgress(FProgressBar, percent, TProgressClock::now())) return;
  ProgressBar1->setMaximum(FProgressBar.Maximum);
  ProgressBar1->setValue(FProgressBar.Position);
  const QLocale locale;
  lblStatus->setText(QStringLiteral("%1 %2% (%3/%4 %5)")
                         .arg(Translate("Dumping"))
                         .arg(percent)
                         .arg(locale.toString(double(written) / 1048576.0, 'f', 1),
                              locale.toString(double(total) / 1048576.0, 'f', 1), Translate("MB")));
}

void TfrmQuarnelMain::DumpMFTFile1Click() {
  if (ScanInProgress) return;
  const int index = cbDrive->currentIndex();
  const QVariant kind = index < 0 ? QVariant() : cbDrive->itemData(index);
  if (!kind.isValid() || kind.toInt() != kSourceNtfsDrive) {
    MessageDlg(Translate("Choose an NTFS drive in the source list to dump its master file table."),
               app::TMsgDlgType::mtWarning, app::mbOK);
    return;
  }
  QString why;
  const std::string device = NtfsDeviceOf(MountOfEntry(cbDrive->itemText(index)), why);
  if (device.empty()) {
    MessageDlg(why, app::TMsgDlgType::mtWarning, app::mbOK);
    return;
  }
  // Raw reading needs access to the device; the desktop is asked once when this user has none.
  std::unique_ptr<platform::TVolume> volume;
  if (!platform::HasVolumeAccess(true, device)) {
    platform::TDeviceOpenResult asked = platform::OpenVolumeForReading(platform::Privilege(), device);
    if (asked.status == platform::TElevationStatus::Granted && asked.fd >= 0)
      volume = platform::OpenVolumeDescriptor(asked.fd, device, 0).Volume;
    if (!volume) {
      MessageDlg(Translate("Reading the master file table needs read access to the drive's device:") + u' ' +
                     QString::fromStdString(device),
                 app::TMsgDlgType::mtWarning, app::mbOK);
      return;
    }
  }
  const QString fileName =
      AskSaveFile(DumpMFTFile1->text().remove(u'&'), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                  QStringLiteral("MFT Files"), QStringLiteral(".MFT"));
  if (fileName.isEmpty()) return;
  if (!MayReplace(*this, fileName)) {
    lblStatus->setText(Translate("Dump cancelled"));
    return;
  }

  std::unique_ptr<engine::TNTFS_FILES> reader;
  try {
    engine::TSourceDescriptor d;
    d.Kind = engine::TSourceKind::Volume;
    d.Path = device;
    reader = volume ? std::make_unique<engine::TNTFS_FILES>(d, std::move(volume))
                    : std::make_unique<engine::TNTFS_FILES>(d);
  } catch (const std::exception& e) {
    MessageDlg(QString::fromUtf8(e.what()), app::TMsgDlgType::mtError, app::mbOK);
    return;
  }

  // The window stays alive; nothing may start a scan meanwhile, and Cancel (Esc) stops it.
  std::atomic<int> percent{0};
  std::atomic<uint64_t> written{0}, total{0};
  reader->OnProgress = [&](int, int p, int64_t done, int64_t all) {
    percent.store(p);
    written.store(uint64_t(done));
    total.store(uint64_t(all));
  };
  ScanInProgress = true;
  cbDrive->setEnabled(false);
  btnScan->hide();
  btnCancel->show();
  btnCancel->setEnabled(true);
  FProgressBar = TProgressBarState{};
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  lblStatus->setText(Translate("Dumping the master file table, please wait..."));
  const QMetaObject::Connection cancel =
      connect(btnCancel, &QPushButton::clicked, this, [&reader] { reader->CancelProcess(); });
  std::atomic<bool> finished{false};
  std::string error;
  const std::string target = platform::Utf16ToUtf8(fileName.toStdU16String());
  std::thread worker([&] {
    error = reader->SaveDumpToFile(target, true);
    finished.store(true);
  });
  QEventLoop wait;
  QTimer poll;
  connect(&poll, &QTimer::timeout, &wait, [&] {
    if (finished.load()) wait.quit();
    if (total.load()) ShowDumpProgress(percent.load(), written.load(), total.load());
  });
  poll.start(50);
  wait.exec();
  worker.join();
  disconnect(cancel);
  const bool cancelled = reader->Cancelled();
  reader.reset();
  ScanInProgress = false;
  btnCancel->hide();
  btnScan->show();
  cbDrive->setEnabled(true);
  if (cancelled) {
    lblStatus->setText(Translate("Dump cancelled"));
  } else if (!error.empty()) {
    lblStatus->setText(Translate("Dump failed"));
    MessageDlg(QString::fromStdString(error), app::TMsgDlgType::mtError, app::mbOK);
  } else {
    ProgressBar1->setValue(100);
    lblStatus->setText(Translate("Dump complete"));
    MessageDlg(Translate("The master file table was dumped to") + u' ' + fileName, app::TMsgDlgType::mtInformation,
               app::mbOK);
  }
}

}  // namespace quarnel::mainwindow
