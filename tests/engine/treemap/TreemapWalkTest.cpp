#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/treemap/TreemapWalk.h"

using namespace quarnel::engine;

namespace {

// A tree of numbered nodes: 0 is the root; kids are listed as given.
struct TFakeNode {
  uint64_t Size = 0;
  uint32_t Color = 0;
  std::vector<int> Kids;
  bool Folder = false;
};

struct TFakeTree {
  using Node = const TFakeNode*;
  std::vector<TFakeNode> Nodes;
  std::map<Node, TTreemapRect> Rects;
  std::vector<std::pair<Node, TLabelRect>> FolderLabels, FileLabels;
  std::vector<Node> Skips;

  bool HasChildNodes(Node n) const { return n->Folder && !n->Kids.empty(); }
  void ListChildren(Node n, std::vector<Node>& kids, std::vector<uint64_t>& sizes) const {
    for (int k : n->Kids)
      if (Nodes[size_t(k)].Size > 0) {
        kids.push_back(&Nodes[size_t(k)]);
        sizes.push_back(Nodes[size_t(k)].Size);
      }
  }
  bool IsFileNode(Node) const { return false; }
  void StoreRect(Node n, const TTreemapRect* r) {
    if (r) Rects[n] = *r;
  }
  uint32_t FileColor(Node n) const { return n->Color; }
  void FolderLabel(Node n, const TLabelRect& r) { FolderLabels.push_back({n, r}); }
  void FileLabel(Node n, const TLabelRect& r) { FileLabels.push_back({n, r}); }
  void Skipped(Node n) { Skips.push_back(n); }
};

struct TBitmap {
  int W, H;
  std::vector<uint8_t> bytes;
  TBitmap(int w, int h) : W(w), H(h), bytes(size_t(w) * 3 * size_t(h), 0) {}
  TBgrImage Image() { return {bytes.data(), W, H, W * 3}; }
  std::array<uint8_t, 3> Px(int x, int y) {
    const uint8_t* p = Image().Pixel(x, y);
    return {p[0], p[1], p[2]};
  }
};

void Draw(TFakeTree& tree, TBitmap& bmp, const TTreemapDrawOptions& options) {
  TTreemapWalk<TFakeTree> walk(tree, bmp.Image(), TCushionLight::Normal(), options);
  walk.DrawNode(true, &tree.Nodes[0], {0, float(bmp.W), 0, float(bmp.H)}, kRidgeHeight, kRidgeDecay, {});
}

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;

// The fake tree read by several threads: the nodes are shared, what a fork gathers is its own.
struct TForkingTree {
  using Node = const TFakeNode*;
  const std::vector<TFakeNode>* Nodes = nullptr;
  TFakeTree Gathered;  // its Nodes stay empty; only the gathering members are used

  bool HasChildNodes(Node n) const { return n->Folder && !n->Kids.empty(); }
  void ListChildren(Node n, std::vector<Node>& kids, std::vector<uint64_t>& sizes) const {
    for (int k : n->Kids)
      if ((*Nodes)[size_t(k)].Size > 0) {
        kids.push_back(&(*Nodes)[size_t(k)]);
        sizes.push_back((*Nodes)[size_t(k)].Size);
      }
  }
  bool IsFileNode(Node) const { return false; }
  void StoreRect(Node n, const TTreemapRect* r) { Gathered.StoreRect(n, r); }
  uint32_t FileColor(Node n) const { return n->Color; }
  void FolderLabel(Node n, const TLabelRect& r) { Gathered.FolderLabel(n, r); }
  void FileLabel(Node n, const TLabelRect& r) { Gathered.FileLabel(n, r); }
  void Skipped(Node n) { Gathered.Skipped(n); }
  TForkingTree Fork() const { return {Nodes, {}}; }
  void Join(TForkingTree& f) {
    Gathered.Rects.insert(f.Gathered.Rects.begin(), f.Gathered.Rects.end());
    auto append = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
    append(Gathered.FolderLabels, f.Gathered.FolderLabels);
    append(Gathered.FileLabels, f.Gathered.FileLabels);
    append(Gathered.Skips, f.Gathered.Skips);
  }
};

}  // namespace

// Sizes 3 and 1 in a 4 x 1 strip: columns 0-2 are the red file, column 3 the blue one, and
// both rectangles are cached.
TEST(TreemapWalk, FilesBecomeCushionsInTheirRectangles) {
  TFakeTree tree;
  tree.Nodes = {{4, 0, {1, 2}, true}, {3, kRed, {}, false}, {1, kBlue, {}, false}};
  TBitmap bmp(4, 1);
  Draw(tree, bmp, {});
  for (int x = 0; x < 3; ++x) {
    EXPECT_GT(bmp.Px(x, 0)[2], 0) << x;
    EXPECT_EQ(bmp.Px(x, 0)[0], 0) << x;
  }
  EXPECT_GT(bmp.Px(3, 0)[0], 0);
  EXPECT_EQ(bmp.Px(3, 0)[2], 0);
  EXPECT_FLOAT_EQ(tree.Rects.at(&tree.Nodes[1]).width, 3);
  EXPECT_FLOAT_EQ(tree.Rects.at(&tree.Nodes[2]).left, 3);
}

