// The file-type list: its rows, header rule and sort orders, the type-name cache and its
// batched look-up, the cells as painted, and Select in the folder tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QStyle>

#include "engine/treemap/Cushion.h"
#include "mainwindow/QtColor.h"
#include "tests/views/TreeViewFixture.h"
#include "views/ExtensionSelect.h"
#include "views/TExtListDelegate.h"
#include "views/TExtListView.h"
#include "views/TFileAssociationDetails.h"

namespace quarnel::views::test {
namespace {

// A look-up that knows a few names and counts its calls.
struct TFakeShell {
  std::vector<QString> asked;
  TFileAssociationDetails::TAssociation operator()(const QString& ext) {
    asked.push_back(ext);
    static const QHash<QString, QString> names = {
        {".TXT", "Text document"}, {".BIN", "Binary file"}, {".ISO", "Disc image"}, {".MP3", "audio"}};
    QPixmap pm(32, 32);
    pm.fill(Qt::green);
    return {names.value(ext), QIcon(pm)};
  }
};

TExtNodeData Row(const char* ext, uint64_t size, uint64_t alloc, int64_t count) {
  TExtNodeData r;
  r.Ext = QString::fromLatin1(ext);
  r.Size = size;
  r.Allocated = alloc;
  r.Count = count;
  return r;
}

std::vector<QString> Exts(const TExtListModel& m) {
  std::vector<QString> out;
  for (const TExtNodeData& r : m.Rows()) out.push_back(r.Ext);
  return out;
}

struct TList {
  TFakeShell shell;
  TFileAssociationDetails fass{[this](const QString& e) { return shell(e); }};
  TExtListView view;
  int queued = 0;
  TList() {
    view.Model().SetFileTypes(&fass);
    view.Model().Display.ExtensionQueued = [this] { ++queued; };
    view.Model().Locale = QLocale(QLocale::English, QLocale::UnitedStates);
    view.Model().SetRows({Row(".txt", 300, 8192, 3), Row(".iso", 900, 4096, 1), Row("", 50, 16384, 7),
                          Row(".mp3", 300, 0, 2), Row(".bin", 10, 12288, 5)});
  }
  TExtListModel& model() { return view.Model(); }
};

TEST(FileAssociationDetails, QueuesUpperCaseOnceAndLooksUpOnlyWhatIsNew) {
  TFakeShell shell;
  TFileAssociationDetails f([&shell](const QString& e) { return shell(e); });
  f.AddExtension(".txt");
  f.AddExtension(".TXT");
  f.AddExtension("   ");
  f.AddExtension("");
  f.AddFile("archive.tar.Gz");
  f.AddFile("Makefile");
  EXPECT_EQ(f.Extensions(), QStringList({".TXT", ".GZ"}));
  EXPECT_EQ(f.IndexOf(".gz"), 1);
  EXPECT_TRUE(f.Description(".txt").isEmpty());  // queued, not looked up yet
  EXPECT_TRUE(f.Image(".txt", false).isNull());

  f.GetFileIconsAndDescriptions();
  f.AddExtension(".bin");
  f.GetFileIconsAndDescriptions();
  EXPECT_EQ(shell.asked, (std::vector<QString>{".TXT", ".GZ", ".BIN"}));
  EXPECT_EQ(f.Descriptions(), QStringList({"Text document", "", "Binary file"}));
  ASSERT_EQ(f.Images().size(), 3u);
  ASSERT_EQ(f.ImagesLarge().size(), 3u);
  EXPECT_EQ(f.Image(".bin", false).deviceIndependentSize().toSize(), QSize(16, 16));
  EXPECT_EQ(f.Image(".bin", true).deviceIndependentSize().toSize(), QSize(32, 32));
}

TEST(FileAssociationDetails, FailedOrLongLookUpsKeepTheListsInStep) {
  int calls = 0;
  TFileAssociationDetails f([&calls](const QString& e) -> TFileAssociationDetails::TAssociation {
    ++calls;
    if (e == ".BAD") throw std::runtime_error("no");
    return {QString(100, u'x'), QIcon()};
  });
  for (const char* e : {".a", ".bad", ".c"}) f.AddExtension(QString::fromLatin1(e));
  f.GetFileIconsAndDescriptions();
  EXPECT_EQ(calls, 3);
  ASSERT_EQ(f.Descriptions().size(), 3);
  EXPECT_EQ(f.Descriptions()[0].size(), TFileAssociationDetails::kMaxDescription);
  EXPECT_TRUE(f.Descriptions()[1].isEmpty());
  EXPECT_EQ(f.Description(".c").size(), 80);
  EXPECT_EQ(f.Images().size(), 3u);
}

TEST(FileAssociationDetails, TheMimeDatabaseNamesKnownExtensionsAndIconsEveryOne) {
  const auto txt = TFileAssociationDetails::ShellLookup(".TXT");
  EXPECT_FALSE(txt.Description.isEmpty());
  EXPECT_FALSE(txt.Icon.isNull());
  const auto unknown = TFileAssociationDetails::ShellLookup(".QZXQZX");
  EXPECT_TRUE(unknown.Description.isEmpty());
  EXPECT_FALSE(unknown.Icon.isNull());  // the generic file icon
}

TEST(ExtListModel, RowsTakeThePercentagesOfTheTotals) {
  engine::test::TTreeFixture t;
  engine::PMFT_RECORD root = t.Root(u"/r");
  t.File(root, u"a.txt", 300, 4096);
  t.File(root, u"b.iso", 100, 0);
  engine::TExtSizes sizes;
  sizes.Build({&t.R()}, nullptr);
  const auto rows = TExtListModel::MakeRows(sizes, 400, 8192);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Ext, ".txt");
  EXPECT_FLOAT_EQ(rows[0].PercentSize, 75.0f);
  EXPECT_FLOAT_EQ(rows[0].PercentAllocated, 50.0f);
  EXPECT_TRUE(rows[0].Description.isEmpty());
  const auto none = TExtListModel::MakeRows(sizes, 0, 0);
  EXPECT_EQ(none[1].PercentSize, 0.0f);
  EXPECT_EQ(none[1].PercentAllocated, 0.0f);
}

TEST(ExtListModel, SortOrdersOfEveryColumn) {
  const struct {
    int column;
    Qt::SortOrder order;
    std::vector<QString> want;
  } cases[] = {
      {extSize, Qt::DescendingOrder, {".iso", ".txt", ".mp3", "", ".bin"}},  // ties keep their order
      {extFiles, Qt::AscendingOrder, {".iso", ".mp3", ".txt", ".bin", ""}},
      {extPercent, Qt::DescendingOrder, {"", ".bin", ".txt", ".iso", ".mp3"}},  // by allocation
      {extAllocated, Qt::AscendingOrder, {".mp3", ".iso", ".txt", ".bin", ""}},
      {extExtension, Qt::AscendingOrder, {"", ".bin", ".iso", ".mp3", ".txt"}},
      {extColor, Qt::AscendingOrder, {".txt", ".iso", "", ".mp3", ".bin"}},  // no order
  };
  for (const auto& c : cases) {
    TList l;
    l.model().sort(c.column, c.order);
    EXPECT_EQ(Exts(l.model()), c.want) << c.column;
  }
}

TEST(ExtListModel, TypeNameOrderUsesLookedUpNamesAndFallsBackToTheKey) {
  TList l;
  for (const TExtNodeData& r : l.model().Rows()) l.fass.AddExtension(r.Ext);
  l.fass.GetFileIconsAndDescriptions();
  l.model().sort(extFileType, Qt::AscendingOrder);
  // "audio" folds with the others' case; files without an extension sort by their empty key.
  EXPECT_EQ(Exts(l.model()), (std::vector<QString>{"", ".mp3", ".bin", ".iso", ".txt"}));
  EXPECT_EQ(l.model().Rows()[1].Description, "audio");  // stored in the row
  EXPECT_EQ(l.model().TypeText(l.model().Rows()[0]), kNoExtensionText);
}

TEST(ExtListView, HeaderClicksFollowTheListsRule) {
  TList l;
  EXPECT_EQ(l.model().SortColumn(), extAllocated);
  l.view.vstExtHeaderClick(extAllocated);  // the sort column reverses
  EXPECT_EQ(l.model().SortDirection(), Qt::AscendingOrder);

  // Type name: ascending, with every missing name looked up at once in one batch.
  l.view.vstExtHeaderClick(extFileType);
  EXPECT_EQ(l.model().SortColumn(), extFileType);
  EXPECT_EQ(l.model().SortDirection(), Qt::AscendingOrder);
  EXPECT_EQ(l.shell.asked.size(), 4u);  // the empty key is not asked for
  EXPECT_EQ(l.model().Rows().back().Ext, ".txt");
  l.view.vstExtHeaderClick(extFileType);
  EXPECT_EQ(l.model().SortDirection(), Qt::DescendingOrder);
  EXPECT_EQ(l.model().Rows().front().Ext, ".txt");
  EXPECT_EQ(l.shell.asked.size(), 4u);

  l.view.vstExtHeaderClick(extExtension);
  EXPECT_EQ(l.model().SortDirection(), Qt::AscendingOrder);
  l.view.vstExtHeaderClick(extFiles);
  EXPECT_EQ(l.model().SortDirection(), Qt::DescendingOrder);
  EXPECT_EQ(l.model().Rows().front().Ext, "");

  l.view.vstExtHeaderClick(extColor);  // ignored
  EXPECT_EQ(l.model().SortColumn(), extFiles);
  EXPECT_EQ(l.view.header()->sortIndicatorSection(), extFiles);
}

TEST(ExtListModel, BarPercentageIsOfSizeOnlyWhileSortedBySize) {
  TList l;
  TExtNodeData r = Row(".x", 1, 1, 1);
  r.PercentSize = 12.5f;
  r.PercentAllocated = 50.0f;
  l.model().Display.TreeDecimals = 2;
  EXPECT_EQ(l.model().CellText(r, extPercent), "50.00 %");
  l.model().sort(extSize, Qt::DescendingOrder);
  EXPECT_EQ(l.model().CellText(r, extPercent), "12.50 %");
  r.Count = 1234567;
  EXPECT_EQ(l.model().CellText(r, extFiles), "1,234,567");
}

// The list painted offscreen: the swatch column holds the cushion of the row's colour, a
// number too wide for its column gets the red mark, and painting queues what is missing.
TEST(ExtListView, PaintsSwatchesAndMarksAndQueuesMissingNames) {
  TList l;
  l.view.Model().Display.FileColor = [](const QString& ext) -> uint32_t {
    return ext == ".iso" ? 0x1272DC : 0x484848;
  };
  engine::TCushionLight light = engine::TCushionLight::Normal();
  light.FastDraw = false;
  l.view.Model().Display.Light = light;
  l.view.SetRowHeight(20);
  l.view.header()->resizeSection(extSize, 12);  // too narrow for its numbers
  l.view.resize(700, 200);
  l.view.show();
  QApplication::processEvents();
  const QImage img = l.view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(l.fass.Extensions().size(), 4);  // every valid key, once
  EXPECT_GE(l.queued, 1);

  // Rows keep the order they were set in (no sort since). Row 0 is the current row, which
  // the style tints: the checks use the rows below it.
  const QRect swatch = l.view.visualRect(l.model().index(1, extColor));
  ASSERT_TRUE(swatch.isValid());
  // The level centre of the swatch's cushion is near the colour's full intensity.
  const QColor mid = img.pixelColor(swatch.center());
  EXPECT_GT(mid.red(), 200);
  EXPECT_LT(mid.blue(), 60);
  const QColor other = img.pixelColor(l.view.visualRect(l.model().index(2, extColor)).center());
  EXPECT_NEAR(other.red(), other.blue(), 2);

  const QRect size = l.view.visualRect(l.model().index(2, extSize));
  const QRect text = size.adjusted(0, 0, -TExtListDelegate::kTextMargin - 1, -1);
  EXPECT_EQ(img.pixelColor(text.left(), text.center().y()), QColor(Qt::red));
  const QRect files = l.view.visualRect(l.model().index(2, extFiles));
  EXPECT_NE(img.pixelColor(files.left(), files.center().y()), QColor(Qt::red));
}

TEST(ExtensionSelect, SelectsMatchingFilesAnywhereAndMakesOnlyTheWayThere) {
  const struct {
    const char* ext;
    std::vector<QString> want;
  } cases[] = {
      {".TXT", {"B.txt", "a.txt", "c.txt"}},
      {".bin", {"deep.bin", "top.bin"}},
      {".dat", {"d.dat"}},
      {".zip", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    TSample s;
    TTreeWindow w;
    w.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&s.f.R()));
    w.loading->LoadTree();
    // Something selected before goes.
    w.model().SetSelected(w.TopNode(), true);
    const size_t n = SelectFilesWithExtension(w.model(), QString::fromLatin1(c.ext));
    std::vector<QString> got;
    for (TTreeNode* node : w.model().SelectedNodes())
      got.push_back(QString::fromStdU16String(std::u16string(node->Data.MFTRec->Name())));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want) << c.ext;
    EXPECT_EQ(n, c.want.size()) << c.ext;
    if (std::string_view(c.ext) == ".dat") {
      // Nothing under sub holds a .dat: its folder stays unmade.
      TTreeNode* sub = w.Child(w.TopNode(), "sub");
      ASSERT_TRUE(sub);
      EXPECT_FALSE(sub->KidsMade);
    }
    w.loading->FreeFileNodes();
    (void)w.m.back().release();
  }
}

}  // namespace
}  // namespace quarnel::views::test
