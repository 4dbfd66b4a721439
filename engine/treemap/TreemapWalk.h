#pragma once
// The treemap's drawing walk: from a node down, each folder's children are laid out in
// squarified rows inside the folder's rectangle and drawn in turn; every file (or empty
// folder) becomes a cushion, a ridge deeper per level. Rectangles under one pixel are not
// walked, so the work follows what can be seen, not the record count.
//
// The walk is a template over the tree it reads (the folder tree's nodes on screen, plain
// records in tests and benchmarks). A Tree provides:
//   using Node = ...;                        pointer-like, nullptr for none
//   bool HasChildNodes(Node);                a folder or file-group node with children
//   void ListChildren(Node, std::vector<Node>& kids, std::vector<uint64_t>& sizes);
//                                            in the tree's order, only sizes above 0
//   bool IsFileNode(Node);                   a file-group node (gets no folder label)
//   void StoreRect(Node, const TTreemapRect* rect);  the layout's rect; nullptr: past the
//                                            layout's cut-off (keep an older one, else zeros)
//   uint32_t FileColor(Node);                0x00BBGGRR
//   void FolderLabel(Node, const TLabelRect&);  text of the label strip, when labels are on
//   void FileLabel(Node, const TLabelRect&);
//   void Skipped(Node);                      a node left out for being under one pixel
// Runs on the thread that owns the tree and the image. The cushions are shaded after the walk
// by several threads, each owning a band of rows; file labels are drawn after the shading, as
// they lie over their cushions. Folder labels and outlines are drawn during the walk: no
// cushion covers them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/treemap/Cushion.h"
#include "engine/treemap/Squarify.h"
#include "engine/treemap/TTreemapRect.h"
#include "engine/treemap/TctRectangle.h"
#include "platform/thread/ParallelFor.h"

namespace quarnel::engine {

// Integer label rectangle, right and bottom exclusive.
struct TLabelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct TTreemapDrawOptions {
  bool Labels = false;    // folder and file names
  int TextHeight = 12;    // label strip height, px
  int TextMinWidth = 80;  // narrowest labelled rectangle, px
};

inline constexpr uint32_t kOutlineDark = 0x303030;
inline constexpr uint32_t kOutlineLight = 0x404040;

// Fills columns x1..x2-1 and rows y1..y2-1 (clipped to the image) with color.
void FillImageRect(const TBgrImage& image, int x1, int y1, int x2, int y2, uint32_t color);
// The outline around a labelled folder: left and bottom dark, right and top light, as pen
// strokes whose end points are not painted; corners at the truncated edges of r.
void DrawFolderOutline(const TBgrImage& image, const TctRectangle& r);
// Trunc toward zero, saturated to the int range.
int TruncPixel(double v);

template <class Tree>
class TTreemapWalk {
public:
  using Node = typename Tree::Node;

  TTreemapWalk(Tree& tree, const TBgrImage& image, const TCushionLight& light,
               const TTreemapDrawOptions& options)
      : FTree(tree), FImage(image), FLight(light), FOptions(options) {}

  // DrawTreemapNode: top is true only for the first call of a walk (it adds no ridge).
  void DrawNode(bool top, Node node, const TctRectangle& r, float h, float F, TCushionSurface s) {
    FCushions.clear();
    FFileLabels.clear();
    DrawAt(0, top, node, r, h, F, s);
    ShadeCushions();
    for (const auto& [n, label] : FFileLabels) FTree.FileLabel(n, label);
  }

private:
  struct TCushionJob {
    TctRectangle Rect;
    TCushionSurface Surface;
    uint32_t Color;
  };

  void ShadeCushions() {
    const int rows = FImage.Height;
    if (FCushions.empty() || rows <= 0) return;
    // Bands of at least 32 rows, and a thread only where there are cushions enough to share.
    const size_t parts = std::min(platform::ParallelParts(size_t(rows), 32),
                                  std::max<size_t>(1, FCushions.size() / 256));
    platform::ParallelFor(size_t(rows), parts, [this](size_t, size_t begin, size_t end) {
      const float top = float(begin), bottom = float(end);
      for (const TCushionJob& j : FCushions) {
        // Rows Trunc(y1 + 0.5) to Trunc(y2 - 0.5): nothing of a job outside [top - 1, bottom + 1).
        if (j.Rect.y2 < top - 1 || j.Rect.y1 >= bottom + 1) continue;
        DrawCushionRows(FImage, j.Rect, j.Surface, j.Color, FLight, int(begin), int(end));
      }
    });
  }


