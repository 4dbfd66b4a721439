/*
 * Walks the folder tree's nodes with an explicit stack, starting at the invisible root, and
 * selects the nodes whose record matches the extension. A node whose children are not made yet is
 * tested against its records first, and MakeChildren runs only when those hold a match. Both sides
 * of the comparison go through the engine's lower-casing.
 */
#include "views/ExtensionSelect.h"

#include <vector>

#include "engine/filetypes/ExtensionKey.h"
#include "views/TFolderTreeModel.h"

namespace quarnel::views {

namespace {

using engine::PMFT_RECORD;

bool Matches(const engine::TMFT_RECORD& r, const std::u16string& ext) {
  return !r.IsFolder() && engine::LowerExtension(r.Name()) == ext;
}

// Whether a file below rec (not filtered) has the extension; an explicit stack, as trees
// can be deep.
bool SubtreeHas(const engine::TMFT_RECORD& rec, const std::u16string& ext) {
  std::vector<const engine::TMFT_RECORD*> stack{&rec};
  while (!stack.empty()) {
    const engine::TMFT_RECORD* r = stack.back();
    stack.pop_back();
    for (PMFT_RECORD c : r->Children()) {
      // A filtered record hides everything below it as well.
      if (!c || c->Filtered) continue;
      if (Matches(*c, ext)) return true;
      if (c->IsFolder()) stack.push_back(c);
    }
  }
  return false;
}

// The record whose children a node's children are made from.
const engine::TMFT_RECORD* ChildSource(const TTreeNode& n) {
  return n.Data.IsFileNode ? n.Data.NodeParent : n.Data.MFTRec;
}

}  // namespace

size_t SelectFilesWithExtension(TFolderTreeModel& model, const QString& extension) {
  model.ClearSelection();
  const std::u16string ext = engine::LowerCaseUnits(extension.toStdU16String());
  // The old selection is already gone here, so an empty extension leaves nothing selected.
  if (ext.empty()) return 0;
  size_t count = 0;
  std::vector<TTreeNode*> stack{model.InvisibleRoot()};
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    for (TTreeNode* k : n->Kids) {
      const engine::TMFT_RECORD& r = *k->Data.MFTRec;
      // An IsFileNode node is not selected itself, but its kids are still visited.
      if (!k->Data.IsFileNode && Matches(r, ext)) {
        model.SetSelected(k, true);
        ++count;
      }
      if (!k->MayHaveKids) continue;
      if (!k->KidsMade) {
        const engine::TMFT_RECORD* source = ChildSource(*k);
        if (!source || !SubtreeHas(*source, ext)) continue;
        model.MakeChildren(k);
      }
      stack.push_back(k);
    }
  }
  return count;
}

}  // namespace quarnel::views
