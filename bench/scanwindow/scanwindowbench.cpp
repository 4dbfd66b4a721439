// The time from Scan to results ready in the main window, offscreen, for one source.
//
//   scanwindowbench FOLDER        (scanned as a chosen folder)
//   scanwindowbench DUMP.mft      (scanned as a master-file-table dump)
//
// Prints "files N", "bytes N" and "seconds S" (from the Scan click until the action returns,
// tree loading included once it exists). Compare with scanbench's "seconds" for the read.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <cstdio>

#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/scan/ReaderChoice.h"

using namespace quarnel::mainwindow;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scanwindowbench FOLDER|DUMP.mft\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString source = QString::fromLocal8Bit(argv[1]);
  const bool dump = source.endsWith(QLatin1String(".mft"), Qt::CaseInsensitive);
  TfrmQuarnelMain w{TMainWindowStart()};
  w.cbDrive->addItem(dump ? "MFT dump" : "Choose a folder", dump ? kSourceDump : kSourceChooseFolder);
  w.ScanHooks.PickScanFolder = [&](const QString&) { return source; };
  w.ScanHooks.PickDumpFile = [&] { return source; };
  QElapsedTimer clock;
  clock.start();
  w.btnScan->click();
  const double seconds = clock.nsecsElapsed() / 1e9;
  if (!w.RootRecord()) {
    std::fprintf(stderr, "%s\n", w.lblStatus->text().toUtf8().constData());
    return 1;
  }
  std::printf("files %d\nbytes %llu\nseconds %.3f\n", w.RootRecord()->SubFoldersNumFiles(),
              static_cast<unsigned long long>(w.RootRecord()->SubFoldersTotSize), seconds);
  return 0;
}
