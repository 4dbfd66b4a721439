// Loading the folder tree from readers and re-applying the scan filter to results in memory.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "tests/views/TreeViewFixture.h"

namespace quarnel::views::test {
namespace {

using mainwindow::TFolderTreeLoading;

struct Loading : ::testing::Test {
  TSample s;
  TTreeWindow w;
  std::unique_ptr<QAbstractItemModelTester> tester;

  void SetUp() override {
    tester = WatchModel(w.model());
    w.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&s.f.R()));
  }
  void TearDown() override {
    tester.reset();
    w.loading->FreeFileNodes();
    for (auto& r : w.m) (void)r.release();  // the fixtures own their readers
  }
  TTreeNode* Docs() { return w.Child(w.TopNode(), "docs"); }
  void Apply(const QString& include, const QString& exclude = {}, bool visible = true) {
    TFolderTreeLoading::TFilterPanel panel;
    panel.Visible = visible;
    panel.Include = include;
    panel.Exclude = exclude;
    panel.MatchEntirePath = false;
    w.loading->ApplyFilter(panel);
  }
};

// Twice in a row with the tree fully opened: the second run frees the group records the first
// one made while nodes were showing them (the sanitizers watch for any use after that).
TEST_F(Loading, ApplyFilterTwiceInARow) {
  w.loading->LoadTree();
  w.ExpandAll();
  const engine::PMFT_RECORD firstGroup = w.loading->FileNodes.FileNodes().at(0);
  for (int run = 0; run < 2; ++run) {
    Apply("*.txt");
    EXPECT_EQ(w.model().rowCount(), 1);
    EXPECT_EQ(w.Names(w.TopNode()), (std::vector<QString>{"docs"}));  // sorted by allocation
    w.ExpandAll();
    EXPECT_EQ(w.Names(Docs()), (std::vector<QString>{"c.txt", "B.txt", "a.txt"}));  // 3 files: no group
    EXPECT_TRUE(w.loading->FileNodes.FileNodes().empty());
  }
  w.loading->FILENODE_MIN_GROUP_SIZE = 3;
  for (int run = 0; run < 2; ++run) {
    Apply("*.txt");
    w.ExpandAll();
    ASSERT_EQ(w.loading->FileNodes.FileNodes().size(), 1u);
    // Every group node points at a record of the current list.
    for (TTreeNode* g : w.loading->FileNodes.FileNodesTree)
      EXPECT_EQ(g->Data.MFTRec, w.loading->FileNodes.FileNodes().front());
    EXPECT_EQ(w.loading->FileNodes.FileNodes().front()->SubFoldersTotSize, 600u);
  }
  (void)firstGroup;
  // Hidden panel: the filter is cleared, everything is back.
  Apply("*.txt", {}, false);
  EXPECT_EQ(w.model().rowCount(w.model().index(0, 0)), 4);
  EXPECT_FALSE(w.vst.isExpanded(w.model().IndexOf(Docs())));  // only the top level is open
}

// A folders-only size filter sees totals over every record, as the same filter in a scan
// would, not what an earlier filter left of them.
TEST_F(Loading, FolderSizeFilterActsOnTotalsForThatFilter) {
  w.loading->LoadTree();
  Apply("*.txt");  // sub's total drops to 0 under this filter
  EXPECT_EQ(s.sub->SubFoldersTotSize, 0u);
  Apply("=folder >4000");
  EXPECT_EQ(w.Names(w.TopNode()), (std::vector<QString>{"sub"}));
  EXPECT_TRUE(w.loading->FileNodes.FileNodes().empty());  // folders only: no group nodes
  // The same as on a fresh result.
  TSample fresh;
  TTreeWindow w2;
  w2.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&fresh.f.R()));
  TFolderTreeLoading::TFilterPanel panel;
  panel.Visible = true;
  panel.Include = "=folder >4000";
  panel.MatchEntirePath = false;
  w2.loading->ApplyFilter(panel);
  EXPECT_EQ(w2.Names(w2.TopNode()), w.Names(w.TopNode()));
  w2.loading->FreeFileNodes();
  (void)w2.m.back().release();
}

TEST_F(Loading, FoldersOnlyTest) {
  struct Case {
    const char* text;
    bool active;
  };
  for (const Case c : {Case{"=folder", true}, Case{"=folders >1G", true}, Case{"!=folder", false},
                       Case{"*.txt", false}, Case{"", false}, Case{"*.txt|=folder", true}})
    EXPECT_EQ(TFolderTreeLoading::FoldersOnlyFilterActive(c.text, true), c.active) << c.text;
  TFolderTreeLoading::TFilterPanel hidden;
  hidden.Include = "=folder";
  EXPECT_FALSE(TFolderTreeLoading::FoldersOnlyFilterActive(hidden));
}

TEST_F(Loading, EmptySlotsAreSkippedAndAMissingRootStopsTheLoad) {
  TSample second;
  w.m.insert(w.m.begin(), nullptr);
  w.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&second.f.R()));
  EXPECT_TRUE(w.loading->LoadTree());
  EXPECT_EQ(w.model().rowCount(), 2);
  EXPECT_FALSE(w.vst.isExpanded(w.model().index(0, 0)));  // several sources: nothing opened
  Apply("*.bin");
  EXPECT_EQ(w.model().rowCount(), 2);

  // A reader without a root: an error, and the readers after it are not loaded.
  engine::test::TTreeFixture rootless;
  w.m.insert(w.m.begin() + 1, std::unique_ptr<engine::TNTFS_FILES>(&rootless.R()));
  EXPECT_FALSE(w.loading->LoadTree());
  EXPECT_EQ(w.model().rowCount(), 0);
  ASSERT_EQ(w.errors.size(), 1u);
  EXPECT_EQ(w.loading->TreeTag, 1);
}

TEST_F(Loading, FindRecordByPath) {
  engine::test::TTreeFixture f;
  const engine::PMFT_RECORD root = f.Root(u"C:");
  const engine::PMFT_RECORD users = f.Dir(root, u"users");
  const engine::PMFT_RECORD pub = f.Dir(users, u"PUBLIC");
  f.RollUp();
  EXPECT_EQ(TFolderTreeLoading::FindRecordByPath(root, u"Users\\Public", 1), pub);
  EXPECT_EQ(TFolderTreeLoading::FindRecordByPath(root, u"Users", -1), users);
  EXPECT_EQ(TFolderTreeLoading::FindRecordByPath(root, u"Users\\Missing", 1), nullptr);
  EXPECT_EQ(TFolderTreeLoading::FindRecordByPath(nullptr, u"Users", 1), nullptr);
  // A Linux walk compares exactly, with its own separator.
  EXPECT_EQ(TFolderTreeLoading::FindRecordByPath(root, u"users/PUBLIC", 1, u'/', false), pub);
  EXPECT_EQ(TFolderTreeLoading::FindRecordByPath(root, u"Users/PUBLIC", 1, u'/', false), nullptr);
}

}  // namespace
}  // namespace quarnel::views::test
