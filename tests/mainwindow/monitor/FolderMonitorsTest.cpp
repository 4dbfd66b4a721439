// Folder monitors over a walked temporary folder: what changes on disk do to the results, the
// tree and the treemap picture, one refresh per burst, and a stop that leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/ui/MessageBox.h"
#include "commands/shell/TDesktopShell.h"
#include "mainwindow/TFolderTreeLoading.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/monitor/TFolderMonitors.h"
#include "mainwindow/scan/ReaderChoice.h"
#include "platform/shell/FreedesktopTrash.h"
#include "platform/text/Utf.h"
#include "tests/mainwindow/scan/ScanTestSupport.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {
namespace {

namespace fs = std::filesystem;
using engine::PMFT_RECORD;
using test::TTempTree;

int CountEntries(const char* folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

// Waits (handling events) until cond holds; false after a generous bound.
bool WaitFor(const std::function<bool()>& cond) { return QTest::qWaitFor(cond, 20000); }

class FolderMonitors : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* f : {"docs/a.txt", "top.bin", "ren.txt", "perm.txt", "trash.me", "moveout/m.dat",
                          "sub/deep/x.dat", "skip.tmp", "new/.keep"})
      tree.File(f, 100);
    for (int i = 0; i < 21; ++i) tree.File("big/f" + std::to_string(i) + ".dat", 10);
  }
  void TearDown() override {
    if (monitors) monitors->StopFolderMonitors();
    monitors.reset();
    if (loading) loading->FreeFileNodes();
  }

  // Walks the tree (with an exclude filter when given), loads it and starts the monitors.
  // Load, then start the monitors; refreshAfterMs: the refresh timer's interval.
  void Start(const std::u16string& exclude = {}, int refreshAfterMs = 250) {
    Load(exclude, refreshAfterMs);
    StartMonitors();
  }
  void Load(const std::u16string& exclude = {}, int refreshAfterMs = 250) {
    readAt = std::chrono::system_clock::now();
    m.push_back(engine::TNTFS_FILES::CreateSlow(tree.Path()));
    m[0]->ProcessMFTRecords(u"", u"", false, false, true);
    // Filtered after the read, as Apply Filter does: the records are there, hidden.
    if (!exclude.empty()) m[0]->FilterResults(u"", exclude, false, false, false);
    m[0]->CalculateDirSizes(true, false, false, false, false);
    loading = std::make_unique<TFolderTreeLoading>(view, m);
    ASSERT_TRUE(loading->LoadTree());
    view.Model().MakeChildren(view.Model().InvisibleRoot()->Kids[0]);
    // Made after the scan: removing one tells when the notices before it were handled.
    for (int i = 0; i < 20; ++i) tree.File(".marker" + std::to_string(i), 1);
    timer.setSingleShot(true);
    timer.setInterval(refreshAfterMs);
    TFolderMonitorHost host;
    host.Readers = &m;
    host.Tree = &view;
    host.FileNodes = &loading->FileNodes;
    host.RefreshTimer = &timer;
    host.Enabled = [this] { return monitorsEnabled; };
    host.HasCurrentDrive = [] { return true; };
    host.TreemapImage = [this] { return &image; };
    host.ShownDrawing = [this] { return shownDrawing; };
    host.WatchFactory = WatchFactory;
    host.ShowWatchState = [this](TFolderAction a, const QString&) { states.push_back(a); };
    host.Observed = [this](const TFolderItemInfo& item) { seen.push_back(item); };
    host.ResultsReadAt = [this] { return readAt; };
    host.LayOutDrawnRows = [this](views::TTreeNode* parent) {
      if (layOutDrawnRows) layOutDrawnRows(parent);
    };
    monitors = std::make_unique<TFolderMonitors>(std::move(host));
  }
  void StartMonitors() {
    monitors->StartFolderMonitors();
    ASSERT_EQ(monitors->ActiveMonitors(), 1);
  }
  // Handles events until every notice of what was done before is handled.
  void Sync() {
    const std::u16string marker = u".marker" + platform::Utf8ToUtf16(std::to_string(markers++));
    fs::remove(tree.Root / fs::path(marker));
    ASSERT_TRUE(WaitFor([&] {
      return std::find(seen.begin(), seen.end(), TFolderItemInfo{marker, TFolderAction::faRemoved}) !=
             seen.end();
    }));
  }
  // Through the child lists: a record the last refresh left out is not found.
  PMFT_RECORD Find(const char* path) {
    return FindRecordByRelativePath(m[0]->MFTRoot, platform::Utf8ToUtf16(path), false);
  }
  // The row of a record among the root's rows or in a file-group row there; made on the way.
  views::TTreeNode* NodeOf(PMFT_RECORD r) {
    for (views::TTreeNode* n : view.Model().InvisibleRoot()->Kids[0]->Kids) {
      if (n->Data.MFTRec == r) return n;
      if (!n->Data.IsFileNode) continue;
      view.Model().MakeChildren(n);
      for (views::TTreeNode* k : n->Kids)
        if (k->Data.MFTRec == r) return k;
    }
    return nullptr;
  }

  TTempTree tree, outside;
  std::vector<std::unique_ptr<engine::TNTFS_FILES>> m;
  views::TFolderTreeView view;
  std::unique_ptr<TFolderTreeLoading> loading;
  QTimer timer;
  QImage image{64, 64, QImage::Format_BGR888};
  platform::TFolderWatchFactory WatchFactory;
  std::unique_ptr<TFolderMonitors> monitors;
  std::vector<TFolderItemInfo> seen;
  std::vector<TFolderAction> states;
  int markers = 0;
  std::chrono::system_clock::time_point readAt;
  bool monitorsEnabled = true;
  uint32_t shownDrawing = 7;                               // the stamp of the picture on screen
  std::function<void(views::TTreeNode*)> layOutDrawnRows;  // the treemap's, for the levels it drew
};

