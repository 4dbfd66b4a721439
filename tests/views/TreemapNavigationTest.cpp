// The treemap's hit test over hand-placed rectangles, the zoom's steps, and what clicks do to
// the folder tree.
#include <gtest/gtest.h>

#include "tests/views/TreeViewFixture.h"
#include "views/TTreemapNavigation.h"

namespace quarnel::views {
namespace {

using test::TSample;
using test::TTreeWindow;

struct Navigation : ::testing::Test {
  TSample s;
  TTreeWindow w;
  TTreemapNavigation nav;
  uint32_t stamp = 0;
  TTreeNode *root = nullptr, *docs = nullptr, *sub = nullptr, *top = nullptr, *empty = nullptr;

  void SetUp() override {
    w.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&s.f.R()));
    w.loading->LoadTree();
    w.ExpandAll();
    root = w.TopNode();
    docs = w.Child(root, "docs");
    sub = w.Child(root, "sub");
    top = w.Child(root, "top.bin");
    empty = w.Child(root, "empty");
    ASSERT_TRUE(root && docs && sub && top && empty);
    stamp = nav.BeginDrawing();
    nav.SetShownDrawing(stamp);
  }
  void TearDown() override {
    w.loading->FreeFileNodes();
    for (auto& r : w.m) (void)r.release();  // the fixture owns its reader
  }
  void Place(TTreeNode* n, float x1, float y1, float x2, float y2, uint32_t st = 0) {
    TTreemapNavigation::PlaceNode(n, {x1, x2, y1, y2}, st ? st : stamp);
  }
  TTreeNode* Group(TTreeNode* folder) {
    for (TTreeNode* k : folder->Kids)
      if (k->Data.IsFileNode) return k;
    return nullptr;
  }
};

// root (0..100 x 0..100): docs left half, sub right half up to 100, top.bin below sub.
TEST_F(Navigation, HitTestTable) {
  Place(root, 0, 0, 100, 100);
  Place(docs, 0, 0, 50, 100);
  Place(sub, 50, 0, 100, 60);
  Place(top, 50, 60, 100, 100);
  nav.FreeSpaceRect = {{101, 150, 0, 100}};
  nav.FreeSpaceStamp = stamp;
  // An older drawing's rectangle over part of docs must not be hit.
  Place(empty, 0, 0, 20, 20, stamp + 7);

  const struct {
    const char* what;
    int x, y;
    bool freeSpace;
    TTreeNode* expected;
    int freeIndex;
  } cases[] = {
      {"inside docs", 10, 50, false, docs, -1},
      {"shared edge goes to the earlier sibling", 50, 10, false, docs, -1},
      {"just right of the edge", 51, 10, false, sub, -1},
      {"edge between sub and top.bin", 70, 60, false, sub, -1},
      {"below that edge", 70, 61, false, top, -1},
      {"a stale rectangle is not hit", 5, 5, false, docs, -1},
      {"right edge of root", 100, 99, false, top, -1},
      {"free space shown", 120, 50, true, nullptr, 0},
      {"free space off: the strip is nothing", 120, 50, false, nullptr, -1},
      {"outside everything", 200, 50, true, nullptr, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TTreemapHit hit = nav.TreemapHitTest(root, c.x, c.y, c.freeSpace);
    EXPECT_EQ(hit.Node, c.expected);
    EXPECT_EQ(hit.FreeIndex, c.freeIndex);
  }
  // Strips of a file's drawing are not the screen's.
  nav.FreeSpaceStamp = stamp + 1;
  EXPECT_EQ(nav.TreemapHitTest(root, 120, 50, true).FreeIndex, -1);
}

// Inside a file rectangle a folder's deeper nodes answer; a childless node answers only for
// points it holds, so an empty first source takes nothing from the next.
TEST_F(Navigation, ResolveFromTheTop) {
  Place(empty, 0, 0, 0, 100);  // a source that drew nothing
  Place(root, 1, 0, 100, 100);
  Place(docs, 1, 0, 100, 100);
  TTreeNode* group = Group(docs);
  ASSERT_TRUE(group);
  Place(group, 1, 0, 100, 100);
  TTreeNode* first = group->Kids.front();
  Place(first, 1, 0, 100, 100);
  EXPECT_EQ(nav.Resolve({empty, root}, 50, 50, false).Node, first);
  EXPECT_EQ(nav.Resolve({nullptr, root}, 50, 50, false).Node, first);
  EXPECT_EQ(nav.Resolve({empty, root}, 0, 50, false).Node, empty);  // its own edge
  // Zoomed, only the zoomed node's rectangles count.
  nav.Root = sub;
  EXPECT_EQ(nav.Resolve({root}, 50, 50, false).Node, nullptr);
  // A new drawing that has not placed docs yet leaves it unhit.
  nav.Root = nullptr;
  const uint32_t next = nav.BeginDrawing();
  Place(root, 1, 0, 100, 100, next);
  nav.SetShownDrawing(next);
  EXPECT_EQ(nav.Resolve({root}, 50, 50, false).Node, root);
  EXPECT_EQ(nav.ShownRect(docs), nullptr);
}

TEST_F(Navigation, UnzoomAndTheZoomButtons) {
  TTreeNode* group = Group(docs);
  ASSERT_TRUE(group);
  TTreeNode* inGroup = group->Kids.front();
  const struct {
    const char* what;
    TTreeNode* from;
    TTreeNode* to;
  } steps[] = {
      {"a folder goes to its parent", docs, root},
      {"a file-group node goes to its folder", group, docs},
      {"a file in a group passes the group over", inGroup, docs},
      {"a top-level node shows all sources", root, nullptr},
      {"not zoomed", nullptr, nullptr},
  };
  for (const auto& c : steps) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TTreemapNavigation::UnzoomTarget(c.from), c.to);
  }

  const struct {
    TTreeNode* root;
    int sources;
    bool shown;
  } buttons[] = {{nullptr, 1, false}, {root, 1, false}, {root, 2, true}, {docs, 1, true}, {group, 1, true}};
  for (const auto& c : buttons) {
    nav.Root = c.root;
    EXPECT_EQ(nav.ZoomButtonsShown(c.sources), c.shown) << c.sources;
  }
}

