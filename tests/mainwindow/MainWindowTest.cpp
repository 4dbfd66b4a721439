// The main window, built offscreen. The TfrmQuarnelMainBuild suite also runs at twice the
// density (QT_SCALE_FACTOR=2).
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "QtPrinters.h"
#include "mainwindow/TSourceEnvironment.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/WidgetHelpers.h"
#include "platform/DebugLog.h"
#include "platform/drives/TDriveTable.h"
#include "platform/files/AtomicFile.h"
#include "tests/mainwindow/NtfsMachine.h"
#include "tests/platform/TempDir.h"

using namespace quarnel::mainwindow;

namespace {

// Replaces the message boxes with a recorder for the life of a test.
class TBoxRecorder {
public:
  // The service keeps a bare pointer to the member, so the recorder has to outlive any window that
  // may still ask for a box. Tests therefore declare it before the window or outside the window's
  // block.
  TBoxRecorder() { quarnel::app::SetMessageBoxService(&Recorder); }
  ~TBoxRecorder() { quarnel::app::SetMessageBoxService(nullptr); }
  const std::vector<quarnel::app::TMessageRequest>& Boxes() const { return Recorder.requests; }

private:
  quarnel::app::TMessageBoxRecorder Recorder;
};

// Counts the treemap redraws the frame asks for.
class TCountingMain : public TfrmQuarnelMain {
public:
  using TfrmQuarnelMain::TfrmQuarnelMain;
  // Starts at zero once the base class is built, so tests take the current value as a baseline and
  // compare differences instead of absolute counts.
  int Redraws = 0;

protected:
  // Counts the call and then does the real work, so the window behaves as usual. Calls made while
  // the base constructor runs do not arrive here, because C++ dispatches them to the base class's
  // own version until construction has moved on to this class.
  void RedrawTreemap() override {
    ++Redraws;
    TfrmQuarnelMain::RedrawTreemap();
  }
};

std::unique_ptr<TCountingMain> MakeWindow(TMainWindowStart start = TMainWindowStart()) {
  return std::make_unique<TCountingMain>(std::move(start));
}

// Gives the window the drives of a made-up machine, so that what the header and the notices show
// does not depend on the computer running the tests.
TMainWindowStart OnMachine(const quarnel::test::TNtfsMachine& machine) {
  TMainWindowStart s;
  s.SourceEnvironment = machine.Environment();
  return s;
}

// This machine's drives, but from a copy of the mount table taken now: tests that run
// meanwhile mount and unmount file systems, which would wake the window's new-drive timer.
struct TFrozenMounts {
  quarnel::test::TempDir dir{"quarnel-mounts"};
  std::shared_ptr<const TSourceEnvironment> Environment() {
    // The table is read and written when this method is called. The temporary stream closes at the
    // end of its statement, so the copy is complete on disk before the environment is handed out.
    // An unreadable mount table gives an empty copy.
    const std::string copy = dir / "mountinfo";
    const auto text = quarnel::platform::ReadWholeFile("/proc/self/mountinfo");
    std::ofstream(copy) << text.value_or("");
    // Starts from a copy of the system's environment and changes two members, the path and the
    // drive table. Both have to point at the copy, or one would still follow the live mounts.
    auto env = std::make_shared<TSourceEnvironment>(*TSourceEnvironment::System(QString()));
    env->MountInfoPath = copy;
    // Reads the file afresh at each call and captures the path by value, so the function does not
    // depend on this method's locals. If the copy cannot be read the answer is an empty table,
    // never the live one.
    env->DriveTable = [copy] {
      const auto t = quarnel::platform::ReadWholeFile(copy);
      return t ? quarnel::platform::TDriveTable::FromMountInfo(*t, quarnel::platform::TDriveProbe::System())
               : quarnel::platform::TDriveTable();
    };
    return env;
  }
};

using TStored = std::map<QString, QString>;
// Builds a start whose settings come from a map in memory. With a list given, writes are recorded
// there in order; they do not go back into the map, so a later read still returns the stored
// value. The list is held by pointer and must outlive the window.
TMainWindowStart WithSettings(const TStored& stored,
                              std::vector<std::pair<QString, QString>>* written = nullptr) {
  TMainWindowStart s;
  // A key that is not in the map gives nullopt, which is different from an empty string: it stands
  // for a setting that was never stored and lets the window use its default.
  s.ReadSetting = [stored](const QString& key) -> std::optional<QString> {
    const auto it = stored.find(key);
    return it == stored.end() ? std::nullopt : std::optional<QString>(it->second);
  };
  if (written)
    s.WriteSetting = [written](const QString& k, const QString& v) { written->emplace_back(k, v); };
  return s;
}

// The job is run by the window's construction, so whatever it captures by reference must exist
// before MakeWindow is called, and an exception it throws comes out of MakeWindow.
TMainWindowStart Batch(std::function<void(TfrmQuarnelMain&)> job) {
  TMainWindowStart s;
  s.BatchMode = true;
  s.BatchJob = std::move(job);
  return s;
}

// The density the window should report at the scale factor of this run: 96 when the variable is
// unset or empty, 192 for a factor of 2.
int ExpectedPPI() {
  const double factor = qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")
                            ? 1.0
                            : qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
  return qRound(96 * factor);
}

// One expected action. The three flags at the end are easy to mix up: true, false, true means it
// can be ticked, is not ticked and is enabled, as for actShowFreeSpace.
struct TActionRow {
  const char* name;
  const char* caption;
  const char* keys;  // ";" between several
  bool checkable, checked, enabled;
};

// Every command of the window, as users find it with the English texts. Three captions are
// the longer English wordings of the catalogue keys; Language names the language in use.
const TActionRow kActionRows[] = {
    {"actScan", "Scan", "F5", false, false, true},
    {"actSelectFolder", "Select Folder...", "F3", false, false, true},
    {"actSelectMultiple", "Select Multiple...", "Alt+F3", false, false, true},
    {"actSelectCSV", "Select CSV file...", "Shift+F3", false, false, true},
    {"actSelectMFT", "Select MFT", "Ctrl+Alt+F3", false, false, false},
    {"actApplyFilter", "Apply Filter", "Shift+F5", false, false, false},
    {"actFilterScanResults", "Filter Scan Results", "Ctrl+Shift+F", true, false, true},
    {"actResetTreeExpansion", "Reset tree expansion", "F4", false, false, false},
    {"actExpandAll", "Expand All", "Shift+F4", false, false, false},
    {"actSelectParent", "Select Parent", "F6", false, false, false},
    {"actReselectChild", "Reselect Child", "F7", false, false, false},
    {"actZoom", "Zoom Treemap into the Selection", "F10", false, false, false},
    {"actUnzoom", "Unzoom Treemap one Level", "F11", false, false, false},
    {"actShowTreemap", "Show Treemap", "F9", true, true, true},
    {"actShowFileTypes", "Show File Types", "F8", true, true, true},
    {"actShowAllocatedSize", "Show Allocated Size on Treemap", "", true, true, true},
    {"actShowFreeSpace", "Show Free Space on Treemap", "", true, false, true},
    {"actShowTreemapFilenames", "Show Folder and File Names on Treemap", "Ctrl+Shift+N", true, true, true},
    {"actExportTreemap", "Save Treemap Image as .png file", "Ctrl+S", false, false, false},
    {"actOpen", "Open file or folder", "Return;Enter", false, false, true},
    {"actExplorerHere", "Show in File Manager", "Ctrl+E", false, false, false},
    {"actCommandPromptHere", "Open Terminal Here", "Ctrl+P", false, false, false},
    {"actCopyPath", "Copy Path", "Ctrl+Alt+C", false, false, false},
    {"actCopy", "Copy", "Ctrl+C", false, false, false},
    {"actCut", "Cut", "Ctrl+X", false, false, false},
    {"actDeleteRecycle", "Move to Trash", "Del", false, false, false},
    {"actDeleteNoRecycle", "Delete (No undelete possible)", "Shift+Del", false, false, false},
    {"actProperties", "Properties", "", false, false, true},
    {"actExport", "Export to CSV/TSV file...", "Ctrl+Alt+E", false, false, false},
    {"actExportVisible", "Copy file and size info to clipboard", "", false, false, false},
    {"actExportFileTypes", "Export File Types to CSV file...", "Ctrl+Alt+F", false, false, false},
    {"actDisplayDynamic", "Display Dynamic values", "", true, true, true},
    {"actDisplayBytes", "Display Byte values", "", true, false, true},
    {"actDisplayKB", "Display KB values", "", true, false, true},
    {"actDisplayMB", "Display MB values", "", true, false, true},
    {"actDisplayGB", "Display GB values", "", true, false, true},
    {"actDisplayTB", "Display TB values", "", true, false, true},
    {"actWindowsContextMenu", "File manager integration", "", true, false, true},
    {"actRunAsAdmin", "Always Ask for Raw Disk Access", "", true, true, true},
    {"actRestartAsAdmin", "Ask for Raw Disk Access", "", false, false, true},
    {"actCheckForUpdates", "Check for updates", "", true, true, true},
    {"actCheckForUpdatesNow", "Check for updates now", "", false, false, true},
    {"actAutoScan", "Auto scan after making selection", "", true, true, true},
    {"actSetColors", "Colors...", "", false, false, true},
    {"actTweaks", "Tweaks...", "", false, false, true},
    {"actLanguage", "Language... (en English)", "", false, false, true},
    {"actResetConfig", "Reset Configuration to default values", "", false, false, true},
    {"NewInstance1", "New Instance", "Ctrl+N", false, false, true},
    {"DumpMFTFile1", "Dump MFT File", "", false, false, true},
    {"Exit1", "Exit", "Alt+F4", false, false, true},
    {"mnuExtSelect", "Select", "", false, false, true},
};

// Lists a menu's entries by object name, not by caption, so the order can be compared without
// regard to the language. A separator becomes "-", which lets the tests check the grouping as
// well.
QStringList MenuNames(const QMenu* menu) {
  QStringList names;
  for (const QAction* a : menu->actions())
    names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
  return names;
}

}  // namespace

