// The treemap drawing inside the main window: PNG files, the strips of several sources and
// their free space, the tree's sort, grey images, the screen picture and its redraw rules.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include "app/ui/MessageBox.h"
#include "mainwindow/SourceKind.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "platform/text/FoldTable.h"
#include "tests/views/TreeViewFixture.h"
#include "tests/views/WindowAccess.h"
#include "views/TFolderTreeModel.h"
#include "views/TFolderTreeView.h"
#include "views/TTreemapPaintBox.h"

namespace quarnel::mainwindow {
namespace {

using views::test::TSample;
using TAccess = TfrmQuarnelMainTestAccess;

// A window holding the readers of some samples (each /data, 28672 bytes allocated), loaded.
struct TWindow {
  std::vector<std::unique_ptr<TSample>> samples;
  std::unique_ptr<TfrmQuarnelMain> w;
  explicit TWindow(int sources = 1) {
    platform::InitializeFoldTable();
    w = std::make_unique<TfrmQuarnelMain>(TMainWindowStart{});
    for (int i = 0; i < sources; ++i) {
      samples.push_back(std::make_unique<TSample>());
      TAccess::m(*w).push_back(std::unique_ptr<engine::TNTFS_FILES>(&samples.back()->f.R()));
      TAccess::ds(*w).push_back({});
    }
    if (sources > 0) w->TreeLoading().LoadTree();
  }
  ~TWindow() {
    if (!samples.empty()) w->TreeLoading().FreeFileNodes();
    for (auto& r : TAccess::m(*w)) (void)r.release();  // the samples own their readers
    w.reset();
  }
  views::TFolderTreeModel& model() { return w->FolderTree().Model(); }
  views::TTreemapRect RootRect(size_t i) {
    views::TTreeNode* n = w->FindRootNode(samples[i]->root);
    return n && n->Data.TreemapRect ? *n->Data.TreemapRect : views::TTreemapRect{-1, -1, -1, -1};
  }
};

bool IsGrey(QRgb p) { return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p); }

TEST(MainWindowTreemap, WritesAPngOfTheAskedSizeIntoANewFolder) {
  TWindow t;
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("not/yet/map.png"));
  t.w->DrawTreemap(false, true, true, 321, 123, file, false);
  QImage image(file);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(321, 123));
  // No border in a file: the files' cushions reach the corners, and they are coloured.
  EXPECT_NE(image.pixel(0, 0), qRgb(0, 0, 0));
  bool coloured = false;
  for (int x = 0; x < 321 && !coloured; ++x) coloured = !IsGrey(image.pixel(x, 60));
  EXPECT_TRUE(coloured);
  // The file drawing leaves the screen alone.
  EXPECT_FALSE(TAccess::ActiveTreemap(*t.w));
}

TEST(MainWindowTreemap, NothingIsDrawnWithoutResultsOrWhileClosing) {
  QTemporaryDir dir;
  {
    TWindow t(0);
    t.w->DrawTreemap(false, true, true, 100, 100, dir.filePath(QStringLiteral("none.png")), false);
  }
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.png"))));
}

