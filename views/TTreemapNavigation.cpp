#include "views/TTreemapNavigation.h"

#include <algorithm>
#include <cmath>

#include "engine/treemap/Squarify.h"
#include "engine/treemap/TreemapWalk.h"
#include "views/TFolderTreeTreemap.h"
#include "views/TFolderTreeView.h"
#include "views/TNodeSelectionModel.h"

namespace quarnel::views {

namespace {

// The focused row counts as selected, so it goes first or it would stay selected.
void ClearSelection(TNodeSelectionModel& selection) {
  selection.clearCurrentIndex();
  selection.ClearNodes();
}

}  // namespace

bool TreemapRectHolds(const TTreemapRect& r, int x, int y) {
  return engine::TruncPixel(r.left) <= x && x <= engine::TruncPixel(r.left + r.width) &&
         engine::TruncPixel(r.top) <= y && y <= engine::TruncPixel(r.top + r.height);
}

void TTreemapNavigation::PlaceNode(TTreeNode* node, const engine::TctRectangle& r, uint32_t stamp) {
  if (!node) return;
  node->Data.TreemapRect = TTreemapRect{r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1};
  node->Data.TreemapStamp = stamp;
}

void TTreemapNavigation::FreeTreemapRects(TFolderTreeModel& model) {
  std::vector<TTreeNode*> stack{model.InvisibleRoot()};
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    n->Data.TreemapRect.reset();
    n->Data.TreemapStamp = 0;
    stack.insert(stack.end(), n->Kids.begin(), n->Kids.end());
  }
}

bool TTreemapNavigation::Holds(const TTreeNode* node, int x, int y) const {
  const TTreemapRect* r = PlacedRect(node);
  return r && TreemapRectHolds(*r, x, y);
}

const TTreemapRect* TTreemapNavigation::ShownRect(const TTreeNode* node) const {
  if (!node) return nullptr;
  if (const TTreemapRect* r = PlacedRect(node)) return r;
  if (FDrawn.Stamp == 0 || FDrawn.Stamp != FShownStamp) return nullptr;
  // Each level from the drawing's first node down to node's, laid out as that drawing did.
  std::vector<TTreeNode*> chain;  // node's parent first
  TTreeNode* top = node->Parent;
  for (; top && !FDrawn.Roots.count(top); top = top->Parent) chain.push_back(top);
  if (!top) return nullptr;  // not below the drawing's nodes
  LayOutKids(top);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) LayOutKids(*it);
  return PlacedRect(node);
}

void TTreemapNavigation::SetDrawingLayout(uint32_t stamp, TFolderTreeModel& model,
                                          const TDrawingLayout& layout, const std::vector<TTreeNode*>& roots,
                                          const std::vector<TTreeNode*>& laidOut) {
  FDrawn = TDrawn{};
  FDrawn.Stamp = stamp;
  FDrawn.Model = &model;
  FDrawn.Layout = layout;
  FDrawn.Roots.insert(roots.begin(), roots.end());
  FDrawn.LaidOut.insert(laidOut.begin(), laidOut.end());
}

