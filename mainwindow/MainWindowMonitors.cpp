// The window's side of folder monitoring: what the monitors may reach of it, the scan's hooks,
// and the texts the user sees about a watch.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>

#include "mainwindow/TFolderTreeLoading.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "mainwindow/monitor/TFolderMonitors.h"
#include "views/TFolderTreeView.h"
#include "views/TTreemapPaintBox.h"

namespace quarnel::mainwindow {

void TfrmQuarnelMain::WireFolderMonitors() {
  TFolderMonitorHost h;
  h.Readers = &m;
  h.Tree = &FolderTree();
  h.FileNodes = &FTreeLoading->FileNodes;
  h.RefreshTimer = timRefreshTree;
  h.Enabled = [this] { return MonitorFileSystemForChanges && !FStart.BatchMode; };
  h.ScanInProgress = [this] { return ScanInProgress; };
  h.FoldersOnlyFilterActive = [this] {
    TFolderTreeLoading::TFilterPanel panel;
    panel.Visible = actFilterScanResults->isChecked();
    panel.Include = edFilterInclude->text();
    panel.MatchEntirePath = rbMatchPathFilter->isChecked();
    return TFolderTreeLoading::FoldersOnlyFilterActive(panel);
  };
  h.HasCurrentDrive = [this] { return !CurrentDrive.isEmpty(); };
  h.RefreshDiskSizes = [this] {
    RefreshDiskSizeInfo(QString());
    for (size_t i = 0; i < m.size() && i < ds.size(); ++i)
      if (m[i] && m[i]->MFTRoot) ds[i].usedspace = m[i]->MFTRoot->SubFoldersTotSizeAlloc;
    ShowFreespace();
    // The roll-up changed the totals the duplicate groups were made from.
    ResetDuplicateGroups(true);
  };
  h.InvalidateViews = [this] {
    for (QTreeView* view : {vst, vstFiles, vstExt}) view->viewport()->update();
    // The selection's totals changed with them; a removed item no longer counts.
    FolderTree().UpdateTreeSelectionSummary();
    UpdateFileSelectionSummary();
  };
  h.TreemapImage = [this] { return ActiveTreemap && !FTreemapImage.isNull() ? &FTreemapImage : nullptr; };
  h.ShownDrawing = [this] { return TreemapNav.ShownDrawing(); };
  h.LayOutDrawnRows = [this](views::TTreeNode* parent) { TreemapNav.LayOutKids(parent); };
  h.TreemapImageChanged = [this] {
    pbTreemap->SetPicture(FTreemapImage);
  };
  h.PixelsPerInch = [] { return CurrentPPI; };
  h.ResultsReadAt = [this] { return FResultsReadAt; };
  h.ShowWatchState = [this](TFolderAction action, const QString& folder) {
    lblStatus->setText(
        action == TFolderAction::faRescanNeeded
            ? Translate("Changes in %1 came faster than they could be followed: rescan needed").arg(folder)
            : Translate("Only part of %1 is monitored for changes: the system's limit of watched folders was "
                        "reached")
                  .arg(folder));
  };
  FMonitors = std::make_unique<TFolderMonitors>(std::move(h));
  ScanHooks.StopFolderMonitors = [this] { StopFolderMonitors(); };
  ScanHooks.StartFolderMonitors = [this] { StartFolderMonitors(); };
}

void TfrmQuarnelMain::StartFolderMonitors() {
  if (FMonitors) FMonitors->StartFolderMonitors();
}

void TfrmQuarnelMain::StopFolderMonitors() {
  if (FMonitors) FMonitors->StopFolderMonitors();
}

void TfrmQuarnelMain::timRefreshTreeTimer() {
  if (FMonitors) FMonitors->timRefreshTreeTimer();
}

}  // namespace quarnel::mainwindow