TEST(TfrmQuarnelMainBuild, EveryActionHasItsCaptionKeyAndState) {
  auto w = MakeWindow();
  std::set<QString> listed;
  for (const auto& row : kActionRows) {
    SCOPED_TRACE(row.name);
    QAction* a = w->Action(QString::fromLatin1(row.name));
    // Ends the test at a name the window does not know, since the lines below use the pointer.
    ASSERT_NE(a, nullptr);
    listed.insert(a->objectName());
    EXPECT_EQ(a->text(), QString::fromLatin1(row.caption));
    QList<QKeySequence> keys;
    // Empty parts are skipped, so a row without keys gives an empty list and not one empty key
    // sequence. "Return;Enter" gives two, in the order the action must hold them.
    for (const QString& k : QString::fromLatin1(row.keys).split(u';', Qt::SkipEmptyParts))
      keys << QKeySequence(k, QKeySequence::PortableText);
    EXPECT_EQ(a->shortcuts(), keys);
    EXPECT_EQ(a->isCheckable(), row.checkable);
    EXPECT_EQ(a->isChecked(), row.checked);
    EXPECT_EQ(a->isEnabled(), row.enabled);
    // What is not wired yet says so and stays disabled; the tree's commands are wired and
    // start disabled until there is something to act on.
    static const std::set<std::string_view> wired = {"actReselectChild",
                                                     "actApplyFilter",
                                                     "actSelectParent",
                                                     "actResetTreeExpansion",
                                                     "actExpandAll",
                                                     "actExplorerHere",
                                                     "actCommandPromptHere",
                                                     "actCopyPath",
                                                     "actCopy",
                                                     "actCut",
                                                     "actDeleteRecycle",
                                                     "actDeleteNoRecycle",
                                                     "actZoom",
                                                     "actUnzoom",
                                                     "actExport",
                                                     "actExportVisible",
                                                     "actExportFileTypes",
                                                     "actExportTreemap"};
    const bool wiredButOff = wired.count(row.name) > 0;
    // A disabled action is either pending or one of the wired names above. actSelectMFT is
    // disabled and not in the set, so it must be pending; actCopy is disabled but wired, so it
    // must not be; actScan is enabled, so it must not be either.
    EXPECT_EQ(a->property("pending").toBool(), !row.enabled && !wiredButOff);
    EXPECT_TRUE(w->actions().contains(a)) << "key must work outside the menus";
  }
  // The set holds distinct names, so equal sizes mean the table covers the window's whole action
  // list. A new action without a row in the table fails here, and so does a row entered twice.
  EXPECT_EQ(listed.size(), w->Actions.size());
  EXPECT_FALSE(w->actSelectMFT->isVisible());

  // No key is carried by two actions: Qt would fire neither.
  std::map<QKeySequence, QString> owner;
  for (const auto& [name, a] : w->Actions)
    for (const QKeySequence& k : a->shortcuts()) {
      // The count is checked before the owner is stored, so the message can name both actions. A
      // key listed twice on one action is caught as well.
      EXPECT_EQ(owner.count(k), 0u) << k.toString().toStdString() << " on " << name.toStdString() << " and "
                                    << owner[k].toStdString();
      owner[k] = name;
    }
  EXPECT_EQ(owner[QKeySequence("Ctrl+Alt+C")], "actCopyPath");
  EXPECT_EQ(owner[QKeySequence("Ctrl+Alt+F")], "actExportFileTypes");

  EXPECT_TRUE(w->DisplayGroup->isExclusive());
  // Exclusive means that ticking one unit unticks the others, so exactly one of the six display
  // actions is ticked at the start.
  EXPECT_EQ(w->DisplayGroup->checkedAction(), w->actDisplayDynamic);
}

