// The window's exports and its start-up target, offscreen, on a real folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QDir>
#include <unistd.h>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <memory>

#include "app/ui/MessageBox.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/export/ExportDialogs.h"
#include "mainwindow/scan/ReaderChoice.h"
#include "platform/dialogs/TFileDialogs.h"
#include "tests/platform/MountedNtfsImage.h"
#include "tests/mainwindow/scan/ScanTestSupport.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {
namespace {

using test::TTempTree;

// Drives the main window through its start-up scan, exports, clipboard listing and table dump,
// then checks the files, texts and message boxes that result. Scans and dialogs advance in the
// event loop, so Settle pumps events until a condition holds or time runs out; it does not tell
// which, so callers check the outcome themselves. The fixture's tests call ShowAndScan before they
// read results. Message boxes and file choosers are replaced through process-wide services, which
// are put back to null after use.
void Settle(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Holds a window whose start-up target is a small temporary tree. Constructing it does not wait
// for the scan; a test shows the window and waits through ShowAndScan.
class ExportCommands : public ::testing::Test {
protected:
  void SetUp() override {
    test::EnsureApp();
    // Set before the window is built, so a box raised during construction is recorded too instead
    // of waiting for a user.
    app::SetMessageBoxService(&Boxes);
    Tree.File("docs/report.txt", 1000);
    Tree.File("docs/notes", 10);
    Tree.File("big.bin", 5000);
    TMainWindowStart start;
    start.StartupTarget = QString::fromStdU16String(Tree.Path());
    w = std::make_unique<TfrmQuarnelMain>(std::move(start));
    // The hook already in place is kept and called from the counting one, so the count is added
    // without replacing what loading does.
    auto load = w->ScanHooks.LoadTree;
    w->ScanHooks.LoadTree = [this, load] {
      ++Scans;
      if (load) load();
    };
  }
  void TearDown() override {
    // The window goes first: a box it raises while being destroyed still finds the recorder.
    w.reset();
    app::SetMessageBoxService(nullptr);
  }
  void ShowAndScan() {
    w->show();
    // Both conditions are needed, because no scan is in progress before the first one starts
    // either.
    Settle([this] { return Scans > 0 && !w->IsScanInProgress(); });
    ASSERT_EQ(Scans, 1);
  }
  // Runs body on the next modal dialog once it shows.
  template <class Dialog>
  void OnDialog(std::function<void(Dialog&)> body) {
    // Call OnDialog before triggering the action: a modal dialog blocks the trigger, and this
    // timer then fires inside the dialog's own event loop. If no such dialog appears within 2
    // seconds the body is skipped, so a test needs a check that fails when it never ran.
    QTimer::singleShot(0, [body] {
      Settle([] { return qobject_cast<Dialog*>(QApplication::activeModalWidget()) != nullptr; }, 2000);
      if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) body(*d);
    });
  }

  TTempTree Tree;
  app::TMessageBoxRecorder Boxes;
  std::unique_ptr<TfrmQuarnelMain> w;
  int Scans = 0;
};

TEST_F(ExportCommands, StartupTargetIsScannedOnceWhateverActivatesTheWindow) {
  ShowAndScan();
  ASSERT_FALSE(w->Readers().empty());
  // A dialog closing, the focus coming back: the results stay.
  for (int i = 0; i < 3; ++i) {
    // A made-up activation, since offscreen the window system may never send one; hiding and
    // showing adds the other way a window comes back.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(w.get(), &activate);
    w->hide();
    w->show();
    QApplication::processEvents();
  }
  // The condition never holds, so events are pumped for the full 300 ms and a scan that starts
  // late is still counted.
  Settle([] { return false; }, 300);
  EXPECT_EQ(Scans, 1);
}

TEST_F(ExportCommands, OptionsDialogRefusesNeitherFilesNorFoldersThenWrites) {
  ShowAndScan();
  QTemporaryDir out;
  const QString file = out.filePath(QStringLiteral("tree.csv"));
  bool warned = false;
  OnDialog<TfrmExportOptions>([&](TfrmExportOptions& d) {
    EXPECT_FALSE(d.cbSelectedOnly->isEnabled());
    d.edFilename->setText(file);
    d.cbExportFiles->setChecked(false);
    d.cbExportFolders->setChecked(false);
    d.btnOK->click();
    // A refused OK leaves the dialog open and raises a box; both are read here, while the dialog
    // still exists.
    warned = d.isVisible() && !Boxes.requests.empty();
    d.cbExportFiles->setChecked(true);
    // The spin box clamps to its range, so -4 becomes 0 and no negative depth reaches the export.
    d.seFolderDepth->setValue(-4);
    EXPECT_EQ(d.seFolderDepth->value(), 0);
    d.btnOK->click();
  });
  // Returns once the dialog has closed, so the body has run and the file can be read below.
  w->actExport->trigger();
  EXPECT_TRUE(warned);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("/docs/report.txt\",1000,"));
  EXPECT_FALSE(text.contains("/docs/\","));  // folders were not asked for
  // One box for the refused OK, then one for the finished export.
  ASSERT_EQ(Boxes.requests.size(), 2u);
  EXPECT_EQ(Boxes.requests[1].icon, app::TMessageIcon::Information);
  // The choices stay in force for this run.
  EXPECT_FALSE(w->ExportSession.Options.ExportFolders);
  EXPECT_EQ(w->ExportSession.Folder, out.path());
}