  struct TLevel {
    std::vector<Node> Kids;
    std::vector<uint64_t> Sizes;
    TSquarifyResult Layout;
  };

  void DrawAt(size_t depth, bool top, Node node, const TctRectangle& r, float h, float F, TCushionSurface s) {
    if (!node) return;
    if (!(r.x2 - r.x1 >= 1) || !(r.y2 - r.y1 >= 1)) {
      FTree.Skipped(node);
      return;
    }
    if (!top) RidgeStep(s, h, r);
    if (!FTree.HasChildNodes(node)) {
      FCushions.push_back({r, s, FTree.FileColor(node)});
      if (FOptions.Labels && r.y2 - r.y1 > FOptions.TextHeight && r.x2 - r.x1 > FOptions.TextMinWidth)
        FFileLabels.emplace_back(
            node, TLabelRect{TruncPixel(r.x1) + 4, TruncPixel(r.y1), TruncPixel(r.x2 - 2), TruncPixel(r.y2)});
      return;
    }
    // Levels live across calls so a walk allocates once per depth, not once per folder.
    while (FLevels.size() <= depth) FLevels.push_back(std::make_unique<TLevel>());
    TLevel& level = *FLevels[depth];
    level.Kids.clear();
    level.Sizes.clear();
    FTree.ListChildren(node, level.Kids, level.Sizes);

    TTreemapRect free{r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1};
    const float th = float(FOptions.TextHeight);
    if (FOptions.Labels && !FTree.IsFileNode(node) && free.height > th &&
        free.width >= FOptions.TextMinWidth) {
      const float width = free.width;
      free.top = free.top + th + 1;
      free.height = free.height - (th + 2);
      free.left = free.left + 2;
      free.width = free.width - 4;
      FTree.FolderLabel(node, {TruncPixel(r.x1) + 4, TruncPixel(r.y1), TruncPixel(r.x1 + width - 2),
                               TruncPixel(r.y1 + th)});
      DrawFolderOutline(FImage, r);
    }

    SquarifyLayout(level.Sizes, free, level.Layout);
    for (size_t i = 0; i < level.Kids.size(); ++i)
      FTree.StoreRect(level.Kids[i], level.Layout.Placed[i] ? &level.Layout.Rects[i] : nullptr);
    const float childH = h * F;
    for (size_t i = 0; i < level.Kids.size(); ++i) {
      // Past the cut-off a child keeps any older rectangle, but it belongs to another
      // drawing, so it is not drawn there.
      if (!level.Layout.Placed[i]) continue;
      // Deeper calls may grow FLevels; level stays valid as the levels are held by pointer.
      DrawAt(depth + 1, false, level.Kids[i], Rounded(level.Layout.Rects[i]), childH, F, s);
    }
    // The children past the cut-off share what is left, shaded as the folder's own cushion.
    if (level.Layout.HasRest) {
      const TctRectangle cr = Rounded(level.Layout.Rest);
      if (cr.x2 - cr.x1 >= 1 && cr.y2 - cr.y1 >= 1) {
        TCushionSurface rest = s;
        RidgeStep(rest, childH, cr);
        FCushions.push_back({cr, rest, FTree.FileColor(node)});
      }
    }
  }

  static TctRectangle Rounded(const TTreemapRect& c) {
    return {std::nearbyint(c.left), std::nearbyint(c.left + c.width), std::nearbyint(c.top),
            std::nearbyint(c.top + c.height)};
  }

  Tree& FTree;
  TBgrImage FImage;
  TCushionLight FLight;
  TTreemapDrawOptions FOptions;
  std::vector<std::unique_ptr<TLevel>> FLevels;
  std::vector<TCushionJob> FCushions;
  std::vector<std::pair<Node, TLabelRect>> FFileLabels;
};

}  // namespace quarnel::engine
