// The folder tree's place in the window: its display routines, its actions (Select Parent,
// Reselect Child, Reset tree expansion, Apply Filter), the status bar's selection and hover
// texts.

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include "mainwindow/FilterErrors.h"
#include "mainwindow/ColorMath.h"
#include "mainwindow/LocalTime.h"
#include "mainwindow/TFolderTreeLoading.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Theme.h"
#include "mainwindow/Translate.h"
#include "mainwindow/WidgetHelpers.h"
#include "views/TFolderTreeView.h"
#include "views/TTreemapPaintBox.h"

namespace quarnel::mainwindow {

views::TFolderTreeView& TfrmQuarnelMain::FolderTree() const {
  return *static_cast<views::TFolderTreeView*>(vst);
}

void TfrmQuarnelMain::SetupFolderTree() {
  views::TFolderTreeView& tree = FolderTree();
  FTreeLoading = std::make_unique<TFolderTreeLoading>(tree, m);
  FTreeLoading->ShowError = [this](const QString& text) {
    MessageDlg(text, app::TMsgDlgType::mtError, app::mbOK);
  };

  views::TTreeDisplay& d = tree.Model().Display;
  d.FormatSize = [this](uint64_t n) { return FormatSize(n); };
  d.GetAttributeLetters = [](uint32_t a) { return GetAttributeLetters(a); };
  d.UTCToLocalTime = [](double t) { return UTCToLocalTime(t); };
  d.Translate = [](const char* s) { return Translate(s); };
  d.LightenColor = [](uint32_t c) { return LightenColor(c); };
  d.ScaleColorLuminance = [](uint32_t c, double f) { return ScaleColorLuminance(c, f); };
  d.DrawIconInRect = [](QPainter& p, const QRect& r, const QPixmap& pm) { DrawIconInRect(p, r, pm); };
  // A drive's root shows the drive's entry of the source list; any other root its path.
  d.GetDriveCaption = [this](const QString& rootPath) {
    const QString withSeparator = rootPath + u'/';
    const QString caption = GetDriveCaption(withSeparator);
    return caption == withSeparator ? rootPath : caption;
  };
  d.Refresh = [this](views::TTreeDisplay& display) {
    display.TreeDecimals = TreeDecimals;
    display.TreeAltRowColors = TreeAltRowColors;
    display.DarkThemeActive = DarkThemeActive;
    display.CurrentPPI = CurrentPPI;
    FTreeLoading->FILENODE_MIN_GROUP_SIZE = FILENODE_MIN_GROUP_SIZE;
  };
  FTreeLoading->FILENODE_MIN_GROUP_SIZE = FILENODE_MIN_GROUP_SIZE;
  tree.SetRowHeight(TreeRowHeight);
  tree.SortTree(StartSortOrders.Tree.Column,
                StartSortOrders.Tree.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);

  // Wired now; they stay disabled until the scan has loaded something for them.
  for (QAction* a : {actSelectParent, actResetTreeExpansion, actReselectChild, actApplyFilter})
    a->setProperty("pending", QVariant());
  connect(actSelectParent, &QAction::triggered, this,
          [this] { Guarded([this] { FolderTree().actSelectParentExecute(); }); });
  connect(actReselectChild, &QAction::triggered, this,
          [this] { Guarded([this] { FolderTree().actReselectChildExecute(); }); });
  connect(actResetTreeExpansion, &QAction::triggered, this, [this] {
    Guarded([this] {
      FolderTree().actResetTreeExpansionExecute();
      // The treemap's zoom ends with it.
      const bool zoomed = TreemapRoot != nullptr;
      TreemapRoot = nullptr;
      sbUnzoom->hide();
      sbResetTreeExpansion->hide();
      actUnzoom->setEnabled(false);
      if (zoomed) RedrawTreemap(false, true);
    });
  });
  connect(actApplyFilter, &QAction::triggered, this,
          [this] { Guarded([this] { actApplyFilterExecute(); }); });
  connect(&tree, &views::TFolderTreeView::ReselectChildEnabledChanged, actReselectChild,
          &QAction::setEnabled);
  connect(&tree, &views::TFolderTreeView::SelectionSummaryChanged, this, [this](const QString& text) {
    if (!sbTreePanels.empty()) sbTreePanels[0]->setText(text);
    if (pbTreemap) pbTreemap->update();  // the selection outline
  });
  connect(&tree, &views::TFolderTreeView::HotPathChanged, this, [this](const QString& path) {
    if (sbTreePanels.size() > 1) sbTreePanels[1]->setText(path);
  });
  connect(tree.header(), &QHeaderView::sectionClicked, this, [this] { TintSortColumn(vst); });
}

void TfrmQuarnelMain::actApplyFilterExecute() {
  // Only while no scan runs (the Scan button is enabled and shown in place of Cancel). A
  // window not on screen yet still counts as idle.
  if (IsScanInProgress() || !btnScan->isEnabled() || btnScan->isHidden()) return;
  if (actFilterScanResults->isChecked() && !ReportFilterErrors({edFilterInclude, edFilterExclude}, lblStatus))
    return;
  // The totals change, so the groups made from them go.
  ResetDuplicateGroups();
  btnApply->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The monitors point into the tree that is rebuilt; they start again in every case.
  if (ScanHooks.StopFolderMonitors) ScanHooks.StopFolderMonitors();
  struct TRestore {
    TfrmQuarnelMain* w;
    ~TRestore() {
      w->btnApply->setEnabled(true);
      if (w->ScanHooks.StartFolderMonitors) w->ScanHooks.StartFolderMonitors();
      QApplication::restoreOverrideCursor();
    }
  } restore{this};
  TFolderTreeLoading::TFilterPanel panel;
  panel.Visible = actFilterScanResults->isChecked();
  panel.Include = edFilterInclude->text();
  panel.Exclude = edFilterExclude->text();
  panel.MatchEntirePath = rbMatchPathFilter->isChecked();
  FTreeLoading->FILENODE_MIN_GROUP_SIZE = FILENODE_MIN_GROUP_SIZE;
  // The reload frees every node; the zoom moves to the same folder's new node, if shown.
  const engine::PMFT_RECORD zoomRecord = TreemapNav.ZoomRecord();
  const QString filterError = FTreeLoading->ApplyFilter(panel);
  TreemapNav.TreeReloaded(FolderTree().Model(), zoomRecord);
  ShowFilterError(filterError);
  if (!filterError.isEmpty()) lblStatus->setText(Translate("Error") + QStringLiteral(": ") + filterError);
  TintSortColumn(vst);
  // Filtered records leave the statistics as they leave the tree.
  RedrawTreemap(true, true);
  Got100Files = false;
  if (PageControl1->currentWidget() == tsFiles) GetLargesFiles();
}

}  // namespace quarnel::mainwindow
