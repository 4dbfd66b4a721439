// The treemap walk's view of the folder tree: children by the size choice in the tree's
// order, cached rectangles, and the word-wise shortening of folder labels.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <tuple>

#include "engine/treemap/TreemapWalk.h"
#include "tests/views/TreeViewFixture.h"
#include "views/TFolderTreeTreemap.h"
#include "views/TTreemapNavigation.h"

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
    ASSERT_TRUE(tree.HasChildNodes({root, nullptr}));
    std::vector<TTreemapItem> kids;
    std::vector<uint64_t> sizes;
    tree.ListChildren({root, nullptr}, kids, sizes);
    std::vector<QString> names;
    for (const TTreemapItem& k : kids)
      names.push_back(QString::fromStdU16String(std::u16string(k.Shown().Name())));
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(sizes, c.sizes);
  }
  // A file has no child nodes and is drawn as a cushion.
  EXPECT_FALSE(Tree(true).HasChildNodes({w.Child(w.TopNode(), "top.bin"), nullptr}));
}

// A child the layout did not reach keeps the rectangle of an earlier drawing, or gets zeros.
TEST_F(FolderTreeTreemap, UnplacedChildrenKeepAnOlderRectangle) {
  TFolderTreeTreemap tree = Tree(true);
  TTreeNode* root = w.TopNode();
  ASSERT_TRUE(tree.HasChildNodes({root, nullptr}));
  TTreeNode* docs = w.Child(root, "docs");
  TTreeNode* sub = w.Child(root, "sub");
  const engine::TTreemapRect placed{1, 2, 3, 4};
  tree.StoreRect({docs, nullptr}, &placed);
  tree.StoreRect({docs, nullptr}, nullptr);
  tree.StoreRect({sub, nullptr}, nullptr);
  ASSERT_TRUE(docs->Data.TreemapRect && sub->Data.TreemapRect);
  EXPECT_FLOAT_EQ(docs->Data.TreemapRect->width, 3);
  EXPECT_FLOAT_EQ(sub->Data.TreemapRect->width, 0);
}

// A file group whose rows were never made is drawn from its records. Its picture, and the
// rectangles that the navigation then gives its rows (a hit test makes them), are those of a
// drawing over made rows, also after the tree is sorted another way.
TEST(GroupDrawnWithoutRows, HasThePixelsAndRectanglesOfMadeRows) {
  constexpr int kWidth = 239, kHeight = 117;
  struct TDrawing {
    std::vector<uint8_t> pixels;
    std::map<QString, TTreemapRect> files;  // docs' files by name
  };
  // With made: the group's rows are not made first, and each of made's files is looked for.
  const auto draw = [&](bool sortAfter, const TDrawing* made) -> TDrawing {
    TSample s;
    s.f.File(s.sub2, u"beside.bin", 10, 4096);  // so the group's rectangle lies off whole pixels
    s.f.RollUp();
    TTreeWindow w;
    w.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&s.f.R()));
    EXPECT_TRUE(w.loading->LoadTree());
    TFolderTreeModel& model = w.model();
    TTreeNode* root = w.TopNode();
    TTreeNode* docs = w.Child(root, "docs");
    model.MakeChildren(docs);
    TTreeNode* group = nullptr;
    for (TTreeNode* k : docs->Kids)
      if (k->Data.IsFileNode) group = k;
    EXPECT_TRUE(group);
    if (!made) model.MakeChildren(group);
    model.sort(colAllocated, Qt::DescendingOrder);

    TTreemapNavigation nav;
    TFolderTreeTreemap tree(model, true, [](const engine::TMFT_RECORD& r) {
      return uint32_t(r.FileSize * 2654435761u) & 0xFFFFFFu;  // a colour of its own per file
    });
    tree.DrawingStamp = nav.BeginDrawing();
    TDrawing d;
    d.pixels.assign(size_t(kWidth) * kHeight * 3, 0);
    const engine::TBgrImage bits{d.pixels.data(), kWidth, kHeight, kWidth * 3};
    engine::TTreemapWalk<TFolderTreeTreemap> walk(tree, bits, engine::TCushionLight::Normal(), {});
    const engine::TctRectangle whole{0, float(kWidth), 0, float(kHeight)};
    walk.DrawNode(true, {root, nullptr}, whole, engine::kRidgeHeight, engine::kRidgeDecay, {});
    TTreemapNavigation::PlaceNode(root, whole, tree.DrawingStamp);
    TTreemapNavigation::TDrawingLayout layout;
    layout.Column = model.SortColumn();
    nav.SetDrawingLayout(tree.DrawingStamp, model, layout, {root});
    nav.SetShownDrawing(tree.DrawingStamp);
    EXPECT_EQ(group->KidsMade, !made);
    if (sortAfter) model.sort(colSize, Qt::DescendingOrder);  // another order of the files
    if (!made) {
      for (TTreeNode* k : group->Kids)
        if (const TTreemapRect* r = nav.ShownRect(k)) d.files[model.CellText(*k, colFolder)] = *r;
    } else {
      for (const auto& [name, rect] : made->files) {
        SCOPED_TRACE(name.toStdString());
        const TTreemapHit hit =
            nav.TreemapHitTest(root, int(rect.left + rect.width / 2), int(rect.top + rect.height / 2), false);
        EXPECT_TRUE(hit.Node);
        if (!hit.Node) continue;
        EXPECT_EQ(hit.Node->Parent, group);
        EXPECT_EQ(model.CellText(*hit.Node, colFolder), name);
        const TTreemapRect* r = nav.ShownRect(hit.Node);
        EXPECT_TRUE(r);
        if (!r) continue;
        EXPECT_EQ(std::tie(r->left, r->top, r->width, r->height),
                  std::tie(rect.left, rect.top, rect.width, rect.height));
      }
    }
    w.loading->FreeFileNodes();
    (void)w.m.back().release();
    return d;
  };
  const TDrawing made = draw(false, nullptr);
  ASSERT_EQ(made.files.size(), 3u);  // d.dat allocates nothing
  for (const bool sortAfter : {false, true}) {
    SCOPED_TRACE(sortAfter);
    EXPECT_EQ(draw(sortAfter, &made).pixels, made.pixels);
  }
}

