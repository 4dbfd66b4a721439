#pragma once
// The window's private reader list, for tests that hand it readers built by a fixture.

#include <memory>
#include <vector>

#include "mainwindow/TfrmQuarnelMain.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {

class TfrmQuarnelMainTestAccess {
public:
  static std::vector<std::unique_ptr<engine::TNTFS_FILES>>& m(TfrmQuarnelMain& w) { return w.m; }
  static std::vector<engine::TDiskSizeInfo>& ds(TfrmQuarnelMain& w) { return w.ds; }
  static bool& ActiveTreemap(TfrmQuarnelMain& w) { return w.ActiveTreemap; }
  static int TextHeight(TfrmQuarnelMain& w) { return w.iTREEMAPTEXTHEIGHT; }
  static uint64_t& totalspace(TfrmQuarnelMain& w) { return w.totalspace; }
  static QString& DragDropFilename(TfrmQuarnelMain& w) { return w.DragDropFilename; }
  static void FormShow(TfrmQuarnelMain& w) { w.FormShow(); }
  // One slice of the file view's build, as its timer runs it.
  static void Get100Slice(TfrmQuarnelMain& w) { w.Get100Slice(); }
};

// The folder-tree node of a record (file-group nodes passed over), its parents' children
// made on the way; nullptr when the tree does not show it.
inline views::TTreeNode* TreeNodeOf(TfrmQuarnelMain& w, engine::PMFT_RECORD r) {
  views::TFolderTreeModel& model = w.FolderTree().Model();
  std::vector<views::TTreeNode*> stack{model.InvisibleRoot()};
  while (!stack.empty()) {
    views::TTreeNode* n = stack.back();
    stack.pop_back();
    model.MakeChildren(n);
    if (n->Data.MFTRec == r && !n->Data.IsFileNode) return n;
    stack.insert(stack.end(), n->Kids.begin(), n->Kids.end());
  }
  return nullptr;
}

// Makes the records' nodes the folder tree's selection.
inline void SelectInTree(TfrmQuarnelMain& w, std::initializer_list<engine::PMFT_RECORD> records) {
  w.FolderTree().Model().ClearSelection();
  for (engine::PMFT_RECORD r : records) w.FolderTree().Model().SetSelected(TreeNodeOf(w, r), true);
}

}  // namespace quarnel::mainwindow
