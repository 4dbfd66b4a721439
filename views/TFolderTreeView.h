#pragma once
// The folder tree `vst`: a tree view over TFolderTreeModel, painted by TFolderTreeDelegate,
// selecting through one bit per node (TNodeSelectionModel). Kept light for millions of
// records: uniform row heights, children made on first expansion, sorting of the shown
// levels only, no type-ahead search over the expanded rows, and "*" does not expand a whole
// sub-tree (the window runs Reselect Child on the numeric pad's "*").
//
// The window wires its actions and status bar to the signals; GUI thread only.

#include <QTreeView>
#include <optional>
#include <vector>

#include "views/TDragOut.h"
#include "views/TFolderTreeModel.h"
#include "views/TNodeSelectionModel.h"

namespace quarnel::views {

class TFolderTreeDelegate;

class TFolderTreeView : public QTreeView {
  Q_OBJECT

public:
  explicit TFolderTreeView(QWidget* parent = nullptr);

  TFolderTreeModel& Model() { return *FModel; }
  TNodeSelectionModel& Selection() { return *FSelection; }
  TFolderTreeDelegate& Delegate() { return *FDelegate; }

  // The focused node (the current index), or nullptr.
  TTreeNode* FocusedNode() const;
  // Sets the row height of every row (the views' TreeRowHeight).
  void SetRowHeight(int height);

  // A click on a column header: the same column reverses, another sorts ascending for the
  // name and the attributes and descending for the others.
  void vstHeaderClick(int column);
  // Sorts every shown level by column and direction and shows the sort glyph.
  void SortTree(int column, Qt::SortOrder order);

  // Select Parent, Reselect Child, Reset tree expansion.
  void actSelectParentExecute();
  void actReselectChildExecute();
  void actResetTreeExpansionExecute();
  // Expand All: every node of the tree opened.
  void ExpandAll();
  bool ReselectChildEnabled() const { return FLastChildNode != nullptr; }
  TTreeNode* LastChildNode() const { return FLastChildNode; }

  // The status bar's selection text: the focused node is selected first; rows inside
  // listed folders are left out, a file-group node stands for its files, deleted items
  // are not counted. Empty when nothing is listed.
  QString UpdateTreeSelectionSummary();
  // The records UpdateTreeSelectionSummary counts.
  std::vector<TTreeNode*> SummaryNodes() const;

  // Sets Deleted on the node's sub-tree (made nodes and their records) and repaints.
  void MarkDeletedSubtree(TTreeNode* node);
  std::vector<TTreeNodeData*> DeletedNodesList;

  // Drags out of the tree go through this hook.
  TDragOut DragOut;

signals:
  // The selection changed (by the user or the program); text is the new summary.
  void SelectionSummaryChanged(const QString& text);
  // The full path of the hovered node's record; empty when no node is hovered.
  void HotPathChanged(const QString& path);
  void ReselectChildEnabledChanged(bool enabled);
  // A right click, on a node (onRow) after the selection was settled, or off the nodes: the
  // window shows a menu of the selection there.
  void PopupRequested(const QPoint& globalPos, bool onRow);

protected:
  void startDrag(Qt::DropActions) override { StartDragOut(*this, DragOut); }
  void keyPressEvent(QKeyEvent* event) override;
  void keyboardSearch(const QString& search) override;
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void vstChange();
  // Makes the next rows of long levels whose made rows end near the bottom of the view.
  void FetchRowsInView();
  void SetLastChildNode(TTreeNode* node);

  TFolderTreeModel* FModel;
  TNodeSelectionModel* FSelection;
  TFolderTreeDelegate* FDelegate;
  TTreeNode* FLastChildNode = nullptr;
  bool FGuard = false;  // the program itself is changing the selection
  bool FExpandingAll = false;
  const TTreeNode* FHot = nullptr;
  // Where a press on a selected row was, while a drag out may still start from it.
  std::optional<QPoint> FDragFrom;
  bool FDragEnded = false;  // a drag started and ended within the present press
};

}  // namespace quarnel::views
