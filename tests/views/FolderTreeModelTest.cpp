// The folder tree's model on a hand-built reader: rows, values, orders, file-group nodes,
// deleted marking and the selection bits, with Qt's model checker watching.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QKeyEvent>
#include <QTest>
#include <random>

#include "tests/views/TreeViewFixture.h"

namespace quarnel::views::test {
namespace {

struct FolderTree : ::testing::Test {
  TSample s;
  TTreeWindow w;
  std::unique_ptr<QAbstractItemModelTester> tester;

  void SetUp() override {
    tester = WatchModel(w.model());
    w.m.push_back(nullptr);  // a failed source leaves its slot empty
    w.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&s.f.R()));
    ASSERT_TRUE(w.loading->LoadTree());
  }
  void TearDown() override {
    tester.reset();
    w.loading->FreeFileNodes();
    (void)w.m.back().release();  // the fixture owns its reader
  }
  TTreeNode* Docs() { return w.Child(w.TopNode(), "docs"); }
  TTreeNode* Group() {
    w.model().MakeChildren(Docs());
    for (TTreeNode* k : Docs()->Kids)
      if (k->Data.IsFileNode) return k;
    return nullptr;
  }
};

TEST_F(FolderTree, RootIsExpandedAndChildrenAreMadeOnFirstExpansionOnly) {
  ASSERT_EQ(w.model().rowCount(), 1);
  EXPECT_EQ(w.model().index(0, 0).data().toString(), "/data");
  EXPECT_TRUE(w.vst.isExpanded(w.model().index(0, 0)));
  // The root's children exist, theirs not yet.
  EXPECT_EQ(w.model().rowCount(w.model().index(0, 0)), 4);
  EXPECT_FALSE(Docs()->KidsMade);
  EXPECT_TRUE(w.model().hasChildren(w.model().IndexOf(Docs())));
  EXPECT_FALSE(w.model().hasChildren(w.model().IndexOf(w.Child(w.TopNode(), "empty"))));
  EXPECT_EQ(w.model().NodeCount(), 5u);
  w.ExpandAll();
  EXPECT_EQ(w.model().NodeCount(), 13u);  // 12 records and one file-group node
}

// The treemap makes the rows of folders no view has opened, thousands at a time: they are
// told to no one and are there when first asked for. A folder whose rows someone asked for
// (even while it had none) has what comes announced. No model checker here: it asks for
// every row's rows as they come.
TEST(FolderTreeRows, RowsNoOneAskedForComeUntoldAndAreThereWhenAsked) {
  TSample s;
  TTreeWindow w;
  w.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&s.f.R()));
  ASSERT_TRUE(w.loading->LoadTree());
  std::vector<std::pair<QPersistentModelIndex, int>> told;
  QObject::connect(
      &w.model(), &QAbstractItemModel::rowsInserted,
      [&](const QModelIndex& parent, int first, int last) { told.emplace_back(parent, last - first + 1); });
  TTreeNode* docs = w.Child(w.TopNode(), "docs");
  w.model().MakeChildren(docs);
  EXPECT_TRUE(told.empty());
  const QModelIndex di = w.model().IndexOf(docs);
  ASSERT_EQ(w.model().rowCount(di), 2);  // sub2 and the file group
  w.vst.expand(di);
  EXPECT_EQ(w.vst.indexBelow(di), w.model().index(0, 0, di));
  EXPECT_EQ(w.model().Node(w.vst.indexBelow(di)), docs->Kids[0]);

  TTreeNode* sub = w.Child(w.TopNode(), "sub");
  const QModelIndex si = w.model().IndexOf(sub);
  EXPECT_EQ(w.model().rowCount(si), 0);  // asked while not made
  w.model().MakeChildren(sub);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(QModelIndex(told[0].first), si);
  EXPECT_EQ(told[0].second, 1);
  w.loading->FreeFileNodes();
  (void)w.m.back().release();
}