// A file whose group the treemap drew without making its rows: the levels on its way are
// laid out (their rows made), so the removal is marked on the file's row and outlined.
TEST_F(FolderMonitors, AFileOfAGroupDrawnWithoutRowsIsMarkedOnItsRow) {
  Start({}, 3600 * 1000);
  views::TTreeNode* big = NodeOf(Find("big"));
  ASSERT_NE(big, nullptr);
  view.Model().MakeChildren(big);
  views::TTreeNode* group = nullptr;
  for (views::TTreeNode* k : big->Kids)
    if (k->Data.IsFileNode) group = k;
  ASSERT_NE(group, nullptr);
  ASSERT_FALSE(group->KidsMade);
  std::vector<views::TTreeNode*> asked;
  layOutDrawnRows = [&](views::TTreeNode* parent) {
    asked.push_back(parent);
    view.Model().MakeChildren(parent);
  };
  fs::remove(tree.Root / "big" / "f3.dat");
  Sync();
  EXPECT_NE(std::find(asked.begin(), asked.end(), group), asked.end());
  const PMFT_RECORD f3 = Find("big/f3.dat");
  ASSERT_NE(f3, nullptr);
  EXPECT_TRUE(f3->Deleted);
  const auto row = std::find_if(group->Kids.begin(), group->Kids.end(),
                                [&](const views::TTreeNode* k) { return k->Data.MFTRec == f3; });
  ASSERT_NE(row, group->Kids.end());
  EXPECT_NE(std::find(view.DeletedNodesList.begin(), view.DeletedNodesList.end(), &(*row)->Data),
            view.DeletedNodesList.end());
}