// A file of size 0 gets no rectangle; a folder whose children are all empty shows only its
// label and outline over the background.
TEST(TreemapWalk, EmptyChildrenDrawNothing) {
  TFakeTree tree;
  tree.Nodes = {{1, 0, {1}, true}, {1, 0, {2, 3}, true}, {0, kRed, {}, false}, {0, kRed, {}, false}};
  TBitmap bmp(200, 100);
  TTreemapDrawOptions options;
  options.Labels = true;
  Draw(tree, bmp, options);
  EXPECT_FALSE(tree.Rects.count(&tree.Nodes[2]));
  ASSERT_EQ(tree.FolderLabels.size(), 2u);
  for (int y = 20; y < 90; ++y)
    for (int x = 10; x < 190; ++x)
      ASSERT_EQ(bmp.Px(x, y), (std::array<uint8_t, 3>{0, 0, 0})) << x << "," << y;
  // The outline of the root: left column dark, top row light past its first pixel.
  EXPECT_EQ(bmp.Px(0, 50), (std::array<uint8_t, 3>{0x30, 0x30, 0x30}));
  EXPECT_EQ(bmp.Px(100, 0), (std::array<uint8_t, 3>{0x40, 0x40, 0x40}));
}

// Label rules: a folder needs at least the minimum width and more than the text height; a
// file (here drawn alone over the whole image) more than both.
TEST(TreemapWalk, LabelsNeedRoom) {
  struct TCase {
    int w, h;
    bool folderLabel, fileLabel;
  };
  const TCase cases[] = {
      {79, 40, false, false},  {80, 40, true, false}, {81, 13, true, true},
      {100, 12, false, false}, {100, 13, true, true}, {100, 40, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    TFakeTree folder;
    folder.Nodes = {{1, 0, {1}, true}, {1, kRed, {}, false}};
    TBitmap bmp(c.w, c.h);
    TTreemapDrawOptions options;
    options.Labels = true;
    Draw(folder, bmp, options);
    EXPECT_EQ(!folder.FolderLabels.empty(), c.folderLabel);
    if (c.folderLabel) {
      const TLabelRect& r = folder.FolderLabels[0].second;
      EXPECT_EQ(r.left, 4);
      EXPECT_EQ(r.right, c.w - 2);
      EXPECT_EQ(r.bottom, 12);
    }
    TFakeTree file;
    file.Nodes = {{1, kRed, {}, false}};
    Draw(file, bmp, options);
    EXPECT_EQ(!file.FileLabels.empty(), c.fileLabel);
  }
}

// Nodes that round to less than a pixel are reported and not walked; labels off leave the
// whole rectangle to the children.
TEST(TreemapWalk, NodesUnderOnePixelAreSkipped) {
  TFakeTree tree;
  tree.Nodes = {{1000, 0, {1, 2}, true}, {999, kRed, {}, false}, {1, kBlue, {}, false}};
  TBitmap bmp(10, 10);
  Draw(tree, bmp, {});
  ASSERT_EQ(tree.Skips.size(), 1u);
  EXPECT_EQ(tree.Skips[0], &tree.Nodes[2]);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(bmp.Px(x, y)[0], 0) << x << "," << y;
}

// Children past the layout's cut-off are not drawn one by one, not even where an earlier
// drawing put them, but their area is: the folder's own cushion (green) fills what the rows
// left, so with 60,000 red files and a blue last one no pixel turns blue and none stays blank.
TEST(TreemapWalk, ChildrenPastTheCutOffShareTheFoldersRest) {
  constexpr uint32_t kGreen = 0x00FF00;
  struct TCase {
    const char* name;
    size_t files;
    int w, h;
  };
  const TCase cases[] = {{"row start limit", 60000, 300, 300}, {"row count limit", 100000, 1500, 12}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeTree tree;
    tree.Nodes.resize(c.files + 1);
    tree.Nodes[0].Folder = true;
    tree.Nodes[0].Color = kGreen;
    for (size_t i = 1; i <= c.files; ++i) {
      tree.Nodes[i] = {1, i == c.files ? kBlue : kRed, {}, false};
      tree.Nodes[0].Kids.push_back(int(i));
    }
    tree.Rects[&tree.Nodes[c.files]] = {0, 0, 50, 50};
    TBitmap bmp(c.w, c.h);
    Draw(tree, bmp, {});
    size_t blank = 0, green = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const auto px = bmp.Px(x, y);
        ASSERT_EQ(px[0], 0) << x << "," << y;
        blank += px == std::array<uint8_t, 3>{0, 0, 0};
        green += px[1] > 0 && px[2] == 0;
      }
    EXPECT_EQ(blank, 0u);
    EXPECT_GT(green, 0u);
    EXPECT_FLOAT_EQ(tree.Rects.at(&tree.Nodes[c.files]).width, 50);
  }
}

