// Scans driven through the main window, offscreen, with the parts of the window that are
// built elsewhere (tree loading, dialogs, monitors) replaced by recording hooks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/MessageBox.h"
#include "mainwindow/SourceList.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/scan/ReaderChoice.h"
#include "mainwindow/scan/ViewPaths.h"
#include "platform/dialogs/TFileDialogs.h"
#include "platform/drives/TDriveTable.h"
#include "platform/text/Utf.h"
#include "mainwindow/TStatusLabel.h"
#include "tests/mainwindow/scan/ScanTestSupport.h"
#include "views/TFolderTreeView.h"
#include "views/TTreemapPaintBox.h"

namespace quarnel::mainwindow {
namespace {

using test::TTempTree;

// Gives each test a fresh window whose hooks note their calls or hand out the fixture's fields.
// The hooks capture this and look at the fields when they run, not in SetUp, so a test steers the
// next scan by changing PickedFolder, Positional or Several just before it.
class ScanAction : public ::testing::Test {
protected:
  void SetUp() override {
    // Qt widgets need an application object, so EnsureApp comes before the window. The recorder is
    // installed before it too, so that a message box asked for during construction already reaches
    // Boxes.
    test::EnsureApp();
    app::SetMessageBoxService(&Boxes);
    w = std::make_unique<TfrmQuarnelMain>(TMainWindowStart());
    w->cbDrive->addItem("[/] root", kSourceDrive);
    w->cbDrive->addItem("Choose a folder...", kSourceChooseFolder);
    w->cbDrive->addItem("Several sources...", kSourceMultiple);
    w->cbDrive->addItem("MFT dump...", kSourceDump);
    TScanHooks& h = w->ScanHooks;
    // An empty PickedFolder plays the cancelled picker. Picks counts the openings, which is how a
    // test proves that a rescan asked nothing.
    h.PickScanFolder = [this](const QString&) {
      ++Picks;
      return PickedFolder;
    };
    h.PositionalParameter = [this] { return Positional; };
    h.CheckedMultipleSources = [this](bool) { return Several; };
    h.RememberViewState = [this] { Calls.push_back("remember"); };
    h.RestoreViewState = [this] { Calls.push_back("restore"); };
    // Notes the first reader's root at the moment of loading, so that a test can tell that the
    // readers were in place when the tree was filled. The null checks cover a load with no reader
    // or with an empty first slot.
    h.LoadTree = [this] {
      Calls.push_back("load");
      LoadedRoot = w->Readers().empty() || !w->Readers()[0] ? nullptr : w->Readers()[0]->MFTRoot;
    };
    h.StopFolderMonitors = [this] { Calls.push_back("stop monitors"); };
    h.StartFolderMonitors = [this] { Calls.push_back("start monitors"); };
  }
  // The window goes first, while its hooks and the recorder still exist. The service was given a
  // pointer to Boxes, a member of the fixture, so it is unset before the fixture is destroyed.
  void TearDown() override {
    w.reset();
    app::SetMessageBoxService(nullptr);
  }

  // Leaves the current entry as it was when no entry has this kind. With several of one kind the
  // last one ends up selected, because the loop goes on after a match.
  void Select(int kind) {
    for (int i = 0; i < w->cbDrive->count(); ++i)
      if (w->cbDrive->itemData(i).toInt() == kind) w->cbDrive->setCurrentIndex(i);
  }
  // Runs body every few milliseconds while the scan's wait handles events.
  void DuringScan(std::function<void()> body) {
    // The timer belongs to the window and is not stopped: it fires whenever events are handled,
    // also after the scan and during a later one. A body must therefore test IsScanInProgress
    // itself and guard whatever it may do only once.
    auto* t = new QTimer(w.get());
    QObject::connect(t, &QTimer::timeout, w.get(), std::move(body));
    t->start(2);
  }
  bool Called(const char* what) const {
    return std::find(Calls.begin(), Calls.end(), std::string(what)) != Calls.end();
  }
  // isHidden is asked rather than isVisible because the window is usually not shown here: a child
  // of an unshown window is not visible in any case, while isHidden tells whether the button
  // itself was hidden.
  void ExpectIdleWindow() {
    EXPECT_FALSE(w->IsScanInProgress());
    EXPECT_FALSE(w->btnScan->isHidden());
    EXPECT_TRUE(w->btnCancel->isHidden());
    EXPECT_TRUE(w->cbDrive->isEnabled());
  }

