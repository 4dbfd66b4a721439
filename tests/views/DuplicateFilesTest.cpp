// Duplicate files in the file view: the member rows and columns, the mode box, the search on
// its worker, Cancel and the groups' reset; and the search matches drawn in the list.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "engine/duplicates/TDuplicateFinder.h"
#include "mainwindow/TDuplicateSearch.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/monitor/TFolderMonitors.h"
#include "mainwindow/scan/ReaderChoice.h"
#include "platform/text/FoldTable.h"
#include "tests/mainwindow/WaitUntil.h"
#include "tests/views/TreeViewFixture.h"
#include "tests/views/WindowAccess.h"
#include "views/TFileListView.h"

namespace quarnel::views {
namespace {

using engine::PMFT_RECORD;

// Two sources: /one holds a.txt, "a - copy.txt" (both 100 bytes, date 100) and t.bin;
// /two holds "a (1).txt" (100 bytes, five seconds later), t.bin and other.dat.
struct TTwoSources {
  engine::test::TTreeFixture one, two;
  PMFT_RECORD root1, root2, a, aCopy, a1, t1, t2, other;
  TTwoSources() {
    platform::InitializeFoldTable();
    root1 = one.Root(u"/one");
    root2 = two.Root(u"/two", 6);
    a = File(one, root1, u"a.txt", 100, 100.0);
    aCopy = File(one, root1, u"a - copy.txt", 100, 100.0);
    t1 = File(one, root1, u"t.bin", 7, 300.0);
    a1 = File(two, root2, u"a (1).txt", 100, 100.0 + 5.0 / 86400);
    t2 = File(two, root2, u"t.bin", 7, 300.0);
    other = File(two, root2, u"other.dat", 5000, 1.0);
    one.RollUp();
    two.RollUp();
    int32_t i = 1;
    one->SetNameSortIndex(root1, i);
    two->SetNameSortIndex(root2, i);
  }
  static PMFT_RECORD File(engine::test::TTreeFixture& f, PMFT_RECORD root, std::u16string_view name,
                          uint64_t size, double date) {
    PMFT_RECORD r = f.File(root, name, size, 4096);
    r->ModifiedDate = date;
    return r;
  }
  std::vector<PMFT_RECORD> All() const {
    std::vector<PMFT_RECORD> out;
    for (auto* f : {&one, &two})
      for (PMFT_RECORD r : const_cast<engine::test::TTreeFixture*>(f)->R().FFileList) out.push_back(r);
    return out;
  }
};

std::vector<QString> Children(const TFileListModel& m, int row) {
  std::vector<QString> out;
  const QModelIndex parent = m.index(row, 0);
  for (int r = 0; r < m.rowCount(parent); ++r) out.push_back(m.index(r, 0, parent).data().toString());
  return out;
}

TEST(FileListModel, GroupedRecordsShowTheirOtherMembersAsChildRows) {
  TTwoSources s;
  engine::TDupGroups groups;
  groups.Members = {s.a, s.aCopy, s.a1};
  groups.Starts = {0, 3};
  engine::ApplyDuplicateGroups({&s.one.R(), &s.two.R()}, groups);
  TFileListModel model;
  model.Display = test::WindowDisplay();
  auto tester = test::WatchModel(model);
  model.SetRows({s.aCopy, s.other, s.a});
  // No mode chosen: a flat list.
  EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
  model.SetDuplicateRows(true);
  EXPECT_EQ(Children(model, 0), (std::vector<QString>{"a.txt", "a (1).txt"}));
  EXPECT_EQ(Children(model, 1), std::vector<QString>{});
  EXPECT_EQ(Children(model, 2), (std::vector<QString>{"a - copy.txt", "a (1).txt"}));
  EXPECT_TRUE(model.hasChildren(model.index(0, 0)));
  EXPECT_FALSE(model.hasChildren(model.index(1, 0)));
  EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemNeverHasChildren);
  EXPECT_TRUE(model.flags(model.index(1, 0)) & Qt::ItemNeverHasChildren);
  const QModelIndex child = model.index(1, engine::fcDupCount, model.index(0, 0));
  EXPECT_EQ(model.Row(child), s.a1);
  EXPECT_EQ(model.parent(child), model.index(0, 0));
  EXPECT_EQ(child.data().toString(), "2");
  EXPECT_EQ(model.index(0, engine::fcDupSize).data().toString(), model.Display.FormatSize(200));
  EXPECT_EQ(model.index(1, engine::fcDupCount).data().toString(), "");
  // A member row follows its row through a sort of the loaded rows.
  QPersistentModelIndex held(model.index(1, 0, model.index(0, 0)));
  model.sort(engine::fcName, Qt::AscendingOrder);
  EXPECT_EQ(model.Row(held), s.a1);
  EXPECT_EQ(model.Row(held.parent()), s.aCopy);
  model.Clear();
  engine::ClearDuplicateGroups({&s.one.R(), &s.two.R()});
}

// A window holding both sources with the tree loaded.
struct TWindow {
  TTwoSources s;
  std::unique_ptr<mainwindow::TfrmQuarnelMain> w;
  TWindow() {
    w = std::make_unique<mainwindow::TfrmQuarnelMain>(mainwindow::TMainWindowStart{});
    auto& m = mainwindow::TfrmQuarnelMainTestAccess::m(*w);
    m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&s.one.R()));
    m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&s.two.R()));
    w->TreeLoading().LoadTree();
    w->DuplicateSearch().SetPollInterval(1);
    QObject::connect(&w->DuplicateSearch(), &mainwindow::TDuplicateSearch::Ended, [this] { ++searches; });
    w->cbMaxFiles->setCurrentIndex(0);
  }
  ~TWindow() {
    w->TreeLoading().FreeFileNodes();
    auto& m = mainwindow::TfrmQuarnelMainTestAccess::m(*w);
    engine::ClearDuplicateGroups({m[0].get(), m[1].get()});
    for (auto& r : m) (void)r.release();  // the fixtures own their readers
    w.reset();
  }
  TFileListModel& list() { return w->FileList().Model(); }
  void Build() {
    w->GetLargesFiles();
    Wait();
  }
  // Until the search timer, the grouping and the build have all ended.
  void Wait() {
    EXPECT_TRUE(quarnel::test::WaitUntil([this] {
      return !w->IsFileListBuilding() && !w->timFilter->isActive() && !w->IsFindingDuplicates();
    })) << "the list was not built in time";
  }
  int searches = 0;  // duplicate searches that ended
  std::vector<QString> Names() {
    std::vector<QString> out;
    for (int r = 0; r < list().rowCount(); ++r) out.push_back(list().index(r, 0).data().toString());
    std::sort(out.begin(), out.end());
    return out;
  }
  uint8_t Grouped() { return s.one->DuplicatesLocatedMethod; }
};