TEST_F(FolderMonitors, ChangesOnDiskMarkWhatWasRemovedAndOneRefreshOutlinesAndRollsUp) {
  Start({}, 3600 * 1000);  // the refresh runs when this test says
  const uint64_t before = m[0]->MFTRoot->SubFoldersTotSize;
  // The top-level rows exist; the rows below "sub" were never made.
  views::TTreeNode* topNode = NodeOf(Find("top.bin"));
  ASSERT_NE(topNode, nullptr);
  topNode->Data.TreemapRect = views::TTreemapRect{10, 10, 20, 20};
  topNode->Data.TreemapStamp = shownDrawing;
  // A rectangle an older drawing left (the node lies elsewhere or nowhere on screen now).
  views::TTreeNode* stale = NodeOf(Find("moveout"));
  ASSERT_NE(stale, nullptr);
  stale->Data.TreemapRect = views::TTreemapRect{40, 10, 20, 20};
  stale->Data.TreemapStamp = shownDrawing - 1;
  image.fill(Qt::white);
  platform::TTrashSettings trash;
  trash.dataHome = outside.Root / "share";
  trash.uid = getuid();

  const struct {
    const char* what;
    std::function<void()> change;
    std::vector<const char*> marked, kept;
  } cases[] = {
      {"create", [&] { tree.File("created.txt", 5); }, {}, {"docs/a.txt"}},
      {"rm", [&] { fs::remove(tree.Root / "top.bin"); }, {"top.bin"}, {"docs/a.txt"}},
      {"rm -rf", [&] { fs::remove_all(tree.Root / "sub"); }, {"sub", "sub/deep", "sub/deep/x.dat"}, {}},
      {"rename inside", [&] { fs::rename(tree.Root / "ren.txt", tree.Root / "ren2.txt"); }, {}, {"ren.txt"}},
      {"mv out",
       [&] { fs::rename(tree.Root / "moveout", outside.Root / "moveout"); },
       {"moveout", "moveout/m.dat"},
       {}},
      {"move to Trash",
       [&] { ASSERT_TRUE(platform::MoveToTrash((tree.Root / "trash.me").string(), trash).ok); },
       {"trash.me"},
       {}},
      {"chmod", [&] { fs::permissions(tree.Root / "perm.txt", fs::perms::owner_read); }, {}, {"perm.txt"}},
  };
  uint64_t gone = 0;
  for (const char* p : {"top.bin", "sub/deep/x.dat", "moveout/m.dat", "trash.me"}) gone += Find(p)->FileSize;
  for (const auto& c : cases) {
    c.change();
    Sync();
    for (const char* p : c.marked) {
      ASSERT_NE(Find(p), nullptr) << p;
      EXPECT_TRUE(Find(p)->Deleted) << c.what << ": " << p;
    }
    for (const char* p : c.kept) EXPECT_FALSE(Find(p)->Deleted) << c.what << ": " << p;
  }
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(monitors->RollUps(), 0);

  monitors->timRefreshTreeTimer();
  EXPECT_EQ(monitors->RollUps(), 1);
  EXPECT_FALSE(timer.isActive());
  EXPECT_EQ(m[0]->MFTRoot->SubFoldersTotSize, before - gone);
  // The deleted row's rectangle was outlined in red and let go.
  EXPECT_EQ(image.pixelColor(11, 20), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(41, 20), QColor(Qt::white)) << "a stale rectangle is not outlined";
  EXPECT_FALSE(topNode->Data.TreemapRect);
  EXPECT_TRUE(view.DeletedNodesList.empty());
}

// The watches are set up on the monitor's thread after the results are shown: what goes
// before they are in place is caught up by listing the folders that changed since the read.
TEST_F(FolderMonitors, RemovalsBeforeTheWatchesAreInPlaceAreCaughtUp) {
  Load({}, 3600 * 1000);
  const uint64_t before = m[0]->MFTRoot->SubFoldersTotSize;
  // Between the read and the start: no watch can see these.
  fs::remove(tree.Root / "docs/a.txt");
  fs::remove_all(tree.Root / "sub/deep");
  fs::rename(tree.Root / "moveout", outside.Root / "moveout");
  // Made and renamed in the gap: neither marks anything.
  tree.File("docs/late.txt", 1);
  StartMonitors();
  // Right after the start, while the watches may still be going in.
  fs::remove(tree.Root / "big/f3.dat");
  fs::remove(tree.Root / "top.bin");
  for (const char* p :
       {"docs/a.txt", "sub/deep", "sub/deep/x.dat", "moveout", "moveout/m.dat", "big/f3.dat", "top.bin"})
    EXPECT_TRUE(WaitFor([&] { return Find(p)->Deleted; })) << p;
  Sync();
  for (const char* p : {"docs", "sub", "big", "big/f4.dat", "ren.txt", "perm.txt"})
    EXPECT_FALSE(Find(p)->Deleted) << p;
  monitors->timRefreshTreeTimer();
  EXPECT_EQ(monitors->RollUps(), 1);
  EXPECT_EQ(m[0]->MFTRoot->SubFoldersTotSize, before - 410);
  // A restart over the same results does not catch up again: the rename watched meanwhile
  // stays a rename.
  fs::rename(tree.Root / "ren.txt", tree.Root / "ren2.txt");
  Sync();
  monitors->StopFolderMonitors();
  StartMonitors();
  Sync();
  EXPECT_FALSE(Find("ren.txt")->Deleted);
}

