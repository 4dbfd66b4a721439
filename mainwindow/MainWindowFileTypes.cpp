// The file-type list's place in the window: the statistics behind it, the type-name cache
// and its deferred look-up, Select, Show File Types, and the treemap colours they share.

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTimer>

#include "mainwindow/ColorMath.h"
#include "mainwindow/FormatSize.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Theme.h"
#include "mainwindow/Translate.h"
#include "mainwindow/TreemapPalette.h"
#include "mainwindow/WidgetHelpers.h"
#include "views/ExtensionSelect.h"
#include "views/TExtListView.h"
#include "views/TFileAssociationDetails.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {

// The cast is unchecked. It holds because CreateTreePage stores a TExtListView in vstExt, so any
// other widget put there would break each caller. The pointer must also be set, which is why
// ClearExtSizes tests vstExt before it calls this.
views::TExtListView& TfrmQuarnelMain::FileTypeList() const {
  return *static_cast<views::TExtListView*>(vstExt);
}

// Needs the widgets, the timers and the folder tree in place, because it connects to them and
// fills their callbacks. It is meant for a single run: a second one would double the connections
// and wrap the ClearViews hook once more.
void TfrmQuarnelMain::SetupFileTypeList() {
  fass = std::make_unique<views::TFileAssociationDetails>();
  tm_pallete = DefaultTreemapPalette();
  tm_fileextensions = engine::DefaultFileExtensions();
  FExtColorsFixed = engine::BuildExtColorsFixed(tm_fileextensions);

  views::TExtListView& list = FileTypeList();
  views::TExtListModel& model = list.Model();
  model.SetFileTypes(fass.get());
  views::TExtListDisplay& d = model.Display;
  d.FormatSize = [this](uint64_t n) { return FormatSize(n); };
  d.Translate = [](const char* s) { return Translate(s); };
  d.IsValidExtension = [](const QString& e) { return IsValidExtension(e); };
  d.ScaleColorLuminance = [](uint32_t c, double f) { return ScaleColorLuminance(c, f); };
  d.DrawIconInRect = [](QPainter& p, const QRect& r, const QPixmap& pm) { DrawIconInRect(p, r, pm); };
  d.FileColor = [this](const QString& ext) {
    // The key itself stands for a file name: "" has no dot, ".txt" is its own extension.
    return GetFileColor(ext.toStdU16String());
  };
  // Starting a running timer begins its interval anew, so a burst of queued extensions ends in one
  // look-up after the last of them.
  d.ExtensionQueued = [this] { timFass->start(); };
  // The settings are copied, not referenced, so a changed option reaches the list only when this
  // has run again.
  d.Refresh = [this](views::TExtListDisplay& display) {
    display.TreeDecimals = TreeDecimals;
    display.TreeAltRowColors = TreeAltRowColors;
    display.DarkThemeActive = DarkThemeActive;
    display.CurrentPPI = CurrentPPI;
    display.TreeRowHeight = TreeRowHeight;
    display.Light = CushionLight();
  };
  list.SetRowHeight(TreeRowHeight);
  list.SortList(StartSortOrders.Ext.Column,
                StartSortOrders.Ext.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);

  // The folder tree's file icons come from the same cache, queued the same way.
  FolderTree().Model().Display.FileTypeIcon = [this](const QString& ext) -> QIcon {
    // An index below zero means the cache does not hold the extension. A valid one is queued and
    // the caller gets an empty icon for now; timFassTimer later repaints the views, which makes
    // them ask again.
    const int i = fass->IndexOf(ext);
    if (i < 0) {
      if (IsValidExtension(ext)) {
        fass->AddExtension(ext);
        timFass->start();
      }
      return {};
    }
    const QPixmap small = fass->Image(ext, false);
    if (small.isNull()) return {};
    QIcon icon(small);
    icon.addPixmap(fass->Image(ext, true));
    return icon;
  };

  connect(timFass, &QTimer::timeout, this, [this] { Guarded([this] { timFassTimer(); }); });
  connect(&list, &views::TExtListView::SortColumnChanged, this, [this] { TintSortColumn(vstExt); });
  connect(&list, &views::TExtListView::PopupRequested, this, [this](int row, const QPoint& pos) {
    Guarded([&] {
      // The menu opens without blocking, so the row travels in its "tag" property, where
      // mnuExtSelectClick reads it. A negative row means that no file type was hit and brings up
      // the other menu.
      if (row >= 0) {
        popExt->setProperty("tag", row);
        popExt->popup(pos);
      } else {
        popExt2->popup(pos);
      }
    });
  });
  connect(mnuExtSelect, &QAction::triggered, this, [this] { Guarded([this] { mnuExtSelectClick(); }); });
  connect(actShowFileTypes, &QAction::triggered, this,
          [this] { Guarded([this] { actShowFileTypesExecute(); }); });
  for (QAction* a : {mnuExtSelect, actShowFileTypes}) {
    // Setting an invalid QVariant removes the dynamic property.
    a->setProperty("pending", QVariant());
    a->setEnabled(true);
  }
  // isVisibleTo ignores whether the window itself is on screen yet; isVisible would report false
  // until it is.
  actShowFileTypes->setChecked(panExt->isVisibleTo(panTreeView));

  // The results going away take the statistics with them.
  ScanHooks.ClearViews = [this, previous = ScanHooks.ClearViews] {
    // The capture took the earlier hook before the assignment replaced it, so the hooks form a
    // chain and the older one runs first.
    if (previous) previous();
    ClearExtSizes();
  };
}