bool TTreemapNavigation::LayOutKids(TTreeNode* parent) const {
  if (!parent || FDrawn.Stamp == 0 || FDrawn.Stamp != FShownStamp || FDrawn.LaidOut.count(parent))
    return false;
  // Without a rectangle yet (its own level not laid out), it is tried again when asked again.
  const TTreemapRect* area = PlacedRect(parent);
  if (!area) return false;
  FDrawn.LaidOut.insert(parent);
  // The walk's own steps into parent: its depth below the drawing's node, its rounded
  // rectangle, the part below its label, its children in the drawing's order.
  size_t depth = 0;
  const TTreeNode* n = parent;
  for (; n && !FDrawn.Roots.count(n); n = n->Parent) ++depth;
  if (!n || depth >= engine::kMaxTreemapDepth) return false;
  const engine::TctRectangle r = engine::RoundedRect(*area);
  if (!(r.x2 - r.x1 >= 1) || !(r.y2 - r.y1 >= 1)) return false;
  const bool group = parent->Data.IsFileNode;
  const engine::TMFT_RECORD* folder = group ? parent->Data.NodeParent : parent->Data.MFTRec;
  if (!folder || folder->Children().empty()) return false;
  const TDrawingLayout& how = FDrawn.Layout;
  const std::span<const TFolderTreeModel::TRecordKid> listed =
      FDrawn.Model->ListRecordLevel(*folder, group, how.Column, how.Descending, FScratch);
  if (listed.empty()) return false;
  std::vector<size_t> placed;  // in listed
  std::vector<uint64_t> sizes;
  for (size_t i = 0; i < listed.size(); ++i)
    if (TFolderTreeTreemap::Shown(listed[i], how.Allocated)) {
      placed.push_back(i);
      sizes.push_back(TFolderTreeTreemap::SizeOf(listed[i], how.Allocated));
    }
  TTreemapRect free;
  engine::ChildArea(how.Options, group, r, free);
  engine::TSquarifyResult layout;
  engine::SquarifyLayout(sizes, free, layout);
  FDrawn.Model->MakeChildren(parent);
  // The rows, by the listing's places: the same sequence when the tree is in the drawing's
  // order, as it mostly is; else found by record.
  const auto matches = [](const TFolderTreeModel::TRecordKid& k, const TTreeNode* row) {
    return k.Group ? row->Data.IsFileNode : !row->Data.IsFileNode && row->Data.MFTRec == k.Record;
  };
  std::vector<TTreeNode*> rowOf(listed.size(), nullptr);
  bool inStep = parent->Kids.size() == listed.size();
  for (size_t i = 0; inStep && i < listed.size(); ++i) inStep = matches(listed[i], parent->Kids[i]);
  if (inStep) {
    rowOf.assign(parent->Kids.begin(), parent->Kids.end());
  } else {
    std::unordered_map<const engine::TMFT_RECORD*, TTreeNode*> rows;
    TTreeNode* groupRow = nullptr;
    rows.reserve(parent->Kids.size());
    for (TTreeNode* k : parent->Kids) {
      if (k->Data.IsFileNode)
        groupRow = k;
      else
        rows.emplace(k->Data.MFTRec, k);
    }
    for (size_t i = 0; i < listed.size(); ++i) {
      if (listed[i].Group) {
        rowOf[i] = groupRow;
      } else if (const auto it = rows.find(listed[i].Record); it != rows.end()) {
        rowOf[i] = it->second;
      }
    }
  }
  for (size_t j = 0; j < placed.size(); ++j) {
    TTreeNode* row = rowOf[placed[j]];
    if (!row) continue;
    TTreeNodeData& data = row->Data;
    if (!data.TreemapRect) data.TreemapRect.emplace();
    if (!layout.Placed[j]) continue;
    *data.TreemapRect = layout.Rects[j];
    data.TreemapStamp = FShownStamp;
  }
  FKidIndex.erase(parent);
  return true;
}

// Below this many children a folder's list is searched as it is.
constexpr size_t kKidIndexFrom = 2048;

const TTreemapNavigation::TKidIndex& TTreemapNavigation::KidIndex(const TTreeNode* node) const {
  TKidIndex& index = FKidIndex[node];
  if (index.KidCount == node->Kids.size() && index.SortStamp == node->SortStamp && !index.Start.empty())
    return index;
  index = TKidIndex{};
  index.SortStamp = node->SortStamp;
  index.KidCount = node->Kids.size();
  const TTreemapRect& area = *PlacedRect(node);
  index.Left = engine::TruncPixel(area.left);
  index.Top = engine::TruncPixel(area.top);
  const int width = engine::TruncPixel(area.left + area.width) - index.Left + 1;
  const int height = engine::TruncPixel(area.top + area.height) - index.Top + 1;
  // About 4096 cells, none under 8 pixels.
  index.Cell = std::max(8, int(std::sqrt(double(width) * height / 4096)));
  index.Cols = std::max(1, (width + index.Cell - 1) / index.Cell);
  index.Rows = std::max(1, (height + index.Cell - 1) / index.Cell);
  // The cells each child's rectangle reaches, clipped to the grid, in one pass over the
  // children (they may be a million, most without a rectangle of this drawing).
  struct TSpan {
    uint32_t kid;
    int c0, c1, r0, r1;
  };
  std::vector<TSpan> spans;
  auto cell = [&](float v, int origin, int count) {
    return std::clamp((engine::TruncPixel(v) - origin) / index.Cell, 0, count - 1);
  };
  for (size_t i = 0; i < node->Kids.size(); ++i)
    if (const TTreemapRect* r = PlacedRect(node->Kids[i]))
      spans.push_back({uint32_t(i), cell(r->left, index.Left, index.Cols),
                       cell(r->left + r->width, index.Left, index.Cols), cell(r->top, index.Top, index.Rows),
                       cell(r->top + r->height, index.Top, index.Rows)});
  // Counted first, then filled: each cell's children stay in the tree's order.
  index.Start.assign(size_t(index.Cols) * size_t(index.Rows) + 1, 0);
  for (const TSpan& sp : spans)
    for (int r = sp.r0; r <= sp.r1; ++r)
      for (int c = sp.c0; c <= sp.c1; ++c) ++index.Start[size_t(r) * size_t(index.Cols) + size_t(c) + 1];
  for (size_t i = 1; i < index.Start.size(); ++i) index.Start[i] += index.Start[i - 1];
  index.Kids.resize(index.Start.back());
  std::vector<uint32_t> fill(index.Start.begin(), index.Start.end() - 1);
  for (const TSpan& sp : spans)
    for (int r = sp.r0; r <= sp.r1; ++r)
      for (int c = sp.c0; c <= sp.c1; ++c)
        index.Kids[fill[size_t(r) * size_t(index.Cols) + size_t(c)]++] = sp.kid;
  return index;
}