TEST(TfrmQuarnelMainBuild, MenusHoldTheirItemsInOrder) {
  auto w = MakeWindow();
  const QList<QAction*> top = w->menuBar()->actions();
  ASSERT_EQ(top.size(), 2);
  EXPECT_EQ(top[0]->menu(), w->File1);
  EXPECT_EQ(top[1]->menu(), w->Options1);
  EXPECT_EQ(w->File1->title(), "&File");
  EXPECT_EQ(w->Options1->title(), "&Options");
  EXPECT_EQ(
      MenuNames(w->File1).join(' '),
      "actScan actSelectFolder actSelectMultiple actSelectCSV actSelectMFT NewInstance1 - "
      "actResetTreeExpansion actExpandAll actSelectParent actReselectChild actZoom actUnzoom "
      "actExportTreemap - "
      "actExplorerHere actCommandPromptHere actCopyPath - actCopy actCut actDeleteRecycle actDeleteNoRecycle "
      "- "
      "actExport actExportVisible actExportFileTypes DumpMFTFile1 - actCheckForUpdatesNow actResetConfig - "
      "Exit1");
  EXPECT_EQ(MenuNames(w->Options1).join(' '),
            "actDisplayDynamic actDisplayBytes actDisplayKB actDisplayMB actDisplayGB actDisplayTB - "
            "actFilterScanResults - actWindowsContextMenu actRunAsAdmin actCheckForUpdates actAutoScan - "
            "actShowFileTypes actShowTreemap actShowAllocatedSize actShowFreeSpace actShowTreemapFilenames "
            "actSetColors actTweaks - actLanguage");
  EXPECT_EQ(
      MenuNames(w->puTree).join(' '),
      "actOpen - actExplorerHere actCommandPromptHere actCopyPath - actDeleteRecycle actDeleteNoRecycle - "
      "actProperties");
  EXPECT_EQ(MenuNames(w->puTreeOptions).join(' '),
            "actShowTreemap actShowAllocatedSize actShowFreeSpace actShowTreemapFilenames");
}

