// The Scan action's default hooks into the folder tree: loading and sorting it, clearing it,
// and remembering and restoring its expansion and selection across a rescan.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <algorithm>

#include "mainwindow/TFolderTreeLoading.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {

namespace {

// ViewPaths' access to the tree's nodes; children are made on demand.
struct TTreeOps {
  views::TFolderTreeView& Tree;
  const std::vector<std::unique_ptr<engine::TNTFS_FILES>>& Readers;
  const std::vector<views::TTreeNode*>& Kids(views::TTreeNode* n) const {
    Tree.Model().MakeChildren(n);
    return n->Kids;
  }
  engine::PMFT_RECORD Record(views::TTreeNode* n) const { return n->Data.MFTRec; }
  bool IsFileGroup(views::TTreeNode* n) const { return n->Data.IsFileNode; }
  bool Expanded(views::TTreeNode* n) const { return Tree.isExpanded(Tree.Model().IndexOf(n)); }
  bool IgnoreCase(views::TTreeNode* top) const {
    for (const auto& r : Readers)
      if (r && r->MFTRoot == top->Data.MFTRec) return r->FDescriptor.CaseInsensitive;
    return false;
  }
};

// Expands every ancestor of node, from the top down, so node's row is shown.
void MakeVisible(views::TFolderTreeView& tree, views::TTreeNode* node) {
  std::vector<views::TTreeNode*> chain;
  for (views::TTreeNode* p = node->Parent; p && p != tree.Model().InvisibleRoot(); p = p->Parent)
    chain.push_back(p);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) tree.expand(tree.Model().IndexOf(*it));
}

// The batch job's sort order from the sortby switch.
std::pair<int, Qt::SortOrder> BatchSortOrder(std::optional<int> sortBy) {
  switch (sortBy.value_or(0)) {
    case 1:
      return {views::colSize, Qt::DescendingOrder};
    case 2:
      return {views::colAllocated, Qt::DescendingOrder};
    case 3:
      return {views::colModified, Qt::DescendingOrder};
    default:
      return {views::colFolder, Qt::AscendingOrder};
  }
}

}  // namespace

void TfrmQuarnelMain::InstallTreeScanHooks() {
  ScanHooks.ClearViews = [this] {
    if (FTreeLoading) FTreeLoading->FreeFileNodes();
  };
  ScanHooks.LoadTree = [this] {
    if (!FTreeLoading) return;
    FTreeLoading->FileNodesEnabled = FileNodesEnabled;
    FTreeLoading->FILENODE_MIN_GROUP_SIZE = FILENODE_MIN_GROUP_SIZE;
    FTreeLoading->LoadTree();
    views::TFolderTreeView& tree = FolderTree();
    if (FStart.BatchMode) {
      const auto [column, order] = BatchSortOrder(FStart.SortBy);
      tree.Model().sort(column, order);  // the header keeps its column
    } else {
      lblStatus->setText(Translate("Sorting file list..."));
      tree.SortTree(tree.Model().SortColumn(), tree.Model().SortDirection());
    }
  };
  ScanHooks.RememberViewState = [this] {
    if (!FTreeLoading) return;
    views::TFolderTreeView& tree = FolderTree();
    const TTreeOps ops{tree, m};
    FRememberedVisible = GetVisiblePaths(tree.Model().InvisibleRoot(), ops);
    FRememberedTreeSelection = GetSelectedPathsOf(tree.Model().SelectedNodes(), ops);
  };
  ScanHooks.RestoreViewState = [this] {
    std::vector<TPathEntry> visible, selection;
    visible.swap(FRememberedVisible);
    selection.swap(FRememberedTreeSelection);
    if (!FTreeLoading) return;
    views::TFolderTreeView& tree = FolderTree();
    const TTreeOps ops{tree, m};
    views::TTreeNode* root = tree.Model().InvisibleRoot();
    if (!SameFirstTopLevel(root, visible, ops)) return;
    for (const TPathEntry& e : visible)
      if (views::TTreeNode* n = NodeOfEntry(root, e, ops)) MakeVisible(tree, n);
    std::vector<views::TTreeNode*> nodes;
    for (const TPathEntry& e : selection)
      if (views::TTreeNode* n = NodeOfEntry(root, e, ops)) nodes.push_back(n);
    // The focus first: moving it may reset the selection, which is then set as remembered.
    if (!nodes.empty()) tree.setCurrentIndex(tree.Model().IndexOf(nodes.front()));
    for (views::TTreeNode* n : nodes) {
      MakeVisible(tree, n);
      tree.Model().SetSelected(n, true);
    }
  };
}

}  // namespace quarnel::mainwindow