TTreeNode* TTreemapNavigation::Descend(TTreeNode* node, int x, int y) const {
  // node holds the point; a child that holds it holds the deeper answer. Children of one
  // folder do not overlap except on shared edges, so the first that holds it is the one.
  for (;;) {
    TTreeNode* next = nullptr;
    LayOutKids(node);
    if (node->Kids.size() >= kKidIndexFrom) {
      const TKidIndex& index = KidIndex(node);
      const int c = std::clamp((x - index.Left) / index.Cell, 0, index.Cols - 1);
      const int r = std::clamp((y - index.Top) / index.Cell, 0, index.Rows - 1);
      const size_t cell = size_t(r) * size_t(index.Cols) + size_t(c);
      for (uint32_t i = index.Start[cell]; i < index.Start[cell + 1] && !next; ++i)
        if (Holds(node->Kids[index.Kids[i]], x, y)) next = node->Kids[index.Kids[i]];
    } else {
      for (TTreeNode* k : node->Kids)
        if (Holds(k, x, y)) {
          next = k;
          break;
        }
    }
    if (!next) return node;
    node = next;
  }
}

TTreemapHit TTreemapNavigation::TreemapHitTest(TTreeNode* node, int x, int y, bool freeSpace) const {
  TTreemapHit hit;
  if (!node) return hit;
  if (freeSpace && FreeSpaceStamp == FShownStamp) {
    for (size_t i = 0; i < FreeSpaceRect.size(); ++i) {
      const engine::TctRectangle& f = FreeSpaceRect[i];
      if (engine::TruncPixel(f.x1) <= x && x <= engine::TruncPixel(f.x2) && engine::TruncPixel(f.y1) <= y &&
          y <= engine::TruncPixel(f.y2)) {
        hit.FreeIndex = int(i);
        return hit;
      }
    }
  }
  // Checked before anything else: an empty source must not take points outside its strip.
  if (!Holds(node, x, y)) return hit;
  hit.Node = Descend(node, x, y);
  return hit;
}

TTreemapHit TTreemapNavigation::Resolve(const std::vector<TTreeNode*>& sourceRoots, int x, int y,
                                        bool freeSpace) const {
  if (Root) return TreemapHitTest(Root, x, y, freeSpace);
  TTreemapHit hit;
  for (TTreeNode* n : sourceRoots) {
    if (!n) continue;
    hit = TreemapHitTest(n, x, y, freeSpace);
    if (hit.Node) break;
  }
  return hit;
}

TTreeNode* TTreemapNavigation::UnzoomTarget(const TTreeNode* root) {
  if (!root) return nullptr;
  TTreeNode* up = root->Parent;
  // The hidden root has no record: above a top-level node are all sources.
  if (up && up->Data.IsFileNode) up = up->Parent;
  return up && up->Data.MFTRec ? up : nullptr;
}

bool TTreemapNavigation::ZoomButtonsShown(int sourceCount) const {
  if (!Root) return false;
  const bool topLevel = Root->Parent && !Root->Parent->Data.MFTRec;
  return !(sourceCount == 1 && topLevel);
}