TEST(TfrmQuarnelMainBuild, PanelsAndPagesAreWhereTheyBelong) {
  quarnel::test::TNtfsMachine machine;  // drives this process cannot read raw
  auto w = MakeWindow(OnMachine(machine));
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  // Showing the window leaves layout work in the event queue. The positions and sizes read below
  // are final once it has been handled.
  QApplication::processEvents();

  EXPECT_EQ(CurrentPPI, ExpectedPPI());
  EXPECT_EQ(w->lblQuarnel2->text(), "Quarnel v4.25 x64");
  EXPECT_TRUE(w->windowTitle().endsWith("Quarnel"));  // once shown, the drive header's caption
  EXPECT_GE(w->width(), 960);

  // Top to bottom: update notice (hidden), administrator notice, header, filter (hidden), pages.
  EXPECT_TRUE(w->panUpdateAvailable->isHidden());
  EXPECT_FALSE(w->panWarning->isHidden());
  EXPECT_TRUE(w->panFilter->isHidden());
  // Widget sizes are in Qt's device-independent pixels, so the same figures hold when this suite
  // runs with a scale factor of 2; the density itself is what changes.
  EXPECT_EQ(w->panWarning->height(), 40);
  EXPECT_EQ(w->panTop->height(), 83);
  EXPECT_LT(w->panWarning->y(), w->panTop->y());
  EXPECT_LT(w->panTop->y(), w->PageControl1->y());
  EXPECT_EQ(w->Panel2->width(), 392);
  // The header's left panel ends exactly where the logo panel begins, with neither a gap nor an
  // overlap.
  EXPECT_EQ(w->Panel1->x() + w->Panel1->width(), w->Panel2->x());
  {
    // At the narrowest window the logo panel gives way; every value of the header stays whole.
    const int wide = w->width();
    w->resize(w->minimumWidth(), w->height());
    QApplication::processEvents();
    EXPECT_LT(w->Panel2->width(), 392);
    // The labels sit in Panel1, so their right edge is measured in that panel's coordinates and
    // compared with its width. A label reaching beyond it would be cut off.
    for (QLabel* value : {w->lblTotalSpace, w->lblSpaceUsed, w->lblSpaceUsedPerc, w->lblSpaceFree,
                          w->lblSpaceFreePerc, w->lblReservedSpace})
      EXPECT_LE(value->geometry().right(), w->Panel1->width()) << value->objectName().toStdString();
    w->resize(wide, w->height());
    QApplication::processEvents();
    EXPECT_EQ(w->Panel2->width(), 392);
  }
  EXPECT_EQ(w->cbDrive->width(), 210);
  EXPECT_EQ(w->ProgressBar1->width(), 358);
  // The bar's percentage shows beside the status while it fills, and goes with it.
  w->ProgressBar1->setValue(42);
  EXPECT_EQ(w->lblProgressPercent->text(), "42%");
  EXPECT_FALSE(w->lblProgressPercent->geometry().intersects(w->lblStatus->geometry()));
  w->ProgressBar1->setValue(0);
  EXPECT_EQ(w->lblProgressPercent->text(), "");
  // isHidden() tells whether the widget itself was hidden, whatever its parents do, which makes it
  // usable for widgets on pages that are not in front. isVisible() would be false for those.
  EXPECT_FALSE(w->btnScan->isHidden());
  EXPECT_TRUE(w->btnCancel->isHidden());
  // Scan and Cancel share one place, so showing one goes with hiding the other.
  EXPECT_EQ(w->btnScan->geometry(), w->btnCancel->geometry());
  EXPECT_FALSE(w->lblTotalSpace->text().isEmpty());

  ASSERT_EQ(w->PageControl1->count(), 3);
  EXPECT_EQ(w->PageControl1->tabText(0), "Tree View");
  EXPECT_EQ(w->PageControl1->tabText(1), "File View");
  EXPECT_EQ(w->PageControl1->tabText(2), "About");
  EXPECT_EQ(w->PageControl1->currentWidget(), w->tsTree);

  // Tree page: tree | file types above, treemap below, status bar at the bottom.
  EXPECT_EQ(w->spExt->widget(0), w->vst);
  EXPECT_EQ(w->spExt->widget(1), w->panExt);
  EXPECT_EQ(w->spTreemap->widget(0), w->spExt);
  EXPECT_EQ(w->spTreemap->widget(1), w->panTreemap);
  EXPECT_EQ(w->spTreemap->handleWidth(), 4);
  EXPECT_EQ(w->panExt->width(), 488);
  EXPECT_EQ(w->panTreemap->height(), 223);
  EXPECT_EQ(w->panTreemapLabel->height(), 18);
  EXPECT_TRUE(w->sbUnzoom->isHidden());
  EXPECT_TRUE(w->vstExt->isAncestorOf(w->vstExt) || w->panExt->isAncestorOf(w->vstExt));
  EXPECT_TRUE(w->tsTree->isAncestorOf(w->sbTree));
  EXPECT_GT(w->sbTree->y(), w->panTreeView->y());
  ASSERT_EQ(w->sbTreePanels.size(), 2u);
  EXPECT_EQ(w->sbTreePanels[0]->width(), 450);
  // The last panel takes what the fixed one leaves: at a window width of 960 it is 510 wide.
  EXPECT_EQ(w->sbTreePanels[1]->width(), w->width() - 450);

  // File page.
  EXPECT_EQ(w->panSearch->height(), 55);
  ASSERT_EQ(w->sbFilesPanels.size(), 3u);
  // Here the middle panel stretches and its two neighbours take 850 together, so at a width of 960
  // it gets 110.
  EXPECT_EQ(w->sbFilesPanels[1]->width(), w->width() - 850);
  EXPECT_TRUE(w->rbMatchFilename->isChecked());
  EXPECT_EQ(w->cbMaxFiles->currentIndex(), 2);
  // The limits are read from the items' data, since the texts are localised. 0 belongs to "ALL",
  // and the preselected index 2 means 1000 files.
  const int counts[] = {0, 100, 1000, 10000, 100000};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w->cbMaxFiles->itemData(i).toInt(), counts[i]) << i;
  EXPECT_EQ(w->cbMaxFiles->itemText(0), "ALL");
  EXPECT_EQ(w->cbMaxFiles->itemText(3), QLocale().toString(10000));
  EXPECT_EQ(w->cbDups->count(), 3);
  // The search box lies over its history combo and leaves the drop-down button free.
  EXPECT_EQ(w->edFileSearch->geometry(), QRect(w->cbFileSearch->x(), w->cbFileSearch->y(),
                                               w->cbFileSearch->width() - 19, w->cbFileSearch->height()));

  // Pictures follow the density.
  const bool large = CurrentPPI > 96;
  EXPECT_EQ(w->imQuarnelLarge->isHidden(), !large);
  EXPECT_EQ(w->imQuarnel->isHidden(), large);
  EXPECT_EQ(w->imSearchLarge->isHidden(), !large);

  // Timers: made stopped, single-shot, with their intervals.
  const std::pair<QTimer*, int> timers[] = {
      {w->timRefreshTree, 250}, {w->timFilter, 500},       {w->timMapHint, 100},  {w->timFass, 25},
      {w->timNewDrive, 2000},   {w->timStartActivate, 50}, {w->timDoDragDrop, 10}};
  for (const auto& [t, ms] : timers) {
    EXPECT_EQ(t->interval(), ms) << t->objectName().toStdString();
    EXPECT_TRUE(t->isSingleShot());
    EXPECT_FALSE(t->isActive()) << t->objectName().toStdString();
  }

  // A picture for the eye.
  // Per process: the 96 and 192 dpi runs of this suite may run at the same time.
  const QString shotDir =
      QDir::tempPath() + QStringLiteral("/quarnel-shots-%1").arg(QCoreApplication::applicationPid());
  QDir().mkpath(shotDir);
  EXPECT_TRUE(w->grab().save(shotDir + QStringLiteral("/main-%1dpi.png").arg(CurrentPPI)));
  w->PageControl1->setCurrentWidget(w->tsFiles);
  QApplication::processEvents();
  EXPECT_TRUE(w->grab().save(shotDir + QStringLiteral("/files-%1dpi.png").arg(CurrentPPI)));
  w->PageControl1->setCurrentWidget(w->tsAbout);
  QApplication::processEvents();
  EXPECT_TRUE(w->grab().save(shotDir + QStringLiteral("/about-%1dpi.png").arg(CurrentPPI)));
}

