// The window's settings end to end: a run that changes them, closes, and a second run on the
// same settings folder that finds them again; the administrator notice and its commands on a
// machine with NTFS drives; a settings file that cannot be written.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "QtPrinters.h"
#include "app/ui/MessageBox.h"
#include "mainwindow/SearchHistory.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/export/ExportDialogs.h"
#include "platform/files/AtomicFile.h"
#include "tests/mainwindow/NtfsMachine.h"
#include "tests/platform/TempDir.h"
#include "views/TExtListView.h"
#include "views/TFileListView.h"
#include "views/TFolderTreeView.h"

using namespace quarnel::mainwindow;
using quarnel::platform::TIniFile;
namespace fs = std::filesystem;

namespace {

// Collects message box requests in recorder for as long as it lives, and takes the service away
// again at the end. The service is given the address of the member, so the object must stay where
// it is. Declare it before any TRun: locals are destroyed in reverse order, so the recorder is
// still in place while the window closes and is destroyed.
struct TBoxes {
  quarnel::app::TMessageBoxRecorder recorder;
  TBoxes() { quarnel::app::SetMessageBoxService(&recorder); }
  ~TBoxes() { quarnel::app::SetMessageBoxService(nullptr); }
};

// One run of the program's window on the settings file at path, as the entry starts it.
struct TRun {
  // Shared with the window through start.Settings, so a test can ask run.ini->Path() later. Being
  // declared before w, it is also released after it.
  std::shared_ptr<TIniFile> ini;
  std::unique_ptr<TfrmQuarnelMain> w;
  explicit TRun(const std::string& path, TMainWindowStart start = {}) {
    ini = std::make_shared<TIniFile>(path);
    // The result is not checked, because several tests start on a path where no settings file
    // exists yet.
    ini->Load();
    start.Settings = ini;
    w = std::make_unique<TfrmQuarnelMain>(std::move(start));
    // No network in these runs.
    w->actCheckForUpdates->setChecked(false);
    // The stored key is switched off along with the action, and both before show(), so the
    // window's state and its settings agree when the first events run.
    ini->WriteBool(kWindowSection, u"actCheckForUpdates_Checked", false);
    w->show();
    // This has to be EXPECT: the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QApplication::processEvents();
  }
  // Closes the window but does not destroy it, so a test can still look at its widgets and at the
  // file afterwards.
  void Close() {
    w->close();
    QApplication::processEvents();
  }
};

// A settings file holding text in dir.
std::string SettingsFile(const quarnel::test::TempDir& dir, const char* text) {
  const std::string path = dir / "Quarnel3.ini";
  std::ofstream(path) << text;
  return path;
}

}  // namespace

