// The file view: its model's rows and cells, and the list inside the main window (builds,
// search, row limit, header rule, typing, totals).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "mainwindow/SearchHistory.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "platform/text/FoldTable.h"
#include "tests/mainwindow/WaitUntil.h"
#include "tests/views/TreeViewFixture.h"
#include "tests/views/WindowAccess.h"
#include "views/TFileListView.h"

namespace quarnel::views {
namespace {

using engine::PMFT_RECORD;
using test::TSample;

std::vector<QString> Names(const TFileListModel& m) {
  std::vector<QString> out;
  for (int r = 0; r < m.rowCount(); ++r) out.push_back(m.index(r, 0).data().toString());
  return out;
}

void Number(TSample& s) {
  int32_t i = 1;
  s.f->SetNameSortIndex(s.root, i);
}

TEST(FileListModel, CellsOfFilesFoldersDeletedAndUncountedRecords) {
  TSample s;
  Number(s);
  s.dd->DoNotCountFlag = true;
  s.b->ModifiedDate = 45000.5;  // 2023-03-15 12:00 UTC
  TFileListModel model;
  model.Display = test::WindowDisplay();
  model.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
  auto tester = test::WatchModel(model);
  model.SetRows({s.b, s.dd, s.docs, s.top});
  model.SetDriveTotals(6650, 28672);
  ASSERT_EQ(model.rowCount(), 4);
  ASSERT_EQ(model.columnCount(), engine::kFileColumnCount);
  EXPECT_FALSE(model.hasChildren(model.index(0, 0)));

  const TTreeDisplay& d = model.Display;
  const auto cell = [&](int row, int column) { return model.index(row, column).data().toString(); };
  EXPECT_EQ(cell(0, engine::fcName), "B.txt");
  EXPECT_EQ(cell(0, engine::fcSize), d.FormatSize(300));
  EXPECT_EQ(cell(0, engine::fcAllocated), d.FormatSize(4096));
  EXPECT_EQ(cell(0, engine::fcAttributes), d.GetAttributeLetters(0x21));
  EXPECT_EQ(cell(0, engine::fcPath), "/data/docs/B.txt");
  EXPECT_EQ(cell(0, engine::fcModified), "3/15/23 12:00:00 PM");
  EXPECT_EQ(cell(0, engine::fcDupCount), "");
  EXPECT_EQ(cell(0, engine::fcDupSize), "");
  // The percent follows the allocation unless the list is sorted by size.
  EXPECT_EQ(cell(0, engine::fcPercent), "14.3 %");
  model.SetSortState(engine::fcSize, Qt::DescendingOrder);
  EXPECT_EQ(cell(0, engine::fcPercent), "4.5 %");
  // An extra hard-link name shows its own sizes, its allocation in brackets.
  EXPECT_EQ(cell(1, engine::fcAllocated), "(" + d.FormatSize(0) + ")");
  EXPECT_EQ(cell(1, engine::fcSize), d.FormatSize(50));
  // A folder shows its totals; a date with day part 0 shows nothing.
  EXPECT_EQ(cell(2, engine::fcSize), d.FormatSize(s.docs->SubFoldersTotSize));
  s.docs->ModifiedDate = 0.75;
  EXPECT_EQ(cell(2, engine::fcModified), "");

  for (int c = 0; c < engine::kFileColumnCount; ++c) {
    const bool right = c == 1 || c == 2 || c == 5 || c == 7 || c == 8;
    const auto align = model.index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    EXPECT_EQ(bool(align & Qt::AlignRight), right) << c;
  }
  EXPECT_EQ(model.headerData(engine::fcPercent, Qt::Horizontal).toString(), "Percent of Drive");
  EXPECT_EQ(model.headerData(engine::fcDupSize, Qt::Horizontal).toString(), "Dup Size");

  // Removed on disk: struck out in red, no share of the drive.
  s.top->Deleted = true;
  EXPECT_EQ(cell(3, engine::fcPercent), "0.0 %");
  EXPECT_TRUE(model.index(3, engine::fcSize).data(Qt::FontRole).value<QFont>().strikeOut());
  EXPECT_EQ(model.index(3, engine::fcName).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  EXPECT_FALSE(model.index(0, engine::fcSize).data(Qt::FontRole).isValid());

  // The all-rows sort keeps the selection's records.
  QItemSelectionModel sel(&model);
  sel.setCurrentIndex(model.index(3, 0), QItemSelectionModel::ClearAndSelect);
  model.sort(engine::fcName, Qt::AscendingOrder);
  EXPECT_EQ(Names(model), (std::vector<QString>{"B.txt", "d.dat", "docs", "top.bin"}));
  EXPECT_EQ(model.Row(sel.currentIndex()), s.top);
}

// A window holding the sample's reader with its tree loaded.
struct TWindow {
  TSample s;
  std::unique_ptr<mainwindow::TfrmQuarnelMain> w;
  TWindow() {
    platform::InitializeFoldTable();
    Number(s);
    w = std::make_unique<mainwindow::TfrmQuarnelMain>(mainwindow::TMainWindowStart{});
    mainwindow::TfrmQuarnelMainTestAccess::m(*w).push_back(std::unique_ptr<engine::TNTFS_FILES>(&s.f.R()));
    w->TreeLoading().LoadTree();
  }
  ~TWindow() {
    w->TreeLoading().FreeFileNodes();
    (void)mainwindow::TfrmQuarnelMainTestAccess::m(*w).back().release();  // the fixture owns its reader
    w.reset();
  }
  TFileListModel& list() { return w->FileList().Model(); }
  // Builds the list and lets its slices run to the end.
  void Build() {
    w->GetLargesFiles();
    Wait();
  }
  void Wait() {
    ASSERT_TRUE(
        quarnel::test::WaitUntil([this] { return !w->IsFileListBuilding() && !w->timFilter->isActive(); }));
  }
};

TEST(MainWindowFiles, TheFirstVisitBuildsTheListInTheDefaultOrderWithTotals) {
  TWindow t;
  EXPECT_EQ(static_cast<QTreeView*>(&t.w->FileList()), t.w->vstFiles);
  EXPECT_EQ(t.list().rowCount(), 0);
  t.w->PageControl1->setCurrentWidget(t.w->tsFiles);
  t.Wait();
  // Allocated, largest first; ties in name order.
  EXPECT_EQ(Names(t.list()),
            (std::vector<QString>{"c.txt", "deep.bin", "a.txt", "B.txt", "top.bin", "d.dat"}));
  EXPECT_EQ(t.w->sbFilesPanels[2]->text(), QStringLiteral("(6 files  Total Size: %1  Allocated: %2)")
                                               .arg(t.w->FormatSize(6650), t.w->FormatSize(28672)));
  EXPECT_TRUE(t.w->actScan->isEnabled());
  EXPECT_TRUE(t.w->vstFiles->updatesEnabled());

  // Two rows selected: their count and sums.
  t.w->FileList().selectionModel()->select(t.list().index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
  t.w->FileList().selectionModel()->select(t.list().index(4, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(t.w->sbFilesPanels[0]->text(), QStringLiteral("Selected Files: 2  Total Size: %1  Allocated: %2")
                                               .arg(t.w->FormatSize(1200), t.w->FormatSize(12288)));

  // The results going away take the list with them.
  t.w->ScanHooks.ClearViews();
  EXPECT_EQ(t.list().rowCount(), 0);
  EXPECT_EQ(t.w->sbFilesPanels[2]->text(), "");
}

TEST(MainWindowFiles, SearchLimitAndFoldersNarrowTheList) {
  struct Case {
    QString text;
    int limitItem;  // 0 ALL, 1 100, 2 1000
    bool folders, entirePath;
    std::vector<QString> names;
  };
  const Case cases[] = {
      {"*.txt", 1, false, false, {"c.txt", "a.txt", "B.txt"}},
      {"", 0, false, false, {"c.txt", "deep.bin", "a.txt", "B.txt", "top.bin", "d.dat"}},
      {"docs", 2, false, false, {}},
      {"docs", 2, true, false, {"docs"}},
      {"=folder sub", 2, false, false, {"sub", "sub2"}},
      // A separator makes a path term even with names chosen.
      {"docs/", 2, false, false, {"c.txt", "a.txt", "B.txt", "d.dat"}},
      {"inner", 2, false, true, {"deep.bin"}},
      {"inner", 2, false, false, {}},
      {"S>=1000", 2, false, false, {"deep.bin", "top.bin"}},
      {"D.DAT|TOP", 2, false, false, {"top.bin", "d.dat"}},
      // No valid size: nothing is listed (the error is told, see below).
      {"S>abc", 2, false, false, {}},
  };
  TWindow t;
  for (const Case& c : cases) {
    t.w->edFileSearch->setText(c.text);
    t.w->cbMaxFiles->setCurrentIndex(c.limitItem);
    t.w->cbShowFolders->setChecked(c.folders);
    (c.entirePath ? t.w->rbMatchPath : t.w->rbMatchFilename)->setChecked(true);
    t.Build();
    EXPECT_EQ(Names(t.list()), c.names) << c.text.toStdString();
  }
}

// A search that cannot mean what it says lists nothing, tells why in the status line and
// marks the box; a good search afterwards clears the mark and lists again.
TEST(MainWindowFiles, ABadSearchIsToldAndTheBoxMarked) {
  struct Case {
    QString text;
    QString error;  // empty: no error
  };
  const Case cases[] = {
      {">10XB", "Filter error at character 1: no size or date after the comparison"},
      {"*.txt /[abc/", "Filter error at character 12: the regular expression is not valid ("},
      {"*.txt", ""},
  };
  TWindow t;
  const QColor normal = t.w->edFileSearch->palette().color(QPalette::Base);
  for (const Case& c : cases) {
    t.w->edFileSearch->setText(c.text);
    t.Build();
    const QString status = t.w->sbFilesPanels[2]->text();
    if (c.error.isEmpty()) {
      EXPECT_EQ(t.list().rowCount(), 3) << c.text.toStdString();
      EXPECT_TRUE(status.startsWith("(3 files")) << status.toStdString();
      EXPECT_EQ(t.w->edFileSearch->palette().color(QPalette::Base), normal);
      EXPECT_TRUE(t.w->edFileSearch->toolTip().isEmpty());
    } else {
      EXPECT_EQ(t.list().rowCount(), 0) << c.text.toStdString();
      EXPECT_TRUE(status.startsWith(c.error)) << status.toStdString();
      EXPECT_NE(t.w->edFileSearch->palette().color(QPalette::Base), normal);
      EXPECT_EQ(t.w->edFileSearch->toolTip(), status);
    }
  }
}

// One cell painted alone on white, the width given.
QImage PaintCell(QTreeView& view, const QModelIndex& index, int width) {
  QStyleOptionViewItem option;
  option.initFrom(&view);
  option.widget = &view;
  option.font = view.font();
  option.fontMetrics = QFontMetrics(view.font());
  option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
  option.rect = QRect(0, 0, width, 24);
  option.textElideMode = view.textElideMode();
  QImage image(width, 24, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  view.itemDelegate()->paint(&p, option, index);
  return image;
}

int LeftmostInk(const QImage& image) {
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (qGray(image.pixel(x, y)) < 160) return x;
  return -1;
}

bool RedAtLeftEdge(const QImage& image) {
  const QRgb px = image.pixel(0, 12);
  return qRed(px) > 200 && qGreen(px) < 60 && qBlue(px) < 60;
}

// A name without an icon starts where the names beside icons start; a number too wide for its
// column keeps its digits, cut at the left, with the red mark instead of "...".
TEST(MainWindowFiles, NamesLineUpAndCutNumbersAreMarked) {
  TWindow t;
  t.w->edFileSearch->setText("top.bin");
  t.Build();
  ASSERT_EQ(t.list().rowCount(), 1);
  QTreeView& view = t.w->FileList();
  const QModelIndex name = t.list().index(0, engine::fcName);
  ASSERT_FALSE(name.data(Qt::DecorationRole).isValid());  // no type icons in the test
  EXPECT_GE(LeftmostInk(PaintCell(view, name, 200)), 16);

  const QModelIndex size = t.list().index(0, engine::fcSize);
  EXPECT_FALSE(RedAtLeftEdge(PaintCell(view, size, 200)));
  const QImage narrow = PaintCell(view, size, 14);
  EXPECT_TRUE(RedAtLeftEdge(narrow));
}

// The first rows show while the build still runs; the finished list then holds them all.
TEST(MainWindowFiles, FirstRowsShowWhileTheBuildRuns) {
  TWindow t;
  t.w->FileListSliceRecords = 2;
  t.w->GetLargesFiles();
  t.w->findChild<QTimer*>(QStringLiteral("timGet100Slices"))->stop();  // the slices by hand
  int slices = 0;
  while (t.list().rowCount() == 0 && t.w->IsFileListBuilding() && slices < 50) {
    mainwindow::TfrmQuarnelMainTestAccess::Get100Slice(*t.w);
    ++slices;
  }
  ASSERT_TRUE(t.w->IsFileListBuilding());
  EXPECT_GT(t.list().rowCount(), 0);
  EXPECT_TRUE(t.w->vstFiles->updatesEnabled());
  while (t.w->IsFileListBuilding()) mainwindow::TfrmQuarnelMainTestAccess::Get100Slice(*t.w);
  EXPECT_EQ(Names(t.list()),
            (std::vector<QString>{"c.txt", "deep.bin", "a.txt", "B.txt", "top.bin", "d.dat"}));
}

TEST(MainWindowFiles, DeletedRecordsStayAndFilteredOnesNeverShow) {
  TWindow t;
  t.s.top->Deleted = true;
  t.s.a->Filtered = true;
  t.Build();
  EXPECT_EQ(Names(t.list()), (std::vector<QString>{"c.txt", "deep.bin", "B.txt", "top.bin", "d.dat"}));
}

TEST(MainWindowFiles, HeaderClickRebuildsWithALimitAndSortsInPlaceWithAll) {
  TWindow t;
  t.Build();
  // With a limit the top rows are taken again in the new order.
  t.w->vstFilesHeaderClick(engine::fcSize);
  EXPECT_EQ(t.list().SortDirection(), Qt::DescendingOrder);
  t.Wait();
  EXPECT_EQ(Names(t.list()),
            (std::vector<QString>{"deep.bin", "top.bin", "B.txt", "c.txt", "a.txt", "d.dat"}));
  t.w->vstFilesHeaderClick(engine::fcSize);
  t.Wait();
  EXPECT_EQ(Names(t.list()),
            (std::vector<QString>{"d.dat", "a.txt", "c.txt", "B.txt", "top.bin", "deep.bin"}));

  // With every row loaded the click sorts what is there, at once.
  t.w->cbMaxFiles->setCurrentIndex(0);
  t.Wait();
  t.w->vstFilesHeaderClick(engine::fcName);
  EXPECT_FALSE(t.w->timFilter->isActive());
  EXPECT_EQ(t.list().SortDirection(), Qt::AscendingOrder);
  EXPECT_EQ(Names(t.list()),
            (std::vector<QString>{"a.txt", "B.txt", "c.txt", "d.dat", "deep.bin", "top.bin"}));
}

TEST(MainWindowFiles, TypingDuringABuildStopsItAndRebuildsWithTheNewText) {
  TWindow t;
  t.Build();
  t.w->FileListSliceRecords = 1;
  t.w->GetLargesFiles();
  ASSERT_TRUE(t.w->IsFileListBuilding());
  t.w->edFileSearch->setText("deep");
  EXPECT_TRUE(t.w->timFilter->isActive());
  // A tick while the build runs only asks it to stop; it keeps what it took.
  t.w->timFilterTimer();
  EXPECT_TRUE(t.w->timFilter->isActive());
  ASSERT_TRUE(quarnel::test::WaitUntil([&] { return !t.w->IsFileListBuilding(); }));
  EXPECT_LT(t.list().rowCount(), 6);
  // The next tick builds with the new text.
  t.Wait();
  EXPECT_EQ(Names(t.list()), (std::vector<QString>{"deep.bin"}));
}

TEST(MainWindowFiles, KeysTypedInTheListGoToTheSearchBox) {
  TWindow t;
  t.w->show();
  t.Build();
  t.w->edFileSearch->setText("de");
  t.Wait();
  t.w->vstFiles->setFocus();
  QTest::keyClick(t.w->vstFiles, Qt::Key_E);
  EXPECT_EQ(t.w->edFileSearch->text(), "dee");
  EXPECT_TRUE(t.w->edFileSearch->hasFocus());
  // Ctrl with the pad's plus is no text and stays in the list.
  t.w->vstFiles->setFocus();
  QTest::keyClick(t.w->vstFiles, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(t.w->edFileSearch->text(), "dee");
  t.w->btnClear->click();
  EXPECT_EQ(t.w->edFileSearch->text(), "");
}

TEST(SearchHistory, LeavingABoxRemembersItsText) {
  QComboBox combo;
  mainwindow::ResetSearchHistory(&combo);
  const auto items = [&] {
    std::vector<QString> out;
    for (int i = 0; i < combo.count(); ++i) out.push_back(combo.itemText(i));
    return out;
  };
  const QString clear = mainwindow::ClearHistoryText();
  EXPECT_EQ(mainwindow::RememberSearchText(&combo, "  *.txt  |  *.doc "), "  *.txt|*.doc ");
  EXPECT_EQ(mainwindow::RememberSearchText(&combo, "abc"), "abc");
  EXPECT_EQ(items(), (std::vector<QString>{"abc", "*.txt|*.doc", clear}));
  // Blank text is not kept; known text moves up, whatever its letter case.
  mainwindow::RememberSearchText(&combo, "   ");
  mainwindow::RememberSearchText(&combo, "*.TXT|*.DOC");
  EXPECT_EQ(items(), (std::vector<QString>{"*.txt|*.doc", "abc", clear}));
  // At most 19 texts; the oldest goes, the clear item stays last.
  for (int i = 0; i < 25; ++i) mainwindow::RememberSearchText(&combo, QString::number(i));
  ASSERT_EQ(combo.count(), 20);
  EXPECT_EQ(combo.itemText(0), "24");
  EXPECT_EQ(combo.itemText(18), "6");
  EXPECT_EQ(combo.itemText(19), clear);
  EXPECT_EQ(combo.itemData(19).toInt(), 1);
}

TEST(MainWindowFiles, ChoosingFromAHistoryFillsTheBoxOrClearsIt) {
  TWindow t;
  int saved = 0;
  t.w->SaveSettings = [&] { ++saved; };
  QComboBox* combo = t.w->cbFileSearch;
  mainwindow::ResetSearchHistory(combo);
  mainwindow::RememberSearchText(combo, "one");
  mainwindow::RememberSearchText(combo, "two");
  t.w->cbFileSearchChange(t.w->edFileSearch, combo, 1);
  EXPECT_EQ(t.w->edFileSearch->text(), "one");
  EXPECT_EQ(combo->itemText(0), "one");
  EXPECT_EQ(saved, 1);
  t.w->cbFileSearchChange(t.w->edFileSearch, combo, combo->count() - 1);
  EXPECT_EQ(combo->count(), 1);
  EXPECT_EQ(saved, 2);
  // A disabled box takes nothing.
  mainwindow::RememberSearchText(t.w->cbFilterInclude, "x");
  t.w->edFilterInclude->setEnabled(false);
  t.w->cbFileSearchChange(t.w->edFilterInclude, t.w->cbFilterInclude, 0);
  EXPECT_EQ(t.w->edFilterInclude->text(), "");
}

}  // namespace
}  // namespace quarnel::views