// The window's walk, with every rectangle it places kept by record (a group by its folder):
// what the navigation later gives the rows must be just these.
struct TRecordingTree {
  using Node = TTreemapItem;
  using TPlaced = std::map<std::pair<const engine::TMFT_RECORD*, bool>, TTreemapRect>;
  TFolderTreeTreemap Inner;
  std::shared_ptr<std::mutex> Lock;
  std::shared_ptr<TPlaced> Placed;

  bool HasChildNodes(Node n) { return Inner.HasChildNodes(n); }
  void ListChildren(Node n, std::vector<Node>& kids, std::vector<uint64_t>& sizes) {
    Inner.ListChildren(n, kids, sizes);
  }
  bool IsFileNode(Node n) const { return Inner.IsFileNode(n); }
  void StoreRect(Node n, const engine::TTreemapRect* rect) {
    Inner.StoreRect(n, rect);
    if (!rect) return;
    const std::lock_guard<std::mutex> hold(*Lock);
    (*Placed)[{n.Lister(), n.IsGroup()}] = *rect;
  }
  uint32_t FileColor(Node n) { return Inner.FileColor(n); }
  void FolderLabel(Node n, const engine::TLabelRect& r) { Inner.FolderLabel(n, r); }
  void FileLabel(Node n, const engine::TLabelRect& r) { Inner.FileLabel(n, r); }
  void Skipped(Node n) { Inner.Skipped(n); }
  TRecordingTree Fork() const { return {Inner.Fork(), Lock, Placed}; }
  void Join(TRecordingTree& fork) { Inner.Join(fork.Inner); }
};

