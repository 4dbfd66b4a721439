// The treemap on screen answering the mouse and its commands, through the real widget and
// the window's actions. The same checks run at twice the density (tests/CMakeLists.txt), so
// every point is taken from the drawn rectangles, never written down in pixels.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "mainwindow/TfrmQuarnelMain.h"
#include "platform/text/FoldTable.h"
#include "tests/views/TreeViewFixture.h"
#include "tests/views/WindowAccess.h"
#include "views/TFolderTreeView.h"
#include "views/TTreemapPaintBox.h"

namespace quarnel::mainwindow {
namespace {

using views::TTreeNode;
using TAccess = TfrmQuarnelMainTestAccess;

// A shown window holding the sample, drawn on screen, every folder of it made.
struct TScreen {
  views::test::TSample s;
  std::unique_ptr<TfrmQuarnelMain> w;
  TScreen() {
    platform::InitializeFoldTable();
    w = std::make_unique<TfrmQuarnelMain>(TMainWindowStart{});
    TAccess::m(*w).push_back(std::unique_ptr<engine::TNTFS_FILES>(&s.f.R()));
    TAccess::ds(*w).push_back({});
    w->TreeLoading().LoadTree();
    w->resize(1000, 760);
    w->show();
    QApplication::processEvents();
    w->actShowTreemapFilenames->setChecked(false);
    w->actZoom->setEnabled(true);  // as the end of a scan does
    w->RedrawTreemap(true, true);
  }
  ~TScreen() {
    w->TreeLoading().FreeFileNodes();
    for (auto& r : TAccess::m(*w)) (void)r.release();  // the sample owns its reader
    w.reset();
  }
  views::TFolderTreeView& tree() { return w->FolderTree(); }
  views::TTreemapPaintBox& box() { return *w->pbTreemap; }
  // The made node showing r (files may sit in a file-group node).
  // The node of r; rows the treemap drew without making them are made on the way.
  TTreeNode* Node(engine::PMFT_RECORD r) {
    std::vector<TTreeNode*> stack{tree().Model().InvisibleRoot()};
    while (!stack.empty()) {
      TTreeNode* n = stack.back();
      stack.pop_back();
      tree().Model().MakeChildren(n);
      if (n->Data.MFTRec == r && !n->Data.IsFileNode) return n;
      stack.insert(stack.end(), n->Kids.begin(), n->Kids.end());
    }
    return nullptr;
  }
  // The middle of the node's drawn rectangle, in the widget's own coordinates.
  QPoint At(engine::PMFT_RECORD r) {
    const views::TTreemapRect* rect = w->TreemapNav.ShownRect(Node(r));
    EXPECT_TRUE(rect) << "no rectangle on screen";
    if (!rect) return {};
    const qreal dpr = box().devicePixelRatioF();
    return QPoint(int((rect->left + rect->width / 2) / dpr), int((rect->top + rect->height / 2) / dpr));
  }
  // A mouse move to p (widget coordinates), sent straight to the widget: the desktop's
  // cursor is not scaled like the window in every test platform.
  void Move(const QPoint& p) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(box().mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(&box(), &e);
  }
  std::vector<engine::PMFT_RECORD> Selected() {
    std::vector<engine::PMFT_RECORD> out;
    for (TTreeNode* n : tree().Model().SelectedNodes()) out.push_back(n->Data.MFTRec);
    std::sort(out.begin(), out.end());
    return out;
  }
};

std::vector<engine::PMFT_RECORD> Sorted(std::vector<engine::PMFT_RECORD> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The picture has the screen's pixels and the labels grow with the density; the mouse is
// mapped into those pixels, so the hovered rectangle is the one under it.
TEST(TreemapScreen, HoverNamesTheItemUnderTheMouse) {
  TScreen t;
  const qreal dpr = t.box().devicePixelRatioF();
  EXPECT_EQ(t.w->TreemapImage().size(), t.box().size() * dpr);
  EXPECT_EQ(TAccess::TextHeight(*t.w), qRound(12 * dpr));

  t.Move(t.At(t.s.top));
  EXPECT_EQ(t.w->TreemapNav.Hover, t.Node(t.s.top));
  EXPECT_EQ(t.w->sbTreePanels[1]->text(), QStringLiteral("/data/top.bin"));
  EXPECT_TRUE(t.w->TreemapHint().startsWith(QStringLiteral("/data/top.bin\nSize: ")));
  EXPECT_TRUE(t.w->TreemapHint().contains(QStringLiteral("\nAllocated: ")));
  EXPECT_TRUE(t.w->timMapHint->isActive());
  t.Move(t.At(t.s.deep));
  EXPECT_EQ(t.w->TreemapNav.Hover, t.Node(t.s.deep));
  EXPECT_EQ(t.w->sbTreePanels[1]->text(), QStringLiteral("/data/sub/inner/deep.bin"));
  // Off the drawing (the black border) nothing is named.
  t.Move(QPoint(1, 1));
  EXPECT_EQ(t.w->TreemapNav.Hover, nullptr);
  EXPECT_TRUE(t.w->sbTreePanels[1]->text().isEmpty());
}

TEST(TreemapScreen, ClickSelectsCtrlClickToggles) {
  TScreen t;
  QTest::mouseClick(&t.box(), Qt::LeftButton, {}, t.At(t.s.top));
  EXPECT_EQ(t.Selected(), Sorted({t.s.top}));
  QTest::mouseClick(&t.box(), Qt::LeftButton, Qt::ControlModifier, t.At(t.s.deep));
  EXPECT_EQ(t.Selected(), Sorted({t.s.top, t.s.deep}));
  EXPECT_TRUE(t.tree().isExpanded(t.tree().Model().IndexOf(t.Node(t.s.inner))));
  QTest::mouseClick(&t.box(), Qt::LeftButton, Qt::ControlModifier, t.At(t.s.deep));
  EXPECT_EQ(t.Selected(), Sorted({t.s.top}));
  QTest::mouseClick(&t.box(), Qt::LeftButton, {}, t.At(t.s.deep));
  EXPECT_EQ(t.Selected(), Sorted({t.s.deep}));
  // Other buttons do not select.
  QTest::mouseClick(&t.box(), Qt::MiddleButton, {}, t.At(t.s.top));
  EXPECT_EQ(t.Selected(), Sorted({t.s.deep}));
}

// Double-clicking a file zooms to what holds it (here docs' file group) and its second press
// does not select again; inside the zoomed, selected node a double click unzooms, from the
// group to its folder. Points that held other items before the zoom answer with the zoomed
// node's items.
TEST(TreemapScreen, DoubleClickZoomsAndUnzooms) {
  TScreen t;
  TTreeNode* group = t.Node(t.s.c)->Parent;
  ASSERT_TRUE(group->Data.IsFileNode);
  const QPoint cFile = t.At(t.s.c);
  QTest::mouseClick(&t.box(), Qt::LeftButton, {}, cFile);
  QTest::mouseDClick(&t.box(), Qt::LeftButton, {}, cFile);
  EXPECT_EQ(t.w->TreemapRoot, group);
  EXPECT_EQ(t.tree().Model().SelectedNodes(), std::vector<TTreeNode*>{group});
  EXPECT_FALSE(t.w->sbUnzoom->isHidden());
  EXPECT_TRUE(t.w->actUnzoom->isEnabled());
  t.Move(QPoint(t.box().width() / 2, t.box().height() / 2));
  ASSERT_TRUE(t.w->TreemapNav.Hover);
  EXPECT_EQ(t.w->TreemapNav.Hover->Parent, group);
  // A later click is a click again.
  QTest::mouseClick(&t.box(), Qt::LeftButton, {}, t.At(t.s.a));
  EXPECT_EQ(t.Selected(), Sorted({t.s.a}));

  // The zoomed node selected, a double click inside it goes back up.
  t.tree().Selection().clearCurrentIndex();
  t.tree().Selection().ClearNodes();
  t.tree().Selection().SelectNode(group);
  QTest::mouseDClick(&t.box(), Qt::LeftButton, {}, t.At(t.s.a));
  EXPECT_EQ(t.w->TreemapRoot, t.Node(t.s.docs));
  EXPECT_EQ(t.tree().Model().SelectedNodes(), std::vector<TTreeNode*>{group});  // its press was no click
  t.w->actUnzoom->trigger();
  EXPECT_EQ(t.w->TreemapRoot, t.Node(t.s.root));
  // One source zoomed to its top-level node shows what the unzoomed treemap shows.
  EXPECT_TRUE(t.w->sbUnzoom->isHidden());
  EXPECT_TRUE(t.w->sbResetTreeExpansion->isHidden());
  t.w->actUnzoom->trigger();
  EXPECT_EQ(t.w->TreemapRoot, nullptr);
  EXPECT_FALSE(t.w->actUnzoom->isEnabled());
}

// Each choice changes the next picture and can be read and set as the settings store it;
// hiding the treemap ends the zoom and stores the settings.
TEST(TreemapScreen, TheFourChoices) {
  TScreen t;
  TAccess::ds(*t.w)[0] = {u"/data", true, 100000, 50000, 0, 50000};
  TAccess::totalspace(*t.w) = 100000;
  int saved = 0;
  t.w->SaveSettings = [&] { ++saved; };
  for (QAction* a : {t.w->actShowAllocatedSize, t.w->actShowFreeSpace, t.w->actShowTreemapFilenames}) {
    SCOPED_TRACE(a->objectName().toStdString());
    EXPECT_TRUE(a->isEnabled());
    const QImage before = t.w->TreemapImage().copy();
    a->trigger();
    EXPECT_NE(t.w->TreemapImage(), before);
  }
  EXPECT_FALSE(t.w->FreeSpaceRect.empty());
  // The free-space strip is hit while the choice is on, and only then.
  const engine::TctRectangle f = t.w->FreeSpaceRect[0];
  const QPoint inFree((f.x1 + f.x2) / 2, (f.y1 + f.y2) / 2);
  EXPECT_EQ(t.w->ResolveTreemapPoint(inFree).FreeIndex, 0);
  t.w->imTreeMapMouseMove(inFree);
  EXPECT_TRUE(t.w->sbTreePanels[1]->text().startsWith(QStringLiteral("Free Space [/data] ")));
  t.w->actShowFreeSpace->setChecked(false);  // unchecked without a redraw yet
  EXPECT_EQ(t.w->ResolveTreemapPoint(inFree).FreeIndex, -1);

  using T = TfrmQuarnelMain::TTreemapToggles;
  EXPECT_EQ(t.w->TreemapToggles(), (T{true, false, false, true}));
  t.w->TreemapRoot = t.Node(t.s.docs);
  t.w->actShowTreemap->trigger();
  EXPECT_TRUE(t.w->panTreemap->isHidden());
  EXPECT_EQ(t.w->TreemapRoot, nullptr);
  EXPECT_EQ(saved, 1);
  const T stored{true, true, true, false};
  t.w->SetTreemapToggles(stored);
  EXPECT_EQ(t.w->TreemapToggles(), stored);
  EXPECT_FALSE(t.w->panTreemap->isHidden());
  EXPECT_EQ(saved, 2);
}

// Apply Filter makes every node anew: the zoom follows its folder, or ends when the filter
// leaves the folder out.
TEST(TreemapScreen, ApplyFilterKeepsTheZoomValid) {
  TScreen t;
  t.tree().Selection().SelectNode(t.Node(t.s.docs));
  t.w->actZoom->trigger();
  ASSERT_TRUE(t.w->TreemapRoot);
  t.w->btnScan->setEnabled(true);
  t.w->actFilterScanResults->setChecked(true);
  t.w->rbMatchFilenameFilter->setChecked(true);
  const struct {
    const char* filter;
    engine::PMFT_RECORD zoom;
  } steps[] = {{"*.txt", t.s.docs}, {"*.bin", nullptr}};
  for (const auto& c : steps) {
    SCOPED_TRACE(c.filter);
    t.w->edFilterInclude->setText(QString::fromLatin1(c.filter));
    t.w->actApplyFilterExecute();
    if (!c.zoom) {
      EXPECT_EQ(t.w->TreemapRoot, nullptr);
      continue;
    }
    ASSERT_TRUE(t.w->TreemapRoot);
    EXPECT_EQ(t.w->TreemapRoot, t.Node(c.zoom));  // a node of the new tree
    // The redraw after the filter placed the zoomed folder's items afresh.
    t.Move(t.At(t.s.c));
    EXPECT_EQ(t.w->TreemapNav.Hover, t.Node(t.s.c));
  }
}

TEST(TreemapScreen, TheSplitterLeavesTheTreeNinetyPixels) {
  TScreen t;
  const int page = t.w->tsTree->height();
  EXPECT_TRUE(t.w->spTreemapCanResize(page - 90));
  EXPECT_FALSE(t.w->spTreemapCanResize(page - 89));
}

}  // namespace
}  // namespace quarnel::mainwindow