// The treemap lists levels from the records as the rows list them: the same children in the
// same order, in every column and direction, with file groups and without, filtered and
// deleted records among them, names numbered or not.
TEST(RecordLevels, ListEveryLevelAsItsRows) {
  for (const bool numbered : {true, false})
    for (const int minGroup : {3, 0}) {
      SCOPED_TRACE(::testing::Message() << "numbered " << numbered << ", groups from " << minGroup);
      engine::test::TTreeFixture f;
      std::mt19937_64 rng(numbered * 2 + uint64_t(minGroup));
      engine::test::MakeRandomTree(f, rng, {false, true, false, false, false}, false);
      for (PMFT_RECORD r : f->FFileList)
        if (r && rng() % 4 == 0) r->DOSAttrib = 0x20;  // ties in a column, broken by name
      f.RollUp();
      if (numbered) {
        int32_t counter = 1;
        f->SetNameSortIndex(f->MFTRoot, counter);
      }
      TTreeWindow w;
      w.loading->FILENODE_MIN_GROUP_SIZE = minGroup;
      w.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&f.R()));
      ASSERT_TRUE(w.loading->LoadTree());
      TFolderTreeModel& model = w.model();
      TLevelScratch scratch;
      size_t levels = 0, groups = 0;
      for (int column = 0; column < kTreeColumnCount; ++column)
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
          model.sort(column, order);
          model.MakeSubtree(nullptr);
          std::vector<TTreeNode*> stack(model.InvisibleRoot()->Kids);
          while (!stack.empty()) {
            TTreeNode* n = stack.back();
            stack.pop_back();
            stack.insert(stack.end(), n->Kids.begin(), n->Kids.end());
            const bool group = n->Data.IsFileNode;
            const engine::TMFT_RECORD* folder = group ? n->Data.NodeParent : n->Data.MFTRec;
            const std::span<const TFolderTreeModel::TRecordKid> kids =
                model.ListRecordLevel(*folder, group, column, order == Qt::DescendingOrder, scratch);
            ASSERT_EQ(kids.size(), n->Kids.size()) << column;
            for (size_t i = 0; i < kids.size(); ++i) {
              const TTreeNode& row = *n->Kids[i];
              ASSERT_EQ(kids[i].Group, row.Data.IsFileNode) << column << " row " << i;
              if (!kids[i].Group) ASSERT_EQ(kids[i].Record, row.Data.MFTRec) << column << " row " << i;
              groups += kids[i].Group;
            }
            levels += !kids.empty();
          }
        }
      EXPECT_GT(levels, 100u);
      EXPECT_EQ(groups > 0, minGroup > 0);
      w.loading->FreeFileNodes();
      (void)w.m.back().release();
    }
}

TEST_F(FolderTree, CellValuesOfFoldersFilesAndTheRoot) {
  w.ExpandAll();
  auto cell = [&](TTreeNode* n, int col) {
    return w.model().index(int(n->Row), col, w.model().IndexOf(n->Parent)).data().toString();
  };
  const auto fs = w.model().Display.FormatSize;
  TTreeNode* root = w.TopNode();
  TTreeNode* docs = Docs();
  TTreeNode* top = w.Child(root, "top.bin");
  // Sorted by Allocated: percents of the parent's allocation.
  EXPECT_EQ(cell(root, colPercent), "100.0 %");
  EXPECT_EQ(cell(docs, colPercent), "57.1 %");  // 16384 of 28672
  EXPECT_EQ(cell(top, colPercent), "14.3 %");
  EXPECT_EQ(cell(docs, colSize), fs(650));
  EXPECT_EQ(cell(docs, colAllocated), fs(16384));
  EXPECT_EQ(cell(docs, colFiles), "4");
  EXPECT_EQ(cell(docs, colFolders), "1");
  EXPECT_EQ(cell(docs, colItems), "5");
  EXPECT_EQ(cell(top, colFiles), "");
  EXPECT_EQ(cell(root, colItems), "11");
  EXPECT_EQ(cell(root, colAttributes), "");
  EXPECT_EQ(cell(top, colAttributes), "A");
  EXPECT_EQ(cell(docs, colModified), "1/2/00 12:00:00 AM");  // day 3 is 1900-01-02
  EXPECT_EQ(cell(w.Child(root, "empty"), colModified), "12/31/99 12:00:00 AM");
  s.top->ModifiedDate = 46024.62783564815;  // 2026-01-02 15:04:05 UTC
  EXPECT_EQ(cell(top, colModified), "1/2/26 3:04:05 PM");
  s.top->ModifiedDate = 0.5;  // whole-day part 0: no date
  EXPECT_EQ(cell(top, colModified), "");
  // Re-sorted by Size, the bars follow sizes: docs has 650 of 6650 bytes.
  w.vst.SortTree(colSize, Qt::DescendingOrder);
  EXPECT_EQ(cell(docs, colPercent), "9.8 %");
  // A second name of a hard-linked file shows its own allocation in parentheses.
  s.top->DoNotCountFlag = true;
  EXPECT_EQ(cell(top, colAllocated), "(" + fs(4096) + ")");
}

