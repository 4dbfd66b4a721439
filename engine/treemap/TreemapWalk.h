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
// A tree that can be read from several threads at once may also provide
//   Tree Fork() const;                       a copy for one more thread
//   void Join(Tree& fork);                   takes back what the fork gathered
// and then folders of up to 1/64 of the picture are walked on threads of their own (their
// labels and skips reach their fork, each node once).
// Runs on the thread that owns the tree and the image. What the walk draws is listed first and
// drawn after it, in the walk's order: cushions and outlines by several threads, each owning a
// band of rows, labels (the tree's, on this thread) between them where they fall in the order.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <concepts>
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
// The outline's pixels in the rows rowBegin..rowEnd-1 only.
void DrawFolderOutlineRows(const TBgrImage& image, const TctRectangle& r, int rowBegin, int rowEnd);
// Trunc toward zero, saturated to the int range.
int TruncPixel(double v);
// Levels below the first node that the walk lays out; a folder deeper is one cushion.
inline constexpr size_t kMaxTreemapDepth = 1000;

// The part of a folder's rectangle r that its children share: below its label strip when
// labels are on and the strip fits (not for a file group), else all of it. True: labelled.
inline bool ChildArea(const TTreemapDrawOptions& options, bool fileGroup, const TctRectangle& r,
                      TTreemapRect& free) {
  free = {r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1};
  const float th = float(options.TextHeight);
  if (!options.Labels || fileGroup || !(free.height > th) || !(free.width >= options.TextMinWidth))
    return false;
  free.top = free.top + th + 1;
  free.height = free.height - (th + 2);
  free.left = free.left + 2;
  free.width = free.width - 4;
  return true;
}

// A layout rectangle on whole pixels, as the walk draws it and walks into it.
inline TctRectangle RoundedRect(const TTreemapRect& c) {
  return {std::nearbyint(c.left), std::nearbyint(c.left + c.width), std::nearbyint(c.top),
          std::nearbyint(c.top + c.height)};
}

template <class Tree>
concept ForkableTreemapTree = requires(Tree& t, const Tree& c) {
  { c.Fork() } -> std::same_as<Tree>;
  t.Join(t);
};

template <class Tree>
class TTreemapWalk {
public:
  using Node = typename Tree::Node;

  TTreemapWalk(Tree& tree, const TBgrImage& image, const TCushionLight& light,
               const TTreemapDrawOptions& options)
      : FTree(tree), FImage(image), FLight(light), FOptions(options) {}

  // DrawTreemapNode: top is true only for the first call of a walk (it adds no ridge).
  void DrawNode(bool top, Node node, const TctRectangle& r, float h, float F, TCushionSurface s) {
    // The job lists of a large picture run to megabytes: the thread's last ones are reused, as
    // fresh pages on every redraw cost more than the threads save.
    static thread_local std::vector<TDrawJob> spareJobs;
    FJobs.swap(spareJobs);
    struct TGiveBack {
      std::vector<TDrawJob>& From;
      ~TGiveBack() { From.swap(spareJobs); }
    } giveBack{FJobs};
    FJobs.clear();
    FLabels.clear();
    FTasks.clear();
    FDecay = F;
    FSplitArea = 0;
    if constexpr (ForkableTreemapTree<Tree>) FSplitArea = float(FImage.Width) * float(FImage.Height) / 64;
    DrawAt(0, top, node, r, h, F, s);
    if constexpr (ForkableTreemapTree<Tree>) RunTasks();
    DrawJobs();
  }

private:
  struct TTask {
    Node Item;
    TctRectangle Rect;
    float H;
    TCushionSurface Surface;
    size_t At;                              // the number of jobs drawn before it in the walk's order
    size_t Depth;                           // its level below the walk's first node
    size_t Walker = 0, Begin = 0, End = 0;  // its jobs, in that walker's list
  };