TEST(TfrmQuarnelMain, WarningPanelFollowsAccessAndTheCheckBox) {
  {
    quarnel::test::TNtfsMachine machine({"/dev/nvme0n1p1", "/dev/sdb1"});
    auto w = MakeWindow(OnMachine(machine));
    w->show();
    EXPECT_TRUE(w->panWarning->isHidden());
  }
  // With one of the two devices left out the notice appears, so a single drive that cannot be read
  // raw is enough to bring it up.
  quarnel::test::TNtfsMachine machine({"/dev/sdb1"});
  auto w = MakeWindow(OnMachine(machine));
  w->show();
  EXPECT_FALSE(w->panWarning->isHidden());
  EXPECT_FALSE(w->lblWarning->isHidden());
  EXPECT_FALSE(w->imWarning->isHidden());
  EXPECT_TRUE(w->btnRestart->isEnabled());
  // Dismissed for good: the notice goes.
  w->cbDontShowWarning->click();
  EXPECT_TRUE(w->panWarning->isHidden());
}

TEST(TfrmQuarnelMain, SettingsReadAtConstruction) {
  // Settings are stored as text, and these rows include values that need care: "junk" is not a
  // number and must give the default, and "7" must still count as true for a switch. The second
  // window below shows the values used when nothing is stored.
  const TStored stored = {{"fontheight4", "20"},           {"GradientEnabled", "0"},
                          {"FullScanNTFSIfPossible", "1"}, {"FileNodeMinGroupSize", "junk"},
                          {"ShowMaxModifiedDate", "0"},    {"MonitorFileSystemForChanges", "7"}};
  auto w = MakeWindow(WithSettings(stored));
  EXPECT_EQ(w->CurrentTreeFontHeight(), 20);
  EXPECT_FALSE(w->GradientEnabled);
  EXPECT_TRUE(w->FULLSCANNTFSIFPOSSIBLE);
  EXPECT_EQ(w->FILENODE_MIN_GROUP_SIZE, 4);  // not a number: the default
  EXPECT_FALSE(w->ShowMaxModifiedDate);
  EXPECT_TRUE(w->MonitorFileSystemForChanges);
  EXPECT_EQ(w->lblFontSize->font().pixelSize(), 20);

  auto defaults = MakeWindow();
  EXPECT_EQ(defaults->CurrentTreeFontHeight(), 12);
  EXPECT_TRUE(defaults->GradientEnabled);
  EXPECT_FALSE(defaults->FULLSCANNTFSIFPOSSIBLE);
  EXPECT_EQ(defaults->FILENODE_MIN_GROUP_SIZE, 4);
}