TEST_F(FolderTree, FileGroupNodeHoldsTheFolderOwnFiles) {
  w.ExpandAll();
  TTreeNode* docs = Docs();
  ASSERT_EQ(w.Names(docs), (std::vector<QString>{"[4 files in /data/docs]", "sub2"}));
  TTreeNode* g = Group();
  ASSERT_NE(g, nullptr);
  const engine::TMFT_RECORD& gr = *g->Data.MFTRec;
  EXPECT_EQ(gr.SubFoldersTotSize, s.docs->ThisFolderTotSize());
  EXPECT_EQ(gr.SubFoldersTotSizeAlloc, s.docs->ThisFolderTotSizeAlloc());
  EXPECT_EQ(gr.SubFoldersNumFiles(), 4);
  EXPECT_EQ(gr.SubFoldersNumDirs(), 1);
  EXPECT_TRUE(gr.Children().empty());
  EXPECT_TRUE(gr.IsFolder());
  // Its own copy of the name, the same path as the folder.
  EXPECT_NE(gr.Filename, s.docs->Filename);
  EXPECT_EQ(gr.Name(), s.docs->Name());
  EXPECT_EQ(engine::GetRecordPath(gr), engine::GetRecordPath(*s.docs));
  EXPECT_EQ(g->Data.NodeDate, 12);  // the newest of its files
  EXPECT_EQ(g->Data.Depth, docs->Data.Depth);
  ASSERT_EQ(g->Kids.size(), 4u);
  EXPECT_EQ(g->Kids[0]->Data.Depth, docs->Data.Depth + 2);
  // A file's percent is of the folder's own files: c.txt has 8192 of 16384.
  TTreeNode* cNode = w.Child(g, "c.txt");
  EXPECT_EQ(w.model().index(int(cNode->Row), colPercent, w.model().IndexOf(g)).data().toString(), "50.0 %");
  EXPECT_EQ(w.loading->FileNodes.FileNodes().size(), 1u);
  EXPECT_EQ(w.loading->FileNodes.FileNodesTree.front(), g);
}

TEST_F(FolderTree, GroupingFollowsTheMinimumAndTheSwitch) {
  struct Case {
    int min;
    bool enabled;
    size_t docsRows;  // 2: sub2 + group node; 5: sub2 + four files
  };
  for (const Case c :
       {Case{4, true, 2}, Case{5, true, 5}, Case{0, true, 5}, Case{-1, true, 5}, Case{4, false, 5}}) {
    w.loading->FILENODE_MIN_GROUP_SIZE = c.min;
    w.loading->FileNodesEnabled = c.enabled;
    w.loading->FreeFileNodes();
    w.loading->LoadTree();
    w.ExpandAll();
    EXPECT_EQ(Docs()->Kids.size(), c.docsRows) << c.min << " " << c.enabled;
    EXPECT_EQ(w.loading->FileNodes.FileNodes().size(), c.docsRows == 2 ? 1u : 0u);
  }
}