  // The folders set aside by the walk, each walked whole by one of several threads; the
  // largest go first so the threads end together.
  void RunTasks() {
    if (FTasks.empty()) return;
    std::vector<size_t> order(FTasks.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto area = [](const TTask& t) { return (t.Rect.x2 - t.Rect.x1) * (t.Rect.y2 - t.Rect.y1); };
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return area(FTasks[a]) > area(FTasks[b]); });
    const size_t parts = platform::ParallelParts(FTasks.size(), 2);
    std::vector<Tree> forks;
    forks.reserve(parts);
    std::vector<std::unique_ptr<TTreemapWalk>> walks;
    for (size_t i = 0; i < parts; ++i) {
      forks.push_back(FTree.Fork());
      walks.push_back(std::make_unique<TTreemapWalk>(forks.back(), FImage, FLight, FOptions));
    }
    std::atomic<size_t> next{0};
    platform::ParallelFor(parts, parts, [&](size_t part, size_t, size_t) {
      TTreemapWalk& w = *walks[part];
      w.FDecay = FDecay;
      for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < order.size();) {
        TTask& t = FTasks[order[i]];
        t.Walker = part;
        t.Begin = w.FJobs.size();
        w.FDepthBase = t.Depth;
        w.DrawAt(0, false, t.Item, t.Rect, t.H, FDecay, t.Surface);
        t.End = w.FJobs.size();
      }
    });
    // Each folder's jobs go where the one-thread walk would have drawn them, so pixels that
    // two jobs share end up as they would.
    std::vector<TDrawJob> jobs;
    size_t done = 0;
    for (const TTask& t : FTasks) {
      jobs.insert(jobs.end(), FJobs.begin() + ptrdiff_t(done), FJobs.begin() + ptrdiff_t(t.At));
      done = t.At;
      const TTreemapWalk& w = *walks[t.Walker];
      for (size_t k = t.Begin; k < t.End; ++k) {
        TDrawJob j = w.FJobs[k];
        if (j.Kind >= kFolderLabel) {
          FLabels.push_back(w.FLabels[j.Color]);
          j.Color = uint32_t(FLabels.size() - 1);
        }
        jobs.push_back(j);
      }
    }
    jobs.insert(jobs.end(), FJobs.begin() + ptrdiff_t(done), FJobs.end());
    FJobs.swap(jobs);
    for (size_t i = 0; i < parts; ++i) FTree.Join(forks[i]);
  }

  struct TDrawJob {
    TctRectangle Rect;
    TCushionSurface Surface;
    uint32_t Color;  // of a cushion; of a label: its index in FLabels
    uint8_t Kind;
  };
  static constexpr uint8_t kCushion = 0, kOutline = 1, kFolderLabel = 2, kFileLabel = 3;

  void DrawJobs() {
    if (FLabels.empty()) {
      DrawPixels();
      return;
    }
    // Labels are drawn by the tree on this thread, between the pixels in the walk's order.
    for (const TDrawJob& j : FJobs) {
      if (j.Kind == kCushion)
        DrawCushion(FImage, j.Rect, j.Surface, j.Color, FLight);
      else if (j.Kind == kOutline)
        DrawFolderOutline(FImage, j.Rect);
      else if (j.Kind == kFolderLabel)
        FTree.FolderLabel(FLabels[j.Color].first, FLabels[j.Color].second);
      else
        FTree.FileLabel(FLabels[j.Color].first, FLabels[j.Color].second);
    }
  }

  // Cushions and outlines in bands of rows, one thread a band, each band's jobs in the walk's
  // order: a pixel that two jobs share ends as the last one leaves it.
  void DrawPixels() {
    const int rows = FImage.Height;
    if (FJobs.empty() || rows <= 0) return;
    const size_t parts =
        std::min(platform::ParallelParts(size_t(rows), 32), std::max<size_t>(1, FJobs.size() / 256));
    const int bandRows = int((size_t(rows) + parts - 1) / parts);
    FBands.resize(parts);
    for (std::vector<uint32_t>& band : FBands) band.clear();
    for (size_t k = 0; k < FJobs.size(); ++k) {
      const TctRectangle& r = FJobs[k].Rect;
      // Nothing of a job lies outside rows Trunc(y1) - 1 to Trunc(y2) + 1.
      int first = 0, last = int(parts) - 1;
      if (std::isfinite(r.y1) && std::isfinite(r.y2)) {
        if (r.y2 < -2 || r.y1 >= float(rows) + 2) continue;
        first = std::clamp(int(std::max(r.y1 - 1, 0.0f)) / bandRows, 0, int(parts) - 1);
        last = std::clamp(int(std::min(r.y2 + 1, float(rows))) / bandRows, 0, int(parts) - 1);
      }
      for (int b = first; b <= last; ++b) FBands[size_t(b)].push_back(uint32_t(k));
    }
    platform::ParallelFor(parts, parts, [this, bandRows, rows](size_t part, size_t, size_t) {
      const int begin = int(part) * bandRows, end = std::min(rows, begin + bandRows);
      for (uint32_t k : FBands[part]) {
        const TDrawJob& j = FJobs[k];
        if (j.Kind == kOutline)
          DrawFolderOutlineRows(FImage, j.Rect, begin, end);
        else
          DrawCushionRows(FImage, j.Rect, j.Surface, j.Color, FLight, begin, end);
      }
    });
  }

  void AddLabel(uint8_t kind, Node node, const TLabelRect& label) {
    FLabels.emplace_back(node, label);
    FJobs.push_back({{}, {}, uint32_t(FLabels.size() - 1), kind});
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
      FJobs.push_back({r, s, FTree.FileColor(node), kCushion});
      if (FOptions.Labels && r.y2 - r.y1 > FOptions.TextHeight && r.x2 - r.x1 > FOptions.TextMinWidth)
        AddLabel(kFileLabel, node,
                 {TruncPixel(r.x1) + 4, TruncPixel(r.y1), TruncPixel(r.x2 - 2), TruncPixel(r.y2)});
      return;
    }
    // Unlabelled folders that hold one child do not shrink, so an imported chain of tens of
    // thousands of levels would nest a call per level; that deep, the rest is one cushion.
    if (FDepthBase + depth >= kMaxTreemapDepth) {
      FJobs.push_back({r, s, FTree.FileColor(node), kCushion});
      return;
    }
    // Levels live across calls so a walk allocates once per depth, not once per folder.
    while (FLevels.size() <= depth) FLevels.push_back(std::make_unique<TLevel>());
    TLevel& level = *FLevels[depth];
    level.Kids.clear();
    level.Sizes.clear();
    FTree.ListChildren(node, level.Kids, level.Sizes);

    TTreemapRect free;
    if (ChildArea(FOptions, FTree.IsFileNode(node), r, free)) {
      const float width = r.x2 - r.x1, th = float(FOptions.TextHeight);
      AddLabel(kFolderLabel, node,
               {TruncPixel(r.x1) + 4, TruncPixel(r.y1), TruncPixel(r.x1 + width - 2), TruncPixel(r.y1 + th)});
      FJobs.push_back({r, {}, 0, kOutline});
    }

    SquarifyLayout(level.Sizes, free, level.Layout);
    for (size_t i = 0; i < level.Kids.size(); ++i)
      FTree.StoreRect(level.Kids[i], level.Layout.Placed[i] ? &level.Layout.Rects[i] : nullptr);
    const float childH = h * F;
    for (size_t i = 0; i < level.Kids.size(); ++i) {
      // Past the cut-off a child keeps any older rectangle, but it belongs to another
      // drawing, so it is not drawn there.
      if (!level.Layout.Placed[i]) continue;
      const TctRectangle cr = RoundedRect(level.Layout.Rects[i]);
      if ((cr.x2 - cr.x1) * (cr.y2 - cr.y1) <= FSplitArea && cr.x2 - cr.x1 >= 1 && cr.y2 - cr.y1 >= 1 &&
          FTree.HasChildNodes(level.Kids[i])) {
        FTasks.push_back({level.Kids[i], cr, childH, s, FJobs.size(), FDepthBase + depth + 1});
        continue;
      }
      // Deeper calls may grow FLevels; level stays valid as the levels are held by pointer.
      DrawAt(depth + 1, false, level.Kids[i], cr, childH, F, s);
    }
    // The children past the cut-off share what is left, shaded as the folder's own cushion.
    if (level.Layout.HasRest) {
      const TctRectangle cr = RoundedRect(level.Layout.Rest);
      if (cr.x2 - cr.x1 >= 1 && cr.y2 - cr.y1 >= 1) {
        TCushionSurface rest = s;
        RidgeStep(rest, childH, cr);
        FJobs.push_back({cr, rest, FTree.FileColor(node), kCushion});
      }
    }
  }

  Tree& FTree;
  TBgrImage FImage;
  TCushionLight FLight;
  TTreemapDrawOptions FOptions;
  std::vector<std::unique_ptr<TLevel>> FLevels;
  std::vector<TDrawJob> FJobs;
  std::vector<std::vector<uint32_t>> FBands;  // per band of rows: its jobs' indices
  std::vector<TTask> FTasks;
  float FDecay = kRidgeDecay;
  float FSplitArea = 0;   // folders up to this many pixels are walked on threads; 0: none
  size_t FDepthBase = 0;  // the level of this walker's first node in the whole walk
  std::vector<std::pair<Node, TLabelRect>> FLabels;
};

}  // namespace quarnel::engine
