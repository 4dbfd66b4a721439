// The folder tree on results too big to handle one node at a time: Expand All on a tree of
// 20,000 folders and a folder whose files are made as they scroll into view.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QApplication>
#include <algorithm>
#include <functional>
#include <random>

#include "tests/views/TreeViewFixture.h"
#include "views/TFolderTreeTreemap.h"

namespace quarnel::views::test {
namespace {

// Counts the model's structural signals.
struct TSignalCount {
  int layouts = 0, inserts = 0, resets = 0;
  explicit TSignalCount(QAbstractItemModel& m) {
    QObject::connect(&m, &QAbstractItemModel::layoutAboutToBeChanged, [this] { ++layouts; });
    QObject::connect(&m, &QAbstractItemModel::rowsAboutToBeInserted, [this] { ++inserts; });
    QObject::connect(&m, &QAbstractItemModel::modelAboutToBeReset, [this] { ++resets; });
  }
};

// Siblings of every made level in the current order.
bool EveryLevelInOrder(TFolderTreeModel& model, TTreeNode* top) {
  std::vector<TTreeNode*> stack{top};
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    for (size_t i = 0; i < n->Kids.size(); ++i) {
      if (n->Kids[i]->Row != i) return false;
      if (i > 0) {
        const int c = TFolderTreeModel::CompareNodes(*n->Kids[i - 1], *n->Kids[i], model.SortColumn());
        if (model.SortDirection() == Qt::AscendingOrder ? c > 0 : c < 0) return false;
      }
      stack.push_back(n->Kids[i]);
    }
  }
  return true;
}

TEST(FolderTreeLarge, ExpandAllOpensTwentyThousandFoldersInOneLayoutChange) {
  engine::test::TTreeFixture f;
  std::mt19937_64 rng(7);
  engine::PMFT_RECORD root = f.Root(u"/big");
  std::vector<engine::PMFT_RECORD> folders;
  for (int i = 0; i < 200; ++i) {
    engine::PMFT_RECORD d = f.Dir(root, u"d" + platform::Utf8ToUtf16(std::to_string(i)));
    for (int j = 0; j < 100; ++j) folders.push_back(f.Dir(d, u"s" + platform::Utf8ToUtf16(std::to_string(j))));
  }
  for (size_t i = 0; i < folders.size(); ++i)
    for (size_t k = 0; k < i % 6; ++k) f.File(folders[i], u"f" + platform::Utf8ToUtf16(std::to_string(k)), rng() % 5000, 4096);
  f.RollUp();
  int32_t counter = 1;
  f->SetNameSortIndex(root, counter);

  TTreeWindow w;
  auto tester = WatchModel(w.model());
  w.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&f.R()));
  ASSERT_TRUE(w.loading->LoadTree());
  // Levels made earlier (as the treemap makes them) and left behind by a sort: the case that
  // made every expansion sort and relayout on its own.
  for (int r = 0; r < 50; ++r) w.model().MakeChildren(w.model().Node(w.model().index(r, 0, w.model().index(0, 0))));
  w.vst.SortTree(colFolder, Qt::AscendingOrder);
  w.vst.SortTree(colSize, Qt::DescendingOrder);

  TSignalCount count(w.model());
  w.vst.ExpandAll();
  EXPECT_EQ(count.layouts, 1);
  EXPECT_EQ(count.inserts, 0);
  EXPECT_EQ(count.resets, 0);
  EXPECT_TRUE(EveryLevelInOrder(w.model(), w.model().InvisibleRoot()));
  // Every node shows, so the view's rows are all the nodes.
  int rows = 0;
  for (QModelIndex i = w.model().index(0, 0); i.isValid(); i = w.vst.indexBelow(i)) ++rows;
  EXPECT_EQ(size_t(rows), w.model().NodeCount());
  EXPECT_GT(rows, 20200 + 16000);  // the folders, their group nodes and the files
  w.loading->FreeFileNodes();
  (void)w.m.back().release();
}

// A folder of more files than are made at once.
struct TLongFolder {
  static constexpr size_t kFiles = TFolderTreeModel::kLazyRows + 5000;
  engine::test::TTreeFixture f;
  engine::PMFT_RECORD root, big, small;
  std::vector<engine::PMFT_RECORD> files;
  TTreeWindow w;
  std::unique_ptr<QAbstractItemModelTester> tester;

