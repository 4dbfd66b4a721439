#pragma once
// A folder tree over hand-built readers, with the window's own display routines.
//
//   /data                      (root, record 5)
//     docs        dir 0x10     date 3; sub2 (empty dir) and four files:
//       a.txt 100/4096, B.txt 300/4096 (RA), c.txt 200/8192, d.dat 50/0
//     empty       dir 0x12     date 1
//     sub         dir 0x10     date 2; inner/deep.bin 5000/8192
//     top.bin     file 0x20    1000/4096, date 4

#include <QAbstractItemModelTester>
#include <QLocale>
#include <memory>
#include <vector>

#include "engine/rollup/TreeFixture.h"
#include "mainwindow/ColorMath.h"
#include "mainwindow/FormatSize.h"
#include "mainwindow/LocalTime.h"
#include "mainwindow/TFolderTreeLoading.h"
#include "mainwindow/WidgetHelpers.h"
#include "views/TFolderTreeView.h"

namespace quarnel::views::test {

using engine::PMFT_RECORD;

inline TTreeDisplay WindowDisplay() {
  TTreeDisplay d;
  d.FormatSize = [](uint64_t n) {
    return mainwindow::FormatSize(n, mainwindow::TDisplayUnit::Dynamic, 1,
                                  QLocale(QLocale::English, QLocale::UnitedStates));
  };
  d.GetAttributeLetters = [](uint32_t a) { return mainwindow::GetAttributeLetters(a); };
  d.UTCToLocalTime = [](double t) { return mainwindow::UTCToLocalTime(t); };
  d.LightenColor = [](uint32_t c) { return mainwindow::LightenColor(c); };
  d.ScaleColorLuminance = [](uint32_t c, double f) { return mainwindow::ScaleColorLuminance(c, f); };
  d.DrawIconInRect = [](QPainter& p, const QRect& r, const QPixmap& pm) {
    mainwindow::DrawIconInRect(p, r, pm);
  };
  return d;
}

struct TSample {
  engine::test::TTreeFixture f;
  PMFT_RECORD root, docs, sub2, a, b, c, dd, empty, sub, inner, deep, top;

  TSample() {
    root = f.Root(u"/data");
    docs = f.Dir(root, u"docs");
    sub2 = f.Dir(docs, u"sub2");
    a = f.File(docs, u"a.txt", 100, 4096);
    b = f.File(docs, u"B.txt", 300, 4096);
    c = f.File(docs, u"c.txt", 200, 8192);
    dd = f.File(docs, u"d.dat", 50, 0);
    empty = f.Dir(root, u"empty");
    sub = f.Dir(root, u"sub");
    inner = f.Dir(sub, u"inner");
    deep = f.File(inner, u"deep.bin", 5000, 8192);
    top = f.File(root, u"top.bin", 1000, 4096);
    docs->DOSAttrib = 0x10;
    empty->DOSAttrib = 0x12;
    sub->DOSAttrib = 0x10;
    top->DOSAttrib = 0x20;
    b->DOSAttrib = 0x21;
    docs->ModifiedDate = 3;
    empty->ModifiedDate = 1;
    sub->ModifiedDate = 2;
    top->ModifiedDate = 4;
    a->ModifiedDate = 10;
    c->ModifiedDate = 12;
    f.RollUp();
  }
};

// A window's share of the tree: the view, the readers and the loading.
struct TTreeWindow {
  std::vector<std::unique_ptr<engine::TNTFS_FILES>> m;
  TFolderTreeView vst;
  std::unique_ptr<mainwindow::TFolderTreeLoading> loading;
  std::vector<QString> errors;

  TTreeWindow() {
    vst.Model().Display = WindowDisplay();
    vst.Model().Locale = QLocale(QLocale::English, QLocale::UnitedStates);
    loading = std::make_unique<mainwindow::TFolderTreeLoading>(vst, m);
    loading->ShowError = [this](const QString& s) { errors.push_back(s); };
  }
  ~TTreeWindow() { loading.reset(); }

  TFolderTreeModel& model() { return vst.Model(); }
  // Names of the children of parent (nullptr: top level), in row order.
  std::vector<QString> Names(TTreeNode* parent) {
    const QModelIndex pi = model().IndexOf(parent);
    std::vector<QString> out;
    for (int r = 0; r < model().rowCount(pi); ++r) out.push_back(model().index(r, 0, pi).data().toString());
    return out;
  }
  TTreeNode* Child(TTreeNode* parent, const QString& name) {
    const QModelIndex pi = model().IndexOf(parent);
    for (int r = 0; r < model().rowCount(pi); ++r)
      if (model().index(r, 0, pi).data().toString() == name) return model().Node(model().index(r, 0, pi));
    return nullptr;
  }
  TTreeNode* TopNode() { return model().Node(model().index(0, 0)); }
  // Expands every node, as a user opening each folder would.
  void ExpandAll() {
    std::vector<QModelIndex> stack{QModelIndex()};
    while (!stack.empty()) {
      const QModelIndex i = stack.back();
      stack.pop_back();
      if (i.isValid()) vst.expand(i);
      if (model().canFetchMore(i)) model().fetchMore(i);
      if (i.isValid()) {
        model().SetExpanded(model().Node(i), true);
        model().EnsureSorted(model().Node(i));
      }
      for (int r = 0; r < model().rowCount(i); ++r) stack.push_back(model().index(r, 0, i));
    }
  }
};

// Qt's model checker on model, failing at the first fault.
inline std::unique_ptr<QAbstractItemModelTester> WatchModel(QAbstractItemModel& model) {
  auto tester = std::make_unique<QAbstractItemModelTester>(
      &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Children are made by expansion; the checker's own fetching inside its change handlers
  // would start an insertion before it has seen the last one end.
  tester->setUseFetchMore(false);
  return tester;
}

}  // namespace quarnel::views::test