  app::TMessageBoxRecorder Boxes;
  std::unique_ptr<TfrmQuarnelMain> w;
  QString PickedFolder, Positional;
  // Answer of the checked-sources hook; empty means that nothing is checked.
  std::vector<TScanSourceEntry> Several;
  // Hook names in the order they ran. Tests clear it to leave an earlier scan out of the checks.
  std::vector<std::string> Calls;
  // Belongs to a reader of the window and may be gone after the next scan, so it is only compared,
  // never followed.
  engine::PMFT_RECORD LoadedRoot = nullptr;
  int Picks = 0;
};

TEST_F(ScanAction, FolderScanLoadsTheTreeAndF5RescansWithoutAsking) {
  TTempTree tree;
  tree.File("a/one.txt", 100);
  tree.File("b/two.txt", 23);
  PickedFolder = QString::fromStdU16String(tree.Path());
  Select(kSourceChooseFolder);
  w->btnScan->click();

  EXPECT_EQ(Picks, 1);
  ExpectIdleWindow();
  EXPECT_TRUE(w->lblStatus->text().startsWith("Scan Complete ")) << w->lblStatus->text().toStdString();
  EXPECT_FALSE(w->lblStatus->text().endsWith("(Cancelled)"));
  ASSERT_EQ(w->Readers().size(), 1u);
  ASSERT_NE(w->RootRecord(), nullptr);
  EXPECT_EQ(LoadedRoot, w->RootRecord());
  // 100 + 23 = 123 bytes. With a single source, the record that sums over all sources must give
  // the same total as that source's own root.
  EXPECT_EQ(w->RootRecord()->SubFoldersTotSize, 123u);
  EXPECT_EQ(w->RootRecordMulti().SubFoldersTotSize, 123u);
  EXPECT_EQ(w->DiskSizes().at(0).usedspace, w->RootRecord()->SubFoldersTotSizeAlloc);
  EXPECT_EQ(w->CurrentSource(), PickedFolder);
  // Comparing the whole list pins the order and that each hook ran once: the monitors stand still
  // around the load, and the view state is taken before it and put back at the very end.
  EXPECT_EQ(Calls,
            (std::vector<std::string>{"remember", "stop monitors", "load", "start monitors", "restore"}));
  EXPECT_EQ(w->ProgressBar1->value(), w->ProgressBar1->maximum());
  // The file types are those of this scan's records (counted beside the name order).
  auto fileTypes = [&] {
    std::vector<std::pair<std::string, uint64_t>> types;
    for (const engine::TExtSizeEntry& e : w->ExtSizes().Entries())
      types.emplace_back(QString::fromStdU16String(e.Key).toStdString(), e.Totals.Size);
    return types;
  };
  // Both files share the extension, so one entry holds 100 + 23 = 123.
  EXPECT_EQ(fileTypes(), (std::vector<std::pair<std::string, uint64_t>>{{".txt", 123}}));

  // F5 (the action itself) scans the folder scanned last and opens no dialog.
  Calls.clear();
  // A file without an extension counts under the empty key. The new total of 123 + 1000 = 1123
  // shows that the folder was read again and not just the old result loaded once more.
  tree.File("c/three", 1000);
  w->actScan->trigger();
  EXPECT_EQ(Picks, 1);
  ASSERT_NE(w->RootRecord(), nullptr);
  EXPECT_EQ(w->RootRecord()->SubFoldersTotSize, 1123u);
  EXPECT_EQ(fileTypes(), (std::vector<std::pair<std::string, uint64_t>>{{"", 1000}, {".txt", 123}}));
  EXPECT_EQ(Calls.front(), "remember");
  EXPECT_EQ(Calls.back(), "restore");
}

TEST_F(ScanAction, ProgressIsShownAndASecondScanWaits) {
  TTempTree tree;
  // 150 times 40 gives the 6000 files checked at the end. The scan has to last long enough for the
  // timer to fire while a progress text is up, otherwise sawProgress stays false.
  tree.Wide(150, 40);
  PickedFolder = QString::fromStdU16String(tree.Path());
  Select(kSourceChooseFolder);
  std::vector<QString> shown;
  int maxValue = -1;
  bool grabbed = false;
  DuringScan([&] {
    // Ticks outside the scan would put idle or final status texts into shown.
    if (!w->IsScanInProgress()) return;
    shown.push_back(w->lblStatus->text());
    maxValue = std::max(maxValue, w->ProgressBar1->value());
    w->actScan->trigger();  // ignored while the scan runs
    if (!grabbed && shown.back().startsWith("Scanning (") &&
        qEnvironmentVariableIsSet("QUARNEL_SCREENSHOTS")) {
      w->grab().save(qEnvironmentVariable("QUARNEL_SCREENSHOTS") + "/scan-progress.png");
      grabbed = true;
    }
  });
  w->btnScan->click();
  if (qEnvironmentVariableIsSet("QUARNEL_SCREENSHOTS"))
    w->grab().save(qEnvironmentVariable("QUARNEL_SCREENSHOTS") + "/scan-done.png");

  // An accepted action would have pushed another "remember", the first hook a scan runs. The body
  // triggered the action on every tick of the scan, so a count of 1 shows that those calls went
  // nowhere.
  EXPECT_EQ(std::count(Calls.begin(), Calls.end(), "remember"), 1) << "the Scan action did nothing meanwhile";
  const bool sawProgress = std::any_of(shown.begin(), shown.end(), [](const QString& s) {
    return s.startsWith("Scanning (Folders: ") && s.contains("  Files: ");
  });
  EXPECT_TRUE(sawProgress);
  EXPECT_TRUE(w->lblStatus->text().startsWith("Scan Complete "));
  EXPECT_EQ(w->RootRecord()->SubFoldersNumFiles(), 150 * 40);
}

TEST_F(ScanAction, CancelMidwayShowsWhatWasReadAndLeavesTheWindowUsable) {
  TTempTree tree;
  tree.Wide(300, 40);
  PickedFolder = QString::fromStdU16String(tree.Path());
  Select(kSourceChooseFolder);
  bool pressed = false;
  DuringScan([&] {
    // pressed does two jobs: it limits the test to one click, and it keeps the timer, which is
    // still running, from cancelling the second scan below.
    if (!pressed && w->IsScanInProgress() && w->btnCancel->isEnabled()) {
      pressed = true;
      w->btnCancel->click();
    }
  });
  w->btnScan->click();
  // Had the scan ended before a tick found the button enabled, the checks below would say nothing
  // about cancelling. The 300 x 40 = 12000 files are there to give the timer time.
  ASSERT_TRUE(pressed);
  ExpectIdleWindow();
  EXPECT_TRUE(w->lblStatus->text().endsWith(" (Cancelled)")) << w->lblStatus->text().toStdString();
  EXPECT_TRUE(Called("load")) << "the partial result is shown";
  ASSERT_NE(w->RootRecord(), nullptr);
  // How far the scan got depends on timing, so only the upper bound of 12000 is fixed.
  EXPECT_LE(w->RootRecord()->SubFoldersNumFiles(), 300 * 40);

  // Usable: the next scan runs to the end.
  tree.Folder("more");
  // The added folder holds no files, so a full scan must find exactly 12000; the picker hook hands
  // out the same folder as before.
  w->btnScan->click();
  EXPECT_FALSE(w->lblStatus->text().endsWith(" (Cancelled)"));
  EXPECT_EQ(w->RootRecord()->SubFoldersNumFiles(), 300 * 40);
}

TEST_F(ScanAction, SeveralSourcesAddUpAndAFailingOneLeavesNothingLoaded) {
  TTempTree one, two;
  one.File("x", 10);
  two.File("y/z", 5);
  const QString p1 = QString::fromStdU16String(one.Path()), p2 = QString::fromStdU16String(two.Path());
  Several = {{kSourceCustomFolder, p1}, {kSourceCustomFolder, p2}};
  Select(kSourceMultiple);
  w->btnScan->click();
  ASSERT_EQ(w->Readers().size(), 2u);
  // 10 + 5 = 15. The allocated size depends on the file system underneath, so the next check
  // compares it with the sum of both sources' used space instead of a number.
  EXPECT_EQ(w->RootRecordMulti().SubFoldersTotSize, 15u);
  EXPECT_EQ(w->RootRecordMulti().SubFoldersTotSizeAlloc,
            w->DiskSizes()[0].usedspace + w->DiskSizes()[1].usedspace);
  // With several sources, RootRecord is the root of the first one, while CurrentSource is the path
  // of the last one opened.
  EXPECT_EQ(w->RootRecord(), w->Readers()[0]->MFTRoot);
  EXPECT_EQ(w->CurrentSource(), p2) << "the source opened last";
  // Both folders are named in the header; too long for it, they are cut with an ellipsis.
  auto* sources = dynamic_cast<TStatusLabel*>(w->lblDriveSerial);
  ASSERT_NE(sources, nullptr);
  EXPECT_TRUE(sources->text().contains(p1) && sources->text().contains(p2)) << sources->text().toStdString();

  // What the screen showed of the result (drawn by the real views, stubbed here).
  w->pbTreemap->SetPicture(QImage(8, 8, QImage::Format_RGB32));
  QLabel* caption = w->panTreemapLabel->findChild<QLabel*>("lblTreemapCaption");
  ASSERT_NE(caption, nullptr);
  caption->setText("[" + p1 + "]");
  ASSERT_FALSE(w->sbTreePanels.empty());
  for (QLabel* panel : w->sbTreePanels) panel->setText("Selected Files: 1");
  Calls.clear();
  const QString missing = p2 + "/gone";
  // The missing folder stands between two readable ones, so one failure must discard the results
  // of the good sources on either side of it as well.
  Several = {{kSourceCustomFolder, p1}, {kSourceCustomFolder, missing}, {kSourceCustomFolder, p2}};
  w->btnScan->click();
  ExpectIdleWindow();
  EXPECT_TRUE(w->lblStatus->text().startsWith("Error: Cannot walk folder "))
      << w->lblStatus->text().toStdString();
  // The status names the source that failed, not the first or the last of the list.
  EXPECT_TRUE(w->lblStatus->text().endsWith("[" + missing + "]"));
  ASSERT_NE(dynamic_cast<TStatusLabel*>(w->lblStatus), nullptr) << "a long error stays readable";
  EXPECT_FALSE(Called("load"));
  EXPECT_TRUE(w->Readers().empty()) << "no stale result is left for a later rebuild";
  EXPECT_EQ(w->RootRecord(), nullptr);
  // The sum over all sources goes back to 0 as well, from the 15 of the scan before.
  EXPECT_EQ(w->RootRecordMulti().SubFoldersTotSize, 0u);
  EXPECT_FALSE(w->pbTreemap->HasPicture()) << "no picture of the old result";
  for (QLabel* panel : w->sbTreePanels) EXPECT_TRUE(panel->text().isEmpty()) << panel->text().toStdString();
  EXPECT_TRUE(caption->text().isEmpty());
}

TEST_F(ScanAction, AReaderThatCannotBeCreatedIsReportedWithItsSource) {
  // The path reaches the scan through the PositionalParameter hook. Nothing exists there, so the
  // reader already fails when it is created.
  Positional = "/nonexistent/c.mft";
  Select(kSourceDump);
  w->actScanExecute(nullptr);  // the start-up target: no dialog
  ExpectIdleWindow();
  EXPECT_TRUE(w->lblStatus->text().startsWith("Error: ")) << w->lblStatus->text().toStdString();
  EXPECT_TRUE(w->lblStatus->text().endsWith("[/nonexistent/c.mft]"));
  EXPECT_TRUE(w->Readers().empty());
  EXPECT_FALSE(Called("load"));
  // The view state is put back on the failing path too, though no tree was loaded.
  EXPECT_TRUE(Called("restore"));
}

TEST_F(ScanAction, CancelledDialogsAndEmptyChoicesKeepTheOldResults) {
  TTempTree tree;
  tree.File("f", 3);
  PickedFolder = QString::fromStdU16String(tree.Path());
  Select(kSourceChooseFolder);
  w->btnScan->click();
  ASSERT_EQ(w->Readers().size(), 1u);
  // Finding the same pointer afterwards, with no load in between, shows that the reader itself was
  // kept and not that an equal result was read again.
  const engine::PMFT_RECORD before = w->RootRecord();

  Calls.clear();
  PickedFolder.clear();  // the picker cancelled
  w->btnScan->click();
  Several.clear();
  Select(kSourceMultiple);
  w->btnScan->click();  // nothing checked
  EXPECT_EQ(w->RootRecord(), before);
  EXPECT_EQ(w->Readers().size(), 1u);
  // One restart for the cancelled picker and one for the empty choice: both attempts must leave
  // the monitors running although nothing new was loaded.
  EXPECT_EQ(std::count(Calls.begin(), Calls.end(), "start monitors"), 2)
      << "monitors of the kept results restart";
  EXPECT_FALSE(Called("load"));
  EXPECT_TRUE(Boxes.requests.empty());
}

TEST_F(ScanAction, SelectSourceActionsPickTheirEntryAndScan) {
  TTempTree tree;
  tree.File("f", 3);
  PickedFolder = QString::fromStdU16String(tree.Path());
  // Begins on another entry, so that the check on currentData can only pass if the action changed
  // it.
  Select(kSourceDrive);
  w->actSelectFolder->trigger();
  EXPECT_EQ(w->cbDrive->currentData().toInt(), kSourceChooseFolder);
  EXPECT_EQ(w->SourceList()->Tag, 0);
  EXPECT_EQ(Picks, 1) << "as the Scan button: the picker opens";
  EXPECT_TRUE(Called("load"));
}

TEST_F(ScanAction, ClosingDuringAScanCancelsAndClosesAfterwards) {
  TTempTree tree;
  tree.Wide(300, 40);
  PickedFolder = QString::fromStdU16String(tree.Path());
  Select(kSourceChooseFolder);
  // The last check needs a window that was shown: otherwise isVisible would be false from the
  // start.
  w->show();
  bool closeAsked = false, closedDuringScan = false;
  DuringScan([&] {
    if (!closeAsked && w->IsScanInProgress() && w->btnCancel->isEnabled()) {
      closeAsked = true;
      // close returns false when the window refuses the close event. closeAsked keeps later ticks
      // from asking again while the cancelled scan winds down.
      closedDuringScan = w->close();
    }
  });
  w->btnScan->click();
  ASSERT_TRUE(closeAsked);
  EXPECT_FALSE(closedDuringScan) << "the window waits for the threads";
  EXPECT_TRUE(w->lblStatus->text().endsWith(" (Cancelled)"));
  // The close that was put off may arrive through the event loop, so pending events are handled
  // before isVisible is looked at.
  QCoreApplication::processEvents();
  EXPECT_FALSE(w->isVisible()) << "and closes once the scan has cleaned up";
}

// The totals scanbench prints for a source ("files 21" ...), empty when it cannot run.
std::map<QString, qint64> ScanbenchTotals(const QStringList& args) {
  const QString bench = QStringLiteral(QUARNEL_BINARY_DIR "/bench/scanbench");
  std::map<QString, qint64> out;
  // A missing program, a failed start, a run over 60 seconds and a non-zero exit code all give the
  // same empty map, which callers test before they use a total.
  if (!QFileInfo::exists(bench)) return out;
  QProcess p;
  p.start(bench, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return out;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
    // "files 21" splits into two parts and gives out["files"] = 21. Lines with more or fewer parts
    // are passed over, and a repeated name keeps its last number.
    const QStringList f = line.split(u' ');
    if (f.size() == 2) out[f[0]] = f[1].toLongLong();
  }
  return out;
}

// The fixture script's small 64 KiB-cluster image as folder/c64k.img; 77 where it cannot be made.
int MakeC64kImage(const QString& folder) {
  // Waits for the script and returns its exit code, or a negative number if bash cannot be started
  // or crashes. Callers skip on 77 and treat any other non-zero value as a failure.
  return QProcess::execute(
      QStringLiteral("bash"),
      {QStringLiteral(QUARNEL_SOURCE_DIR "/tools/make-ntfs-images.sh"), folder, QStringLiteral("c64k")});
}

TEST_F(ScanAction, MftDumpGivesScanbenchsTotals) {
  TTempTree dir;
  const QString folder = QString::fromStdU16String(dir.Path());
  const int made = MakeC64kImage(folder);
  if (made == 77) GTEST_SKIP() << "no NTFS tools or FUSE here";
  ASSERT_EQ(made, 0);
  const QString image = folder + "/c64k.img", dump = folder + "/c64k.mft";
  // This run is for its side effect, writing the dump; its totals are those of the image and are
  // dropped. The totals compared below come from a second run on the dump, so both sides read the
  // same file.
  if (ScanbenchTotals({image, "--write-dump", dump}).empty()) GTEST_SKIP() << "scanbench not built";
  const std::map<QString, qint64> bench = ScanbenchTotals({dump});
  ASSERT_FALSE(bench.empty());

  Positional = dump;
  Select(kSourceDump);
  w->actScanExecute(nullptr);
  ASSERT_TRUE(w->lblStatus->text().startsWith("Scan Complete ")) << w->lblStatus->text().toStdString();
  ASSERT_NE(w->RootRecord(), nullptr);
  EXPECT_EQ(w->CurrentSource(), dump);
  // at throws when scanbench printed no such total, so a renamed line fails the test instead of
  // being compared as 0.
  EXPECT_EQ(w->RootRecord()->SubFoldersNumFiles(), bench.at("files"));
  EXPECT_EQ(w->RootRecord()->SubFoldersNumDirs(), bench.at("folders"));
  EXPECT_EQ(static_cast<qint64>(w->RootRecord()->SubFoldersTotSize), bench.at("bytes"));
  EXPECT_EQ(static_cast<qint64>(w->RootRecord()->SubFoldersTotSizeAlloc), bench.at("allocated"));
  EXPECT_EQ(w->DiskSizes().at(0).usedspace, static_cast<uint64_t>(bench.at("allocated")));
}

TEST_F(ScanAction, FolderGivesScanbenchsTotals) {
  TTempTree tree;
  tree.Wide(20, 30);
  // A 601st file beside the 20 x 30 = 600 from Wide. Its size is no multiple of 512, so bytes and
  // allocated bytes tend to differ and a mix-up of the two shows.
  tree.File("big/one", 123456);
  const QString folder = QString::fromStdU16String(tree.Path());
  const std::map<QString, qint64> bench = ScanbenchTotals({folder});
  if (bench.empty()) GTEST_SKIP() << "scanbench not built";
  PickedFolder = folder;
  Select(kSourceChooseFolder);
  w->btnScan->click();
  ASSERT_NE(w->RootRecord(), nullptr);
  EXPECT_EQ(w->RootRecord()->SubFoldersNumFiles(), bench.at("files"));
  EXPECT_EQ(w->RootRecord()->SubFoldersNumDirs(), bench.at("folders"));
  EXPECT_EQ(static_cast<qint64>(w->RootRecord()->SubFoldersTotSize), bench.at("bytes"));
  EXPECT_EQ(static_cast<qint64>(w->RootRecord()->SubFoldersTotSizeAlloc), bench.at("allocated"));
}

// A folder on a mounted NTFS volume, with the whole-volume option: the volume's table is read
// raw and the folder copied out of it. Needs root, a loop device and ntfs-3g.
TEST_F(ScanAction, FolderOfAnNtfsMountReadThroughItsVolume) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting an image needs root";
  TTempTree dir;
  const QString folder = QString::fromStdU16String(dir.Path());
  const int made = MakeC64kImage(folder);
  if (made == 77) GTEST_SKIP() << "no NTFS tools or FUSE here";
  ASSERT_EQ(made, 0);
  QProcess losetup;
  // -f takes the first free loop device, -r attaches the image read-only and --show prints the
  // device's name, with a line break that trimmed removes.
  losetup.start(QStringLiteral("losetup"), {"-r", "-f", "--show", folder + "/c64k.img"});
  if (!losetup.waitForFinished(10000) || losetup.exitCode() != 0) GTEST_SKIP() << "no loop device here";
  const QString device = QString::fromUtf8(losetup.readAllStandardOutput()).trimmed();
  const QString mnt = folder + "/mnt";
  dir.Folder("mnt");
  // Undoes the mount however the test ends, since GTEST_SKIP and a failed ASSERT return early.
  // Declared after dir, it is destroyed before it, so the volume is released before the temporary
  // tree goes. Unmounting comes before detaching, because a mounted loop device is still in use.
  struct TUnmount {
    QString mnt, device;
    bool mounted = false;
    ~TUnmount() {
      if (mounted) QProcess::execute(QStringLiteral("umount"), {mnt});
      QProcess::execute(QStringLiteral("losetup"), {"-d", device});
    }
  } unmount{mnt, device};
  if (QProcess::execute(QStringLiteral("ntfs-3g"), {"-o", "ro", device, mnt}) != 0)
    GTEST_SKIP() << "ntfs-3g cannot mount the loop device here";
  // Set only after ntfs-3g succeeded; on the skip just above, the destructor only detaches the
  // loop device.
  unmount.mounted = true;
  // Has to be read after mounting, or the new volume would not be in the table.
  const platform::TDriveTable drives = platform::TDriveTable::Current();
  const platform::TDrive* drive = drives.Find(mnt.toStdString());
  if (!drive || !drive->isNtfs) GTEST_SKIP() << "the drive table does not see the mount as NTFS";

