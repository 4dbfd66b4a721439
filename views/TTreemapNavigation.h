#pragma once
// What the treemap shows and what lies under a point of it: the zoomed node, the hovered
// node, the free-space strips and the hit test over the rectangles that the drawings cache in
// the folder tree's nodes; and what a click, a right click and a zoom do to the folder tree.
// No window: the main window hands it the drawings' results and its toggles' state.
//
// Every drawing has a stamp that it writes beside each rectangle it places. A node the
// layout passed over keeps the rectangle of an older drawing (of another zoom, size or
// filter), so only rectangles stamped by the drawing on screen are hit and outlined.
//
// GUI thread only; the nodes belong to the folder tree's model.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/records/TMFT_RECORD.h"
#include "engine/treemap/TctRectangle.h"
#include "engine/treemap/TreemapWalk.h"
#include "views/TFolderTreeModel.h"

namespace quarnel::views {

class TFolderTreeView;

struct TTreemapHit {
  TTreeNode* Node = nullptr;
  int FreeIndex = -1;  // the source whose free-space strip holds the point; -1 for none
};

class TTreemapNavigation {
public:
  // --- drawings ---
  // A drawing begins; its stamp goes with every rectangle it places.
  uint32_t BeginDrawing() { return ++FLastStamp; }
  // The drawing whose picture is on screen: the one hit-tested and outlined.
  void SetShownDrawing(uint32_t stamp) {
    FShownStamp = stamp;
    FKidIndex.clear();
  }
  uint32_t ShownDrawing() const { return FShownStamp; }
  // A rectangle the drawing gives a node itself (a source's strip, the zoomed node).
  static void PlaceNode(TTreeNode* node, const engine::TctRectangle& r, uint32_t stamp);
  // The node's rectangle in the picture on screen; nullptr when that drawing gave it none.
  // The levels on its way that the drawing walked without rows are laid out now.
  const TTreemapRect* ShownRect(const TTreeNode* node) const;
  // The node data's rectangle when the drawing of that stamp placed it; nullptr otherwise.
  static const TTreemapRect* RectOfDrawing(const TTreeNodeData& data, uint32_t stamp) {
    return data.TreemapRect && data.TreemapStamp == stamp && stamp != 0 ? &*data.TreemapRect : nullptr;
  }
  // Drops the cached rectangle of every node, collapsed ones included.
  static void FreeTreemapRects(TFolderTreeModel& model);

  // --- rows of a drawing ---
  // How a drawing laid out the levels below its first nodes (roots): a drawing makes no rows
  // and places only those; a level's rows are made and given that drawing's rectangles when
  // a look goes inside (the hit test, ShownRect, LayOutKids).
  struct TDrawingLayout {
    bool Allocated = true;
    int Column = colAllocated;
    bool Descending = true;
    engine::TTreemapDrawOptions Options;
  };
  // laidOut: the rows whose children the drawing placed itself.
  void SetDrawingLayout(uint32_t stamp, TFolderTreeModel& model, const TDrawingLayout& layout,
                        const std::vector<TTreeNode*>& roots, const std::vector<TTreeNode*>& laidOut = {});
  // Makes parent's rows and gives them the shown drawing's rectangles; true if it did so now.
  bool LayOutKids(TTreeNode* parent) const;

  // --- hit test ---
  // The deepest node under (x, y) (the picture's pixels) below and including node; all edges
  // of a rectangle hold the point, and of two siblings sharing an edge the earlier one wins.
  // With freeSpace on, a point in a free-space strip gives no node and the strip's index.
  TTreemapHit TreemapHitTest(TTreeNode* node, int x, int y, bool freeSpace) const;
  // The point resolved from the top: the zoomed node, else each source's top-level node in
  // turn (a source without one is passed over) until one answers.
  TTreemapHit Resolve(const std::vector<TTreeNode*>& sourceRoots, int x, int y, bool freeSpace) const;

  // --- zoom ---
  TTreeNode* Root = nullptr;                        // the zoomed node; nullptr shows all sources
  TTreeNode* Hover = nullptr;                       // the node under the mouse
  std::vector<engine::TctRectangle> FreeSpaceRect;  // one per source while free space is drawn
  uint32_t FreeSpaceStamp = 0;                      // the drawing that made FreeSpaceRect
  bool DisableMouseDown = false;                    // the press that comes with a double click is not a click

  // What unzoom shows after root: its parent, passing over a file-group node to its folder;
  // nullptr (all sources) from a top-level node.
  static TTreeNode* UnzoomTarget(const TTreeNode* root);
  // The unzoom and reset buttons show while zoomed, except when one source is zoomed to its
  // top-level node, which shows what the unzoomed treemap shows.
  bool ZoomButtonsShown(int sourceCount) const;

  // The folder tree is loaded again (its nodes are gone): before, the record the zoom stands
  // for (a file-group node's folder); after, that record's new node, made on the way, or
  // nullptr when the record is no longer shown.
  engine::PMFT_RECORD ZoomRecord() const;
  // Also forgets everything kept about the old nodes.
  void TreeReloaded(TFolderTreeModel& model, engine::PMFT_RECORD zoomRecord);
  static TTreeNode* FindNodeOfRecord(TFolderTreeModel& model, engine::PMFT_RECORD record);

  // --- the folder tree ---
  // A click on node: unless keepSelection, only node ends up selected; the first source's
  // sub-tree collapses, node's path opens, node's selection toggles, node scrolls into view.
  static void ClickNode(TFolderTreeView& tree, TTreeNode* node, bool keepSelection);
  // A right click on node: an unselected node replaces the selection, a selected one keeps it.
  static void RightClickNode(TFolderTreeView& tree, TTreeNode* node);
  // Opens the path to node and node itself.
  static void ExpandTo(TFolderTreeView& tree, TTreeNode* node, bool expandNode);

private:
  // The children of a folder with very many of them, by the cells of a grid over the
  // folder's rectangle: each cell lists, in the tree's order, the children whose rectangle
  // reaches into it. Made on the first look into the folder after a drawing.
  struct TKidIndex {
    uint32_t SortStamp = 0;
    size_t KidCount = 0;
    int Left = 0, Top = 0, Cell = 1, Cols = 0, Rows = 0;
    std::vector<uint32_t> Start;  // Cols * Rows + 1 offsets into Kids
    std::vector<uint32_t> Kids;
  };
  const TKidIndex& KidIndex(const TTreeNode* node) const;
  const TTreemapRect* PlacedRect(const TTreeNode* node) const {
    return node ? RectOfDrawing(node->Data, FShownStamp) : nullptr;
  }
  struct TDrawn {
    uint32_t Stamp = 0;
    TFolderTreeModel* Model = nullptr;
    TDrawingLayout Layout;
    std::unordered_set<const TTreeNode*> Roots;
    std::unordered_set<const TTreeNode*> LaidOut;  // parents whose rows have their rectangles
  };
  TTreeNode* Descend(TTreeNode* node, int x, int y) const;
  bool Holds(const TTreeNode* node, int x, int y) const;

  uint32_t FLastStamp = 0;
  uint32_t FShownStamp = 0;
  mutable std::unordered_map<const TTreeNode*, TKidIndex> FKidIndex;
  mutable TDrawn FDrawn;
  mutable TLevelScratch FScratch;
};

// A rectangle of the layout holds (x, y) when Trunc(left) <= x <= Trunc(left + width), and
// likewise down.
bool TreemapRectHolds(const TTreemapRect& r, int x, int y);

}  // namespace quarnel::views