TEST_F(FolderMonitors, TwentyDeletionsInABurstGiveOneRefreshAndAFilteredItemNone) {
  Start(u"*.tmp");
  const uint64_t before = m[0]->MFTRoot->SubFoldersTotSize;
  // The row of "big", opened: its files hang under a file-group row.
  views::TTreeNode* big = NodeOf(Find("big"));
  ASSERT_NE(big, nullptr);
  view.Model().MakeChildren(big);
  const auto groups = loading->FileNodes.FileNodesTree;
  const auto group = std::find_if(groups.begin(), groups.end(), [&](views::TTreeNode* g) {
    return g->Data.NodeParent == big->Data.MFTRec;
  });
  ASSERT_NE(group, groups.end());
  // Outside the results: its removal marks nothing and starts no refresh.
  fs::remove(tree.Root / "skip.tmp");
  Sync();
  EXPECT_FALSE(timer.isActive());

  for (int i = 0; i < 20; ++i) fs::remove(tree.Root / ("big/f" + std::to_string(i) + ".dat"));
  Sync();
  ASSERT_TRUE(WaitFor([&] { return monitors->RollUps() > 0; }));
  QTest::qWait(300);  // a second refresh would have come by now
  EXPECT_EQ(monitors->RollUps(), 1);
  EXPECT_EQ(m[0]->MFTRoot->SubFoldersTotSize, before - 200);
  // The folder's file-group row follows its folder.
  EXPECT_EQ((*group)->Data.MFTRec->SubFoldersTotSize, 10u);
  EXPECT_EQ((*group)->Data.MFTRec->ThisFolderNumFiles(), 1);
}

TEST_F(FolderMonitors, StoppingLeavesNoThreadAndNoDescriptor) {
  Load();
  // Counted once the walk's own threads and files are done with.
  const int threads = CountEntries("/proc/self/task"), fds = CountEntries("/proc/self/fd");
  StartMonitors();
  const PMFT_RECORD top = Find("top.bin");
  EXPECT_GT(CountEntries("/proc/self/task"), threads);
  EXPECT_GT(CountEntries("/proc/self/fd"), fds);
  monitors->StopFolderMonitors();
  EXPECT_EQ(monitors->ActiveMonitors(), 0);
  EXPECT_EQ(CountEntries("/proc/self/task"), threads);
  EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
  // Nothing is reported once stopped.
  fs::remove(tree.Root / "top.bin");
  QTest::qWait(50);
  EXPECT_FALSE(top->Deleted);
}

TEST_F(FolderMonitors, OnlyFolderSourcesAreWatchedAndNothingWhenMonitoringIsOff) {
  Load();
  const struct {
    const char* what;
    std::function<void(engine::TNTFS_FILES&)> make;
    bool watched;
  } cases[] = {
      {"a folder walk", [](engine::TNTFS_FILES&) {}, true},
      {"a dump", [](engine::TNTFS_FILES& r) { r.FDescriptor.Kind = engine::TSourceKind::Dump; }, false},
      {"a CSV import", [](engine::TNTFS_FILES& r) { r.WasCSVFile = true; }, false},
      {"a device", [](engine::TNTFS_FILES& r) { r.FMTPFriendlyName = u"Phone"; }, false},
  };
  for (const auto& c : cases) {
    const engine::TSourceDescriptor kept = m[0]->FDescriptor;
    c.make(*m[0]);
    EXPECT_EQ(IsWatchableSource(*m[0]), c.watched) << c.what;
    monitors->StartFolderMonitors();
    EXPECT_EQ(monitors->ActiveMonitors(), c.watched ? 1 : 0) << c.what;
    monitors->StopFolderMonitors();
    m[0]->FDescriptor = kept;
    m[0]->WasCSVFile = false;
    m[0]->FMTPFriendlyName.clear();
  }
  // Monitoring off (or a batch run): none at all.
  monitorsEnabled = false;
  monitors->StartFolderMonitors();
  EXPECT_EQ(monitors->ActiveMonitors(), 0);
}

TEST_F(FolderMonitors, LostNoticesAndTheWatchLimitAreShown) {
  platform::TFakeFolderWatch fake;
  WatchFactory = [fake](const std::string&, uint32_t, std::string&) {
    return std::make_unique<platform::TFakeFolderWatch>(fake);
  };
  Start({}, 3600 * 1000);
  const PMFT_RECORD a = Find("docs/a.txt");
  // The whole tree was handed over for watching (by the worker, on its thread).
  ASSERT_TRUE(WaitFor([&] { return !fake.AddedFolders().empty(); }));
  const auto added = fake.AddedFolders();
  for (const char* f : {"docs", "sub", "sub/deep", "big", "moveout"})
    EXPECT_NE(std::find(added.begin(), added.end(), f), added.end()) << f;
  using K = platform::TWatchNotice::TKind;
  fake.Push({{K::WatchLimit, {}}, {K::Overflow, {}}, {K::Removed, "docs/a.txt"}});
  ASSERT_TRUE(WaitFor([&] { return seen.size() == 3; }));
  EXPECT_EQ(states,
            (std::vector<TFolderAction>{TFolderAction::faPartlyWatched, TFolderAction::faRescanNeeded}));
  EXPECT_TRUE(a->Deleted);
}

