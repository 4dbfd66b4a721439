/*
 * Turns Qt's selection commands into the model's per-node bits, without passing them on to the
 * base class. Each select call remembers the touched nodes with their earlier bits in FCurrent, so
 * that a following command with Current can undo them first; the direct calls and resets empty
 * that list.
 */
#include "views/TNodeSelectionModel.h"

#include "views/TFolderTreeModel.h"

namespace quarnel::views {

TNodeSelectionModel::TNodeSelectionModel(TFolderTreeModel* model, QObject* parent)
    : QItemSelectionModel(model, parent), FModel(model) {
  // The remembered nodes die with the model's nodes.
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { FCurrent.clear(); });
}

void TNodeSelectionModel::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) {
  select(index.isValid() ? QItemSelection(index, index) : QItemSelection(), command);
}

void TNodeSelectionModel::select(const QItemSelection& selection,
                                 QItemSelectionModel::SelectionFlags command) {
  if (command == NoUpdate) return;
  if (command & Clear) {
    FCurrent.clear();
    FModel->ClearSelection();
  }
  if (command & Current) {
    // Newest first, so a node listed twice ends with its oldest bit. When a Shift range over rows
    // 3 to 6 shrinks to 3 to 4, rows 5 and 6 get their earlier bits back here.
    for (auto it = FCurrent.rbegin(); it != FCurrent.rend(); ++it) FModel->SetSelected(it->first, it->second);
  }
  FCurrent.clear();
  if (command & (Select | Deselect | Toggle)) {
    for (const QItemSelectionRange& range : selection) {
      if (!range.isValid()) continue;
      const QModelIndex parent = range.parent();
      for (int row = range.top(); row <= range.bottom(); ++row) {
        TTreeNode* node = FModel->Node(FModel->index(row, 0, parent));
        if (!node) continue;
        const bool before = node->Selected;
        FCurrent.emplace_back(node, before);
        // Toggle wins over Select; with neither, the command is Deselect and the bit is cleared.
        FModel->SetSelected(node, (command & Toggle) ? !before : bool(command & Select));
      }
    }
  }
  emit NodeSelectionChanged();
}

void TNodeSelectionModel::clear() {
  ClearNodes();
  clearCurrentIndex();
}

void TNodeSelectionModel::reset() {
  FCurrent.clear();
  FModel->ClearSelection();
  QItemSelectionModel::reset();
}

void TNodeSelectionModel::ClearNodes() {
  FCurrent.clear();
  FModel->ClearSelection();
  emit NodeSelectionChanged();
}

void TNodeSelectionModel::SelectNode(TTreeNode* node) {
  FCurrent.clear();
  // Other selected nodes stay selected, so callers wanting just this one call ClearNodes first.
  // The current index does not move.
  FModel->SetSelected(node, true);
  emit NodeSelectionChanged();
}

}  // namespace quarnel::views
