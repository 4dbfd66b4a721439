#include "views/TSelectedPaths.h"

#include <algorithm>
#include <unordered_set>

#include "engine/records/RecordOps.h"
#include "views/TFileListView.h"
#include "views/TFolderTreeView.h"

namespace quarnel::views {

namespace {

// Row numbers from the top level down to the node: sorting these gives the rows' order.
std::vector<uint32_t> RowTrail(const TTreeNode* n) {
  std::vector<uint32_t> trail;
  for (; n && n->Parent; n = n->Parent) trail.push_back(n->Row);
  std::reverse(trail.begin(), trail.end());
  return trail;
}

QString RecordPath(engine::PMFT_RECORD r) {
  return r ? QString::fromStdU16String(engine::GetRecordPath(*r)) : QString();
}

// One selected row as the lister sees it.
struct TRow {
  TTreeNode* node = nullptr;  // nullptr for the file view
  engine::PMFT_RECORD record = nullptr;
};

class TLister {
public:
  TLister(const TSelectOptions& options, TFolderTreeModel* model) : FOptions(options), FModel(model) {}

  void Add(const TRow& row) {
    const engine::PMFT_RECORD r = row.record;
    if (!r || r->Deleted) return;
    QString path;
    bool standsForParent = false;
    if (FOptions.ParentOfFiles && !r->IsFolder()) {
      path = RecordPath(r->ParentMFTRec);
      standsForParent = true;
    } else {
      path = RecordPath(r);
    }
    if (path.isEmpty()) return;
    if (FOptions.ParentOfFiles && path == FPrevious) return;
    if (FOptions.SkipUnderListed && row.node) {
      for (const TTreeNode* n = row.node; n && n->Parent; n = n->Parent)
        if (FListed.count(n)) return;
    }
    const bool group = row.node && row.node->Data.IsFileNode;
    if (!group || FOptions.KeepGroupNodes || FOptions.ParentOfFiles) {
      // A file standing for its folder goes with the folder's node; a group node in folder
      // mode keeps its own node (its record is its folder's copy).
      TTreeNode* node = row.node;
      if (standsForParent && node && !group && node->Parent && node->Parent->Parent) node = node->Parent;
      Push(path, node, standsForParent ? r->ParentMFTRec : r);
      FPrevious = path;
      return;
    }
    // A group outside folder mode stands for its files.
    if (FModel) FModel->MakeChildren(row.node);
    for (TTreeNode* kid : row.node->Kids) {
      const engine::PMFT_RECORD k = kid->Data.MFTRec;
      if (!k || k->Deleted) continue;
      const QString kidPath = RecordPath(k);
      if (!kidPath.isEmpty()) Push(kidPath, kid, k);
    }
  }

  TSelectedPaths Take() { return std::move(FList); }

private:
  void Push(const QString& path, TTreeNode* node, engine::PMFT_RECORD record) {
    FList.push_back({FOptions.LongPath ? FOptions.LongPath(path) : path, node, record});
    if (node) FListed.insert(node);
  }

  const TSelectOptions& FOptions;
  TFolderTreeModel* FModel;
  TSelectedPaths FList;
  std::unordered_set<const TTreeNode*> FListed;
  QString FPrevious;  // unconverted
};

}  // namespace

std::vector<TTreeNode*> SelectedNodesInRowOrder(TFolderTreeModel& model) {
  std::vector<std::pair<std::vector<uint32_t>, TTreeNode*>> keyed;
  for (TTreeNode* n : model.SelectedNodes()) keyed.emplace_back(RowTrail(n), n);
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TTreeNode*> out;
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(k.second);
  return out;
}

TSelectedPaths GetSelectedPaths(TFolderTreeView& tree, const TSelectOptions& options) {
  TLister lister(options, &tree.Model());
  for (TTreeNode* n : SelectedNodesInRowOrder(tree.Model())) lister.Add({n, n->Data.MFTRec});
  return lister.Take();
}

TSelectedPaths GetSelectedPaths(TFileListView& files, const TSelectOptions& options) {
  TLister lister(options, nullptr);
  for (engine::PMFT_RECORD r : files.SelectedRecords()) lister.Add({nullptr, r});
  return lister.Take();
}

}  // namespace quarnel::views
