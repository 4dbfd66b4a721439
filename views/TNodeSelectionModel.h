#pragma once
// The folder tree's selection as one bit per node instead of Qt's range lists, which grow
// with the number of rows selected and are searched on every paint. It takes the view's
// selection commands (click, Ctrl, Shift, Ctrl+A, rubber band) and turns them into the bits
// of TFolderTreeModel; Qt's own ranges stay empty, so ask the model (IsSelected,
// SelectedNodes), not this object, what is selected. The current index works as usual.
// GUI thread only.

#include <QItemSelectionModel>
#include <utility>
#include <vector>

namespace quarnel::views {

class TFolderTreeModel;
struct TTreeNode;

class TNodeSelectionModel : public QItemSelectionModel {
  Q_OBJECT

public:
  explicit TNodeSelectionModel(TFolderTreeModel* model, QObject* parent = nullptr);

  void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
  void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
  void clear() override;
  void reset() override;

  // The program changes the selection (not the user): Select Parent and the like.
  void ClearNodes();
  void SelectNode(TTreeNode* node);

signals:
  // After every change of the bits.
  void NodeSelectionChanged();

private:
  TFolderTreeModel* FModel;
  // The part of the selection that a following command with Current replaces (a Shift
  // range being extended, a rubber band being dragged): each node with its bit before.
  std::vector<std::pair<TTreeNode*, bool>> FCurrent;
};

}  // namespace quarnel::views
