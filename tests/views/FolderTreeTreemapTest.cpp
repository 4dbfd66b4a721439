// The treemap walk's view of the folder tree: children by the size choice in the tree's
// order, cached rectangles, and the word-wise shortening of folder labels.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include "tests/views/TreeViewFixture.h"
#include "views/TFolderTreeTreemap.h"

namespace quarnel::views::test {
namespace {

struct FolderTreeTreemap : ::testing::Test {
  TSample s;
  TTreeWindow w;
  void SetUp() override {
    w.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&s.f.R()));
    ASSERT_TRUE(w.loading->LoadTree());
  }
  void TearDown() override {
    w.loading->FreeFileNodes();
    (void)w.m.back().release();  // the fixture owns its reader
  }
  TFolderTreeTreemap Tree(bool allocated) {
    return TFolderTreeTreemap(w.model(), allocated, [](const engine::TMFT_RECORD&) { return 0u; });
  }
};

// Children come in the tree's order (largest allocated first while drawing); a child counts
// when its chosen size is above 0, so the empty folder never does.
TEST_F(FolderTreeTreemap, ChildrenFollowTheSizeChoice) {
  struct TCase {
    bool allocated;
    std::vector<QString> names;
    std::vector<uint64_t> sizes;
  } cases[] = {
      {true, {"docs", "sub", "top.bin"}, {16384, 8192, 4096}},
      {false, {"docs", "sub", "top.bin"}, {650, 5000, 1000}},
  };
  w.model().sort(colAllocated, Qt::DescendingOrder);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.allocated);
    TFolderTreeTreemap tree = Tree(c.allocated);
    TTreeNode* root = w.TopNode();
    ASSERT_TRUE(tree.HasChildNodes(root));
    std::vector<TTreeNode*> kids;
    std::vector<uint64_t> sizes;
    tree.ListChildren(root, kids, sizes);
    std::vector<QString> names;
    for (TTreeNode* k : kids)
      names.push_back(QString::fromStdU16String(std::u16string(k->Data.MFTRec->Name())));
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(sizes, c.sizes);
  }
  // A file has no child nodes and is drawn as a cushion.
  EXPECT_FALSE(Tree(true).HasChildNodes(w.Child(w.TopNode(), "top.bin")));
}

// A child the layout did not reach keeps the rectangle of an earlier drawing, or gets zeros.
TEST_F(FolderTreeTreemap, UnplacedChildrenKeepAnOlderRectangle) {
  TFolderTreeTreemap tree = Tree(true);
  TTreeNode* root = w.TopNode();
  ASSERT_TRUE(tree.HasChildNodes(root));
  TTreeNode* docs = w.Child(root, "docs");
  TTreeNode* sub = w.Child(root, "sub");
  const engine::TTreemapRect placed{1, 2, 3, 4};
  tree.StoreRect(docs, &placed);
  tree.StoreRect(docs, nullptr);
  tree.StoreRect(sub, nullptr);
  ASSERT_TRUE(docs->Data.TreemapRect && sub->Data.TreemapRect);
  EXPECT_FLOAT_EQ(docs->Data.TreemapRect->width, 3);
  EXPECT_FLOAT_EQ(sub->Data.TreemapRect->width, 0);
}

// The middle of a folder label gives way so that its size stays whole.
TEST(WordWiseLabel, KeepsTheSizeWhole) {
  QFont font;
  font.setPixelSize(10);
  const QFontMetrics fm(font);
  QString text = QStringLiteral("a rather long folder name/ (12.5*MB)");
  text.replace(u' ', u'\\');
  const int width = fm.horizontalAdvance(QStringLiteral("a rather...\\(12.5*MB)")) + 1;
  const QString shortened = PathEllipsis(text, fm, width);
  EXPECT_TRUE(shortened.endsWith(QStringLiteral("...\\(12.5*MB)"))) << shortened.toStdString();
  EXPECT_TRUE(shortened.startsWith(QStringLiteral("a\\rather"))) << shortened.toStdString();
  EXPECT_LE(fm.horizontalAdvance(shortened), width);
  // Text that fits stays as it is; a width too narrow for the size shortens the size itself.
  EXPECT_EQ(PathEllipsis(text, fm, 10000), text);
  EXPECT_LE(fm.horizontalAdvance(PathEllipsis(text, fm, 30)), 30);
}

// A file label wraps when it fits so; else its middle gives way and the size stays whole.
TEST(FileLabel, WrapsOrKeepsTheSizeWhole) {
  QFont font;
  font.setPixelSize(10);
  const QFontMetrics fm(font);
  const QString name = QStringLiteral("holiday photos from the lake.jpg");
  const QString size = QStringLiteral("1.5 MB");
  const int line = fm.height();
  struct Case {
    QRect rect;
    bool wrap;
  } const cases[] = {
      {QRect(0, 0, 2000, line + 2), true},  // one line holds it all
      {QRect(0, 0, 90, 8 * line), true},    // wrapped over several lines
      {QRect(0, 0, 120, line + 2), false},  // one line too short: shortened
  };
  for (const Case& c : cases) {
    const TFileLabelText t = FileLabelText(name, size, fm, c.rect);
    EXPECT_EQ(t.wrap, c.wrap) << c.rect.width();
    if (t.wrap) {
      EXPECT_EQ(t.text, name + QStringLiteral(" (1.5 MB)"));
    } else {
      EXPECT_TRUE(t.text.endsWith(QStringLiteral("... (1.5 MB)"))) << t.text.toStdString();
      EXPECT_TRUE(t.text.startsWith(QStringLiteral("holiday"))) << t.text.toStdString();
      EXPECT_LE(fm.horizontalAdvance(t.text), c.rect.width());
    }
  }
}

}  // namespace
}  // namespace quarnel::views::test