TEST(FolderMon, ABatchQueuedBeforeAStopIsDroppedAndTheStopDoesNotWait) {
  test::EnsureApp();
  TTempTree tree;
  platform::TFakeFolderWatch fake;
  std::mutex lock;
  std::vector<std::function<void()>> queued;  // what the worker handed over, not run yet
  TFolderMon mon(
      [&](std::function<void()> fn) {
        std::lock_guard g(lock);
        queued.push_back(std::move(fn));
      },
      [fake](const std::string&, uint32_t, std::string&) {
        return std::make_unique<platform::TFakeFolderWatch>(fake);
      });
  int delivered = 0;
  mon.OnFolderChange = [&](TFolderMon&, const TFolderItemInfo&) { ++delivered; };
  mon.SetFolder(tree.Root.string());
  mon.SetMonitoredChanges(ctFileName);
  mon.Activate();
  fake.Push({{platform::TWatchNotice::TKind::Removed, "a"}});
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard g(lock);
    return !queued.empty();
  }));
  mon.Deactivate();
  EXPECT_TRUE(fake.Stopped());
  // Another activation: the old batch belongs to the one before.
  mon.Activate();
  for (auto& fn : queued) fn();
  EXPECT_EQ(delivered, 0);
}

// The folder list is made on the worker: a roll-up waits for it, and a stop ends it.
TEST(FolderMon, TheListingOnTheWorkerIsWaitedForAndEndsWithTheStop) {
  test::EnsureApp();
  TTempTree tree;
  platform::TFakeFolderWatch fake;
  TFolderMon mon([](std::function<void()>) {},
                 [fake](const std::string&, uint32_t, std::string&) {
                   return std::make_unique<platform::TFakeFolderWatch>(fake);
                 });
  std::atomic<bool> release = false;
  mon.ListSubFolders = [&](const std::atomic<bool>& stop) {
    while (!release && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::vector<std::string>{"a", "a/b"};
  };
  mon.SetFolder(tree.Root.string());
  mon.SetMonitoredChanges(ctFileName);
  mon.SetMonitorSubFolders(true);
  mon.Activate();
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release = true;
  });
  mon.WaitForListing();
  EXPECT_TRUE(release);
  releaser.join();
  ASSERT_TRUE(WaitFor([&] { return fake.AddedFolders().size() == 2; }));
  mon.Deactivate();

  // A listing that would never end on its own ends with Deactivate.
  release = false;
  mon.Activate();
  mon.Deactivate();
  EXPECT_FALSE(release);
  mon.WaitForListing();  // inactive: returns at once
}

TEST(FolderMon, MisuseIsRefusedWithItsMessage) {
  test::EnsureApp();
  TTempTree tree;
  TFolderMon mon([](std::function<void()>) {});
  auto message = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const EFolderMonError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  mon.SetFolder(tree.Root.string());
  EXPECT_EQ(message([&] { mon.Activate(); }), "Please specify event(s) to be monitored");
  mon.SetMonitoredChanges(ctFileName | ctDirName);
  mon.SetFolder((tree.Root / "missing").string());
  EXPECT_EQ(message([&] { mon.Activate(); }), "Please supply valid/existing folder");
  EXPECT_FALSE(mon.IsActive());
  mon.SetFolder(tree.Root.string());
  mon.Activate();
  ASSERT_TRUE(mon.IsActive());
  const struct {
    std::function<void()> change;
    const char* message;
  } cases[] = {
      {[&] { mon.SetFolder("/"); },
       "Currently still actively monitoring a folder. Please deactivate before changing monitored folder."},
      {[&] { mon.SetMonitoredChanges(ctAttr); },
       "The monitor must be deactivated before changing the monitored event(s)"},
      {[&] { mon.SetMonitorSubFolders(true); }, "Please deactivate the monitor first"},
  };
  for (const auto& c : cases) EXPECT_EQ(message(c.change), c.message);
  // The same values are no change.
  EXPECT_EQ(message([&] { mon.SetFolder(tree.Root.string()); }), "");
  mon.SetIsActive(false);
  EXPECT_FALSE(mon.IsActive());
}