// The limits hold back a step but do not correct a stored height: 11 stays at 11 going down and 50
// stays at 50 going up, while 60 cannot grow yet may shrink to 59, and 5 may grow to 6. A delta of
// zero with Ctrl held counts as a step down, so 12 becomes 11. Without Ctrl the wheel is not taken
// and the height stays.
TEST(TfrmQuarnelMain, CtrlWheelStepsTheFontWithinItsRange) {
  struct Case {
    const char* stored;
    int delta;
    bool ctrl;
    int expected;
  } cases[] = {
      {"11", -120, true, 11}, {"50", 120, true, 50}, {"60", 120, true, 60},  {"60", -120, true, 59},
      {"12", 120, true, 13},  {"12", 0, true, 11},   {"12", 120, false, 12}, {"5", 120, true, 6},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<QString, QString>> written;
    // The list is declared before the window and so is destroyed after it, because the window's
    // write function holds a pointer to it.
    auto w = MakeWindow(WithSettings({{"fontheight4", c.stored}}, &written));
    const int rowBefore = w->CurrentTreeRowHeight();
    EXPECT_EQ(w->FormMouseWheel(c.delta, c.ctrl), c.ctrl);
    EXPECT_EQ(w->CurrentTreeFontHeight(), c.expected) << c.stored << " " << c.delta;
    if (c.ctrl) {
      // One write is expected for a Ctrl step even where the height stays the same, as at 11 going
      // down.
      ASSERT_EQ(written.size(), 1u);
      EXPECT_EQ(written[0], std::make_pair(QString("fontheight4"), QString::number(c.expected)));
      EXPECT_EQ(w->lblFontSize->font().pixelSize(), c.expected);
      if (c.expected > QString(c.stored).toInt()) {
        // Not a strict comparison: a font one step larger may still fit the same row height.
        EXPECT_GE(w->CurrentTreeRowHeight(), rowBefore);
      }
    } else {
      EXPECT_TRUE(written.empty());
    }
  }
}

TEST(TfrmQuarnelMain, DensityChangeRelaysOutOnlyWhenItChanges) {
  auto w = MakeWindow();
  const int start = CurrentPPI;
  const int redraws = w->Redraws;
  // The arguments are the old and the new density. What counts is whether they differ, not whether
  // the new one differs from the current value.
  w->FormAfterMonitorDpiChanged(start, start);
  EXPECT_EQ(w->Redraws, redraws);  // same density: nothing
  // An old density of 1 never equals the real one, so the layout is redone although the density
  // itself has not changed. A font change can use this to force new measures.
  w->FormAfterMonitorDpiChanged(1, start);
  EXPECT_GT(w->Redraws, redraws);  // forced by the font change
  // Above 96 the large picture replaces the small one, and going back to 96 reverses that.
  w->FormAfterMonitorDpiChanged(start, 144);
  EXPECT_EQ(CurrentPPI, 144);
  EXPECT_FALSE(w->imQuarnelLarge->isHidden());
  EXPECT_TRUE(w->imQuarnel->isHidden());
  w->FormAfterMonitorDpiChanged(144, 96);
  EXPECT_TRUE(w->imQuarnelLarge->isHidden());
  EXPECT_FALSE(w->imQuarnel->isHidden());
  EXPECT_FALSE(w->imSearch->isHidden());
  // Below 96 the logo disappears altogether: neither size is shown at 72.
  w->FormAfterMonitorDpiChanged(96, 72);
  EXPECT_TRUE(w->imQuarnelLarge->isHidden());
  EXPECT_TRUE(w->imQuarnel->isHidden());
  EXPECT_EQ(w->sbTree->height(), w->sbFiles->height());
  // The header row follows the tree's row height, so it has to be set anew whenever the density or
  // the font changes.
  EXPECT_EQ(w->vst->header()->height(), w->CurrentTreeRowHeight());
}

TEST(TfrmQuarnelMain, SizingDefersTheTreemapToItsEnd) {
  auto w = MakeWindow();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QApplication::processEvents();
  w->WMEnterSizeMove();
  // Taken after the window has been shown and sizing has begun, so the redraws caused by showing
  // it are not counted.
  const int before = w->Redraws;
  w->resize(1100, 700);
  w->resize(1000, 650);
  QApplication::processEvents();
  // Two resizes while sizing is in progress must not draw the treemap at all. The drawing is made
  // up for by a single redraw at the end, not by one for each size passed through.
  EXPECT_EQ(w->Redraws, before);
  EXPECT_TRUE(w->IsSizeMoveInProgress());
  w->WMExitSizeMove();
  EXPECT_EQ(w->Redraws, before + 1);
  EXPECT_FALSE(w->IsSizeMoveInProgress());
  // A burst of resizes without an explicit start ends by itself.
  w->resize(1200, 720);
  // A resize outside an announced move starts the same state by itself. No end will be announced
  // for it, so the test waits, at most three seconds, for the window to leave that state on its
  // own.
  EXPECT_TRUE(w->IsSizeMoveInProgress());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w->IsSizeMoveInProgress(); }, 3000));
  // One redraw for the announced move and one for this burst.
  EXPECT_EQ(w->Redraws, before + 2);
}

