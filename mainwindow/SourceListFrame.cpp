// The window's side of the source list and the drive header: wiring, and applying what
// SourceList and DriveHeader decide to the frame's components.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/ui/TComponentUSB.h"
#include "mainwindow/DriveHeader.h"
#include "mainwindow/SourceList.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/TfrmSelectMultiple.h"
#include "platform/DebugLog.h"
#include "views/TTreemapPaintBox.h"

namespace quarnel::mainwindow {

void TfrmQuarnelMain::CreateSourceList() {
  std::shared_ptr<const TSourceEnvironment> base = FStart.SourceEnvironment;
  if (!base)
    base = TSourceEnvironment::System(FStart.ConfigFileName.isEmpty() && FStart.Settings
                                          ? QString::fromStdString(FStart.Settings->Path())
                                          : FStart.ConfigFileName);
  // A drive whose raw access this run was granted is listed as readable.
  auto withGrants = std::make_shared<TSourceEnvironment>(*base);
  withGrants->NtfsVolumeReadable = [this, readable = base->NtfsVolumeReadable](const platform::TDrive& d) {
    return (FVolumeGrants && FVolumeGrants->Holds(d.source)) || (readable && readable(d));
  };
  std::shared_ptr<const TSourceEnvironment> env = withGrants;
  FSourceList = new TSourceList(cbDrive, env, this);
  FSourceList->SetHistoryCombos(cbFileSearch, cbFilterInclude, cbFilterExclude);
  // activated is the user's choice only; the program's own changes never reach the handler.
  connect(cbDrive, &QComboBox::activated, this,
          [this](int index) { Guarded([this, index] { cbDriveSelect(index); }); });
  connect(timNewDrive, &QTimer::timeout, this, [this] { Guarded([this] { timNewDriveTimer(); }); });

  platform::DebugLog(std::string_view("USBDev Create"));
  usbdev = new app::TComponentUSB(this, env->MountInfoPath);
  connect(usbdev, &app::TComponentUSB::OnUSBArrival, this, [this] { Guarded([this] { usbdevChange(); }); });
  connect(usbdev, &app::TComponentUSB::OnUSBRemove, this, [this] { Guarded([this] { usbdevChange(); }); });
}

void TfrmQuarnelMain::CreateSelectMultiple() {
  const TSourceEnvironment& env = FSourceList->Environment();
  frmSelectMultiple = new TfrmSelectMultiple(this, {env.ReadSettingsValue, env.WriteSettingsSection});
  // The scan button shows the dialog; any other start of that entry scans what is checked.
  ScanHooks.CheckedMultipleSources = [this](bool showDialog) -> std::vector<TScanSourceEntry> {
    if (showDialog) {
      std::vector<TSelectableSource> sources;
      for (int i = 0; i < cbDrive->count(); ++i)
        sources.push_back({cbDrive->itemText(i), int(FSourceList->KindAt(i)), FSourceList->RootAt(i)});
      frmSelectMultiple->LoadList(sources);
      if (frmSelectMultiple->exec() != QDialog::Accepted) return {};
      RefreshDriveList();
    }
    return frmSelectMultiple->CheckedEntries();
  };
}

// A construction that failed before the list was made leaves these with nothing to do.
void TfrmQuarnelMain::GetDrives() {
  if (FSourceList) FSourceList->GetDrives();
}

void TfrmQuarnelMain::RefreshDriveList() {
  if (FSourceList) FSourceList->RefreshDriveList();
}

void TfrmQuarnelMain::usbdevChange() {
  // The rebuild follows the first notice of a burst; later ones do not push it back.
  if (!timNewDrive->isActive()) timNewDrive->start();
}

void TfrmQuarnelMain::timNewDriveTimer() {
  timNewDrive->stop();
  if (!FSourceList) return;
  FSourceList->NewDriveTimerFired();
  ShowFreespace();
}

void TfrmQuarnelMain::cbDriveSelect(int index) {
  if (!FSourceList || FSourceList->Tag == 1 || index < 0) return;
  if (ChoiceStartsScan(FSourceList->KindAt(index), cbDrive->itemText(index), actAutoScan->isChecked()))
    btnScan->click();
}

void TfrmQuarnelMain::RefreshDiskSizeInfo(const QString& folder) {
  if (!FSourceList) return;
  const TSourceEnvironment& env = FSourceList->Environment();
  const platform::TDriveTable table = env.DriveTable ? env.DriveTable() : platform::TDriveTable();
  mainwindow::RefreshDiskSizeInfo(m, ds, folder.toStdU16String(), table, env);
}

void TfrmQuarnelMain::ShowFreespace() {
  if (!FSourceList) return;
  const TSourceEnvironment& env = FSourceList->Environment();
  TDriveHeaderInput in;
  in.hasSelection = FSourceList->HasSelection();
  in.kind = FSourceList->SelectedKind();
  in.root = FSourceList->SelectedRoot();
  in.name = FSourceList->SelectedName();
  if (m.empty()) {
    // No scan result: a selected drive shows its own sizes. Taken afresh each time, so they
    // always belong to the drive now selected (another drive, a picker, or the stick that
    // arrived after the selected one went away).
    ds.clear();
    if (in.hasSelection && IsDriveKind(in.kind)) {
      const platform::TDriveTable table = env.DriveTable ? env.DriveTable() : platform::TDriveTable();
      ds.push_back(GetDiskSizeInfo(in.root.toStdU16String(), table, env));
    }
  }
  in.ds = ds;
  in.currentDrive = CurrentDrive;
  in.driveSerialBefore = lblDriveSerial->text();
  if (rootmft) in.scannedAllocated = rootmft->SubFoldersTotSizeAlloc;
  in.csvBlockKnown = !m.empty() && m[0] && m[0]->CSVDinfo.hastotalandfreespace;
  if (env.HandedOver) in.handedOver = env.HandedOver();
  in.formatSize = [this](uint64_t n) { return FormatSize(n); };
  in.treeDecimals = TreeDecimals;
  const TDriveHeader h = ComputeDriveHeader(in);

  if (h.cleared) {
    // The views and the treemap own their contents; without a selection nothing is shown.
    pbTreemap->ClearPicture();
    ActiveTreemap = false;
    DoFormLocalisation(false);
  }
  totalspace = h.totalspace;
  freespace = h.freespace;
  totalspaceused = h.totalspaceused;
  totalreserved = h.totalreserved;
  lblDrive->setText(h.drive);
  lblDriveSerial->setText(h.driveSerial);
  lblTotalSpace->setText(h.totalSpace);
  lblSpaceUsed->setText(h.spaceUsed);
  lblSpaceUsedPerc->setText(h.spaceUsedPerc);
  lblSpaceFree->setText(h.spaceFree);
  lblSpaceFreePerc->setText(h.spaceFreePerc);
  lblReservedSpace->setText(h.reservedSpace);
  setWindowTitle(h.caption);
}

}  // namespace quarnel::mainwindow
