#pragma once
// The file-group records of the folder tree: one per folder whose files hang under an extra
// node. Each is a copy of its folder's record with the totals of the folder's own files; it
// keeps its own copy of the name and its own totals, so nothing it holds is shared with (or
// freed through) the reader. Owned by the main window; GUI thread only.
//
// The tree's nodes point at these records: clear the tree before Free.

#include <vector>

#include "engine/records/TRecordStore.h"

namespace quarnel::views {

struct TTreeNode;

class TFileNodes {
public:
  // A new group record for folder (see above), appended to FileNodes.
  engine::PMFT_RECORD Make(const engine::TMFT_RECORD& folder);
  // What a group record of folder holds, into g and its totals t (g's name is the folder's).
  static void FillGroupRecord(const engine::TMFT_RECORD& folder, engine::TMFT_RECORD& g,
                              engine::TFOLDER_TOTALS& t);
  // Frees every group record and empties both lists.
  void Free();

  const std::vector<engine::PMFT_RECORD>& FileNodes() const { return FFileNodes; }
  std::vector<TTreeNode*> FileNodesTree;  // the group nodes, parallel to FileNodes; not owned

private:
  engine::TRecordStore FStore;
  std::vector<engine::PMFT_RECORD> FFileNodes;
};

}  // namespace quarnel::views