// The fixed colours go as well, so whoever fills the statistics again must also call
// BuildExtColorsFixed, as BuildExtSizes does.
void TfrmQuarnelMain::ClearExtSizes() {
  FExtSizes.Clear();
  FExtSizesTop12.clear();
  FExtColorsFixed.clear();
  if (vstExt) FileTypeList().Model().Clear();
}

void TfrmQuarnelMain::BuildExtColorsFixed() {
  FExtColorsFixed = engine::BuildExtColorsFixed(tm_fileextensions);
}

void TfrmQuarnelMain::BuildExtSizes() {
  ClearExtSizes();
  // The start-up filters narrow a batch run's statistics only; a window shows what its tree
  // shows.
  std::optional<engine::TExtSizeFilters> filters;
  if (FStart.BatchMode)
    filters = engine::ParseExtSizeFilters(FStart.Filter, FStart.FilterExclude, FStart.FilterFullPath);
  std::vector<const engine::TNTFS_FILES*> readers;
  readers.reserve(m.size());
  for (const auto& r : m) readers.push_back(r.get());
  // A count made ahead knows nothing of filters, so it is used only when none are set. With
  // filters, or when Take has nothing for these readers, the files are counted here.
  if (std::optional<engine::TExtSizes> counted = FExtSizesAhead.Take(readers); counted && !filters)
    FExtSizes = std::move(*counted);
  else
    FExtSizes.Build(readers, filters ? &*filters : nullptr);
  FExtSizesTop12 = FExtSizes.Top12();
  BuildExtColorsFixed();
  // GetFileColor hands GFC to the engine together with the two tables just replaced, so it is
  // reset only after both are new.
  GFC.Reset();

  uint64_t sizeTotal = 0, allocatedTotal = 0;
  // The totals are summed over the top-level nodes, and nodes without a record are left out. Two
  // sources of 300 and 200 bytes give a sizeTotal of 500.
  for (const views::TTreeNode* top : FolderTree().Model().InvisibleRoot()->Kids) {
    if (!top->Data.MFTRec) continue;
    sizeTotal += top->Data.MFTRec->SubFoldersTotSize;
    allocatedTotal += top->Data.MFTRec->SubFoldersTotSizeAlloc;
  }
  views::TExtListView& list = FileTypeList();
  // Painting stays off until the new rows are sorted by the column already chosen, so they are not
  // seen in their unsorted order.
  list.setUpdatesEnabled(false);
  list.Model().SetRows(views::TExtListModel::MakeRows(FExtSizes, sizeTotal, allocatedTotal));
  list.SortList(list.Model().SortColumn(), list.Model().SortDirection());
  list.setUpdatesEnabled(true);
}

TColor TfrmQuarnelMain::GetFileColor(std::u16string_view fileName) {
  // The choice holds pointers to the window's own tables, not copies, and lives only for this
  // call.
  const engine::TFileColorChoice choice{bColorBySize, &tm_pallete, &FExtSizesTop12, &FExtColorsFixed};
  return engine::GetFileColor(fileName, choice, GFC);
}

engine::TCushionLight TfrmQuarnelMain::CushionLight() const {
  engine::TCushionLight l;
  l.Lx = tm_Lx;
  l.Ly = tm_Ly;
  l.Lz = tm_Lz;
  l.Is = tm_Is;
  l.GradientEnabled = GradientEnabled;
  l.FastDraw = tm_FastDraw;
  return l;
}

void TfrmQuarnelMain::timFassTimer() {
  timFass->stop();
  fass->GetFileIconsAndDescriptions();
  // All three views draw icons from the one cache; the file list reaches it through the folder
  // tree's callback. update() only schedules a repaint.
  for (QTreeView* view : {vstExt, vstFiles, vst})
    if (view) view->viewport()->update();
}

void TfrmQuarnelMain::mnuExtSelectClick() {
  views::TExtListView& list = FileTypeList();
  const QVariant tag = popExt->property("tag");
  // Without a tag the row is -1. The null test below then ends the method before the selection or
  // the cursor is touched.
  const int row = tag.isValid() ? tag.toInt() : -1;
  const views::TExtNodeData* data = list.Model().Row(list.Model().index(row, 0));
  if (!data) return;
  list.SelectRow(row);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor puts the cursor back on every way out, exceptions included.
  struct TRestoreCursor {
    ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restoreCursor;
  views::TFolderTreeView& tree = FolderTree();
  tree.setUpdatesEnabled(false);
  if (IsValidExtension(data->Ext))
    views::SelectFilesWithExtension(tree.Model(), data->Ext);
  else
    tree.Model().ClearSelection();
  tree.setUpdatesEnabled(true);
  tree.viewport()->update();
  tree.UpdateTreeSelectionSummary();
}

void TfrmQuarnelMain::actShowFileTypesExecute() {
  // The action ticks itself; the panel and its splitter follow it.
  const bool show = actShowFileTypes->isChecked();
  panExt->setVisible(show);
  // A splitter's handle with a given index lies before the widget with that index, so this is the
  // one between the tree and the panel. If panExt were not in the splitter, indexOf would give -1
  // and handle() null.
  if (QWidget* handle = spExt->handle(spExt->indexOf(panExt))) handle->setVisible(show);
  // Without a treemap picture nothing has filled the list yet; the drawing rebuilds it.
  if (show && !ActiveTreemap) RedrawTreemap(true, false);
}

}  // namespace quarnel::mainwindow