// The first run lives in its own block and is gone, window and settings object alike, before the
// file is read. What the second run shows can therefore come only from the file.
TEST(SettingsWindow, ASecondStartFindsWhatTheFirstLeft) {
  TBoxes boxes;
  quarnel::test::TempDir dir("quarnel-second-start");
  const std::string path =
      SettingsFile(dir, "[frmQuarnelMain]\nactCheckForUpdates_Checked=FALSE\nLastUpdateCheck=1\n");
  {
    TRun first(path);
    TfrmQuarnelMain& w = *first.w;
    w.resize(1100, 700);
    w.move(40, 30);
    w.vst->header()->resizeSection(2, 155);
    // moveSection() takes visual positions, so logical column 3 is translated first. The second
    // run asks the reverse question: column 3 must stand at visual position 0.
    w.vstFiles->header()->moveSection(w.vstFiles->header()->visualIndex(3), 0);
    w.FolderTree().SortTree(2, Qt::DescendingOrder);
    w.vstFilesHeaderClick(2);
    w.actDisplayMB->trigger();
    w.edFilterInclude->setText(QStringLiteral("*.iso"));
    w.edFilterExclude->setText(QString::fromUtf8("Données"));
    // The newest text goes to the front: "older" and then "größer" are stored as search2 and
    // search1, and the second run finds "größer" at index 0.
    RememberSearchText(w.cbFileSearch, QStringLiteral("older"));
    RememberSearchText(w.cbFileSearch, QString::fromUtf8("größer"));
    RememberSearchText(w.cbFilterInclude, QStringLiteral("*.mkv"));
    // Chosen by the item's value and not by its position, and compared the same way in the second
    // run.
    w.cbMaxFiles->setCurrentIndex(w.cbMaxFiles->findData(10000));
    w.cbDups->setCurrentIndex(1);
    // trigger() flips a checkable action, so the on and off notes here depend on the state a fresh
    // window starts with. A changed default would turn the expectations below around.
    w.actAutoScan->trigger();  // off
    w.rbMatchFilename->setChecked(true);
    w.cbShowFolders->setChecked(true);
    w.PageControl1->setCurrentWidget(w.tsFiles);
    w.actShowFreeSpace->trigger();                       // on
    w.actShowTreemapFilenames->trigger();                // off
    w.actShowTreemap->trigger();                         // off, saved at once
    // Set after the treemap action has already saved, so these two values reach the file only
    // through a later save, such as the one at closing.
    w.ExportSession.Extension = QStringLiteral(".tsv");  // as an export leaves them
    w.ExportSession.Folder = QStringLiteral("/srv/exports");
    first.Close();
  }
  const std::string text = *quarnel::platform::ReadWholeFile(path);
  // Adds the whole settings text to every failure from here to the end of the test, those of the
  // second run included.
  SCOPED_TRACE(text);
  // Text outside ASCII is stored as the hex of its UTF-8 bytes: "Données" is 44 6F 6E 6E C3 A9 65
  // 73. Plain text such as "older" below stays readable.
  EXPECT_NE(text.find("edFilterExclude_Text={UTF8}:446F6E6EC3A96573\n"), std::string::npos);
  EXPECT_NE(text.find("actAutoScan_Checked=FALSE\n"), std::string::npos);
  EXPECT_NE(text.find("vst_header_SortColumn=2\n"), std::string::npos);
  EXPECT_NE(text.find("[history]\nnumitems=2\nsearch1={UTF8}:6772C3B6C39F6572\nsearch2=older\n"),
            std::string::npos);

  TRun second(path);
  TfrmQuarnelMain& w = *second.w;
  // The stored size, as far as this screen has room for it.
  const QSize room = w.screen()->availableGeometry().size();
  // The stored 1100 x 700 is cut to the screen's free area and then raised to at least 960 x 250.
  // With 1024 x 650 free the window is 1024 x 650; with 800 x 600 free it is 960 x 600, wider than
  // the screen.
  EXPECT_EQ(w.size(),
            QSize(std::max(960, std::min(1100, room.width())), std::max(250, std::min(700, room.height()))));
  EXPECT_EQ(w.vst->header()->sectionSize(2), 155);
  EXPECT_EQ(w.vstFiles->header()->visualIndex(3), 0);
  EXPECT_EQ(w.FolderTree().Model().SortColumn(), 2);
  EXPECT_EQ(w.FileList().Model().SortColumn(), 2);
  EXPECT_TRUE(w.actDisplayMB->isChecked());
  EXPECT_EQ(w.DisplayUnit(), TDisplayUnit::MB);
  EXPECT_EQ(w.edFilterInclude->text(), QStringLiteral("*.iso"));
  EXPECT_EQ(w.edFilterExclude->text(), QString::fromUtf8("Données"));
  ASSERT_EQ(w.cbFileSearch->count(), 3);  // two texts and the clear item
  EXPECT_EQ(w.cbFileSearch->itemText(0), QString::fromUtf8("größer"));
  EXPECT_EQ(w.cbFilterInclude->itemText(0), QStringLiteral("*.mkv"));
  EXPECT_EQ(w.cbMaxFiles->currentData().toInt(), 10000);
  EXPECT_EQ(w.cbDups->currentIndex(), 1);
  EXPECT_FALSE(w.actAutoScan->isChecked());
  EXPECT_TRUE(w.rbMatchFilename->isChecked());
  EXPECT_TRUE(w.cbShowFolders->isChecked());
  EXPECT_EQ(w.PageControl1->currentWidget(), w.tsFiles);
  EXPECT_FALSE(w.actShowTreemap->isChecked());
  EXPECT_TRUE(w.panTreemap->isHidden());
  EXPECT_TRUE(w.actShowFreeSpace->isChecked());
  EXPECT_FALSE(w.actShowTreemapFilenames->isChecked());
  // The first run did not touch this action, so it must come back in its default state.
  EXPECT_TRUE(w.actShowAllocatedSize->isChecked());
  EXPECT_EQ(w.ExportSession.Extension, QStringLiteral(".tsv"));
  EXPECT_EQ(w.ExportSession.Folder, QStringLiteral("/srv/exports"));
  // Hiding the treemap during the restore saved nothing half restored.
  const std::string during = *quarnel::platform::ReadWholeFile(path);
  EXPECT_NE(during.find("actDisplayMB_Checked=TRUE\n"), std::string::npos) << during;
  EXPECT_NE(during.find("actAutoScan_Checked=FALSE\n"), std::string::npos) << during;
  EXPECT_TRUE(boxes.recorder.requests.empty());
}

