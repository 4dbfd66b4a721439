// The treemap drawn from the folder tree's nodes, as the window draws it: the nodes of every
// folder big enough to be seen are made on the way, so this adds the tree's own work to what
// treemapbench measures on plain records.
//
//   treemapwindowbench [records] [--flat]      (1,000,000 records at 1920 x 1080)
//
// The shapes are treebench's. Prints one "name value" line per figure: the first drawing
// (nodes made) and a second one (nodes exist), without and with labels.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/views/SyntheticResult.h"
#include "engine/TNTFS_FILES.h"
#include "engine/treemap/TreemapWalk.h"
#include "mainwindow/FormatSize.h"
#include "mainwindow/TFolderTreeLoading.h"
#include "views/TFolderTreeTreemap.h"
#include "views/TFolderTreeView.h"

using namespace quarnel;
using bench::Build;
using bench::TBuilt;
using engine::PMFT_RECORD;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  size_t records = 1000000;
  bool flat = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--flat") == 0)
      flat = true;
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
  auto draw = [&](bool labels) {
    QElapsedTimer t;
    t.start();
    QPainter painter(&image);
    views::TFolderTreeTreemap tree(vst.Model(), true, [](const engine::TMFT_RECORD&) { return 0x484848u; });
    views::TTreemapLabelTexts texts;
    texts.FormatSize = vst.Model().Display.FormatSize;
    if (labels) tree.SetLabels(&painter, texts);
    engine::TTreemapDrawOptions options;
    options.Labels = labels;
    engine::TTreemapWalk<views::TFolderTreeTreemap> walk(tree, bits, engine::TCushionLight::Normal(),
                                                         options);
    walk.DrawNode(true, root, {4, float(w - 4), 4, float(h - 4)}, engine::kRidgeHeight, engine::kRidgeDecay,
                  {});
    return double(t.nsecsElapsed()) / 1e9;
  };
  const double first = draw(false);
  const double again = draw(false);
  const double labelled = draw(true);
  std::printf("first_draw_s %.3f\nagain_draw_s %.3f\nlabels_draw_s %.3f\nnodes %zu\n", first, again, labelled,
              vst.Model().NodeCount());
  return 0;
}