TEST(MainWindowDuplicates, TheModeDecidesTheBoxTheColumnsAndTheGroups) {
  TWindow t;
  QCheckBox* only = t.w->cbDupsOnly;
  // Until a mode is chosen, "Duplicates only" cannot be ticked into an empty list.
  EXPECT_FALSE(only->isEnabled());
  EXPECT_TRUE(t.w->FileList().isColumnHidden(engine::fcDupCount));
  t.Build();
  EXPECT_EQ(t.Names().size(), 6u);
  EXPECT_EQ(t.s.a->DupFiles, nullptr);

  // Name and size: the three a's and the two t.bin group, across the sources.
  t.w->cbDups->setCurrentIndex(engine::dmNameSize);
  EXPECT_TRUE(only->isEnabled());
  EXPECT_FALSE(t.w->FileList().isColumnHidden(engine::fcDupCount));
  EXPECT_FALSE(t.w->FileList().isColumnHidden(engine::fcDupSize));
  EXPECT_TRUE(t.w->FileList().rootIsDecorated());
  t.w->GetLargesFiles();
  // The grouping runs on its worker: Cancel stands in for Scan, the status line says what runs.
  ASSERT_TRUE(t.w->IsFindingDuplicates());
  EXPECT_TRUE(t.w->btnScan->isHidden());
  EXPECT_FALSE(t.w->btnCancel->isHidden());
  EXPECT_FALSE(t.w->actScan->isEnabled());
  EXPECT_EQ(t.w->lblStatus->text(), "Duplicate Files: Locate by Name, Size...");
  EXPECT_EQ(t.w->sbFilesPanels[2]->text(), "Searching...");
  t.Wait();
  EXPECT_FALSE(t.w->btnScan->isHidden());
  EXPECT_TRUE(t.w->btnCancel->isHidden());
  EXPECT_TRUE(t.w->actScan->isEnabled());
  EXPECT_EQ(t.Grouped(), engine::dmNameSize);
  ASSERT_NE(t.s.a->DupFiles, nullptr);
  EXPECT_EQ(t.s.a->DupFiles->dupcount, 2);
  EXPECT_EQ(t.s.a1->DupFiles, t.s.a->DupFiles);
  EXPECT_EQ(t.s.t1->DupFiles, t.s.t2->DupFiles);
  for (int r = 0; r < t.list().rowCount(); ++r) {
    const PMFT_RECORD rec = t.list().Row(t.list().index(r, 0));
    EXPECT_EQ(t.list().rowCount(t.list().index(r, 0)), rec->DupFiles ? rec->DupFiles->dupcount : 0);
  }
  // A member row selected stands for its own record, below the row it hangs under.
  const QModelIndex grouped = t.list().index(0, 0);
  const QModelIndex member = t.list().index(0, 0, grouped);
  ASSERT_TRUE(member.isValid());
  t.w->FileList().selectionModel()->select(member, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  t.w->FileList().selectionModel()->select(t.list().index(1, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(t.w->FileList().SelectedRecords(),
            (std::vector<PMFT_RECORD>{t.list().Row(member), t.list().Row(t.list().index(1, 0))}));

  only->setChecked(true);
  t.Wait();
  EXPECT_EQ(t.Names(), (std::vector<QString>{"a (1).txt", "a - copy.txt", "a.txt", "t.bin", "t.bin"}));

  // By date as well: the copy five seconds younger leaves the group.
  t.w->cbDups->setCurrentIndex(engine::dmNameSizeDate);
  t.Wait();
  EXPECT_EQ(t.Grouped(), engine::dmNameSizeDate);
  EXPECT_EQ(t.s.a1->DupFiles, nullptr);
  EXPECT_EQ(t.s.a->DupFiles->dupcount, 1);
  EXPECT_EQ(t.Names(), (std::vector<QString>{"a - copy.txt", "a.txt", "t.bin", "t.bin"}));

  // No mode: nothing shown of the groups, which stay for a return to the same mode.
  t.w->cbDups->setCurrentIndex(engine::dmNone);
  EXPECT_FALSE(only->isEnabled());
  EXPECT_TRUE(t.w->FileList().isColumnHidden(engine::fcDupSize));
  EXPECT_FALSE(t.w->FileList().rootIsDecorated());
  t.Wait();
  EXPECT_EQ(t.Names().size(), 6u);
  EXPECT_EQ(t.list().rowCount(t.list().index(0, 0)), 0);
  const int searches = t.searches;
  t.w->cbDups->setCurrentIndex(engine::dmNameSizeDate);
  t.Wait();
  EXPECT_EQ(t.searches, searches);
  EXPECT_EQ(t.s.a->DupFiles->dupcount, 1);
  EXPECT_EQ(t.list().rowCount(t.list().index(0, 0)), t.list().Row(t.list().index(0, 0))->DupFiles ? 1 : 0);
}

TEST(MainWindowDuplicates, CancelResetsTheModeAndClearsEveryGroup) {
  TWindow t;
  t.Build();
  t.w->cbDups->setCurrentIndex(engine::dmNameSize);
  t.Wait();
  ASSERT_NE(t.s.a->DupFiles, nullptr);
  t.w->cbDups->setCurrentIndex(engine::dmNameSizeDate);
  t.w->timFilterTimer();
  ASSERT_TRUE(t.w->IsFindingDuplicates());
  t.w->btnCancel->click();
  t.Wait();
  // No record keeps a group of the older mode, and the box says so.
  for (PMFT_RECORD r : t.s.All()) EXPECT_EQ(r->DupFiles, nullptr);
  EXPECT_EQ(t.w->cbDups->currentIndex(), engine::dmNone);
  EXPECT_EQ(t.Grouped(), engine::dmNone);
  EXPECT_FALSE(t.w->cbDupsOnly->isEnabled());
  EXPECT_FALSE(t.w->btnScan->isHidden());
  // The list was still built, without groups.
  EXPECT_EQ(t.Names().size(), 6u);
  // Choosing the mode again groups again.
  t.w->cbDups->setCurrentIndex(engine::dmNameSizeDate);
  t.Wait();
  EXPECT_EQ(t.Grouped(), engine::dmNameSizeDate);
  EXPECT_NE(t.s.a->DupFiles, nullptr);
}

TEST(MainWindowDuplicates, ApplyFilterAndClearedResultsDropTheGroups) {
  TWindow t;
  t.w->cbDups->setCurrentIndex(engine::dmNameSize);
  t.Build();
  ASSERT_NE(t.s.t1->DupFiles, nullptr);
  t.w->actApplyFilterExecute();
  for (PMFT_RECORD r : t.s.All()) EXPECT_EQ(r->DupFiles, nullptr);
  EXPECT_EQ(t.Grouped(), engine::dmNone);
  EXPECT_EQ(t.list().rowCount(), 0);
  // The next build groups the new totals.
  t.Build();
  EXPECT_NE(t.s.t1->DupFiles, nullptr);

  // A refresh after a roll-up: the groups go and the list on show comes back regrouped.
  t.Build();
  ASSERT_NE(t.s.t1->DupFiles, nullptr);
  const int searches = t.searches;
  t.w->ResetDuplicateGroups(true);
  EXPECT_EQ(t.s.t1->DupFiles, nullptr);
  t.Wait();
  EXPECT_EQ(t.searches, searches + 1);
  EXPECT_NE(t.s.t1->DupFiles, nullptr);
  EXPECT_EQ(t.list().rowCount(), 6);
  // Without groups there is nothing to redo.
  t.w->cbDups->setCurrentIndex(engine::dmNone);
  t.Wait();
  engine::ClearDuplicateGroups({t.s.one.operator->(), t.s.two.operator->()});
  t.w->ResetDuplicateGroups(true);
  EXPECT_FALSE(t.w->timFilter->isActive());
  EXPECT_EQ(t.list().rowCount(), 6);
  t.w->cbDups->setCurrentIndex(engine::dmNameSize);
  t.Wait();

  // Results going away while a search runs stop it first.
  t.w->actApplyFilterExecute();
  t.w->GetLargesFiles();
  ASSERT_TRUE(t.w->IsFindingDuplicates());
  t.w->ScanHooks.ClearViews();
  EXPECT_FALSE(t.w->IsFindingDuplicates());
  EXPECT_FALSE(t.w->IsFileListBuilding());
  EXPECT_FALSE(t.w->btnScan->isHidden());
}

// A copy removed on disk: the monitors' refresh lets go of the groups and the list on show
// comes back grouped without it.
TEST(MainWindowDuplicates, ARefreshAfterADeletionRegroups) {
  platform::InitializeFoldTable();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"a.txt", "a (1).txt"}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'x'));
  }
  mainwindow::TfrmQuarnelMain w{mainwindow::TMainWindowStart()};
  w.cbDrive->addItem("Choose a folder...", mainwindow::kSourceChooseFolder);
  w.cbDrive->setCurrentIndex(w.cbDrive->count() - 1);
  w.ScanHooks.PickScanFolder = [&](const QString&) { return dir.path(); };
  w.btnScan->click();
  ASSERT_FALSE(w.Readers().empty());
  if (w.FolderMonitors().ActiveMonitors() != 1) GTEST_SKIP() << "no folder monitor here";
  const auto record = [&](std::u16string_view name) -> PMFT_RECORD {
    for (PMFT_RECORD r : w.Readers()[0]->FFileList)
      if (r && r->Name() == name) return r;
    return nullptr;
  };
  w.DuplicateSearch().SetPollInterval(1);
  w.cbDups->setCurrentIndex(engine::dmNameSize);
  w.PageControl1->setCurrentWidget(w.tsFiles);
  const auto settled = [&] {
    return !w.IsFileListBuilding() && !w.timFilter->isActive() && !w.IsFindingDuplicates();
  };
  ASSERT_TRUE(quarnel::test::WaitUntil(settled));
  ASSERT_NE(record(u"a.txt")->DupFiles, nullptr);

  ASSERT_TRUE(QFile::remove(dir.filePath("a (1).txt")));
  ASSERT_TRUE(quarnel::test::WaitUntil([&] { return w.FolderMonitors().RollUps() > 0; }));
  ASSERT_TRUE(quarnel::test::WaitUntil([&] { return settled() && w.FileList().Model().rowCount() == 2; }));
  EXPECT_TRUE(record(u"a (1).txt")->Deleted);
  EXPECT_EQ(record(u"a.txt")->DupFiles, nullptr);
  EXPECT_EQ(record(u"a (1).txt")->DupFiles, nullptr);
  EXPECT_EQ(w.cbDups->currentIndex(), engine::dmNameSize);
}