// Each column's order at the root and the group node's place among its folder's children.
TEST_F(FolderTree, OrderOfEverySortColumn) {
  w.ExpandAll();
  struct Case {
    int column;
    Qt::SortOrder order;
    std::vector<QString> root;
  };
  const Case cases[] = {
      {colFolder, Qt::AscendingOrder, {"docs", "empty", "sub", "top.bin"}},
      {colFolder, Qt::DescendingOrder, {"top.bin", "sub", "empty", "docs"}},
      {colAllocated, Qt::DescendingOrder, {"docs", "sub", "top.bin", "empty"}},
      {colPercent, Qt::DescendingOrder, {"docs", "sub", "top.bin", "empty"}},
      {colSize, Qt::DescendingOrder, {"sub", "top.bin", "docs", "empty"}},
      {colSize, Qt::AscendingOrder, {"empty", "docs", "top.bin", "sub"}},
      {colFiles, Qt::DescendingOrder, {"docs", "sub", "top.bin", "empty"}},  // ties by name, reversed
      {colFolders, Qt::DescendingOrder, {"sub", "docs", "top.bin", "empty"}},
      {colItems, Qt::DescendingOrder, {"docs", "sub", "top.bin", "empty"}},
      {colAttributes, Qt::AscendingOrder, {"docs", "sub", "empty", "top.bin"}},
      {colModified, Qt::DescendingOrder, {"top.bin", "docs", "sub", "empty"}},
  };
  // Ties by name, before and after the name numbering (which the sort then uses instead).
  for (bool numbered : {false, true}) {
    if (numbered) {
      int32_t counter = 1;
      s.f->SetNameSortIndex(s.root, counter);
    }
    for (const Case& c : cases) {
      w.vst.SortTree(c.column, c.order);
      EXPECT_EQ(w.Names(w.TopNode()), c.root) << c.column << " " << int(c.order) << " " << numbered;
    }
  }
  w.vst.SortTree(colFolder, Qt::AscendingOrder);
  EXPECT_EQ(w.Names(Docs()), (std::vector<QString>{"sub2", "[4 files in /data/docs]"}));
  EXPECT_EQ(w.Names(Group()), (std::vector<QString>{"a.txt", "B.txt", "c.txt", "d.dat"}));
  w.vst.SortTree(colFolder, Qt::DescendingOrder);
  EXPECT_EQ(w.Names(Docs()), (std::vector<QString>{"[4 files in /data/docs]", "sub2"}));
  // Two files of equal allocation go by name, ignoring case.
  w.vst.SortTree(colAllocated, Qt::AscendingOrder);
  EXPECT_EQ(w.Names(Group()), (std::vector<QString>{"d.dat", "a.txt", "B.txt", "c.txt"}));
}

TEST_F(FolderTree, HeaderClicksChooseTheDirection) {
  w.vst.vstHeaderClick(colAttributes);
  EXPECT_EQ(w.model().SortColumn(), colAttributes);
  EXPECT_EQ(w.model().SortDirection(), Qt::AscendingOrder);
  w.vst.vstHeaderClick(colFiles);
  EXPECT_EQ(w.model().SortDirection(), Qt::DescendingOrder);
  w.vst.vstHeaderClick(colFiles);
  EXPECT_EQ(w.model().SortDirection(), Qt::AscendingOrder);
  w.vst.vstHeaderClick(-1);
  EXPECT_EQ(w.model().SortColumn(), colFiles);
}