  // What a walk of the folder through the mount finds.
  const QString sub = mnt + "/a/b";
  // Builds the reference result. The records must be read before CalculateDirSizes adds them up,
  // and both must be done before the root's totals are compared below.
  auto walked = engine::TNTFS_FILES::CreateSlow(sub.toStdU16String());
  walked->ProcessMFTRecords(u"", u"", false, false, true);
  walked->CalculateDirSizes(true, false, false, false, false);
  ASSERT_FALSE(walked->WasError);

  w->cbDrive->addItem("[" + mnt + "] test volume", kSourceNtfsDrive);
  w->FULLSCANNTFSIFPOSSIBLE = true;
  PickedFolder = sub;
  Select(kSourceChooseFolder);
  w->btnScan->click();
  ASSERT_TRUE(w->lblStatus->text().startsWith("Scan Complete ")) << w->lblStatus->text().toStdString();
  const engine::PMFT_RECORD root = w->RootRecord();
  ASSERT_NE(root, nullptr);
  // The root carries the full path of the picked folder, not just its last part "b" and not the
  // mount point.
  EXPECT_EQ(root->Name(), sub.toStdU16String());
  EXPECT_EQ(root->SubFoldersNumFiles(), walked->MFTRoot->SubFoldersNumFiles());
  EXPECT_EQ(root->SubFoldersNumDirs(), walked->MFTRoot->SubFoldersNumDirs());
  EXPECT_EQ(root->SubFoldersTotSize, walked->MFTRoot->SubFoldersTotSize);
  // Record numbers are the volume's own (ntfs-3g gives them as inode numbers), not a walk's.
  const engine::PMFT_RECORD seventy = FindRecordByRelativePath(root, u"seventy.bin", true);
  ASSERT_NE(seventy, nullptr);
  struct stat st {};
  ASSERT_EQ(stat((sub + "/seventy.bin").toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(seventy->RecNo, static_cast<uint64_t>(st.st_ino));
}

// The real folder tree behind the Scan action (the tree hooks left as the window sets them).
struct TTreeTestOps {
  views::TFolderTreeView& Tree;
  const std::vector<views::TTreeNode*>& Kids(views::TTreeNode* n) const {
    // Children are made on demand, so n->Kids of a folder not yet opened may still be empty.
    // Making them first lets a path search go down through collapsed folders.
    Tree.Model().MakeChildren(n);
    return n->Kids;
  }
  engine::PMFT_RECORD Record(views::TTreeNode* n) const { return n->Data.MFTRec; }
  bool IsFileGroup(views::TTreeNode* n) const { return n->Data.IsFileNode; }
  bool Expanded(views::TTreeNode* n) const { return Tree.isExpanded(Tree.Model().IndexOf(n)); }
  bool IgnoreCase(views::TTreeNode*) const { return false; }
};

TEST(ScanActionTree, RescanKeepsExpansionAndSelectionAnotherSourceDoesNot) {
  test::EnsureApp();
  app::TMessageBoxRecorder boxes;
  app::SetMessageBoxService(&boxes);
  {
    // The inner block ends the window's life before the message box service is unset and before
    // boxes goes out of scope.
    TfrmQuarnelMain w{TMainWindowStart()};
    w.cbDrive->addItem("Choose a folder...", kSourceChooseFolder);
    w.cbDrive->setCurrentIndex(w.cbDrive->count() - 1);
    TTempTree one, two;
    one.File("a/b/c/deep.txt", 5);
    one.File("a/x.txt", 1);
    one.File("z/y.txt", 1);
    // Has the same relative paths as the first tree, so an expansion or selection restored by
    // mistake would find nodes to land on.
    two.File("a/b/c/deep.txt", 5);
    QString folder = QString::fromStdU16String(one.Path());
    // Takes folder by reference: assigning the variable later redirects the next scan.
    w.ScanHooks.PickScanFolder = [&](const QString&) { return folder; };
    w.btnScan->click();

    views::TFolderTreeView& tree = w.FolderTree();
    const TTreeTestOps ops{tree};
    auto find = [&](const QString& rel) {
      // Also uses the current value of folder, so one relative path leads into whichever tree was
      // scanned last. Nodes are looked up anew after each scan, since a and b belong to the first
      // load.
      return FindNodeByPath(tree.Model().InvisibleRoot(), (folder + rel).toStdU16String(), ops);
    };
    views::TTreeNode* a = find("/a");
    views::TTreeNode* b = find("/a/b");
    ASSERT_TRUE(a && b) << w.lblStatus->text().toStdString();
    tree.expand(tree.Model().IndexOf(a));
    tree.expand(tree.Model().IndexOf(b));
    // /z is left closed as a counter-check: a rescan that simply opened everything would fail
    // below.
    tree.Model().SetSelected(find("/a/b/c"), true);

    w.actScan->trigger();  // the same folder again
    if (qEnvironmentVariableIsSet("QUARNEL_SCREENSHOTS"))
      w.grab().save(qEnvironmentVariable("QUARNEL_SCREENSHOTS") + "/scan-rescanned.png");
    ASSERT_TRUE(find("/a/b") && find("/a/b/c"));
    EXPECT_TRUE(tree.isExpanded(tree.Model().IndexOf(find("/a"))));
    EXPECT_TRUE(tree.isExpanded(tree.Model().IndexOf(find("/a/b"))));
    EXPECT_FALSE(tree.isExpanded(tree.Model().IndexOf(find("/z"))));
    EXPECT_EQ(tree.Model().SelectedNodes(), std::vector<views::TTreeNode*>{find("/a/b/c")});

    // Another source (another first top-level path): nothing is put back.
    folder = QString::fromStdU16String(two.Path());
    w.btnScan->click();
    ASSERT_NE(find("/a"), nullptr);
    EXPECT_FALSE(tree.isExpanded(tree.Model().IndexOf(find("/a"))));
    EXPECT_TRUE(tree.Model().SelectedNodes().empty());
  }
  app::SetMessageBoxService(nullptr);
}

}  // namespace
}  // namespace quarnel::mainwindow

namespace quarnel::mainwindow {
namespace {

// The window's own choosers (no test hooks): they go through the platform's file dialogs, and
// a platform without dialogs says so instead of looking like a cancel.
TEST(ScanDialogs, DefaultChoosersUseThePlatformDialogs) {
  test::EnsureApp();
  app::TMessageBoxRecorder boxes;
  app::SetMessageBoxService(&boxes);
  platform::TFakeFileDialogs dialogs;
  platform::SetFileDialogs(&dialogs);
  {
    TTempTree tree;
    tree.File("x/one.bin", 42);
    auto w = std::make_unique<TfrmQuarnelMain>(TMainWindowStart());
    // Emptied so that index 0 is the folder entry and index 1 the dump entry, whatever the window
    // put in itself.
    w->cbDrive->clear();
    w->cbDrive->addItem("Choose a folder...", kSourceChooseFolder);
    w->cbDrive->addItem("MFT dump...", kSourceDump);
    w->cbDrive->setCurrentIndex(0);
    // The answers are used in order: the folder dialog gets the path, the dump dialog after it
    // gets the cancel.
    dialogs.answers = {{platform::TDialogAnswer::TStatus::Chosen, platform::Utf16ToUtf8(tree.Path())},
                       {platform::TDialogAnswer::TStatus::Cancelled, {}}};
    w->btnScan->click();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, "folder");
    ASSERT_NE(w->RootRecord(), nullptr);
    EXPECT_EQ(w->RootRecord()->SubFoldersTotSize, 42u);

    // A cancelled dump dialog keeps the results and shows nothing.
    w->cbDrive->setCurrentIndex(1);
    w->btnScan->click();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[1].kind, "open");
    EXPECT_NE(w->RootRecord(), nullptr);
    EXPECT_TRUE(boxes.requests.empty());

    // No dialogs at all: an error box, not a silent nothing.
    platform::SetFileDialogs(nullptr);
    // The dump entry is still selected, so this asks for a file with no dialog service installed.
    // One box now, after none above, shows that a cancel and a missing dialog are told apart.
    w->btnScan->click();
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_TRUE(boxes.requests[0].message.contains("No file dialog"));
  }
  platform::SetFileDialogs(nullptr);
  app::SetMessageBoxService(nullptr);
}

}  // namespace
}  // namespace quarnel::mainwindow