TEST(MainWindowDuplicates, SearchMatchesAreMarkedInNamesAndPaths) {
  TWindow t;
  t.w->edFileSearch->setText("A");
  t.Build();
  views::TFileListModel& m = t.list();
  ASSERT_TRUE(m.HighlightRanges);
  EXPECT_EQ(m.HighlightRanges(*t.s.other, engine::fcName, "other.dat"), (TTextRanges{{7, 1}}));
  // By name, the folders of the path stay plain; by path, they are searched too.
  EXPECT_EQ(m.HighlightRanges(*t.s.a, engine::fcPath, "/one/a.txt"), (TTextRanges{{5, 1}}));
  // A term that names a path searches whole paths whatever the choice says.
  t.w->edFileSearch->setText("one/");
  t.Wait();
  EXPECT_EQ(m.HighlightRanges(*t.s.a, engine::fcPath, "/one/a.txt"), (TTextRanges{{1, 4}}));
  t.w->edFileSearch->setText("A");
  t.w->rbMatchPath->setChecked(true);
  t.Wait();
  EXPECT_EQ(m.HighlightRanges(*t.s.a, engine::fcPath, "/one/a.txt"), (TTextRanges{{5, 1}}));
  t.w->edFileSearch->setText("o");
  t.Wait();
  EXPECT_EQ(m.HighlightRanges(*t.s.a, engine::fcPath, "/one/a.txt"), (TTextRanges{{1, 1}}));

  // Drawn: the marked letters come out in the highlight colour.
  t.w->show();
  t.w->PageControl1->setCurrentWidget(t.w->tsFiles);
  t.Wait();
  TFileListView& view = t.w->FileList();
  view.header()->resizeSection(engine::fcName, 200);
  QApplication::processEvents();
  const QImage image = view.viewport()->grab().toImage();
  const QColor mark = HighlightColor(false);
  int marked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < std::min(200, image.width()); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - mark.red()) + std::abs(c.green() - mark.green()) +
              std::abs(c.blue() - mark.blue()) <
          40)
        ++marked;
    }
  EXPECT_GT(marked, 10);
}

}  // namespace
}  // namespace quarnel::views