  TLongFolder() {
    std::mt19937_64 rng(11);
    root = f.Root(u"/r");
    big = f.Dir(root, u"big");
    small = f.Dir(root, u"small");
    f.File(small, u"x", 1, 4096);
    for (size_t i = 0; i < kFiles; ++i)
      files.push_back(f.File(big, u"f" + platform::Utf8ToUtf16(std::to_string(i)), 0, 4096 * (rng() % 3000)));
    f.RollUp();
    int32_t counter = 1;
    f->SetNameSortIndex(root, counter);
    w.loading->FILENODE_MIN_GROUP_SIZE = 0;  // the files hang directly under their folder
    tester = WatchModel(w.model());
    w.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&f.R()));
    EXPECT_TRUE(w.loading->LoadTree());
    w.vst.resize(600, 400);
    w.vst.show();
  }
  ~TLongFolder() {
    tester.reset();
    w.loading->FreeFileNodes();
    (void)w.m.back().release();
  }
  TTreeNode* Big() { return w.Child(w.TopNode(), "big"); }
  // The records of big's rows, in row order.
  std::vector<engine::PMFT_RECORD> Rows() {
    std::vector<engine::PMFT_RECORD> out;
    for (TTreeNode* k : Big()->Kids) out.push_back(k->Data.MFTRec);
    return out;
  }
  // big's files in the tree's current order.
  std::vector<engine::PMFT_RECORD> Expected() {
    std::vector<engine::PMFT_RECORD> v = files;
    const bool bySize = w.model().SortColumn() == colSize;
    const bool descending = w.model().SortDirection() == Qt::DescendingOrder;
    std::stable_sort(v.begin(), v.end(), [&](engine::PMFT_RECORD a, engine::PMFT_RECORD b) {
      const uint64_t ka = bySize ? a->SubFoldersTotSize : a->SubFoldersTotSizeAlloc;
      const uint64_t kb = bySize ? b->SubFoldersTotSize : b->SubFoldersTotSizeAlloc;
      if (ka != kb) return descending ? ka > kb : ka < kb;
      return descending ? a->SortNameIndex > b->SortNameIndex : a->SortNameIndex < b->SortNameIndex;
    });
    return v;
  }
};

struct LongFolder : ::testing::Test, TLongFolder {};

TEST_F(LongFolder, FirstRowsComeInOrderAndTheRestAsTheyScrollIntoView) {
  w.vst.expand(w.model().IndexOf(Big()));
  QApplication::processEvents();
  const size_t first = Big()->Kids.size();
  EXPECT_LT(first, kFiles / 4);
  EXPECT_GE(first, size_t(w.vst.viewport()->height() / 10));
  const std::vector<engine::PMFT_RECORD> expected = Expected(), rows = Rows();
  EXPECT_TRUE(std::equal(rows.begin(), rows.end(), expected.begin()));
  // Scrolling to the bottom again and again reaches every file, each where the order puts it.
  for (int i = 0; i < 40 && Big()->Kids.size() < kFiles; ++i) {
    w.vst.doItemsLayout();
    w.vst.verticalScrollBar()->setValue(w.vst.verticalScrollBar()->maximum());
  }
  EXPECT_EQ(Rows(), expected);
  EXPECT_EQ(w.model().rowCount(w.model().IndexOf(Big())), int(kFiles));
}

// Whatever needs the whole level gets it: a walk of every child, a sort; Expand All may
// leave it long, its rows still the first in order.
TEST(LongFolderLevel, WholeLevelWhenAskedFor) {
  struct Case {
    const char* what;
    std::function<void(TLongFolder&)> act;
    bool whole;
  };
  const Case cases[] = {
      {"MakeChildren", [](TLongFolder& t) { t.w.model().MakeChildren(t.Big()); }, true},
      {"sort", [](TLongFolder& t) { t.w.vst.SortTree(colSize, Qt::AscendingOrder); }, true},
      {"Expand All", [](TLongFolder& t) { t.w.vst.ExpandAll(); }, false},
      {"the treemap, which lists the whole level and makes no rows",
       [](TLongFolder& t) {
         TFolderTreeTreemap tree(t.w.model(), true, [](const engine::TMFT_RECORD&) { return 0u; });
         const size_t rows = t.Big()->Kids.size();
         ASSERT_TRUE(tree.HasChildNodes({t.Big(), nullptr}));
         std::vector<TTreemapItem> kids;
         std::vector<uint64_t> sizes;
         tree.ListChildren({t.Big(), nullptr}, kids, sizes);
         const size_t shown = size_t(std::count_if(t.files.begin(), t.files.end(),
                                                   [](engine::PMFT_RECORD f) { return f->AllocSize > 0; }));
         EXPECT_EQ(kids.size(), shown);
         EXPECT_EQ(t.Big()->Kids.size(), rows);
       },
       false},
  };
  for (const Case& c : cases) {
    TLongFolder t;
    t.w.vst.expand(t.w.model().IndexOf(t.Big()));
    ASSERT_LT(t.Big()->Kids.size(), t.kFiles) << c.what;
    c.act(t);
    if (c.whole) EXPECT_EQ(t.Big()->Kids.size(), t.kFiles) << c.what;
    const std::vector<engine::PMFT_RECORD> rows = t.Rows(), expected = t.Expected();
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), expected.begin())) << c.what;
    EXPECT_EQ(t.w.model().rowCount(t.w.model().IndexOf(t.Big())), int(rows.size())) << c.what;
  }
}

TEST_F(LongFolder, DeletedMarkingReachesRowsNotMadeYet) {
  w.vst.expand(w.model().IndexOf(Big()));
  ASSERT_LT(Big()->Kids.size(), kFiles);
  w.vst.MarkDeletedSubtree(Big());
  EXPECT_TRUE(std::all_of(files.begin(), files.end(), [](engine::PMFT_RECORD r) { return r->Deleted; }));
  EXPECT_FALSE(small->Deleted);
}

}  // namespace
}  // namespace quarnel::views::test