TEST(MainWindowTreemap, AFailedSaveIsReportedToTheCallerAndLeavesNoFile) {
  TWindow t;
  app::TMessageBoxRecorder recorder;
  app::SetMessageBoxService(&recorder);
  QTemporaryDir dir;
  QFile blocker(dir.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  t.w->DrawTreemap(false, true, true, 50, 50, dir.filePath(QStringLiteral("plain/map.png")), false);
  app::SetMessageBoxService(nullptr);
  // The window's command and the batch job each say it their way.
  EXPECT_TRUE(recorder.requests.empty());
  EXPECT_TRUE(t.w->LastTreemapFileError.contains(QStringLiteral("Could not create")))
      << t.w->LastTreemapFileError.toStdString();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plain")});
}

// Two sources of equal size on a 1000-pixel-wide image: x 0 to 500 and 501 to 1001; with
// free space each strip is followed a pixel later by its free space, inside the image.
TEST(MainWindowTreemap, SourcesLieSideBySide) {
  TWindow t(2);
  QTemporaryDir dir;
  t.w->DrawTreemap(false, true, true, 1000, 80, dir.filePath(QStringLiteral("two.png")), false);
  const views::TTreemapRect a = t.RootRect(0), b = t.RootRect(1);
  EXPECT_FLOAT_EQ(a.left, 0);
  EXPECT_FLOAT_EQ(a.width, 500);
  EXPECT_FLOAT_EQ(b.left, 501);
  EXPECT_FLOAT_EQ(b.width, 500);
  EXPECT_FLOAT_EQ(b.height, 80);
  EXPECT_TRUE(t.w->FreeSpaceRect.empty());

  for (auto& d : TAccess::ds(*t.w)) d = {u"/data", true, 40000, 10000, 0, 30000};
  t.w->DrawTreemap(true, false, true, 1000, 80, dir.filePath(QStringLiteral("free.png")), false);
  ASSERT_EQ(t.w->FreeSpaceRect.size(), 2u);
  const views::TTreemapRect a2 = t.RootRect(0);
  // 30000 used and 10000 free of 80000 in all.
  EXPECT_FLOAT_EQ(a2.width, 375);
  EXPECT_FLOAT_EQ(t.w->FreeSpaceRect[0].x1, 376);
  EXPECT_FLOAT_EQ(t.w->FreeSpaceRect[0].x2, 376 + 125);
  EXPECT_FLOAT_EQ(t.RootRect(1).left, 502);
  EXPECT_LE(t.w->FreeSpaceRect[1].x2, 999);
  QImage image(dir.filePath(QStringLiteral("free.png")));
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(IsGrey(image.pixel(430, 40)));  // free space is shaded grey
}

// The tree sorted by name is drawn in size order and gets its name order back.
TEST(MainWindowTreemap, TheTreeKeepsItsSort) {
  TWindow t;
  t.model().sort(views::colFolder, Qt::AscendingOrder);
  QTemporaryDir dir;
  t.w->DrawTreemap(false, true, true, 200, 100, dir.filePath(QStringLiteral("s.png")), false);
  EXPECT_EQ(t.model().SortColumn(), views::colFolder);
  EXPECT_EQ(t.model().SortDirection(), Qt::AscendingOrder);
  // The picture is the largest-first one, whatever the tree's sort.
  t.model().sort(views::colAllocated, Qt::DescendingOrder);
  t.w->DrawTreemap(false, true, true, 200, 100, dir.filePath(QStringLiteral("a.png")), false);
  const QImage byName(dir.filePath(QStringLiteral("s.png"))), bySize(dir.filePath(QStringLiteral("a.png")));
  ASSERT_FALSE(byName.isNull());
  EXPECT_EQ(byName, bySize);
}

TEST(MainWindowTreemap, AGreyImageLeavesTheColoursAsTheyWere) {
  TWindow t;
  t.w->BuildExtSizes();
  const engine::TTM_PALLETE before = t.w->tm_pallete;
  const TColor txt = t.w->GetFileColor(u"x.txt");
  QTemporaryDir dir;
  t.w->DrawTreemap(false, true, true, 200, 100, dir.filePath(QStringLiteral("g.png")), true);
  QImage image(dir.filePath(QStringLiteral("g.png")));
  ASSERT_FALSE(image.isNull());
  for (int y = 0; y < 100; y += 7)
    for (int x = 0; x < 200; x += 7) ASSERT_TRUE(IsGrey(image.pixel(x, y))) << x << "," << y;
  EXPECT_EQ(t.w->tm_pallete, before);
  EXPECT_EQ(t.w->GetFileColor(u"x.txt"), txt);
}

TEST(MainWindowTreemap, FolderLabelsAreDrawnWhenTheyFit) {
  TWindow t;
  t.w->actShowTreemapFilenames->setChecked(true);
  QTemporaryDir dir;
  t.w->DrawTreemap(false, true, true, 400, 300, dir.filePath(QStringLiteral("l.png")), false);
  QImage image(dir.filePath(QStringLiteral("l.png")));
  ASSERT_FALSE(image.isNull());
  // The root's label strip holds light text over the dark background.
  int light = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 4; x < 200; ++x) light += qGray(image.pixel(x, y)) > 0xA0;
  EXPECT_GT(light, 10);
}

