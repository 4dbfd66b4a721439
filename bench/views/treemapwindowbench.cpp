// The treemap drawn over the folder tree, as the window draws it: every level is listed in
// the tree's order and file groups, so this adds the tree's own work to what treemapbench
// measures on plain records; the rows under the mouse are made as the hit test reaches them.
//
//   treemapwindowbench [records] [--flat] [--moves N]   (1,000,000 records at 1920 x 1080,
//                                                        100,000 mouse moves)
//
// The shapes are treebench's. Prints one "name value" line per figure: the first drawing
// and a second one, without and with labels, and the rows made by then; then what a mouse
// move over the picture costs: the hit test alone and with the path for the status bar,
// mean and worst over the moves' points spread over the picture, beside a plain search of
// every folder's children in order (the reference, over at most 2,000 of the points), and the repaint of the
// picture with a selection and a hover outline, whole and (as a move repaints) only where
// the hover outline was and is (mean and worst of 200 moves).

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/views/SyntheticResult.h"
#include "engine/TNTFS_FILES.h"
#include "engine/records/RecordOps.h"
#include "engine/treemap/TreemapWalk.h"
#include "mainwindow/FormatSize.h"
#include "mainwindow/TFolderTreeLoading.h"
#include "views/TFolderTreeTreemap.h"
#include "views/TFolderTreeView.h"
#include "views/TTreemapNavigation.h"
#include "views/TTreemapPaintBox.h"