// Over a random tree drawn with labels, the rectangles the navigation gives rows as it looks
// inside are the ones the drawing placed (on its threads), lie in their parents', and the
// hit test at the middle of each finds it (or a row inside it). Drawn again over the rows
// made by then, the picture and every rectangle stay the same.
TEST(RowsOfADrawing, AreWhereTheDrawingPlacedThemAndAreFoundThere) {
  engine::test::TTreeFixture f;
  std::mt19937_64 rng(5);
  engine::test::MakeRandomTree(f, rng, {false, true, false, false, false}, false);
  f.RollUp();
  int32_t counter = 1;
  f->SetNameSortIndex(f->MFTRoot, counter);
  TTreeWindow w;
  w.loading->FILENODE_MIN_GROUP_SIZE = 3;
  w.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&f.R()));
  ASSERT_TRUE(w.loading->LoadTree());
  TFolderTreeModel& model = w.model();
  TTreeNode* root = w.TopNode();
  TTreemapNavigation nav;
  engine::TTreemapDrawOptions options;
  options.Labels = true;
  constexpr int kWidth = 397, kHeight = 263;
  struct TDrawing {
    std::vector<uint8_t> pixels;
    TRecordingTree::TPlaced placed;
  };
  const auto draw = [&](bool overRows) {
    model.sort(colAllocated, Qt::DescendingOrder);
    if (overRows) model.MakeSubtree(nullptr);  // every level made and in the drawing's order
    TDrawing d;
    d.pixels.assign(size_t(kWidth) * kHeight * 3, 0);
    const engine::TBgrImage bits{d.pixels.data(), kWidth, kHeight, kWidth * 3};
    TRecordingTree tree{TFolderTreeTreemap(model, true, [](const engine::TMFT_RECORD&) { return 0x808080u; }),
                        std::make_shared<std::mutex>(), std::make_shared<TRecordingTree::TPlaced>()};
    tree.Inner.DrawingStamp = nav.BeginDrawing();
    engine::TTreemapWalk<TRecordingTree> walk(tree, bits, engine::TCushionLight::Normal(), options);
    const engine::TctRectangle whole{0, float(kWidth), 0, float(kHeight)};
    walk.DrawNode(true, {root, nullptr}, whole, engine::kRidgeHeight, engine::kRidgeDecay, {});
    TTreemapNavigation::PlaceNode(root, whole, tree.Inner.DrawingStamp);
    TTreemapNavigation::TDrawingLayout layout;
    layout.Options = options;
    nav.SetDrawingLayout(tree.Inner.DrawingStamp, model, layout, {root}, tree.Inner.LevelsOfRows);
    nav.SetShownDrawing(tree.Inner.DrawingStamp);
    d.placed = *tree.Placed;
    return d;
  };
  const auto same = [](const TTreemapRect& a, const TTreemapRect& b) {
    return std::tie(a.left, a.top, a.width, a.height) == std::tie(b.left, b.top, b.width, b.height);
  };

  const TDrawing first = draw(false);  // only the top level has rows
  model.MakeSubtree(nullptr);
  model.sort(colFolder, Qt::AscendingOrder);  // the rows' order no longer the drawing's
  size_t checked = 0;
  std::vector<TTreeNode*> stack{root};
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    stack.insert(stack.end(), n->Kids.begin(), n->Kids.end());
    const TTreemapRect* r = nav.ShownRect(n);
    if (n == root) continue;
    const bool group = n->Data.IsFileNode;
    const auto placed = first.placed.find({group ? n->Data.NodeParent : n->Data.MFTRec, group});
    EXPECT_EQ(bool(r), placed != first.placed.end()) << model.CellText(*n, colFolder).toStdString();
    if (!r || placed == first.placed.end()) continue;
    EXPECT_TRUE(same(*r, placed->second)) << model.CellText(*n, colFolder).toStdString();
    const TTreemapRect* p = nav.ShownRect(n->Parent);
    EXPECT_TRUE(p);
    if (!p) continue;
    EXPECT_GE(r->left, p->left - 0.5f);
    EXPECT_GE(r->top, p->top - 0.5f);
    EXPECT_LE(r->left + r->width, p->left + p->width + 0.5f);
    EXPECT_LE(r->top + r->height, p->top + p->height + 0.5f);
    if (r->width < 3 || r->height < 3) continue;
    const TTreeNode* hit =
        nav.TreemapHitTest(root, int(r->left + r->width / 2), int(r->top + r->height / 2), false).Node;
    while (hit && hit != n) hit = hit->Parent;
    EXPECT_EQ(hit, n) << model.CellText(*n, colFolder).toStdString();
    ++checked;
  }
  EXPECT_GT(checked, 50u);

  const TDrawing again = draw(true);
  EXPECT_EQ(again.pixels, first.pixels);
  EXPECT_EQ(again.placed.size(), first.placed.size());
  for (const auto& [key, rect] : first.placed) {
    const auto it = again.placed.find(key);
    EXPECT_TRUE(it != again.placed.end() && same(it->second, rect));
  }
  w.loading->FreeFileNodes();
  (void)w.m.back().release();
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