// A collapsed level keeps its order through a sort and is put in order when expanded.
TEST_F(FolderTree, CollapsedLevelsAreSortedWhenExpanded) {
  w.ExpandAll();
  TTreeNode* g = Group();
  w.vst.collapse(w.model().IndexOf(Docs()));
  w.vst.SortTree(colFolder, Qt::AscendingOrder);
  EXPECT_EQ(w.Names(w.TopNode()), (std::vector<QString>{"docs", "empty", "sub", "top.bin"}));
  EXPECT_EQ(w.Names(g), (std::vector<QString>{"c.txt", "B.txt", "a.txt", "d.dat"}));  // still by allocation
  w.vst.expand(w.model().IndexOf(Docs()));
  w.vst.expand(w.model().IndexOf(g));
  EXPECT_EQ(w.Names(Docs()), (std::vector<QString>{"sub2", "[4 files in /data/docs]"}));
  EXPECT_EQ(w.Names(g), (std::vector<QString>{"a.txt", "B.txt", "c.txt", "d.dat"}));
}

TEST_F(FolderTree, MarkDeletedSubtree) {
  w.ExpandAll();
  TTreeNode* docs = Docs();
  w.vst.MarkDeletedSubtree(docs);
  EXPECT_TRUE(s.docs->Deleted);
  EXPECT_TRUE(s.a->Deleted);
  EXPECT_FALSE(s.sub->Deleted);
  EXPECT_EQ(w.vst.DeletedNodesList.size(), 7u);  // docs, sub2, the group node, four files
  EXPECT_EQ(w.vst.DeletedNodesList.front(), &docs->Data);
  EXPECT_EQ(w.model().index(int(docs->Row), colPercent, w.model().index(0, 0)).data().toString(), "0.0 %");
  // Marking again adds nothing.
  w.vst.MarkDeletedSubtree(docs);
  EXPECT_EQ(w.vst.DeletedNodesList.size(), 7u);
  // Deleted rows are struck out in red.
  w.vst.resize(900, 300);
  w.vst.doItemsLayout();
  const QImage img = w.vst.viewport()->grab().toImage();
  auto redPixels = [&](TTreeNode* n) {
    const QRect row = w.vst.visualRect(w.model().IndexOf(n, colSize));
    int red = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor px = img.pixelColor(x, y);
        if (px.red() > 200 && px.green() < 60 && px.blue() < 60) ++red;
      }
    return red;
  };
  EXPECT_GT(redPixels(docs), 20);
  EXPECT_EQ(redPixels(w.Child(w.TopNode(), "sub")), 0);
}

// A folder never opened: its records are marked as well, so the next roll-up leaves them out.
TEST_F(FolderTree, MarkDeletedSubtreeReachesRecordsWithoutNodes) {
  TTreeNode* sub = w.Child(w.TopNode(), "sub");
  ASSERT_FALSE(sub->KidsMade);
  w.vst.MarkDeletedSubtree(sub);
  EXPECT_TRUE(s.inner->Deleted);
  EXPECT_TRUE(s.deep->Deleted);
  EXPECT_EQ(w.vst.DeletedNodesList.size(), 1u);
  w.loading->FreeFileNodes();
  s.f.RollUp();
  EXPECT_EQ(s.root->SubFoldersTotSize, 1650u);  // docs and top.bin only
}

TEST_F(FolderTree, SelectionBitsFromViewCommands) {
  w.ExpandAll();
  w.vst.SortTree(colFolder, Qt::AscendingOrder);
  TNodeSelectionModel& sel = w.vst.Selection();
  const QModelIndex rootIndex = w.model().index(0, 0);
  using F = QItemSelectionModel;
  // Click on docs, Ctrl+click on empty, then Ctrl+Shift ranges from empty.
  sel.setCurrentIndex(w.model().IndexOf(Docs()), F::ClearAndSelect | F::Rows);
  EXPECT_TRUE(Docs()->Selected);
  EXPECT_EQ(sel.selectedIndexes().size(), 0);  // Qt's own ranges stay empty
  const QModelIndex empty = w.model().index(1, 0, rootIndex);
  const QModelIndex sub = w.model().index(2, 0, rootIndex);
  sel.select(QItemSelection(empty, empty), F::Select | F::Rows);
  sel.select(QItemSelection(empty, sub), F::SelectCurrent | F::Rows);  // the range grows
  EXPECT_TRUE(w.model().Node(empty)->Selected && w.model().Node(sub)->Selected);
  sel.select(QItemSelection(empty, empty), F::SelectCurrent | F::Rows);  // and shrinks back
  EXPECT_FALSE(w.model().Node(sub)->Selected);
  EXPECT_TRUE(Docs()->Selected);
  // Ctrl+click toggles.
  sel.select(empty, F::Toggle | F::Rows);
  EXPECT_FALSE(w.model().Node(empty)->Selected);
  EXPECT_EQ(w.model().SelectedNodes().size(), 1u);
  // Clearing leaves the focused node selected (the summary selects it).
  sel.select(QModelIndex(), F::Clear);
  EXPECT_EQ(w.model().SelectedNodes(), (std::vector<TTreeNode*>{Docs()}));
}