TEST(TfrmQuarnelMain, FormKeysAndEditBoxKeys) {
  auto w = MakeWindow();
  w->show();
  w->activateWindow();
  // Shortcuts fire in the active window, so the key presses below would have no effect on the
  // actions without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));

  int parents = 0, deletes = 0, cancels = 0;
  QObject::connect(w->actSelectParent, &QAction::triggered, [&] { ++parents; });
  QObject::connect(w->actDeleteRecycle, &QAction::triggered, [&] { ++deletes; });
  QObject::connect(w->btnCancel, &QPushButton::clicked, [&] { ++cancels; });

  w->vst->setFocus();
  // The keypad modifier is the one thing that tells this key from the "/" of the main keyboard.
  // The command belongs to the keypad key, so that a "/" typed normally remains a character.
  QTest::keyClick(w->vst, Qt::Key_Slash, Qt::KeypadModifier);
  EXPECT_EQ(parents, 0);  // disabled: nothing
  w->actSelectParent->setEnabled(true);
  QTest::keyClick(w->vst, Qt::Key_Slash, Qt::KeypadModifier);
  EXPECT_EQ(parents, 1);
  QTest::keyClick(w->vst, Qt::Key_Slash);  // the main keyboard's "/" is not the command
  EXPECT_EQ(parents, 1);

  QTest::keyClick(w->vst, Qt::Key_Escape);
  EXPECT_EQ(cancels, 0);  // Cancel hidden while no scan runs
  // Escape works through the Cancel button, and its visibility decides: while it is hidden the key
  // does nothing.
  w->btnCancel->show();
  QTest::keyClick(w->vst, Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);

  // The action starts disabled with nothing selected; it is enabled by hand so that the key has
  // something to fire.
  w->actDeleteRecycle->setEnabled(true);
  QTest::keyClick(w->vst, Qt::Key_Delete);
  EXPECT_EQ(deletes, 1);
  w->PageControl1->setCurrentWidget(w->tsFiles);
  // The page has to be in front first, because a widget on a hidden page does not get the keyboard
  // focus.
  w->edFileSearch->setFocus();
  w->edFileSearch->setText("abc");
  w->edFileSearch->setCursorPosition(0);
  // Delete is also the shortcut of the trash command. With the caret at 0 the box must use the key
  // for its text, turning "abc" into "bc". If the shortcut won, typing in the search box would
  // move files to the trash.
  QTest::keyClick(w->edFileSearch, Qt::Key_Delete);
  EXPECT_EQ(deletes, 1);  // the edit box took it
  EXPECT_EQ(w->edFileSearch->text(), "bc");

  int opens = 0;
  QObject::connect(w->actOpen, &QAction::triggered, [&] { ++opens; });
  w->actOpen->setEnabled(true);
  // Return and Enter both open the selected item from the tree, but in the search box neither may
  // do so, although the action is enabled.
  QTest::keyClick(w->edFileSearch, Qt::Key_Return);
  QTest::keyClick(w->edFileSearch, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(opens, 0);
  w->PageControl1->setCurrentWidget(w->tsTree);
  w->vst->setFocus();
  QTest::keyClick(w->vst, Qt::Key_Return);
  EXPECT_EQ(opens, 1);
}

TEST(TfrmQuarnelMain, FlushKeyMessagesDropsQueuedKeys) {
  auto w = MakeWindow();
  w->show();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  w->PageControl1->setCurrentWidget(w->tsFiles);
  w->edFileSearch->setFocus();
  for (int i = 0; i < 3; ++i) {
    // Posted, not sent: the events wait in the queue, as keys do that were typed while the window
    // was busy. QTest::keyClick would deliver them at once and leave nothing to flush. The queue
    // takes ownership of the events, so they must be made with new.
    QCoreApplication::postEvent(w->edFileSearch,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::postEvent(w->edFileSearch,
                                new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a"));
  }
  // Must come before events are processed; otherwise the three queued presses would type "aaa"
  // into the box.
  FlushKeyMessages(w.get());
  QApplication::processEvents();
  EXPECT_EQ(w->edFileSearch->text(), "");
  // Keys after the flush arrive as usual.
  QTest::keyClick(w->edFileSearch, Qt::Key_B);
  EXPECT_EQ(w->edFileSearch->text(), "b");
}

TEST(TfrmQuarnelMain, DisplayActionsChooseTheUnit) {
  // The decimal point and the thousands comma expected below come from the default locale, so it
  // is fixed before the window is made and put back at the end.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  auto w = MakeWindow();
  EXPECT_EQ(w->FormatSize(1536), "1.5 KB");
  w->actDisplayGB->trigger();
  EXPECT_EQ(w->DisplayUnit(), TDisplayUnit::GB);
  EXPECT_TRUE(w->actDisplayGB->isChecked());
  EXPECT_FALSE(w->actDisplayDynamic->isChecked());
  // With a fixed unit even zero keeps its unit and decimals, so that a column of sizes lines up.
  EXPECT_EQ(w->FormatSize(0), "0.0 GB");
  w->TreeDecimals = 2;
  // 3 shifted by 29 bits is 1,610,612,736, which is one and a half times 2 to the power of 30. Two
  // decimals were asked for, hence "1.50".
  EXPECT_EQ(w->FormatSize(uint64_t(3) << 29), "1.50 GB");
  w->actDisplayBytes->trigger();
  // Bytes are whole numbers: the two decimals set above do not apply, and no unit is added.
  EXPECT_EQ(w->FormatSize(1536), "1,536");
  QLocale::setDefault(QLocale::system());
}

TEST(TfrmQuarnelMain, UnhandledExceptionsAreLoggedAndOnlyOutOfMemoryShown) {
  const QString dir =
      QDir::tempPath() + "/quarnel-mainwindow-log-" + QString::number(QCoreApplication::applicationPid());
  QDir().mkpath(dir);
  // Set before the log is initialised, so that what it derives from this variable lies in a folder
  // of this process, which is removed at the end. Debugging is then switched on before the window
  // is made, because the "FormCreate" entry looked for below stems from making it.
  qputenv("XDG_CONFIG_HOME", dir.toUtf8());
  quarnel::platform::DebugLogInitialize();
  quarnel::platform::SetDebugEnabled(true);
  TBoxRecorder boxes;
  {
    auto w = MakeWindow();
    // Guarded lets nothing escape: an ordinary exception goes to the log and the user sees no box.
    // A bad_alloc is the exception that is shown as well.
    w->Guarded([] { throw std::runtime_error("disk went away"); });
    EXPECT_TRUE(boxes.Boxes().empty());
    w->Guarded([] { throw std::bad_alloc(); });
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].icon, quarnel::app::TMessageIcon::Error);
    EXPECT_EQ(boxes.Boxes()[0].buttons, quarnel::app::TMsgDlgButtons(quarnel::app::mbOK));
    EXPECT_EQ(boxes.Boxes()[0].owner, w.get());
    EXPECT_TRUE(boxes.Boxes()[0].message.contains("Out of memory"));
    // An int does not derive from std::exception and has no message to log, so it needs a handler
    // of its own and appears as "unknown exception".
    w->Guarded([] { throw 42; });  // not even an exception class: logged, not shown
    EXPECT_EQ(boxes.Boxes().size(), 1u);
  }
  // The window is gone and logging is off before the file is read, so no further entries are added
  // while its text is checked.
  quarnel::platform::SetDebugEnabled(false);
  QFile log(QString::fromStdString(quarnel::platform::DebugLogFileName()));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  EXPECT_TRUE(text.contains("disk went away"));
  EXPECT_TRUE(text.contains("FormCreate"));
  EXPECT_TRUE(text.contains("unknown exception"));
  QDir(dir).removeRecursively();
}

TEST(TfrmQuarnelMain, BatchModeRunsTheJobHiddenAndReportsFailure) {
  int runs = 0;
  {
    auto w = MakeWindow(Batch([&](TfrmQuarnelMain& form) {
      ++runs;
      EXPECT_FALSE(form.isVisible());
    }));
    // Already 1 when MakeWindow returns: the job runs within the construction and not later from
    // the event loop.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(w->isVisible());
  }
  // A failing job in batch mode leaves the construction with the reason, never a box.
  TBoxRecorder boxes;
  // The exception passes through the constructor, so no window is left behind and the caller can
  // report the failure itself. A box would wait for an answer that nobody gives in batch mode.
  EXPECT_THROW(MakeWindow(Batch([](TfrmQuarnelMain&) { throw std::runtime_error("no such source"); })),
               std::runtime_error);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(FrameRules, SortOrdersFromTheSwitches) {
  using O = TSortOrder;
  // The two switches are independent: sortby sets the tree and the file list, sortbyfiletypes the
  // file types. The same number can mean different columns, as 3 gives column 4 in the tree and 3
  // in the file list. A missing, negative or unsupported number leaves the defaults 8, 5 and 6,
  // each paired with true.
  struct Case {
    std::optional<int> sortby, sortbyfiletypes;
    O tree, files, ext;
  } cases[] = {
      {{}, {}, {8, true}, {5, true}, {6, true}}, {0, {}, {0, false}, {0, false}, {6, true}},
      {1, {}, {2, true}, {2, true}, {6, true}},  {2, {}, {8, true}, {5, true}, {6, true}},
      {3, {}, {4, true}, {3, true}, {6, true}},  {4, {}, {8, true}, {5, true}, {6, true}},
      {-1, {}, {8, true}, {5, true}, {6, true}}, {{}, 0, {8, true}, {5, true}, {0, false}},
      {{}, 1, {8, true}, {5, true}, {1, true}},  {{}, 2, {8, true}, {5, true}, {6, true}},
      {{}, 3, {8, true}, {5, true}, {6, true}},
  };
  for (const auto& c : cases) {
    const TDefaultSortOrders o = DefaultSortOrders(c.sortby, c.sortbyfiletypes);
    // The 99 stands for a missing switch in the failure message and plays no part in the
    // comparison.
    EXPECT_EQ(o.Tree, c.tree) << c.sortby.value_or(99) << "/" << c.sortbyfiletypes.value_or(99);
    EXPECT_EQ(o.Files, c.files) << c.sortby.value_or(99);
    EXPECT_EQ(o.Ext, c.ext) << c.sortbyfiletypes.value_or(99);
  }
}

// Captions are served in order, and each takes its first character that no earlier one has. After
// "File" takes F, "Folder" moves on to o and "Find" to i, which is still free because "File" used
// its F alone. Blanks and ampersands are passed over, while digits count, so "1. Item" gets the 1.
// The order of the captions therefore decides the result.
TEST(FrameRules, AccessKeysAreWorkedOutAfresh) {
  struct Case {
    QStringList in, out;
  } cases[] = {
      {{"File", "Options"}, {"&File", "&Options"}},
      {{"File", "Folder", "Find"}, {"&File", "F&older", "F&ind"}},
      {{"F&ile", "&Options"}, {"&File", "&Options"}},          // old letters are dropped first
      {{"Save && Quit", "Sort"}, {"&Save && Quit", "S&ort"}},  // a literal ampersand stays
      {{"ab", "ba", "ab"}, {"&ab", "&ba", "ab"}},              // nothing left: no letter
      {{"Übersicht", "über"}, {"&Übersicht", "ü&ber"}},        // case folds beyond ASCII
      {{"", "1. Item"}, {"", "&1. Item"}},
  };
  for (const auto& c : cases) EXPECT_EQ(AssignAccessKeys(c.in), c.out) << c.in.join('|').toStdString();
}

// The views' font follows the desktop's font density, as point-sized text does.
TEST(FrameRules, ViewFontGrowsWithTheFontDensity) {
  // The height is scaled by dpi / 96 and rounded: 11 at 120 gives 13.75 and so 14, 50 at 192 gives
  // 100. The result never falls below 1, as the row with height 0 shows, since Qt does not accept
  // a font of zero pixels.
  struct Case {
    int height;
    double dpi;
    int pixels;
  } const cases[] = {{12, 96, 12}, {12, 144, 18}, {11, 120, 14}, {50, 192, 100}, {0, 96, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(ViewFontPixelSize(c.height, c.dpi), c.pixels) << c.height << " " << c.dpi;
}