TEST(MainWindowTreemap, ZoomedDrawingShowsTheNodesPath) {
  TWindow t;
  views::TTreeNode* root = t.w->FindRootNode(t.samples[0]->root);
  ASSERT_TRUE(root);
  t.model().MakeChildren(root);
  views::TTreeNode* docs = nullptr;
  for (views::TTreeNode* k : root->Kids)
    if (k->Data.MFTRec == t.samples[0]->docs) docs = k;
  ASSERT_TRUE(docs);
  t.w->TreemapRoot = docs;
  QTemporaryDir dir;
  t.w->DrawTreemap(false, true, true, 120, 90, dir.filePath(QStringLiteral("z.png")), false);
  auto* caption = t.w->panTreemapLabel->findChild<QLabel*>(QStringLiteral("lblTreemapCaption"));
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->text(), QStringLiteral("[/data/docs]"));
  ASSERT_TRUE(docs->Data.TreemapRect);
  EXPECT_FLOAT_EQ(docs->Data.TreemapRect->width, 120);
  t.w->TreemapRoot = nullptr;
}

// A drive's root is labelled with its entry of the source list while a drive (or several
// sources) is chosen there; other folders keep their name.
TEST(MainWindowTreemap, DriveCaptionComesFromTheSourceList) {
  TWindow t(0);
  QComboBox* list = t.w->cbDrive;
  int drive = -1, other = -1;
  for (int i = 0; i < list->count(); ++i) {
    const auto kind = TSourceEntryKind(list->itemData(i, kSourceKindRole).toInt());
    if (IsDriveKind(kind) && drive < 0) drive = i;
    if (kind == TSourceEntryKind::ChooseFolder) other = i;
  }
  if (drive < 0 || other < 0) GTEST_SKIP() << "no drive in the source list here";
  const QString root = list->itemData(drive, kSourceRootRole).toString();
  const QString folder = root == QStringLiteral("/") ? QStringLiteral("//") : root + u'/';
  list->setCurrentIndex(drive);
  EXPECT_EQ(t.w->GetDriveCaption(folder), list->itemText(drive));
  EXPECT_EQ(t.w->GetDriveCaption(QStringLiteral("docs/")), QStringLiteral("docs/"));
  list->setCurrentIndex(other);
  EXPECT_EQ(t.w->GetDriveCaption(folder), folder);
}

// On screen: the picture fills the treemap area; an unchanged size without force or rebuild
// keeps it, a rebuild makes it again.
TEST(MainWindowTreemap, ScreenPictureAndItsRedraws) {
  TWindow t;
  t.w->resize(900, 700);
  t.w->show();
  QApplication::processEvents();
  t.w->RedrawTreemap(true, false);
  ASSERT_TRUE(TAccess::ActiveTreemap(*t.w));
  const QImage& picture = t.w->TreemapImage();
  EXPECT_EQ(picture.size(), t.w->pbTreemap->size());
  EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 0));  // the screen's black border
  EXPECT_TRUE(t.w->pbTreemap->isVisible());
  const qint64 first = picture.cacheKey();
  t.w->RedrawTreemap(false, false);
  EXPECT_EQ(t.w->TreemapImage().cacheKey(), first);
  t.w->RedrawTreemap(true, false);
  EXPECT_NE(t.w->TreemapImage().cacheKey(), first);
}

// A new scan clears the picture with the views: no old map beside an empty tree.
TEST(MainWindowTreemap, ClearingTheResultsClearsThePicture) {
  TWindow t;
  t.w->resize(900, 700);
  t.w->show();
  QApplication::processEvents();
  t.w->RedrawTreemap(true, false);
  ASSERT_FALSE(t.w->TreemapImage().isNull());
  for (auto& r : TAccess::m(*t.w)) (void)r.release();  // the samples own their readers
  t.w->ClearScanResults();
  EXPECT_TRUE(t.w->TreemapImage().isNull());
  EXPECT_FALSE(TAccess::ActiveTreemap(*t.w));
  t.samples.clear();
}

}  // namespace
}  // namespace quarnel::mainwindow
