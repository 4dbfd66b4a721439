#pragma once
// Filling the folder tree from the readers and re-applying the scan filter to results in
// memory: the main window's part of the tree (LoadTree, FreeFileNodes, Apply Filter,
// FindRecordByPath, the folders-only test). The window owns one and calls it; its own
// handlers add the cursor, the folder monitors, the treemap and the Apply button.
// GUI thread only, and only while no scan thread runs.

#include <QString>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/TNTFS_FILES.h"
#include "views/TFileNodes.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {

class TFolderTreeLoading {
public:
  TFolderTreeLoading(views::TFolderTreeView& vst, std::vector<std::unique_ptr<engine::TNTFS_FILES>>& m);
  ~TFolderTreeLoading();

  // Fills the tree from every reader (empty slots skipped); with one reader its top node is
  // expanded. False when a reader had no root: the error was shown (ShowError) and the
  // readers after it were not loaded.
  bool LoadTree();
  // Clears the tree, then frees the file-group records (nodes point at them).
  void FreeFileNodes();

  // The filter panel as Apply Filter reads it.
  struct TFilterPanel {
    bool Visible = false;  // also: "Filter Scan Results" is checked
    QString Include, Exclude;
    bool MatchEntirePath = true;
  };
  // Re-filters and rolls up every reader, reloads the tree and sorts it by the header's
  // column. The tree shows only its top level afterwards. The first reader's filter error
  // (an expression too complex: that reader then shows every record), or empty.
  QString ApplyFilter(const TFilterPanel& panel);

  static bool FoldersOnlyFilterActive(const QString& filtertext, bool matchEntirePath);
  static bool FoldersOnlyFilterActive(const TFilterPanel& panel);
  // The record below record whose names follow the separator-separated relative path;
  // nullptr when none. start: where the first separator is looked for, 1-based (-1 means
  // 1). Names compare through the upper-case table when ignoreCase (NTFS sources and
  // Windows-made files), exactly otherwise (Linux walks): pass the reader's rule.
  static engine::PMFT_RECORD FindRecordByPath(engine::PMFT_RECORD record, std::u16string_view path, int start,
                                              char16_t separator = u'\\', bool ignoreCase = true);

  views::TFileNodes FileNodes;
  bool FileNodesEnabled = true;
  int FILENODE_MIN_GROUP_SIZE = 4;
  int TreeTag = 0;  // 1 once a tree has been loaded
  // Shows an error box (the window's MessageDlg, error type, OK).
  std::function<void(const QString& message)> ShowError;

private:
  views::TFolderTreeView& vst;
  std::vector<std::unique_ptr<engine::TNTFS_FILES>>& m;
};

}  // namespace quarnel::mainwindow