// A reload frees the nodes: the zoom moves to the new node of the same folder, or ends.
TEST_F(Navigation, ZoomSurvivesAReloadByItsFolder) {
  nav.Root = Group(docs);
  ASSERT_TRUE(nav.Root);
  nav.Hover = top;
  engine::PMFT_RECORD record = nav.ZoomRecord();
  EXPECT_EQ(record, s.docs);
  w.loading->LoadTree();
  nav.TreeReloaded(w.model(), record);
  ASSERT_TRUE(nav.Root);
  EXPECT_EQ(nav.Root->Data.MFTRec, s.docs);
  EXPECT_EQ(nav.Root->Parent, w.TopNode());
  EXPECT_EQ(nav.Hover, nullptr);

  nav.Root = nullptr;
  EXPECT_EQ(TTreemapNavigation::FindNodeOfRecord(w.model(), s.deep)->Data.MFTRec, s.deep);
  s.inner->Filtered = true;  // no longer shown after the next load
  w.loading->LoadTree();
  nav.TreeReloaded(w.model(), s.inner);
  EXPECT_EQ(nav.Root, nullptr);
  s.inner->Filtered = false;
}

TEST_F(Navigation, FreeTreemapRectsReachesCollapsedLevels) {
  Place(root, 0, 0, 10, 10);
  Place(w.Child(sub, "inner"), 0, 0, 10, 10);
  w.vst.collapseAll();
  TTreemapNavigation::FreeTreemapRects(w.model());
  EXPECT_FALSE(root->Data.TreemapRect);
  EXPECT_FALSE(w.Child(sub, "inner")->Data.TreemapRect);
}

