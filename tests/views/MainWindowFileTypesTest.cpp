// The file-type list inside the main window: the statistics after loading, the deferred
// type-name look-up, Select, Show File Types, the batch run's filters and the colours.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/TreemapPalette.h"
#include "platform/text/FoldTable.h"
#include "tests/mainwindow/WaitUntil.h"
#include "tests/views/TreeViewFixture.h"
#include "tests/views/WindowAccess.h"
#include "views/TExtListView.h"
#include "views/TFileAssociationDetails.h"

namespace quarnel::mainwindow {
namespace {

using views::test::TSample;

// Takes the extensions in row order, so comparing the result checks the sorting as well as the
// content.
std::vector<QString> Exts(const views::TExtListModel& m) {
  std::vector<QString> out;
  for (const views::TExtNodeData& r : m.Rows()) out.push_back(r.Ext);
  return out;
}

// A window holding the sample's reader with its tree loaded.
struct TWindow {
  // Owns the reader and the records that the window's tree nodes point to, so it has to outlive
  // the window.
  TSample s;
  std::unique_ptr<TfrmQuarnelMain> w;
  explicit TWindow(TMainWindowStart start = {}) {
    platform::InitializeFoldTable();
    w = std::make_unique<TfrmQuarnelMain>(std::move(start));
    // The window's list gets a unique_ptr to a reader it does not own. The destructor must release
    // it again, or the reader would be deleted twice.
    TfrmQuarnelMainTestAccess::m(*w).push_back(std::unique_ptr<engine::TNTFS_FILES>(&s.f.R()));
    w->TreeLoading().LoadTree();
  }
  // The order matters: the tree nodes go while their records still exist, then the borrowed reader
  // is let go, and only then is the window destroyed. back() relies on the fixture's reader still
  // being the last one in the list.
  ~TWindow() {
    w->TreeLoading().FreeFileNodes();
    (void)TfrmQuarnelMainTestAccess::m(*w).back().release();  // the fixture owns its reader
    w.reset();
  }
  views::TExtListModel& list() { return w->FileTypeList().Model(); }
};

TEST(MainWindowFileTypes, BuildsTheStatisticsRowsAndRanks) {
  TWindow t;
  ASSERT_EQ(static_cast<QTreeView*>(&t.w->FileTypeList()), t.w->vstExt);
  t.w->BuildExtSizes();
  // The list starts sorted by allocation, descending.
  EXPECT_EQ(Exts(t.list()), (std::vector<QString>{".txt", ".bin", ".dat"}));
  // Allocation and size disagree here on purpose: .txt holds 16384 of 28672 allocated bytes, about
  // 57%, but only 600 of 6650 bytes in size, about 9%. It leads the rows only because they are
  // sorted by allocation.
  const views::TExtNodeData& txt = t.list().Rows()[0];
  EXPECT_EQ(txt.Size, 600u);
  EXPECT_EQ(txt.Count, 3);
  EXPECT_FLOAT_EQ(txt.PercentSize, float(600.0 / 6650.0 * 100.0));
  EXPECT_FLOAT_EQ(txt.PercentAllocated, float(16384.0 / 28672.0 * 100.0));
  // The ranks go by size and not by the list's order, so .bin comes before .txt. There are twelve
  // entries even with three types; the fourth already holds the filler "*".
  const std::vector<std::u16string> top = t.w->ExtSizesTop12();
  ASSERT_EQ(top.size(), 12u);
  EXPECT_EQ(top[0], u".bin");
  EXPECT_EQ(top[1], u".txt");
  EXPECT_EQ(top[2], u".dat");
  EXPECT_EQ(top[3], u"*");

  // Size ranks colour the files; the rebuild empties the colour cache.
  EXPECT_EQ(t.w->GetFileColor(u"x.TXT"), t.w->tm_pallete[1]);
  // Index 1 is the colour of .txt, second by size. y.txt was not asked for before, yet it gets the
  // old colour, because x.TXT filled the cache for their shared extension, whatever its case.
  t.w->tm_pallete[1] = 0x123456;
  EXPECT_NE(t.w->GetFileColor(u"y.txt"), 0x123456u);  // still the cached colour
  t.w->BuildExtSizes();
  EXPECT_EQ(t.w->GetFileColor(u"y.txt"), 0x123456u);

  // Cleared results take the rows and the ranks with them.
  t.w->ClearExtSizes();
  EXPECT_TRUE(t.list().Rows().empty());
  EXPECT_TRUE(t.w->ExtSizesTop12().empty());
}

TEST(MainWindowFileTypes, DefaultPaletteAndGroups) {
  TWindow t;
  EXPECT_EQ(t.w->tm_pallete, DefaultTreemapPalette());
  EXPECT_EQ(t.w->tm_pallete[12], 0x484848u);
  EXPECT_TRUE(t.w->bColorBySize);
  t.w->bColorBySize = false;
  t.w->BuildExtSizes();
  // With colouring by size off, the colour comes from fixed extension groups and not from the
  // ranks. A name without an extension falls to the last entry, 12, whose extension list is empty.
  EXPECT_EQ(t.w->GetFileColor(u"backup.TAR"), t.w->tm_pallete[3]);
  EXPECT_EQ(t.w->GetFileColor(u"Makefile"), t.w->tm_pallete[12]);
  EXPECT_EQ(t.w->tm_fileextensions[12], u"");
}

TEST(MainWindowFileTypes, PaintingQueuesNamesAndOneLookUpFollows) {
  TWindow t;
  t.w->BuildExtSizes();
  views::TFileAssociationDetails& fass = t.w->FileTypes();
  // Building the statistics queues no look-up by itself; that takes a paint, so the set stays
  // empty until the window is shown.
  EXPECT_TRUE(fass.Extensions().isEmpty());
  t.w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(t.w.get()));
  // The paint only queues; the timer's one look-up fills the names and icons.
  ASSERT_TRUE(quarnel::test::WaitUntil([&] { return fass.Extensions().contains(".TXT"); }, 5000));
  // Names can arrive before their icons, so this waits until the timer is idle and there is one
  // image for each extension.
  ASSERT_TRUE(quarnel::test::WaitUntil(
      [&] { return !t.w->timFass->isActive() && fass.Images().size() == size_t(fass.Extensions().size()); },
      5000));
  // The extensions are kept in capitals, but a description is found by the lower-case spelling
  // too.
  EXPECT_FALSE(fass.Description(".txt").isEmpty());
  EXPECT_TRUE(fass.Extensions().contains(".DAT"));
}

TEST(MainWindowFileTypes, SelectPicksTheRowsFilesInTheTree) {
  TWindow t;
  t.w->BuildExtSizes();
  t.w->show();
  views::TFolderTreeView& tree = t.w->FolderTree();
  const struct {
    QString ext;
    size_t files;
  } cases[] = {{".txt", 3}, {".bin", 2}};
  for (const auto& c : cases) {
    int row = -1;
    for (size_t i = 0; i < t.list().Rows().size(); ++i)
      if (t.list().Rows()[i].Ext == c.ext) row = int(i);
    ASSERT_GE(row, 0);
    // The command reads its row from this property of the pop-up, so the test can trigger it
    // without opening the menu.
    t.w->popExt->setProperty("tag", row);
    t.w->mnuExtSelect->trigger();
    EXPECT_EQ(t.w->FileTypeList().SelectedRow(), row);
    size_t files = 0;
    for (views::TTreeNode* n : tree.Model().SelectedNodes()) {
      if (n->Data.MFTRec->IsFolder()) continue;  // the focused row counts as selected too
      EXPECT_TRUE(QString::fromStdU16String(std::u16string(n->Data.MFTRec->Name()))
                      .endsWith(c.ext, Qt::CaseInsensitive));
      ++files;
    }
    EXPECT_EQ(files, c.files) << c.ext.toStdString();
    EXPECT_TRUE(t.w->sbTreePanels[0]->text().contains(QString::number(c.files)))
        << t.w->sbTreePanels[0]->text().toStdString();
  }
}

TEST(MainWindowFileTypes, ShowFileTypesHidesAndRebuilds) {
  TWindow t;
  t.w->show();
  ASSERT_TRUE(t.w->actShowFileTypes->isChecked());
  t.w->actShowFileTypes->trigger();
  EXPECT_FALSE(t.w->actShowFileTypes->isChecked());
  EXPECT_FALSE(t.w->panExt->isVisible());
  // Handle 1 is the one between the splitter's first two widgets; it has to go with the panel, or
  // a bare grip would remain.
  EXPECT_FALSE(t.w->spExt->handle(1)->isVisible());
  EXPECT_TRUE(t.list().Rows().empty());
  t.w->actShowFileTypes->trigger();
  EXPECT_TRUE(t.w->panExt->isVisible());
  EXPECT_TRUE(t.w->spExt->handle(1)->isVisible());
  EXPECT_EQ(t.list().Rows().size(), 3u);  // no treemap picture yet: the list was filled
}

TEST(MainWindowFileTypes, BatchRunCountsOnlyWhatItsFiltersLetThrough) {
  const struct {
    std::u16string include, exclude;
    // .bin sits between the other two by allocation, so a run that filters it out leaves .txt and
    // then .dat. A bar separates patterns, case is ignored and an empty filter lets everything
    // through.
    std::vector<QString> want;  // in the list's allocation order
  } cases[] = {
      {u"", u"*.bin", {".txt", ".dat"}},
      {u"*.TXT|*.dat", u"", {".txt", ".dat"}},
      {u"docs/*", u"", {".txt", ".dat"}},
      {u"", u"", {".txt", ".bin", ".dat"}},
  };
  for (const auto& c : cases) {
    TMainWindowStart start;
    start.BatchMode = true;
    start.Filter = c.include;
    start.FilterExclude = c.exclude;
    TWindow t(std::move(start));
    t.w->BuildExtSizes();
    // Copying the UTF-16 filter char by char is enough for the failure text because these patterns
    // are plain ASCII.
    EXPECT_EQ(Exts(t.list()), c.want) << std::string(c.include.begin(), c.include.end());
  }
  // A window run ignores the start-up filters.
  TMainWindowStart windowed;
  // If this filter were applied, one row would be left; three rows show that it was not.
  windowed.Filter = u"*.dat";
  TWindow t(std::move(windowed));
  t.w->BuildExtSizes();
  EXPECT_EQ(t.list().Rows().size(), 3u);
}

}  // namespace
}  // namespace quarnel::mainwindow