engine::PMFT_RECORD TTreemapNavigation::ZoomRecord() const {
  if (!Root) return nullptr;
  // A group's record belongs to the nodes that go with the reload; its folder stays.
  return Root->Data.IsFileNode ? Root->Data.NodeParent : Root->Data.MFTRec;
}

void TTreemapNavigation::TreeReloaded(TFolderTreeModel& model, engine::PMFT_RECORD zoomRecord) {
  FKidIndex.clear();
  FDrawn = TDrawn{};
  Hover = nullptr;
  Root = zoomRecord ? FindNodeOfRecord(model, zoomRecord) : nullptr;
}

TTreeNode* TTreemapNavigation::FindNodeOfRecord(TFolderTreeModel& model, engine::PMFT_RECORD record) {
  // Up from the record to a source's root, the record of a top-level node; the cap keeps a
  // corrupt parent cycle from looping.
  constexpr size_t kMaxDepth = 1 << 16;
  std::vector<engine::PMFT_RECORD> chain;
  TTreeNode* node = nullptr;
  for (engine::PMFT_RECORD r = record; r && !node && chain.size() < kMaxDepth; r = r->ParentMFTRec) {
    for (TTreeNode* top : model.InvisibleRoot()->Kids)
      if (top->Data.MFTRec == r) node = top;
    if (!node) chain.push_back(r);
  }
  if (!node) return nullptr;
  // Down again, making each level on the way.
  for (auto it = chain.rbegin(); it != chain.rend() && node; ++it) {
    model.MakeChildren(node);
    const auto found = std::find_if(node->Kids.begin(), node->Kids.end(),
                                    [&](const TTreeNode* k) { return k->Data.MFTRec == *it; });
    node = found == node->Kids.end() ? nullptr : *found;
  }
  return node;
}

void TTreemapNavigation::ExpandTo(TFolderTreeView& tree, TTreeNode* node, bool expandNode) {
  TFolderTreeModel& model = tree.Model();
  std::vector<TTreeNode*> path;
  for (TTreeNode* a = expandNode ? node : node->Parent; a && a != model.InvisibleRoot(); a = a->Parent)
    path.push_back(a);
  for (auto it = path.rbegin(); it != path.rend(); ++it) tree.expand(model.IndexOf(*it));
}

void TTreemapNavigation::ClickNode(TFolderTreeView& tree, TTreeNode* node, bool keepSelection) {
  TFolderTreeModel& model = tree.Model();
  TNodeSelectionModel& selection = tree.Selection();
  if (!keepSelection) ClearSelection(selection);
  // The first source's sub-tree closes, down to every level that was open.
  if (!model.InvisibleRoot()->Kids.empty()) {
    std::vector<TTreeNode*> open, stack{model.InvisibleRoot()->Kids.front()};
    while (!stack.empty()) {
      TTreeNode* n = stack.back();
      stack.pop_back();
      if (!n->Expanded) continue;
      open.push_back(n);
      stack.insert(stack.end(), n->Kids.begin(), n->Kids.end());
    }
    // Deepest first, so each level is closed before the one holding it.
    for (auto it = open.rbegin(); it != open.rend(); ++it) tree.collapse(model.IndexOf(*it));
  }
  ExpandTo(tree, node, false);
  const QModelIndex index = model.IndexOf(node);
  if (node->Selected) {
    // The focused row counts as selected; it gives way so the toggle sticks.
    if (tree.FocusedNode() == node) selection.clearCurrentIndex();
    selection.select(index, QItemSelectionModel::Deselect);
  } else {
    selection.setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    selection.select(index, QItemSelectionModel::Select);
  }
  tree.scrollTo(index, QAbstractItemView::EnsureVisible);
}

void TTreemapNavigation::RightClickNode(TFolderTreeView& tree, TTreeNode* node) {
  TNodeSelectionModel& selection = tree.Selection();
  if (!node->Selected) ClearSelection(selection);
  if (tree.Model().SelectedNodes().empty()) {
    ExpandTo(tree, node, false);
    selection.setCurrentIndex(tree.Model().IndexOf(node), QItemSelectionModel::NoUpdate);
    selection.SelectNode(node);
  }
}

}  // namespace quarnel::views