// Both windows load before either one saves, so each holds a picture of the settings that lacks
// the other's change. A save that wrote the whole picture back would lose a key: closing b would
// drop the display unit set in a, and closing a would drop b's filter.
TEST(SettingsWindow, TwoWindowsDoNotEraseEachOthersSettings) {
  TBoxes boxes;
  quarnel::test::TempDir dir("quarnel-two-windows");
  const std::string path = dir / "Quarnel3.ini";
  TRun a(path), b(path);
  a.w->actDisplayGB->trigger();  // saves at once
  b.w->edFilterInclude->setText(QStringLiteral("*.log"));
  b.Close();
  a.Close();
  // A third settings object reads the file afresh, so neither window's memory can hide a lost key.
  TIniFile after(path);
  ASSERT_TRUE(after.Load());
  EXPECT_EQ(after.ReadString(kWindowSection, u"actDisplayGB_Checked"), u"TRUE");
  EXPECT_EQ(after.ReadString(kWindowSection, u"edFilterInclude_Text"), u"*.log");
}

TEST(SettingsWindow, AnUnwritableSettingsFileIsToldOnceAndKeepsTheOldFile) {
  TBoxes boxes;
  quarnel::test::TempDir dir("quarnel-unwritable");
  // The file's folder is gone by the time the window saves.
  const fs::path folder = dir.path / "gone";
  fs::create_directory(folder);
  TRun run((folder / "Quarnel3.ini").string());
  // Removed only after the window has started, so loading is undisturbed and only the saves fail.
  // A missing folder stops root too, which permission bits would not.
  fs::remove_all(folder);
  // Each change of unit tries to save, so there are two failures, but only the first may raise a
  // box.
  run.w->actDisplayKB->trigger();
  run.w->actDisplayTB->trigger();
  ASSERT_EQ(boxes.recorder.requests.size(), 1u);
  EXPECT_TRUE(
      boxes.recorder.requests[0].message.startsWith(QStringLiteral("The settings could not be saved:")));
  run.Close();  // no box at the exit
  EXPECT_EQ(boxes.recorder.requests.size(), 1u);
  EXPECT_TRUE(run.w->isHidden());
}