using namespace quarnel;
using bench::Build;
using bench::TBuilt;
using engine::PMFT_RECORD;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  size_t records = 1000000;
  bool flat = false;
  int moves = 100000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--flat") == 0)
      flat = true;
    else if (std::strcmp(argv[i], "--moves") == 0 && i + 1 < argc)
      moves = std::max(200, std::atoi(argv[++i]));
    else
      records = std::stoul(argv[i]);
  }
  TBuilt built = Build(records, flat);
  std::printf("records %zu (%s)\n", built.records, flat ? "flat" : "100 x 100 folders");
  std::vector<std::unique_ptr<engine::TNTFS_FILES>> m;
  m.push_back(std::move(built.reader));
  views::TFolderTreeView vst;
  vst.Model().Display.FormatSize = [](uint64_t n) {
    return mainwindow::FormatSize(n, mainwindow::TDisplayUnit::Dynamic, 1);
  };
  mainwindow::TFolderTreeLoading loading(vst, m);
  loading.LoadTree();
  views::TTreeNode* root = vst.Model().InvisibleRoot()->Kids.at(0);

  const int w = 1920, h = 1080;
  QImage image(w, h, QImage::Format_BGR888);
  const engine::TBgrImage bits{image.bits(), w, h, ptrdiff_t(image.bytesPerLine())};
  views::TTreemapNavigation nav;
  const engine::TctRectangle whole{4, float(w - 4), 4, float(h - 4)};
  auto draw = [&](bool labels) {
    QElapsedTimer t;
    t.start();
    QPainter painter(&image);
    views::TFolderTreeTreemap tree(vst.Model(), true, [](const engine::TMFT_RECORD&) { return 0x484848u; });
    tree.DrawingStamp = nav.BeginDrawing();
    views::TTreemapLabelTexts texts;
    texts.FormatSize = vst.Model().Display.FormatSize;
    if (labels) tree.SetLabels(&painter, texts);
    engine::TTreemapDrawOptions options;
    options.Labels = labels;
    engine::TTreemapWalk<views::TFolderTreeTreemap> walk(tree, bits, engine::TCushionLight::Normal(),
                                                         options);
    walk.DrawNode(true, {root, nullptr}, whole, engine::kRidgeHeight, engine::kRidgeDecay, {});
    views::TTreemapNavigation::PlaceNode(root, whole, tree.DrawingStamp);
    views::TTreemapNavigation::TDrawingLayout layout;
    layout.Options = options;
    nav.SetDrawingLayout(tree.DrawingStamp, vst.Model(), layout, {root}, tree.LevelsOfRows);
    nav.SetShownDrawing(tree.DrawingStamp);
    return double(t.nsecsElapsed()) / 1e9;
  };
  const double first = draw(false);
  const double again = draw(false);
  const double labelled = draw(true);
  std::printf("first_draw_s %.3f\nagain_draw_s %.3f\nlabels_draw_s %.3f\nnodes %zu\n", first, again, labelled,
              vst.Model().NodeCount());
  std::fflush(stdout);

  // Mouse moves: points on a fixed pseudo-random walk over the picture.
  using TClock = std::chrono::steady_clock;
  uint64_t seed = 7;
  auto next = [&seed](int range) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return int((seed >> 33) % uint64_t(range));
  };
  std::vector<QPoint> points;
  for (int i = 0; i < moves; ++i) points.emplace_back(4 + next(w - 8), 4 + next(h - 8));
  const std::vector<views::TTreeNode*> roots{root};
  auto measure = [&](auto&& one, size_t count = SIZE_MAX) {
    double total = 0, worst = 0;
    count = std::min(count, points.size());
    for (size_t i = 0; i < count; ++i) {
      const QPoint& p = points[i];
      const auto t0 = TClock::now();
      one(p);
      const double us = std::chrono::duration<double, std::micro>(TClock::now() - t0).count();
      total += us;
      worst = std::max(worst, us);
    }
    return std::pair(total / double(count), worst);
  };
  size_t found = 0;
  const auto [hitMean, hitWorst] = measure([&](const QPoint& p) {
    found += nav.Resolve(roots, p.x(), p.y(), false).Node != nullptr;
  });
  size_t pathChars = 0;
  const auto [hoverMean, hoverWorst] = measure([&](const QPoint& p) {
    if (views::TTreeNode* n = nav.Resolve(roots, p.x(), p.y(), false).Node)
      pathChars += engine::GetRecordPath(*n->Data.MFTRec).size();
  });
  std::vector<views::TTreeNode*> plainAnswers;
  const auto [plainMean, plainWorst] = measure(
      [&](const QPoint& p) {
        views::TTreeNode* n = root;
        for (bool deeper = true; deeper;) {
          deeper = false;
          for (views::TTreeNode* k : n->Kids)
            if (const views::TTreemapRect* r = nav.ShownRect(k); r && views::TreemapRectHolds(*r, p.x(), p.y())) {
              n = k;
              deeper = true;
              break;
            }
        }
        plainAnswers.push_back(n);
      },
      2000);
  size_t agree = 0;
  for (size_t i = 0; i < plainAnswers.size(); ++i)
    agree += plainAnswers[i] == nav.Resolve(roots, points[i].x(), points[i].y(), false).Node;
  std::printf("hit_test_mean_us %.2f\nhit_test_worst_us %.1f\nhover_mean_us %.2f\nhover_worst_us %.1f\n"
              "points_on_a_node %zu\nplain_search_mean_us %.2f\nplain_search_worst_us %.1f\n"
              "plain_search_agrees %zu\n",
              hitMean, hitWorst, hoverMean, hoverWorst, found, plainMean, plainWorst, agree);

  // The repaint after a move: the picture, a selected node's outline and the hover's.
  views::TTreemapPaintBox box;
  box.resize(w, h);
  box.SetPicture(image);
  views::TTreeNode* selected = nav.Resolve(roots, w / 3, h / 3, false).Node;
  box.Outlines = [&] {
    views::TTreemapOutlines o;
    for (views::TTreeNode* n : {selected, nav.Hover})
      if (const views::TTreemapRect* r = nav.ShownRect(n)) {
        const QRect q(int(r->left), int(r->top), int(r->left + r->width) - int(r->left),
                      int(r->top + r->height) - int(r->top));
        if (n == selected) o.Selected.push_back(q);
        if (n == nav.Hover) o.Hover = q;
      }
    return o;
  };
  QImage target(w, h, QImage::Format_RGB32);
  auto outlineOf = [&](views::TTreeNode* n) {
    const views::TTreemapRect* r = nav.ShownRect(n);
    return r ? QRect(int(r->left), int(r->top), int(r->width) + 2, int(r->height) + 2).adjusted(-1, -1, 1, 1)
             : QRect();
  };
  const int paints = 200;
  for (const bool whole : {true, false}) {
    double total = 0, worst = 0;
    for (int i = 0; i < paints; ++i) {
      views::TTreeNode* before = nav.Hover;
      nav.Hover = nav.Resolve(roots, points[size_t(i)].x(), points[size_t(i)].y(), false).Node;
      const QRegion area = whole ? QRegion(0, 0, w, h) : QRegion(outlineOf(before)) + outlineOf(nav.Hover);
      const auto t0 = TClock::now();
      box.render(&target, area.boundingRect().topLeft(), area);
      const double ms = std::chrono::duration<double, std::milli>(TClock::now() - t0).count();
      total += ms;
      worst = std::max(worst, ms);
    }
    std::printf("%s_mean_ms %.3f\n%s_worst_ms %.3f\n", whole ? "redraw_whole" : "redraw_hover_area",
                total / paints, whole ? "redraw_whole" : "redraw_hover_area", worst);
  }
  return pathChars == 0 ? 1 : 0;
}
