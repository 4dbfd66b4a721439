#pragma once
// The selected rows of a view as a list of paths, each with the node (folder tree) or record
// it stands for: what every command on the selection starts from. Paths are the lossless
// UTF-16 form of the file names (platform/text/Utf.h). Deleted records are left out.
// GUI thread only; the nodes stay valid until the view changes.

#include <QString>
#include <functional>
#include <vector>

#include "views/TFolderTreeModel.h"

namespace quarnel::views {

class TFolderTreeView;
class TFileListView;

struct TSelectedPath {
  QString Path;
  // The entry's node in the folder tree; nullptr for a row of the file view.
  TTreeNode* Node = nullptr;
  // The record the entry stands for: in folder mode a file's parent folder.
  engine::PMFT_RECORD Record = nullptr;
};
using TSelectedPaths = std::vector<TSelectedPath>;

struct TSelectOptions {
  // Folder mode: a folder stands for itself, anything else for its parent folder; a path
  // equal to the one listed just before is dropped.
  bool ParentOfFiles = false;
  // A node below (or equal to) a node already listed adds nothing.
  bool SkipUnderListed = false;
  // A file-group node is listed as itself instead of as its files.
  bool KeepGroupNodes = false;
  // Applied to each stored path (the desktop's form); empty: the path as it is.
  std::function<QString(const QString&)> LongPath;
};

// The selected nodes of the folder tree in row order (top to bottom).
std::vector<TTreeNode*> SelectedNodesInRowOrder(TFolderTreeModel& model);

TSelectedPaths GetSelectedPaths(TFolderTreeView& tree, const TSelectOptions& options);
TSelectedPaths GetSelectedPaths(TFileListView& files, const TSelectOptions& options);

}  // namespace quarnel::views