TEST(SettingsWindow, TheAdministratorNoticeAndItsCommands) {
  using quarnel::platform::TElevationStatus;
  // One machine and what the notice does on it: readable holds the devices this process can open,
  // answer is the reply to a request for access, and boxes is the number of message boxes after
  // one click.
  struct TCase {
    const char* name;
    const char* mounts;
    std::set<std::string> readable;
    TElevationStatus answer;
    bool panelBefore;
    std::vector<std::string> asked;  // by one Restart as Administrator
    bool panelAfter;
    size_t boxes;
  };
  const TCase cases[] = {
      {"no NTFS drive: no notice",
       "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n",
       {},
       TElevationStatus::Granted,
       false,
       {},
       false,
       0},
      {"every NTFS drive readable: no notice",
       quarnel::test::TNtfsMachine::kMounts,
       {"/dev/nvme0n1p1", "/dev/sdb1"},
       TElevationStatus::Granted,
       false,
       {},
       false,
       0},
      {"one readable, one not: asked once for that one",
       quarnel::test::TNtfsMachine::kMounts,
       {"/dev/sdb1"},
       TElevationStatus::Granted,
       true,
       {"/dev/nvme0n1p1"},
       false,
       0},
      {"declined: the notice stays and says why",
       quarnel::test::TNtfsMachine::kMounts,
       {"/dev/sdb1"},
       TElevationStatus::Declined,
       true,
       {"/dev/nvme0n1p1"},
       true,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBoxes boxes;
    // Created before the run and so destroyed after it; the window works with this machine's
    // environment until its end.
    quarnel::test::TNtfsMachine machine(c.readable, c.mounts);
    machine.answer = c.answer;
    quarnel::test::TempDir dir("quarnel-admin");
    TMainWindowStart start;
    start.SourceEnvironment = machine.Environment();
    TRun run(dir / "Quarnel3.ini", std::move(start));
    // isHidden() tells whether the panel itself was hidden, whatever the state of its parents,
    // which isVisible() would mix in.
    EXPECT_EQ(!run.w->panWarning->isHidden(), c.panelBefore);
    EXPECT_TRUE(machine.asked.empty());  // a portable copy does not ask at start
    // click() works on a button inside a hidden panel as well, so the cases without a notice also
    // prove that the command then asks for nothing.
    run.w->btnRestart->click();
    EXPECT_EQ(machine.asked, c.asked);
    EXPECT_EQ(!run.w->panWarning->isHidden(), c.panelAfter);
    EXPECT_EQ(boxes.recorder.requests.size(), c.boxes);
    // Asking again asks only for what is still missing.
    machine.asked.clear();
    run.w->btnRestart->click();
    // After a grant nothing is missing and the second click asks for 0 drives. After a refusal the
    // same single drive is asked for again.
    EXPECT_EQ(machine.asked.size(), c.panelAfter ? c.asked.size() : 0u);
    if (c.panelAfter) {
      // Dismissed for good: gone at once, and so it stays.
      run.w->cbDontShowWarning->click();
      EXPECT_TRUE(run.w->panWarning->isHidden());
      // Read from disk before the window closes, which shows that the tick is saved at once. The
      // default of false makes a missing key fail the check.
      TIniFile saved(run.ini->Path());
      ASSERT_TRUE(saved.Load());
      EXPECT_TRUE(saved.ReadBool(kWindowSection, u"cbDontShowWarning_Checked", false));
    }
    run.Close();
  }
}

// The stored switch alone leads to the request, with no click. "Yes" is accepted as a true value
// beside the TRUE that the window writes itself.
TEST(SettingsWindow, AlwaysRunAsAdministratorAsksAtStart) {
  TBoxes boxes;
  quarnel::test::TNtfsMachine machine({"/dev/sdb1"});
  machine.answer = quarnel::platform::TElevationStatus::Declined;
  quarnel::test::TempDir dir("quarnel-admin-start");
  const std::string path = SettingsFile(dir, "[frmQuarnelMain]\nactRunAsAdmin_Checked=Yes\n");
  TMainWindowStart start;
  start.SourceEnvironment = machine.Environment();
  TRun run(path, std::move(start));
  // Runs the event loop for up to 5 seconds, so the request may come after the constructor and
  // show() have returned.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !machine.asked.empty(); }, 5000));
  EXPECT_EQ(machine.asked, std::vector<std::string>{"/dev/nvme0n1p1"});
  // A refusal after a click on the button raises one box; the same refusal at start leaves only
  // the notice.
  EXPECT_TRUE(boxes.recorder.requests.empty());  // declined at start: no box
  EXPECT_FALSE(run.w->panWarning->isHidden());
  run.Close();
}

TEST(SettingsWindow, ResetDeletesTheFileRestartsAndWritesNothingMore) {
  TBoxes boxes;
  quarnel::test::TempDir dir("quarnel-reset");
  const std::string path = SettingsFile(dir, "[frmQuarnelMain]\nmaxfiles=100\n");
  TRun run(path);
  QStringList restarted;
  // Takes the place of the real restart, so no process is started. Returning true reports success,
  // and the list stays empty as long as no restart was requested.
  run.w->RestartProgram = [&](const QString& program, const QStringList& arguments) {
    restarted << program << arguments;
    return true;
  };
  boxes.recorder.answers = {quarnel::app::mrNo};
  run.w->actResetConfig->trigger();
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(restarted.isEmpty());

  // With a Yes after the No the reset goes through, whereas the single No above left both the file
  // and the program alone.
  boxes.recorder.answers = {quarnel::app::mrNo, quarnel::app::mrYes};
  run.w->actResetConfig->trigger();
  EXPECT_FALSE(run.w->isVisible());
  EXPECT_FALSE(fs::exists(path));  // the closing window wrote nothing back
  ASSERT_FALSE(restarted.isEmpty());
  // The closing window must not save any more, since that would bring the deleted file back with
  // the old values.
  EXPECT_TRUE(run.w->SettingsReadOnly());
}

// Built without TRun, which would show the window and write the update key into the settings. The
// job runs inside the constructor, so ran is already true when make_unique returns, and the stored
// values must be applied before the job starts.
TEST(SettingsWindow, ABatchRunUsesTheStoredColoursAndWritesNothing) {
  quarnel::test::TempDir dir("quarnel-batch-settings");
  const std::string path = dir / "Quarnel3.ini";
  const std::string before = "[frmQuarnelMain]\ncolor3=255\ndecimalplaces=3\ntreemapcolorbysize=FALSE\n";
  std::ofstream(path) << before;
  auto ini = std::make_shared<TIniFile>(path);
  ASSERT_TRUE(ini->Load());
  TMainWindowStart start;
  start.BatchMode = true;
  start.Settings = ini;
  bool ran = false;
  start.BatchJob = [&](TfrmQuarnelMain& w) {
    ran = true;
    EXPECT_EQ(w.tm_pallete[3], 255u);
    EXPECT_FALSE(w.bColorBySize);
    EXPECT_EQ(w.TreeDecimals, 3);
  };
  auto w = std::make_unique<TfrmQuarnelMain>(std::move(start));
  EXPECT_TRUE(ran);
  w->close();
  w.reset();
  // Compared with the whole original text after the window is closed and destroyed, so even a
  // reordered or added key would fail.
  EXPECT_EQ(*quarnel::platform::ReadWholeFile(path), before);
}

TEST(SettingsWindow, SwitchingOnAlwaysRunAsAdministratorAsksAtOnceAndIsKept) {
  TBoxes boxes;
  quarnel::test::TNtfsMachine machine({"/dev/sdb1"});
  quarnel::test::TempDir dir("quarnel-admin-switch");
  TMainWindowStart start;
  start.SourceEnvironment = machine.Environment();
  TRun run(dir / "Quarnel3.ini", std::move(start));
  // Needed before the trigger: it flips the action, so starting from checked it would switch the
  // setting off.
  ASSERT_FALSE(run.w->actRunAsAdmin->isChecked());  // a portable copy
  run.w->actRunAsAdmin->trigger();
  EXPECT_EQ(machine.asked, std::vector<std::string>{"/dev/nvme0n1p1"});
  EXPECT_TRUE(run.w->panWarning->isHidden());
  // Read before Close(), so the key must have been saved by the switch itself.
  TIniFile saved(run.ini->Path());
  ASSERT_TRUE(saved.Load());
  EXPECT_TRUE(saved.ReadBool(kWindowSection, u"actRunAsAdmin_Checked", false));
  run.Close();
}

// Each dialog keeps its values under a section of its own. Keys that are absent leave the defaults
// of the values object, as the height of 1080 shows beside the stored width of 800.
TEST(SettingsWindow, TheExportDialogsKeepTheirSections) {
  TBoxes boxes;
  quarnel::test::TempDir dir("quarnel-export-sections");
  const std::string path = SettingsFile(dir,
                                        "[frmExportOptions]\ncbExportDates_Checked=TRUE\nseFolderDepth_Value="
                                        "2\n[frmExportTreemap]\nedWidth_Text=800\n");
  TRun run(path);
  TExportOptionsValues options;
  run.w->ExportDialogStore.LoadOptions(options);
  EXPECT_TRUE(options.ExportDates);
  EXPECT_EQ(options.FolderDepth, 2);
  EXPECT_TRUE(options.ExportFiles);  // not stored: the dialog's default
  TExportTreemapValues image;
  run.w->ExportDialogStore.LoadTreemap(image);
  EXPECT_EQ(image.Width, QStringLiteral("800"));
  EXPECT_EQ(image.Height, QStringLiteral("1080"));

  options.ExportFolders = false;
  run.w->ExportDialogStore.SaveOptions(options);
  image.ShadesOfGray = true;
  run.w->ExportDialogStore.SaveTreemap(image);
  // A fresh object on the same path sees only what is on disk, while the window is still open.
  TIniFile saved(path);
  ASSERT_TRUE(saved.Load());  // written at once, not only at closing
  EXPECT_EQ(saved.ReadString(u"frmExportOptions", u"cbExportFolders_Checked"), u"FALSE");
  EXPECT_EQ(saved.ReadString(u"frmExportTreemap", u"cbShadesofGray_Checked"), u"TRUE");
  run.Close();
}
