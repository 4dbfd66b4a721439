// The folder tree over one large result: load, first paint, expanding the root and a big
// folder, a sort of the shown levels, and the heap added per node made.
//
//   treebench [records] [--flat] [--tree DIR]
//
// Default shape: 100 folders under the root, 100 folders in each, files evenly below them
// (1,000,000 records in all). --flat puts every file directly in the root, so that they
// gather under one file-group node, and expanding that node makes one node per file.
// --tree walks DIR instead (bench/make-bench-tree.sh makes a 1,000,000-file one).
// Last, Expand All on a freshly loaded tree, beside the view's own pass over the same rows
// once every node exists (the floor: Qt's layout of every row).
// Offscreen unless QT_QPA_PLATFORM says otherwise. Prints one "name value" line per figure.

#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/views/SyntheticResult.h"
#include "engine/TNTFS_FILES.h"
#include "mainwindow/FormatSize.h"
#include "mainwindow/TFolderTreeLoading.h"
#include "views/TFolderTreeView.h"

using namespace quarnel;
using bench::Build;
using bench::TBuilt;
using engine::PMFT_RECORD;

namespace {

size_t HeapInUse() { return mallinfo2().uordblks; }

void Report(const char* name, double value, const char* unit) {
  std::printf("%-28s %12.1f %s\n", name, value, unit);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  size_t records = 1000000;
  bool flat = false;
  std::string tree;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--flat") == 0)
      flat = true;
    else if (std::strcmp(argv[i], "--tree") == 0 && i + 1 < argc)
      tree = argv[++i];
    else
      records = std::stoul(argv[i]);
  }
  QElapsedTimer t;
  t.start();
  TBuilt built;
  if (tree.empty()) {
    built = Build(records, flat);
    std::printf("records %zu (%s)\n", built.records, flat ? "flat" : "100 x 100 folders");
  } else {
    engine::TSourceDescriptor d;
    d.Path = tree;
    d.Kind = engine::TSourceKind::Walk;
    built.reader = std::make_unique<engine::TNTFS_FILES>(d);
    engine::TNTFS_FILES& r = *built.reader;
    r.ProcessMFTRecords(u"", u"", false, false, true);
    r.CalculateDirSizes(true, false, true, false, false);
    int32_t counter = 0;
    r.SetNameSortIndex(r.MFTRoot, counter);
    built.records = r.FFileList.size();
    std::printf("records %zu (walk of %s)\n", built.records, tree.c_str());
  }
  Report("build and roll-up", double(t.elapsed()), "ms");

  std::vector<std::unique_ptr<engine::TNTFS_FILES>> m;
  m.push_back(std::move(built.reader));
  views::TFolderTreeView vst;
  vst.Model().Display.FormatSize = [](uint64_t n) {
    return mainwindow::FormatSize(n, mainwindow::TDisplayUnit::Dynamic, 1);
  };
  vst.resize(1264, 600);
  mainwindow::TFolderTreeLoading loading(vst, m);
  vst.show();
  QApplication::processEvents();

  // Load without the root opened, then the first paint.
  const size_t heap0 = HeapInUse();
  t.restart();
  vst.Model().Clear();
  vst.Model().AddTreeNode(1, nullptr, m[0]->MFTRoot);
  Report("load (top level)", double(t.nsecsElapsed()) / 1e6, "ms");
  t.restart();
  vst.viewport()->repaint();
  Report("first paint", double(t.nsecsElapsed()) / 1e6, "ms");

  // Expanding the root and painting the result.
  const QModelIndex root = vst.Model().index(0, 0);
  t.restart();
  vst.expand(root);
  vst.doItemsLayout();
  vst.viewport()->repaint();
  Report("expand root + paint", double(t.nsecsElapsed()) / 1e6, "ms");
  std::printf("root rows %d\n", vst.Model().rowCount(root));

  // The biggest child: the group node of a flat tree, else the first folder.
  QModelIndex big = vst.Model().index(0, 0, root);
  if (qEnvironmentVariableIsSet("TREEBENCH_SPLIT")) {
    t.restart();
    vst.Model().MakeChildren(vst.Model().Node(big));
    Report("  make rows", double(t.nsecsElapsed()) / 1e6, "ms");
  }
  t.restart();
  vst.expand(big);
  vst.doItemsLayout();
  vst.viewport()->repaint();
  Report("expand first child + paint", double(t.nsecsElapsed()) / 1e6, "ms");
  std::printf("first child rows %d\n", vst.Model().rowCount(big));
  if (!flat) {
    // Open every folder of the first level and of its first folder: ~10,000 rows shown.
    t.restart();
    for (int r = 0; r < vst.Model().rowCount(root); ++r) vst.expand(vst.Model().index(r, 0, root));
    vst.doItemsLayout();
    vst.viewport()->repaint();
    Report("expand 100 folders + paint", double(t.nsecsElapsed()) / 1e6, "ms");
  }

  t.restart();
  vst.SortTree(views::colFolder, Qt::AscendingOrder);
  vst.doItemsLayout();
  vst.viewport()->repaint();
  Report("sort shown levels + paint", double(t.nsecsElapsed()) / 1e6, "ms");

  t.restart();
  vst.Selection().select(
      QItemSelection(vst.Model().index(0, 0, big), vst.Model().index(vst.Model().rowCount(big) - 1, 0, big)),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  vst.viewport()->repaint();
  Report("select all rows of it", double(t.nsecsElapsed()) / 1e6, "ms");

  const size_t nodes = vst.Model().NodeCount();
  const size_t heap1 = HeapInUse();
  std::printf("nodes made %zu\n", nodes);
  Report("heap per node (model+view)", double(heap1 - heap0) / double(nodes), "bytes");
  std::printf("sizeof(TTreeNode) %zu\n", sizeof(views::TTreeNode));

  // Expand All from a freshly loaded tree: every node made, sorted and opened.
  vst.Model().Clear();
  vst.Model().AddTreeNode(1, nullptr, m[0]->MFTRoot);
  QApplication::processEvents();
  t.restart();
  vst.ExpandAll();
  vst.viewport()->repaint();
  Report("Expand All + paint", double(t.nsecsElapsed()) / 1e6, "ms");
  std::printf("nodes made %zu\n", vst.Model().NodeCount());
  vst.collapseAll();
  QApplication::processEvents();
  t.restart();
  vst.expandAll();
  vst.viewport()->repaint();
  Report("  reference: view pass alone", double(t.nsecsElapsed()) / 1e6, "ms");
  return 0;
}