TEST(TreemapOutline, NarrowRectanglesAreLeftAloneAndThickPensThinned) {
  const struct {
    views::TTreemapRect rect;
    int ppi;
    bool drawn;
    int redAtTop;  // thickness of the top edge
  } cases[] = {
      {{4, 4, 1.9f, 10}, 96, false, 0}, {{4, 4, 12, 10}, 96, true, 2},
      {{4, 4, 12, 10}, 192, true, 4},   {{4, 4, 3, 10}, 192, true, 1},  // a pen of 4 is at least half of 3
      {{4, 4, 8, 10}, 192, true, 1},                                    // and of 8
      {{4, 4, 9, 10}, 192, true, 4},
  };
  for (const auto& c : cases) {
    QImage image(32, 32, QImage::Format_BGR888);
    image.fill(Qt::white);
    EXPECT_EQ(OutlineDeletedItem(image, c.rect, c.ppi), c.drawn);
    // The top edge's thickness, down the middle column.
    const int x = int(c.rect.left + c.rect.width / 2);
    int red = 0;
    for (int y = 0; y < 9; ++y) red += image.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_EQ(red, c.redAtTop) << c.rect.width << " at " << c.ppi;
  }
}

// Deleting through the window's own command: the monitors see it and the results show it.
TEST(FolderMonitorWindow, AnItemDeletedByTheProgramIsMarkedAndLeavesTheTotals) {
  test::EnsureApp();
  TTempTree tree;
  tree.File("keep.txt", 300);
  tree.File("gone.txt", 40);
  app::TMessageBoxRecorder boxes;
  app::SetMessageBoxService(&boxes);
  commands::TDesktopShell desktop;
  platform::SetShell(&desktop);
  {
    TfrmQuarnelMain w{TMainWindowStart()};
    w.cbDrive->addItem("Choose a folder...", kSourceChooseFolder);
    w.cbDrive->setCurrentIndex(w.cbDrive->count() - 1);
    w.ScanHooks.PickScanFolder = [&](const QString&) { return QString::fromStdU16String(tree.Path()); };
    w.btnScan->click();
    ASSERT_NE(w.RootRecord(), nullptr);
    EXPECT_EQ(w.RootRecord()->SubFoldersTotSize, 340u);
    ASSERT_EQ(w.FolderMonitors().ActiveMonitors(), 1);
    // Apply Filter rebuilds the tree the monitors point into: they stop and start again.
    w.actApplyFilter->trigger();
    ASSERT_EQ(w.FolderMonitors().ActiveMonitors(), 1);

    views::TFolderTreeView& view = w.FolderTree();
    views::TTreeNode* top = view.Model().InvisibleRoot()->Kids[0];
    view.Model().MakeChildren(top);
    views::TTreeNode* gone = nullptr;
    for (views::TTreeNode* n : top->Kids)
      if (n->Data.MFTRec->Name() == u"gone.txt") gone = n;
    ASSERT_NE(gone, nullptr);
    view.Model().ClearSelection();
    view.Model().SetSelected(gone, true);
    view.UpdateTreeSelectionSummary();
    ASSERT_FALSE(w.sbTreePanels.empty());
    EXPECT_TRUE(w.sbTreePanels[0]->text().startsWith("Selected Files: 1 "))
        << w.sbTreePanels[0]->text().toStdString();
    boxes.answers = {app::mrYes};
    w.DeleteSelection(false);
    EXPECT_FALSE(fs::exists(tree.Root / "gone.txt"));
    ASSERT_TRUE(WaitFor([&] { return w.FolderMonitors().RollUps() > 0; }));
    EXPECT_TRUE(gone->Data.MFTRec->Deleted);
    EXPECT_EQ(w.RootRecord()->SubFoldersTotSize, 300u);
    EXPECT_EQ(w.DiskSizes().at(0).usedspace, w.RootRecord()->SubFoldersTotSizeAlloc);
    EXPECT_EQ(w.sbTreePanels[0]->text(), "") << "the selected item is gone: nothing is counted";
  }
  platform::SetShell(nullptr);
  app::SetMessageBoxService(nullptr);
}

}  // namespace
}  // namespace quarnel::mainwindow
