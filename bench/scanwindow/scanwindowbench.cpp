// The time from Scan to results ready in the main window, offscreen, for one source.
//
//   scanwindowbench FOLDER        (scanned as a chosen folder)
//   scanwindowbench DUMP.mft      (scanned as a master-file-table dump)
//   scanwindowbench MOUNT --drive  (the source list's own entry for a mounted drive: an NTFS
//                                   mount with raw access is read through its volume)
//   scanwindowbench SOURCE --cancel-after MS
//
// An NTFS image reaches the source list once mounted: bench/scanwindow/mount-ntfs-image.sh.
//
// Prints "files N", "bytes N" and "seconds S" (from the Scan click until the action returns,
// tree loading included once it exists). Compare with scanbench's "seconds" for the read.
// With --cancel-after, Cancel is clicked MS milliseconds into the scan, and "cancel_seconds"
// is the time from that click until the window is idle again.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/scan/ReaderChoice.h"

using namespace quarnel::mainwindow;

int main(int argc, char** argv) {
  int cancelAfter = -1;
  bool drive = false;
  for (int a = 2; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--cancel-after" && a + 1 < argc)
      cancelAfter = std::max(0, std::atoi(argv[++a]));
    else if (arg == "--drive")
      drive = true;
    else
      argc = 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: scanwindowbench FOLDER|DUMP.mft|MOUNT --drive [--cancel-after MS]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString source = QString::fromLocal8Bit(argv[1]);
  const bool dump = source.endsWith(QLatin1String(".mft"), Qt::CaseInsensitive);
  TfrmQuarnelMain w{TMainWindowStart()};
  if (drive) {
    QString mount = source;
    while (mount.size() > 1 && mount.endsWith(u'/')) mount.chop(1);
    const int entry = w.cbDrive->findText(u'[' + mount + u']', Qt::MatchContains);
    if (entry < 0) {
      std::fprintf(stderr, "no source-list entry for %s\n", argv[1]);
      return 1;
    }
    w.cbDrive->setCurrentIndex(entry);
    const int kind = w.cbDrive->itemData(entry).toInt();
    std::printf("entry %s\nkind %s\n", w.cbDrive->itemText(entry).toUtf8().constData(),
                kind == kSourceNtfsDrive ? "ntfs-drive"
                : kind == kSourceDrive   ? "drive"
                                         : "other");
  } else {
    w.cbDrive->addItem(dump ? "MFT dump" : "Choose a folder", dump ? kSourceDump : kSourceChooseFolder);
    w.cbDrive->setCurrentIndex(w.cbDrive->count() - 1);
  }
  w.ScanHooks.PickScanFolder = [&](const QString&) { return source; };
  w.ScanHooks.PickDumpFile = [&] { return source; };
  // A user clicks Scan in a window that has long been idle: what building it posted (layouts,
  // polishing) is done before the clock starts.
  QCoreApplication::processEvents();
  QElapsedTimer clock, sinceCancel;
  if (cancelAfter >= 0)
    QTimer::singleShot(cancelAfter, &w, [&] {
      sinceCancel.start();
      w.btnCancel->click();
    });
  clock.start();
  w.btnScan->click();
  const double seconds = clock.nsecsElapsed() / 1e9;
  if (sinceCancel.isValid()) std::printf("cancel_seconds %.3f\n", sinceCancel.nsecsElapsed() / 1e9);
  if (!w.RootRecord()) {
    std::fprintf(stderr, "%s\n", w.lblStatus->text().toUtf8().constData());
    return 1;
  }
  std::printf("files %d\nbytes %llu\nseconds %.3f\n", w.RootRecord()->SubFoldersNumFiles(),
              static_cast<unsigned long long>(w.RootRecord()->SubFoldersTotSize), seconds);
  return 0;
}