// The cushions are shaded by several threads in bands of rows after the walk; file labels
// come after the shading and folder labels keep the walk's order.
TEST(TreemapWalk, ThreadedShadingMatchesCushionByCushion) {
  TFakeTree tree;
  tree.Nodes.push_back({0, 0, {}, true});
  uint64_t seed = 7;
  auto next = [&seed] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
  for (int i = 1; i <= 4000; ++i) {
    tree.Nodes.push_back({next() % 1000 + 1, uint32_t(next() & 0xFFFFFF), {}, false});
    tree.Nodes[0].Kids.push_back(i);
  }
  TBitmap threaded(640, 480);
  Draw(tree, threaded, {});
  // The same cushions drawn one at a time, on one thread, from the cached rectangles.
  TBitmap serial(640, 480);
  const TCushionLight light = TCushionLight::Normal();
  for (const auto& [node, rect] : tree.Rects) {
    const TctRectangle r{std::nearbyint(rect.left), std::nearbyint(rect.left + rect.width),
                         std::nearbyint(rect.top), std::nearbyint(rect.top + rect.height)};
    if (!(r.x2 - r.x1 >= 1) || !(r.y2 - r.y1 >= 1)) continue;
    TCushionSurface s;
    RidgeStep(s, kRidgeHeight * kRidgeDecay, r);
    DrawCushion(serial.Image(), r, s, node->Color, light);
  }
  EXPECT_EQ(threaded.bytes, serial.bytes);
}

// A tree whose folders are walked on threads draws the picture the one-thread walk draws,
// and every rectangle, label and skip reaches the tree once.
TEST(TreemapWalk, ForkedWalkMatchesTheSerialWalk) {
  TFakeTree serial;
  serial.Nodes.push_back({0, 0, {}, true});
  uint64_t seed = 11;
  auto next = [&seed] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
  // Folders three levels deep, a few large files among many small ones.
  std::vector<int> folders{0};
  for (int i = 1; i < 6000; ++i) {
    const bool folder = i < 600 && next() % 3 == 0;
    const int parent = folders[next() % folders.size()];
    const uint64_t size = folder ? 0 : (next() % 50 == 0 ? next() % 1000000 : next() % 2000) + 1;
    serial.Nodes.push_back({size, uint32_t(next() & 0xFFFFFF), {}, folder});
    serial.Nodes[size_t(parent)].Kids.push_back(i);
    if (folder) folders.push_back(i);
  }
  // Folder sizes from their files, deepest first (a child always comes after its parent).
  for (size_t i = serial.Nodes.size(); i-- > 0;)
    for (int k : serial.Nodes[i].Kids)
      if (serial.Nodes[i].Folder) serial.Nodes[i].Size += serial.Nodes[size_t(k)].Size;
  for (const bool labels : {false, true}) {
    SCOPED_TRACE(labels ? "labels" : "no labels");
    TTreemapDrawOptions options;
    options.Labels = labels;
    TFakeTree one = serial;
    TBitmap a(800, 600), b(800, 600);
    Draw(one, a, options);
    TForkingTree forked{&one.Nodes, {}};
    TTreemapWalk<TForkingTree> walk(forked, b.Image(), TCushionLight::Normal(), options);
    walk.DrawNode(true, &one.Nodes[0], {0, 800, 0, 600}, kRidgeHeight, kRidgeDecay, {});
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(forked.Gathered.Rects.size(), one.Rects.size());
    for (const auto& [node, rect] : one.Rects) {
      const TTreemapRect& other = forked.Gathered.Rects.at(node);
      EXPECT_EQ(std::tie(rect.left, rect.top, rect.width, rect.height),
                std::tie(other.left, other.top, other.width, other.height));
    }
    auto sorted = [](auto v) {
      std::sort(v.begin(), v.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
      return v;
    };
    EXPECT_EQ(sorted(forked.Gathered.FolderLabels).size(), one.FolderLabels.size());
    EXPECT_EQ(forked.Gathered.FileLabels.size(), one.FileLabels.size());
    auto skips = forked.Gathered.Skips, want = one.Skips;
    std::sort(skips.begin(), skips.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(skips, want);
    if (labels) {
      EXPECT_FALSE(one.FileLabels.empty());
    }
  }
}


// An unlabelled chain of single folders keeps its parent's rectangle at every level; a chain
// far deeper than a thread's stack would allow a call per level ends in one cushion, in the
// colour of the folder where the walk stops.
TEST(TreemapWalk, AChainDeeperThanTheStackEndsInOneCushion) {
  constexpr int kDepth = 200000;
  TFakeTree tree;
  tree.Nodes.resize(kDepth + 1);
  for (int i = 0; i < kDepth; ++i) tree.Nodes[size_t(i)] = {1, kBlue, {i + 1}, true};
  tree.Nodes[kDepth] = {1, kRed, {}, false};
  TBitmap bmp(8, 8);
  Draw(tree, bmp, {});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_GT(bmp.Px(x, y)[0], 0) << x << "," << y;
      EXPECT_EQ(bmp.Px(x, y)[2], 0) << x << "," << y;
    }
  EXPECT_FALSE(tree.Rects.count(&tree.Nodes[kDepth]));  // never reached, so never hit
}