TEST_F(ExportCommands, ClipboardListsWhatTheTreeShows) {
  ShowAndScan();
  views::TFolderTreeModel& model = w->FolderTree().Model();
  const QModelIndex root = model.index(0, 0);
  w->vst->expand(root);  // "docs" stays collapsed
  QApplication::processEvents();
  w->actExportVisible->trigger();
  // Every line ends with a line break, so splitting three lines yields a fourth, empty piece.
  const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 4) << QApplication::clipboard()->text().toStdString();  // three lines and the end
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("  ") + QString::fromStdU16String(Tree.Path())));
  // Sizes right-aligned in 20 columns, then two blanks per level (a source's root is level 1).
  EXPECT_EQ(lines[0].indexOf(QStringLiteral("    /")), 20);
  // Folders, then files, as the tree shows them: the folder by its path, the file by its name.
  EXPECT_EQ(lines[1].indexOf(QStringLiteral("      /")), 20) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("/docs"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].endsWith(QStringLiteral("      big.bin"))) << lines[2].toStdString();
  EXPECT_TRUE(lines[3].isEmpty());
}

// A window started on a source with the given start-up values, scanned.
std::unique_ptr<TfrmQuarnelMain> ScannedWindow(TMainWindowStart start) {
  auto w = std::make_unique<TfrmQuarnelMain>(std::move(start));
  int scans = 0;
  auto load = w->ScanHooks.LoadTree;
  w->ScanHooks.LoadTree = [&scans, load] {
    ++scans;
    if (load) load();
  };
  w->show();
  Settle([&] { return scans > 0 && !w->IsScanInProgress(); });
  // The counting hook refers to the local scans, which ends with this function; the window lives
  // on, so the earlier hook must be back before it is returned.
  w->ScanHooks.LoadTree = load;
  EXPECT_EQ(scans, 1);
  return w;
}

TEST(StartupScan, SkippedImportRowsShowInTheStatusLineAndFiltersReachTheScan) {
  test::EnsureApp();
  app::TMessageBoxRecorder boxes;
  app::SetMessageBoxService(&boxes);
  QTemporaryDir dir;
  const QString csv = dir.filePath(QStringLiteral("cut.csv"));
  {
    // The inner block closes the file, so its contents are written out before the window reads it.
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("File Name,Size,Allocated,Modified,Attributes,Files,Folders\r\n"
            "\"/d/f\",1,2,2021/05/01 10:00:00,32,0,0\r\n\"/d/g\",12");
  }
  {
    TMainWindowStart start;
    start.StartupTarget = csv;
    auto w = ScannedWindow(std::move(start));
    EXPECT_TRUE(w->lblStatus->text().contains(QStringLiteral("rows skipped: 1 (line 3: the row is cut short")))
        << w->lblStatus->text().toStdString();
  }
  {
    TTempTree tree;
    tree.File("keep.txt", 10);
    tree.File("drop.bin", 20);
    TMainWindowStart start;
    start.StartupTarget = QString::fromStdU16String(tree.Path());
    start.Filter = u"*.txt";
    auto w = ScannedWindow(std::move(start));
    ASSERT_FALSE(w->Readers().empty());
    ASSERT_NE(w->RootRecord(), nullptr);
    // Only keep.txt counts; a total of 30 would mean that the filter never reached the scan.
    EXPECT_EQ(w->RootRecord()->SubFoldersTotSize, 10u);
  }
  app::SetMessageBoxService(nullptr);
}