// A click selects only the node and opens its path; Ctrl-click toggles it in the selection;
// a right click keeps a selection it lands in and replaces one it misses.
TEST_F(Navigation, ClicksOnTheFolderTree) {
  TTreeNode* deep = w.Child(w.Child(sub, "inner"), "deep.bin");
  ASSERT_TRUE(deep);
  w.vst.collapseAll();
  for (TTreeNode* n : {root, docs, sub, w.Child(sub, "inner")}) n->Expanded = false;
  w.vst.expand(w.model().IndexOf(root));
  w.vst.expand(w.model().IndexOf(docs));

  TTreemapNavigation::ClickNode(w.vst, deep, false);
  EXPECT_EQ(w.model().SelectedNodes(), std::vector<TTreeNode*>{deep});
  EXPECT_TRUE(w.vst.isExpanded(w.model().IndexOf(w.Child(sub, "inner"))));
  EXPECT_FALSE(w.vst.isExpanded(w.model().IndexOf(docs)));  // the rest of the source closes

  TTreemapNavigation::ClickNode(w.vst, top, true);
  EXPECT_TRUE(top->Selected);
  EXPECT_TRUE(deep->Selected);
  TTreemapNavigation::ClickNode(w.vst, top, true);  // the focused one toggles off too
  EXPECT_FALSE(top->Selected);
  EXPECT_TRUE(deep->Selected);
  TTreemapNavigation::ClickNode(w.vst, top, false);
  EXPECT_EQ(w.model().SelectedNodes(), std::vector<TTreeNode*>{top});

  TTreemapNavigation::ClickNode(w.vst, docs, true);
  TTreemapNavigation::RightClickNode(w.vst, docs);
  EXPECT_EQ(w.model().SelectedNodes().size(), 2u);
  TTreemapNavigation::RightClickNode(w.vst, sub);
  EXPECT_EQ(w.model().SelectedNodes(), std::vector<TTreeNode*>{sub});
}


// A folder of many files is searched through a grid of cells; it must answer as the plain
// search in the tree's order would, also on shared edges, with gaps and stale rectangles,
// and again after the tree's order changed.
TEST(TreemapNavigationWide, ManyChildrenAnswerAsTheTreeOrderDoes) {
  engine::test::TTreeFixture f;
  engine::PMFT_RECORD big = f.Root(u"/big");
  for (int i = 0; i < 3000; ++i)
    f.File(big, u"f" + std::u16string(1, char16_t(u'a' + i % 26)) + std::u16string(1, char16_t(u'a' + i / 26 % 26)) +
                    std::u16string(1, char16_t(u'a' + i / 676)),
           uint64_t(1000 + i % 97), 4096);
  f.RollUp();
  TTreeWindow w;
  w.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&f.R()));
  w.loading->FILENODE_MIN_GROUP_SIZE = 0;  // the files straight under the root
  w.loading->LoadTree();
  TTreeNode* root = w.TopNode();
  w.model().MakeChildren(root);
  ASSERT_EQ(root->Kids.size(), 3000u);

  TTreemapNavigation nav;
  const uint32_t stamp = nav.BeginDrawing(), old = nav.BeginDrawing() + 5;
  nav.SetShownDrawing(stamp);
  TTreemapNavigation::PlaceNode(root, {0, 600, 0, 500}, stamp);
  // 60 x 50 cells of 10 x 10 (fractional edges here and there), every 7th an older drawing's,
  // every 11th missing.
  for (size_t i = 0; i < root->Kids.size(); ++i) {
    if (i % 11 == 3) continue;
    const float x = float(i % 60) * 10 + (i % 5 == 0 ? 0.4f : 0), y = float(i / 60) * 10;
    TTreemapNavigation::PlaceNode(root->Kids[i], {x, x + 10, y, y + 10.5f}, i % 7 == 2 ? old : stamp);
  }
  auto plain = [&](int x, int y) -> TTreeNode* {
    for (TTreeNode* k : root->Kids)
      if (const TTreemapRect* r = nav.ShownRect(k); r && TreemapRectHolds(*r, x, y)) return k;
    return root;
  };
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    int differ = 0;
    for (int y = -1; y <= 501; y += 3)
      for (int x = -1; x <= 601; ++x) {
        const TTreemapHit hit = nav.TreemapHitTest(root, x, y, false);
        const bool inside = x >= 0 && y >= 0 && x <= 600 && y <= 500;
        differ += hit.Node != (inside ? plain(x, y) : nullptr);
      }
    EXPECT_EQ(differ, 0);
    w.model().sort(colFolder, Qt::AscendingOrder);  // the same children in another order
    w.model().EnsureSorted(root);
  }
  w.loading->FreeFileNodes();
  for (auto& r : w.m) (void)r.release();
}

}  // namespace
}  // namespace quarnel::views