TEST_F(FolderTree, SummaryCountsAFolderAndItsFileOnce) {
  w.ExpandAll();
  TTreeNode* g = Group();
  w.vst.setCurrentIndex(w.model().IndexOf(Docs()));
  w.vst.Selection().SelectNode(w.Child(g, "a.txt"));
  const QString text = w.vst.UpdateTreeSelectionSummary();
  EXPECT_EQ(w.vst.SummaryNodes().size(), 1u);
  EXPECT_TRUE(text.startsWith("Selected Files: 4  Total Size: " + w.model().Display.FormatSize(650)))
      << text.toStdString();
  // Deleted items are not listed.
  w.vst.Selection().ClearNodes();
  w.vst.setCurrentIndex(QModelIndex());
  w.vst.MarkDeletedSubtree(Docs());
  w.vst.Selection().SelectNode(Docs());
  EXPECT_EQ(w.vst.UpdateTreeSelectionSummary(), "");
}

TEST_F(FolderTree, SelectParentSkipsTheGroupNodeAndReselectChildReturns) {
  w.ExpandAll();
  TTreeNode* file = w.Child(Group(), "c.txt");
  w.vst.setCurrentIndex(w.model().IndexOf(file));
  ASSERT_TRUE(file->Selected);
  w.vst.actSelectParentExecute();
  EXPECT_TRUE(Docs()->Selected);
  EXPECT_FALSE(file->Selected);
  EXPECT_EQ(w.vst.FocusedNode(), file);  // the focus stays on the child
  EXPECT_TRUE(w.vst.ReselectChildEnabled());
  w.vst.actReselectChildExecute();
  EXPECT_TRUE(file->Selected);
  EXPECT_FALSE(Docs()->Selected);
  EXPECT_FALSE(w.vst.ReselectChildEnabled());
  // On a top-level node: only the selection is cleared.
  w.vst.setCurrentIndex(w.model().index(0, 0));
  w.vst.actSelectParentExecute();
  EXPECT_TRUE(w.model().SelectedNodes().empty());
  EXPECT_TRUE(w.vst.ReselectChildEnabled());
  // A selection the user makes forgets the child.
  w.vst.setCurrentIndex(w.model().IndexOf(Docs()));
  EXPECT_FALSE(w.vst.ReselectChildEnabled());
}

TEST_F(FolderTree, KeysThatWouldExpandEverythingDoNothing) {
  w.vst.show();
  w.vst.setCurrentIndex(w.model().index(0, 0));
  QTest::keyClick(&w.vst, Qt::Key_Asterisk, Qt::KeypadModifier);
  QTest::keyClick(&w.vst, Qt::Key_Asterisk);
  EXPECT_FALSE(w.vst.isExpanded(w.model().IndexOf(Docs())));
  EXPECT_FALSE(Docs()->KidsMade);
  QTest::keyClick(&w.vst, Qt::Key_Minus, Qt::KeypadModifier | Qt::ControlModifier);
  EXPECT_TRUE(w.vst.isExpanded(w.model().index(0, 0)));
  // No type-ahead: a letter does not move the focus.
  QTest::keyClick(&w.vst, Qt::Key_T);
  EXPECT_EQ(w.vst.currentIndex(), w.model().index(0, 0));
}

}  // namespace
}  // namespace quarnel::views::test