TEST(DumpCommand, WritesTheSelectedNtfsDrivesTableAndAsksForAnNtfsDrive) {
  test::EnsureApp();
  QTemporaryDir home;
  const quarnel::test::MountedNtfsImage ntfs(home.path().toStdString());
  // Skipping here comes before the services are replaced, so there is nothing to restore.
  if (!ntfs.Ready()) GTEST_SKIP() << "needs root, mkntfs, ntfs-3g and losetup";
  const QString mnt = QString::fromStdString(ntfs.MountPoint);

  app::TMessageBoxRecorder boxes;
  app::SetMessageBoxService(&boxes);
  platform::TFakeFileDialogs dialogs;
  const QString target = home.filePath(QStringLiteral("table"));
  // The single answer is meant for the second dump. The first must stop at its warning without
  // opening a chooser, which the empty request list confirms.
  dialogs.answers.push_back({platform::TDialogAnswer::TStatus::Chosen, target.toStdString()});
  platform::SetFileDialogs(&dialogs);
  {
    TfrmQuarnelMain w{TMainWindowStart()};
    // Not an NTFS drive: a warning and nothing else.
    for (int i = 0; i < w.cbDrive->count(); ++i)
      if (w.cbDrive->itemData(i).toInt() == kSourceChooseFolder) w.cbDrive->setCurrentIndex(i);
    w.DumpMFTFile1->trigger();
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].icon, app::TMessageIcon::Warning);
    EXPECT_TRUE(dialogs.requests.empty());

    int entry = -1;
    // The closing bracket is part of the match, so a mount point that merely begins with the same
    // path is not taken.
    for (int i = 0; i < w.cbDrive->count(); ++i)
      if (w.cbDrive->itemText(i).startsWith(u'[' + mnt + u']')) entry = i;
    ASSERT_GE(entry, 0);
    EXPECT_EQ(w.cbDrive->itemData(entry).toInt(), kSourceNtfsDrive);
    w.cbDrive->setCurrentIndex(entry);
    w.DumpMFTFile1->trigger();
    // Read straight after the trigger, without Settle: the command returns only when the dump has
    // ended.
    EXPECT_EQ(w.lblStatus->text(), QStringLiteral("Dump complete"));
    EXPECT_FALSE(w.IsScanInProgress());
  }
  platform::SetFileDialogs(nullptr);
  app::SetMessageBoxService(nullptr);
  ASSERT_EQ(boxes.requests.size(), 2u);
  EXPECT_EQ(boxes.requests[1].icon, app::TMessageIcon::Information);
  // The chooser's suffix is added; the file is a whole dump (records and trailer).
  QFile dump(target + QStringLiteral(".MFT"));
  ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
  const QByteArray bytes = dump.readAll();
  EXPECT_TRUE(bytes.startsWith("FILE0"));
  EXPECT_TRUE(bytes.contains("VOLDATA2"));
  // Hidden has to be asked for, or a leftover whose name begins with a dot would go unnoticed.
  EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral(".*partial*"), QStringLiteral("*.partial")}, QDir::Files | QDir::Hidden),
            QStringList());
}

TEST(ExportDialogs, TreemapSizePresetsAndStoredValues) {
  test::EnsureApp();
  TfrmExportTreemap d;
  EXPECT_EQ(d.Values(), TExportTreemapValues{});
  struct Case {
    const char* caption;
    int width, height;
  };
  // The cases run in order on one dialog and build on each other: abcx77 has no usable width, so
  // 7680 stays and only the height becomes 77; 12 has no x and changes neither. The & of a caption
  // is ignored.
  const Case cases[] = {{"&1024x768", 1024, 768}, {"7680x4320", 7680, 4320}, {"abcx77", 7680, 77}, {"12", 7680, 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    d.ApplyPreset(QString::fromLatin1(c.caption));
    EXPECT_EQ(d.WidthValue(), c.width);
    EXPECT_EQ(d.HeightValue(), c.height);
  }
  TfrmExportOptions o;
  TExportOptionsValues v;
  v.ExportDates = v.PercentageofParent = true;
  v.FolderDepth = 3;
  o.SetValues(v);
  EXPECT_EQ(o.Values(), v);
  // A switch given on the command line wins over the stored value; the others stay.
  TExportOptionsValues fromSwitches;
  fromSwitches.FolderDepth = 1;
  std::array<bool, 9> given{};
  // Index 8 stands for the folder depth. Only flagged values are copied, so the depth goes from 3
  // to 1 while the dates box keeps its stored tick.
  given[8] = true;
  o.ApplyGivenSwitches(fromSwitches, given);
  EXPECT_EQ(o.seFolderDepth->value(), 1);
  EXPECT_TRUE(o.cbExportDates->isChecked());
}

}  // namespace
}  // namespace quarnel::mainwindow

namespace quarnel::mainwindow {
namespace {

TEST(ExportDialogs, FileNameChooserOffersBothKindsLastUsedFirst) {
  test::EnsureApp();
  platform::TFakeFileDialogs dialogs;
  // One answer for two clicks: the first takes the name, the second finds none left.
  dialogs.answers.push_back({platform::TDialogAnswer::TStatus::Chosen, "/data/out.tsv"});
  platform::SetFileDialogs(&dialogs);
  TfrmExportOptions d;
  d.DefaultExtension = QStringLiteral(".tsv");
  d.edFilename->setText(QStringLiteral("/data/Quarnel_1.tsv"));
  d.btnBrowse->click();
  d.btnBrowse->click();  // cancelled: the name stays
  platform::SetFileDialogs(nullptr);
  EXPECT_EQ(d.edFilename->text(), QStringLiteral("/data/out.tsv"));
  ASSERT_EQ(dialogs.requests.size(), 2u);
  // The chooser opens at the name already in the box, and the .tsv default puts that filter ahead
  // of the other kind.
  EXPECT_EQ(dialogs.requests[0].start, "/data/Quarnel_1.tsv");
  ASSERT_EQ(dialogs.requests[0].filters.size(), 2u);
  EXPECT_EQ(dialogs.requests[0].filters[0].patterns.front(), u"*.tsv");
}

}  // namespace
}  // namespace quarnel::mainwindow
