// The time from Scan to results ready in the main window, offscreen, for one source.
//
//   scanwindowbench FOLDER        (scanned as a chosen folder)
//   scanwindowbench DUMP.mft      (scanned as a master-file-table dump)
//   scanwindowbench SOURCE --cancel-after MS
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
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/scan/ReaderChoice.h"

using namespace quarnel::mainwindow;

int main(int argc, char** argv) {
  int cancelAfter = -1;
  if (argc == 4 && std::string(argv[2]) == "--cancel-after") cancelAfter = std::atoi(argv[3]);
  if (argc != 2 && cancelAfter < 0) {
    std::fprintf(stderr, "usage: scanwindowbench FOLDER|DUMP.mft [--cancel-after MS]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString source = QString::fromLocal8Bit(argv[1]);
  const bool dump = source.endsWith(QLatin1String(".mft"), Qt::CaseInsensitive);
  TfrmQuarnelMain w{TMainWindowStart()};
  w.cbDrive->addItem(dump ? "MFT dump" : "Choose a folder", dump ? kSourceDump : kSourceChooseFolder);
  w.cbDrive->setCurrentIndex(w.cbDrive->count() - 1);
  w.ScanHooks.PickScanFolder = [&](const QString&) { return source; };
  w.ScanHooks.PickDumpFile = [&] { return source; };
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
