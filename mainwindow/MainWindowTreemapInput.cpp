// What the treemap area answers: the mouse (click, hover with its hint, right click, double
// click), zoom and unzoom, the outlines over the picture, the four treemap choices and the
// splitter above the treemap. The hit test and the zoom state are TTreemapNavigation's; the
// handlers here connect it to the folder tree, the status bar and the actions.

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "engine/records/RecordOps.h"
#include "engine/treemap/TreemapWalk.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "views/TFolderTreeView.h"
#include "views/TTreemapPaintBox.h"

namespace quarnel::mainwindow {

namespace {

// The QString constructor used here copies the characters, so the result does not depend on the
// view's buffer afterwards. The cast works because QChar and char16_t are both 16 bits wide.
QString ToQString(std::u16string_view s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

// Both edges are cut to whole pixels and the width is their difference, so rects that share an
// edge share its pixel too. Left 10.6 with width 5.6 runs from 10 to 16 and is 6 wide; cutting the
// width alone would give 5.
QRect OutlineOf(const views::TTreemapRect& r) {
  const int x1 = engine::TruncPixel(r.left), y1 = engine::TruncPixel(r.top);
  return QRect(x1, y1, engine::TruncPixel(r.left + r.width) - x1, engine::TruncPixel(r.top + r.height) - y1);
}

// The node the folder tree's selection stands for in folder mode (a file for its folder):
// what zoom zooms to.
views::TTreeNode* FirstSelectedFolder(views::TFolderTreeView& tree) {
  // With several nodes selected, the first path in the list decides. An empty selection gives
  // null, which the callers have to allow for.
  views::TSelectOptions options;
  options.ParentOfFiles = true;
  options.SkipUnderListed = true;
  const views::TSelectedPaths paths = views::GetSelectedPaths(tree, options);
  return paths.empty() ? nullptr : paths.front().Node;
}

// The form's least height of the folder tree while the treemap's splitter moves.
constexpr int kTreeKeepsHeight = 90;

}  // namespace

void TfrmQuarnelMain::WireTreemapInput() {
  // Wired now; zoom and unzoom wait for results, the choices work at once.
  for (QAction* a : {actZoom, actUnzoom, actShowTreemap, actShowAllocatedSize, actShowFreeSpace,
                     actShowTreemapFilenames})
    a->setProperty("pending", QVariant());
  for (QAction* a : {actShowTreemap, actShowAllocatedSize, actShowFreeSpace, actShowTreemapFilenames})
    a->setEnabled(true);
  // A held key runs these once.
  actZoom->setAutoRepeat(false);
  actUnzoom->setAutoRepeat(false);
  // Turns a member handler into a slot that runs inside Guarded. The slot takes no argument, so Qt
  // drops the checked flag that triggered carries; a handler that needs the tick asks the action
  // itself.
  const auto guarded = [this](void (TfrmQuarnelMain::*handler)()) {
    return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
  };
  connect(actZoom, &QAction::triggered, this, guarded(&TfrmQuarnelMain::actZoomExecute));
  connect(actUnzoom, &QAction::triggered, this, guarded(&TfrmQuarnelMain::actUnzoomExecute));
  connect(actShowTreemap, &QAction::triggered, this, guarded(&TfrmQuarnelMain::actShowTreemapExecute));
  connect(actShowAllocatedSize, &QAction::triggered, this,
          guarded(&TfrmQuarnelMain::actShowAllocatedSizeExecute));
  connect(actShowFreeSpace, &QAction::triggered, this, guarded(&TfrmQuarnelMain::actShowAllocatedSizeExecute));
  connect(actShowTreemapFilenames, &QAction::triggered, this,
          guarded(&TfrmQuarnelMain::actShowTreemapFilenamesExecute));
  connect(sbUnzoom, &QToolButton::clicked, actUnzoom, &QAction::trigger);
  connect(sbResetTreeExpansion, &QToolButton::clicked, actResetTreeExpansion, &QAction::trigger);
  connect(timMapHint, &QTimer::timeout, this, guarded(&TfrmQuarnelMain::timMapHintTimer));

  // Works the outlines out anew on each call from the tree's selection and the hover node, so no
  // second copy of either has to be kept in step. While SizeMoveInProgress is set the result is
  // empty, and a node for which ShownRect gives null gets no outline.
  pbTreemap->Outlines = [this] {
    views::TTreemapOutlines o;
    if (SizeMoveInProgress) return o;
    views::TSelectOptions options;
    options.KeepGroupNodes = true;
    for (const views::TSelectedPath& p : views::GetSelectedPaths(FolderTree(), options))
      if (const views::TTreemapRect* r = TreemapNav.ShownRect(p.Node)) o.Selected.push_back(OutlineOf(*r));
    if (const views::TTreemapRect* r = TreemapNav.ShownRect(Treemaphovernode)) o.Hover = OutlineOf(*r);
    return o;
  };
  connect(pbTreemap, &views::TTreemapPaintBox::MouseDown, this,
          [this](const QPoint& p, Qt::MouseButton b, Qt::KeyboardModifiers k) {
            Guarded([&] { imTreeMapMouseDown(p, b, k); });
          });
  connect(pbTreemap, &views::TTreemapPaintBox::MouseMoved, this,
          [this](const QPoint& p) { Guarded([&] { imTreeMapMouseMove(p); }); });
  connect(pbTreemap, &views::TTreemapPaintBox::DoubleClicked, this,
          [this](const QPoint&) { Guarded([&] { pbTreemapDblClick(); }); });
  connect(pbTreemap, &views::TTreemapPaintBox::ContextMenuAsked, this,
          [this](const QPoint& p, const QPoint& global) { Guarded([&] { imTreeMapContextPopup(p, global); }); });
  connect(pbTreemap, &views::TTreemapPaintBox::MouseLeft, this, [this] {
    timMapHint->stop();
    // The rect has to be looked up before the hover node is cleared; afterwards nothing would tell
    // which part of the picture still carries the old outline.
    if (const views::TTreemapRect* r = TreemapNav.ShownRect(Treemaphovernode))
      pbTreemap->UpdatePictureRect(OutlineOf(*r));
    Treemaphovernode = nullptr;
  });

  // The new size is taken when the splitter is let go, so a drag draws the treemap once.
  spTreemap->setOpaqueResize(false);
  connect(spTreemap, &QSplitter::splitterMoved, this, [this] {
    Guarded([this] {
      const QList<int> sizes = spTreemap->sizes();
      // Pulls the treemap back when it leaves the tree too little, keeping the sum of both panes.
      // With tsTree 600 high and sizes 80 and 520, the treemap becomes 510 and the panes 90 and
      // 510. setSizes does not emit splitterMoved, so this slot does not call itself.
      if (sizes.size() == 2 && !spTreemapCanResize(sizes[1])) {
        // With tsTree lower than 90 pixels the subtraction goes negative, hence the floor of zero.
        const int treemap = std::max(0, tsTree->height() - kTreeKeepsHeight);
        spTreemap->setSizes({sizes[0] + sizes[1] - treemap, treemap});
      }
      spTreemapMoved();
    });
  });
}

// --- hit test ---

views::TTreemapHit TfrmQuarnelMain::TreemapHitTest(views::TTreeNode* node, const QPoint& p) const {
  return TreemapNav.TreemapHitTest(node, p.x(), p.y(), actShowFreeSpace->isChecked() && totalspace != 0);
}

views::TTreemapHit TfrmQuarnelMain::ResolveTreemapPoint(const QPoint& p) const {
  // Each loaded source adds the root node of its own tree; empty slots in m and sources without
  // MFTRoot are passed over. Free space takes part only while its choice is ticked and totalspace
  // is not zero, the same condition as in TreemapHitTest.
  std::vector<views::TTreeNode*> roots;
  for (const auto& r : m)
    if (r && r->MFTRoot) roots.push_back(FindRootNode(r->MFTRoot));
  return TreemapNav.Resolve(roots, p.x(), p.y(), actShowFreeSpace->isChecked() && totalspace != 0);
}

void TfrmQuarnelMain::FreeTreemapRects() { views::TTreemapNavigation::FreeTreemapRects(FolderTree().Model()); }

// --- mouse ---

void TfrmQuarnelMain::imTreeMapMouseDown(const QPoint& p, Qt::MouseButton button,
                                         Qt::KeyboardModifiers modifiers) {
  // A one-shot flag set by pbTreemapDblClick: the next press is swallowed whatever its button, and
  // clearing the flag lets the press after it work again.
  if (TreemapNav.DisableMouseDown) {
    TreemapNav.DisableMouseDown = false;
    return;
  }
  const views::TTreemapHit hit = ResolveTreemapPoint(p);
  if (!hit.Node || button != Qt::LeftButton) return;
  views::TTreemapNavigation::ClickNode(FolderTree(), hit.Node,
                                       modifiers & (Qt::ControlModifier | Qt::ShiftModifier));
}

// A point has three outcomes: a node, a free-space area or neither. The first two fill the status
// panel and prepare a hint text that timMapHint shows later; the last clears the panel and the
// hint.
void TfrmQuarnelMain::imTreeMapMouseMove(const QPoint& p) {
  const views::TTreemapHit hit = ResolveTreemapPoint(p);
  QLabel* panel = sbTreePanels.size() > 1 ? sbTreePanels[1] : nullptr;
  QString status;
  if (hit.Node) {
    if (hit.Node != Treemaphovernode) {
      // Only the old and the new outline's places are painted again.
      for (views::TTreeNode* n : {Treemaphovernode, hit.Node})
        if (const views::TTreemapRect* r = TreemapNav.ShownRect(n)) pbTreemap->UpdatePictureRect(OutlineOf(*r));
      Treemaphovernode = hit.Node;
    }
    const engine::TMFT_RECORD& r = *hit.Node->Data.MFTRec;
    status = ToQString(engine::GetRecordPath(r));
    if (panel) panel->setText(status);
    // Moves within one item give the same text, so they leave a visible hint or a running timer
    // alone. A new text hides the old hint and restarts the timer, which then waits its full
    // interval again.
    if (status != LastPBHint) {
      LastPBHint = status;
      QToolTip::hideText();
      // A folder's record supplies the totals of its subtree, a file's its own sizes. Parentheses
      // round the allocated size mark a record whose DoNotCountFlag is set.
      const uint64_t size = r.IsFolder() ? r.SubFoldersTotSize : r.FileSize;
      const uint64_t allocated = r.IsFolder() ? r.SubFoldersTotSizeAlloc : r.AllocSize;
      QString alloc = FormatSize(allocated);
      if (r.DoNotCountFlag) alloc = u'(' + alloc + u')';
      FTreemapHint = status + u'\n' + Translate("Size") + QStringLiteral(": ") + FormatSize(size) + u'\n' +
                     Translate("Allocated") + QStringLiteral(": ") + alloc;
      timMapHint->start();
    }
    return;
  }
  Treemaphovernode = nullptr;
  // FreeIndex is a position in ds. A negative one, or one past the end, counts as a point over
  // nothing, so ds is not read outside its bounds.
  if (hit.FreeIndex < 0 || size_t(hit.FreeIndex) >= ds.size()) {
    if (panel) panel->clear();
    FTreemapHint.clear();
    QToolTip::hideText();
    return;
  }
  const engine::TDiskSizeInfo& d = ds[size_t(hit.FreeIndex)];
  status = Translate("Free Space") + QStringLiteral(" [") + ToQString(d.itempath) + QStringLiteral("] ") +
           FormatSize(d.freespace);
  if (panel) panel->setText(status);
  if (status != LastPBHint) {
    LastPBHint = status;
    QToolTip::hideText();
    FTreemapHint = status;
    timMapHint->start();
  }
}

void TfrmQuarnelMain::timMapHintTimer() {
  // Stopping first makes each start good for one hint, even if the timer is a repeating one.
  timMapHint->stop();
  // Shown only while the mouse is still over the treemap.
  if (FTreemapHint.isEmpty() || !pbTreemap->underMouse()) return;
  QToolTip::showText(QCursor::pos(), FTreemapHint, pbTreemap, QRect(), 30000);
}

void TfrmQuarnelMain::imTreeMapContextPopup(const QPoint& p, const QPoint& globalPos) {
  const views::TTreemapHit hit = ResolveTreemapPoint(p);
  if (!hit.Node) {
    ExecPopup(*puTreeOptions, globalPos);
    return;
  }
  // The tree has to learn of the node first, because the menu call below gets only the tree and
  // the position, not the node that was hit.
  views::TTreemapNavigation::RightClickNode(FolderTree(), hit.Node);
  ShowShellContextMenu(vst, globalPos, true);
}

void TfrmQuarnelMain::pbTreemapDblClick() {
  // The press that is the double click's second click does not also select (it follows).
  TreemapNav.DisableMouseDown = true;
  // A double click toggles: when the selection already stands for the zoom root it unzooms,
  // otherwise it zooms in. TreemapRoot is tested first because, without a zoom, an empty selection
  // would compare equal to it, null to null.
  if (TreemapRoot && FirstSelectedFolder(FolderTree()) == TreemapRoot) {
    if (actUnzoom->isEnabled()) actUnzoom->trigger();
    return;
  }
  if (actZoom->isEnabled()) actZoom->trigger();
  // trigger has run actZoomExecute by the time it returns, so TreemapRoot is already the new root
  // here. It is still null if there was no zoom before and none came about.
  if (!TreemapRoot) return;
  views::TFolderTreeView& tree = FolderTree();
  tree.Selection().clearCurrentIndex();
  tree.Selection().ClearNodes();
  // NoUpdate moves the current index without touching the selection; SelectNode then makes the
  // zoom root the selected node in place of the item that was clicked.
  tree.Selection().setCurrentIndex(tree.Model().IndexOf(TreemapRoot), QItemSelectionModel::NoUpdate);
  tree.Selection().SelectNode(TreemapRoot);
  views::TTreemapNavigation::ExpandTo(tree, TreemapRoot, true);
}

// --- zoom ---

void TfrmQuarnelMain::actZoomExecute() {
  actZoom->setEnabled(false);
  // The destructor turns the action back on at each way out, early return and exception included,
  // but only while the treemap is ticked and the tree has nodes.
  struct TEnableAgain {
    TfrmQuarnelMain* w;
    ~TEnableAgain() {
      w->actZoom->setEnabled(w->actShowTreemap->isChecked() && w->FolderTree().Model().TopLevelCount() > 0);
    }
  } enableAgain{this};
  views::TTreeNode* target = FirstSelectedFolder(FolderTree());
  if (!target || target == TreemapRoot) return;
  // The rects were laid out for the old root, so they go before the redraw for the new one.
  FreeTreemapRects();
  vst->viewport()->update();
  TreemapRoot = target;
  views::TTreemapNavigation::ExpandTo(FolderTree(), TreemapRoot, true);
  RedrawTreemap(false, true);
  sbUnzoom->show();
  sbResetTreeExpansion->show();
  actUnzoom->setEnabled(true);
}

void TfrmQuarnelMain::actUnzoomExecute() {
  actUnzoom->setEnabled(false);
  // A null target means no zoom is left. UpdateZoomButtons reads TreemapRoot in that sense, so it
  // has to run after this assignment.
  if (TreemapRoot) TreemapRoot = views::TTreemapNavigation::UnzoomTarget(TreemapRoot);
  vst->viewport()->update();
  FreeTreemapRects();
  RedrawTreemap(false, true);
  UpdateZoomButtons();
}

void TfrmQuarnelMain::UpdateZoomButtons() {
  const bool zoomed = TreemapRoot != nullptr;
  actUnzoom->setEnabled(zoomed);
  int sources = 0;
  // Adds one for each occupied slot of m, as true counts as 1. The count goes into whether the
  // buttons are visible; whether unzoom is enabled depends on TreemapRoot alone.
  for (const auto& r : m) sources += r != nullptr;
  const bool shown = TreemapNav.ZoomButtonsShown(sources);
  sbUnzoom->setVisible(shown);
  sbResetTreeExpansion->setVisible(shown);
}

// --- the four choices ---

void TfrmQuarnelMain::actShowTreemapExecute() {
  // The action has ticked or unticked itself.
  const bool show = actShowTreemap->isChecked();
  panTreemap->setVisible(show);
  if (QWidget* handle = spTreemap->handle(spTreemap->indexOf(panTreemap))) handle->setVisible(show);
  // Hiding the treemap also ends the zoom. Showing it draws only when there is no ActiveTreemap
  // yet.
  if (!show) TreemapRoot = nullptr;
  if (show && !ActiveTreemap) RedrawTreemap(true, false);
  const bool zoom = show && FolderTree().Model().TopLevelCount() > 0;
  actZoom->setEnabled(zoom);
  actUnzoom->setEnabled(zoom);
  if (SaveSettings) SaveSettings();
}

// Also serves the free-space choice. Both alter what the areas stand for, so the old rects are
// freed before the redraw; the file names choice skips that step.
void TfrmQuarnelMain::actShowAllocatedSizeExecute() {
  FreeTreemapRects();
  RedrawTreemap(false, true);
}

void TfrmQuarnelMain::actShowTreemapFilenamesExecute() { RedrawTreemap(false, true); }

TfrmQuarnelMain::TTreemapToggles TfrmQuarnelMain::TreemapToggles() const {
  return {actShowTreemap->isChecked(), actShowAllocatedSize->isChecked(), actShowFreeSpace->isChecked(),
          actShowTreemapFilenames->isChecked()};
}

void TfrmQuarnelMain::SetTreemapToggles(const TTreemapToggles& t) {
  // The old state must be read before the ticks change. setChecked does not emit triggered, so the
  // handlers are called by hand, and the other three ticks are set first because showing the
  // treemap may draw at once.
  const TTreemapToggles before = TreemapToggles();
  actShowAllocatedSize->setChecked(t.AllocatedSize);
  actShowFreeSpace->setChecked(t.FreeSpace);
  actShowTreemapFilenames->setChecked(t.Names);
  if (t.ShowTreemap != before.ShowTreemap) {
    actShowTreemap->setChecked(t.ShowTreemap);
    actShowTreemapExecute();
  }
  // One redraw covers both cases: the size handler already draws with the new names tick, so the
  // names handler is needed only when neither size choice changed.
  if (t.AllocatedSize != before.AllocatedSize || t.FreeSpace != before.FreeSpace)
    actShowAllocatedSizeExecute();
  else if (t.Names != before.Names)
    actShowTreemapFilenamesExecute();
}

// --- splitter ---

bool TfrmQuarnelMain::spTreemapCanResize(int newHeight) const {
  // newHeight is the treemap's height, and the rest of tsTree must come to at least 90. At a
  // height of 600, 510 still passes and 511 does not.
  return tsTree->height() - newHeight >= kTreeKeepsHeight;
}

void TfrmQuarnelMain::spTreemapMoved() { RedrawTreemap(false, false); }

}  // namespace quarnel::mainwindow
