// The settings file in the window: the restore when the window is first shown, the save at
// closing and on SaveSettings, the settings commands, the administrator notice and the daily
// update check. The rules live in TWindowSettings, TVolumeGrants and TUpdateCheck; these are
// the thin handlers that move values between them and the controls.

#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <cstdio>

#include "mainwindow/SearchHistory.h"
#include "mainwindow/SourceList.h"
#include "mainwindow/TSourceEnvironment.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "mainwindow/export/ExportDialogs.h"
#include "mainwindow/settings/TExportSections.h"
#include "platform/DebugLog.h"
#include "platform/cmdline/TCommandLine.h"
#include "platform/cmdline/TStartupValues.h"
#include "platform/privilege/Elevation.h"
#include "platform/settings/SettingsLocation.h"
#include "views/TExtListView.h"
#include "views/TFileListView.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {

namespace {

constexpr char kOwnVersion[] = "4.25";

void Log(const QString& text) { platform::DebugLog(text.toStdU16String()); }

// Settings a window without a settings file works on, so every handler has one.
platform::TIniFile& NoSettings() {
  // A function-local static, so the reference handed out stays valid for the rest of the process;
  // LoadTreemapColors falls back on it when FStart.Settings is null.
  static platform::TIniFile none;
  return none;
}

// Reads by logical index, so entry i means the same column wherever the user has dragged it.
// Entries past the header's column count are left as they were.
template <size_t N>
void ReadColumns(const QTreeView* view, std::array<TColumnState, N>& columns) {
  const QHeaderView* h = view->header();
  for (size_t i = 0; i < N && int(i) < h->count(); ++i)
    columns[i] = {h->sectionSize(int(i)), h->visualIndex(int(i))};
}

// Widths go first, and a width of 0 or less keeps the header's own. The order is then built from
// the left: with Pos 1 stored for column 0 and Pos 0 for column 1, pos 0 moves column 1 to the
// front, and at pos 1 column 0 already stands right and is not moved. A position that no column
// stores is passed over.
template <size_t N>
void ApplyColumns(QTreeView* view, const std::array<TColumnState, N>& columns) {
  QHeaderView* h = view->header();
  for (size_t i = 0; i < N && int(i) < h->count(); ++i)
    if (columns[i].Width > 0) h->resizeSection(int(i), columns[i].Width);
  // Positions in display order, so each move leaves the earlier ones in place.
  for (int pos = 0; pos < h->count(); ++pos)
    for (size_t i = 0; i < N && int(i) < h->count(); ++i)
      if (columns[i].Pos == pos && h->visualIndex(int(i)) != pos) h->moveSection(h->visualIndex(int(i)), pos);
}

// Entries whose item data is 1 are not history texts and are left out of what is saved. An entry
// without data converts to 0 and is kept.
QStringList HistoryTexts(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i)
    if (combo->itemData(i).toInt() != 1) texts << combo->itemText(i);
  return texts;
}

// Inserting from the last text to the first, each at index 0, keeps the stored order: for {a, b},
// b goes in first and a then lands above it. What ResetSearchHistory leaves in the list ends up
// below them. The index of -1 at the end keeps a restored text from counting as the current
// choice.
void FillHistory(QComboBox* combo, const QStringList& texts) {
  ResetSearchHistory(combo);
  for (int i = int(texts.size()) - 1; i >= 0; --i) combo->insertItem(0, texts[i]);
  combo->setMaxVisibleItems(combo->count());
  combo->setCurrentIndex(-1);
}

// The dialog's values and the section's carry the same nine names: one copy serves both ways.
template <class TFrom, class TTo>
TTo CopyExportOptions(const TFrom& from) {
  // A new export option has to be added here as well as to both structs. If it is missing here the
  // code still compiles, but the option is lost on load and on save.
  TTo to;
  to.ExportFiles = from.ExportFiles;
  to.ExportFolders = from.ExportFolders;
  to.ExportMFTNo = from.ExportMFTNo;
  to.ExportDates = from.ExportDates;
  to.ExportFolderSize = from.ExportFolderSize;
  to.SplitFileNames = from.SplitFileNames;
  to.ExportDriveSize = from.ExportDriveSize;
  to.PercentageofParent = from.PercentageofParent;
  to.FolderDepth = from.FolderDepth;
  return to;
}

TExportOptionsValues ToDialogValues(const TExportOptionsSection& s) {
  return CopyExportOptions<TExportOptionsSection, TExportOptionsValues>(s);
}

TExportOptionsSection ToSectionValues(const TExportOptionsValues& v) {
  return CopyExportOptions<TExportOptionsValues, TExportOptionsSection>(v);
}

// Written out by hand because the two structs spell the grey flag differently (ShadesOfGray and
// ShadesofGray), which rules out a shared template like the one above.
TExportTreemapValues ToDialogValues(const TExportTreemapSection& s) {
  TExportTreemapValues v;
  v.Width = s.Width;
  v.Height = s.Height;
  v.ShadesOfGray = s.ShadesofGray;
  return v;
}

// The values are matched by position, so this order has to follow the member order of
// TExportTreemapSection.
TExportTreemapSection ToSectionValues(const TExportTreemapValues& v) {
  return {v.ShadesOfGray, v.Width, v.Height};
}

}  // namespace

// Collects the start values that bear on the settings. An optional field is filled only when its
// switch was given: an empty filter text counts as not given, while the full-path flag has no
// empty state and so asks the parsed switches. Reading and writing both receive this context, so
// both judge the stored values by the same switches.
TRestoreContext TfrmQuarnelMain::RestoreContext() const {
  TRestoreContext c;
  c.Portable = FStart.Portable;
  c.BatchMode = FStart.BatchMode;
  if (!FStart.Filter.empty()) c.Filter = QString::fromStdU16String(FStart.Filter);
  if (!FStart.FilterExclude.empty()) c.FilterExclude = QString::fromStdU16String(FStart.FilterExclude);
  if (platform::StartupValues()[platform::TSwitch::filterfullpath].Given())
    c.FilterFullPath = FStart.FilterFullPath;
  c.SortBySwitch = FStart.SortBy.has_value();
  c.SortByFileTypesSwitch = FStart.SortByFileTypes.has_value();
  return c;
}

// Creates the grant store and the update checker and connects the settings commands. It has to run
// before CheckForUpdate and AskForRawAccess, which use FUpdateCheck and FVolumeGrants without a
// null test.
void TfrmQuarnelMain::WireSettings() {
  FVolumeGrants = std::make_unique<platform::TVolumeGrants>(platform::Privilege());
  FUpdateCheck = new TUpdateCheck(this);
  connect(FUpdateCheck, &TUpdateCheck::Finished, this,
          [this](const TUpdateCheck::TOutcome& o) { Guarded([&] { nhttpRequestCompleted(o); }); });
  // RestartProgram and OpenAddress are filled only when still empty, so a function put there
  // beforehand stays in force.
  if (!RestartProgram)
    RestartProgram = [](const QString& program, const QStringList& arguments) {
      return QProcess::startDetached(program, arguments);
    };
  if (!OpenAddress) OpenAddress = [](const QUrl& address) { QDesktopServices::openUrl(address); };
  // The export dialogs keep their own sections of the file.
  ExportDialogStore.LoadOptions = [this](TExportOptionsValues& v) {
    if (FStart.Settings) v = ToDialogValues(ReadExportOptionsSection(*FStart.Settings));
  };
  ExportDialogStore.SaveOptions = [this](const TExportOptionsValues& v) {
    // Loading works in batch mode too, but nothing is written there, nor after a reset has set
    // FSettingsReadOnly. The section is written to the settings object first; FlushSettings then
    // brings it to the file.
    if (!FStart.Settings || FStart.BatchMode || FSettingsReadOnly) return;
    WriteExportOptionsSection(*FStart.Settings, ToSectionValues(v));
    FlushSettings(false);
  };
  ExportDialogStore.LoadTreemap = [this](TExportTreemapValues& v) {
    if (FStart.Settings) v = ToDialogValues(ReadExportTreemapSection(*FStart.Settings));
  };
  ExportDialogStore.SaveTreemap = [this](const TExportTreemapValues& v) {
    if (!FStart.Settings || FStart.BatchMode || FSettingsReadOnly) return;
    WriteExportTreemapSection(*FStart.Settings, ToSectionValues(v));
    FlushSettings(false);
  };
  // The order matters: fstoreSavePlacement moves the controls' values into the settings object,
  // and FlushSettings writes the file only if that object then has changes.
  SaveSettings = [this] {
    fstoreSavePlacement();
    FlushSettings(false);
  };

  // Setting an invalid QVariant removes the dynamic property, so the action no longer counts as
  // pending. The handler is tied to triggered, which setChecked does not emit; the restore can
  // therefore set these actions without running their handlers.
  const auto wire = [this](QAction* a, void (TfrmQuarnelMain::*handler)()) {
    a->setProperty("pending", QVariant());
    a->setEnabled(true);
    connect(a, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
  };
  wire(actRunAsAdmin, &TfrmQuarnelMain::actRunAsAdminExecute);
  wire(actRestartAsAdmin, &TfrmQuarnelMain::actRestartAsAdminExecute);
  wire(actResetConfig, &TfrmQuarnelMain::actResetConfigExecute);
  wire(actCheckForUpdates, &TfrmQuarnelMain::actCheckForUpdatesExecute);
  wire(actCheckForUpdatesNow, &TfrmQuarnelMain::actCheckForUpdatesNowExecute);
  // The option lives in the action's checked state; a change is kept at once.
  wire(actAutoScan, &TfrmQuarnelMain::actAutoScanExecute);
  connect(btnViewUpdate, &QPushButton::clicked, this, [this] { Guarded([this] { btnViewUpdateClick(); }); });
  connect(btnDismiss, &QPushButton::clicked, this, [this] { Guarded([this] { btnDismissClick(); }); });
}

// --- restore and save ---

void TfrmQuarnelMain::ApplyStoredViewOptions(const TWindowSettings& s) {
  // Copies the stored view options into the window's fields. SetupFolderTree sorts by
  // StartSortOrders.Tree, so a stored column takes effect there only if this has run before.
  TreeHorizontalLines = s.HorizontalLines;
  TreeAltRowColors = s.AltRowColors;
  TreeDecimals = s.Decimals;
  EnableDragDrop = s.DragDrop;
  EnableDoubleClickOpen = s.DoubleClickOpen;
  // Only the column is stored, not its direction, so a restored sort starts out descending.
  // Without a stored column the default order stays.
  if (s.TreeSortColumn) StartSortOrders.Tree = {*s.TreeSortColumn, true};
  if (s.FilesSortColumn) StartSortOrders.Files = {*s.FilesSortColumn, true};
  if (s.ExtSortColumn) StartSortOrders.Ext = {*s.ExtSortColumn, true};
}

// Moves the stored settings into the controls and then makes the result the baseline for later
// saves. Position comes before size and size before the maximised state; the update check and the
// question for raw access come last, when the controls they read are set.
void TfrmQuarnelMain::fstoreRestorePlacement() {
  // A window made without a settings file (a test) keeps the design's values.
  if (FStart.BatchMode || !FStart.Settings) return;
  const TWindowSettings s = ReadWindowSettings(*FStart.Settings, RestoreContext());
  // While this is set FlushSettings returns at once, so a handler run by the restore cannot write
  // a half-restored window to the file.
  FRestoring = true;

  // The window's frame first; the stored size below then wins over the normal rectangle's.
  if (s.Placement) {
    const auto& r = s.Placement->NormPos;
    // NormPos holds left, top, right and bottom with the last two exclusive, while QRect takes an
    // inclusive corner. {100, 50, 900, 650} becomes (100, 50) to (899, 649), which is 800 by 600.
    // GatherWindowSettings adds the 1 back.
    const QRect normal(QPoint(r[0], r[1]), QPoint(r[2] - 1, r[3] - 1));
    // A rectangle left on a screen that is gone would put the window out of reach.
    for (const QScreen* screen : QGuiApplication::screens())
      if (screen->availableGeometry().intersects(normal)) {
        move(normal.topLeft());
        break;
      }
  }
  edFilterExclude->setText(s.FilterExclude);
  edFilterInclude->setText(s.FilterInclude);
  ApplyColumns(vst, s.TreeColumns);
  ApplyColumns(vstFiles, s.FileColumns);
  ApplyColumns(vstExt, s.ExtColumns);
  vstExt->header()->resizeSection(5, 25);

  // A stored limit that the list does not offer falls back to the entry for 1000. In the same way
  // a duplicate method past the end of its list becomes the first entry, and a page out of range
  // leaves the current page.
  const int maxFiles = cbMaxFiles->findData(s.MaxFiles);
  cbMaxFiles->setCurrentIndex(maxFiles >= 0 ? maxFiles : cbMaxFiles->findData(1000));
  cbDups->setCurrentIndex(s.DupMethod < cbDups->count() ? s.DupMethod : 0);
  if (s.PageIndex >= 0 && s.PageIndex < PageControl1->count()) PageControl1->setCurrentIndex(s.PageIndex);

  SetTreemapToggles({s.ShowTreemap, s.ShowAllocatedSize, s.ShowFreeSpace, s.ShowTreemapFilenames});
  // setChecked does not emit triggered, so the handler is called directly to carry out the new
  // state. It is skipped when the state already matches.
  if (actShowFileTypes->isChecked() != s.ShowFileTypes) {
    actShowFileTypes->setChecked(s.ShowFileTypes);
    actShowFileTypesExecute();
  }
  actFilterScanResults->setChecked(s.FilterScanResults);
  actFilterScanResultsExecute();
  actRunAsAdmin->setChecked(s.RunAsAdmin);
  (s.MatchPathFilter ? rbMatchPathFilter : rbMatchFilenameFilter)->setChecked(true);
  (s.MatchPath ? rbMatchPath : rbMatchFilename)->setChecked(true);

  LoadTreemapColors();

  // Stored sizes are 96-dpi pixels, which are Qt's own units.
  if (s.FormWidth && s.FormHeight && *s.FormWidth > 0 && *s.FormHeight > 0)
    resize(std::max(*s.FormWidth, minimumWidth()), std::max(*s.FormHeight, minimumHeight()));
  // A size stored on a larger screen (or at a lower scale) is cut to this one.
  if (const QScreen* screen = this->screen()) {
    // A window of 2560 x 1400 on a screen with 1920 x 1040 available becomes 1920 x 1040. The
    // minimum size is applied last and wins when the screen has even less room.
    const QSize room = screen->availableGeometry().size();
    resize(std::max(minimumWidth(), std::min(width(), room.width())),
           std::max(minimumHeight(), std::min(height(), room.height())));
  }
  // 3 is the value GatherWindowSettings writes for a maximised window. The state is set after the
  // sizes, so the window returns to the restored rectangle when it leaves the maximised state.
  if (s.Placement && s.Placement->ShowCmd == 3) setWindowState(windowState() | Qt::WindowMaximized);
  actWindowsContextMenu->setChecked(s.WindowsContextMenu);

  for (const auto& [action, unit] : DisplayUnitActions())
    if (unit == s.DisplayUnit) action->setChecked(true);
  FDisplayUnit = s.DisplayUnit;
  cbDontShowWarning->setChecked(s.DontShowWarning);
  actCheckForUpdates->setChecked(s.CheckForUpdates);
  {
    // The splitter's total stays the same and only its division moves: sizes of 500 and 300 with a
    // stored height of 200 give 600 and 200. A stored height above the total leaves 0 for the
    // upper part, not a negative size.
    const QList<int> sizes = spTreemap->sizes();
    if (sizes.size() == 2 && s.TreemapHeight > 0)
      spTreemap->setSizes({std::max(0, sizes[0] + sizes[1] - s.TreemapHeight), s.TreemapHeight});
    const QList<int> ext = spExt->sizes();
    if (ext.size() == 2 && s.ExtWidth > 0)
      spExt->setSizes({std::max(0, ext[0] + ext[1] - s.ExtWidth), s.ExtWidth});
  }
  actAutoScan->setChecked(s.AutoScan);
  cbShowFolders->setChecked(s.ShowFolders);
  sdExportCSVInitialDir = s.ExportInitialDir;
  ExportSession.Extension = s.ExportExtension;
  ExportSession.Folder = s.ExportFolder;
  FillHistory(cbFileSearch, s.Histories[0]);
  FillHistory(cbFilterInclude, s.Histories[1]);
  FillHistory(cbFilterExclude, s.Histories[2]);

  for (QTreeView* view : {vst, vstFiles, vstExt}) TintSortColumn(view);

  // What this window starts with is no change of its own: a save writes only what the user
  // changes from here, so another window's changes to other keys survive.
  FRestoring = false;
  // Has to be set before the call below, which returns without writing while FRestored is false.
  FRestored = true;
  fstoreSavePlacement();
  FStart.Settings->AcceptAsSaved();
  TTreeOptionsInForce inForce;
  inForce.FontHeight = TreeFontHeight;
  inForce.ShowMaxModifiedDate = ShowMaxModifiedDate;
  inForce.MonitorFileSystemForChanges = MonitorFileSystemForChanges;
  inForce.GradientEnabled = GradientEnabled;
  // Comes after AcceptAsSaved, so what it writes is measured against the new baseline and can
  // still reach the file with the next save.
  WriteBackTreeOptions(*FStart.Settings, s, inForce);

  UpdateWarningPanel();
  SetFileSearchHeightAll();
  CheckForUpdate(false, false);
  // Always Run as Administrator: ask for the drives once the window is up.
  if (actRunAsAdmin->isChecked() && !MissingRawAccess().empty())
    QTimer::singleShot(0, this, [this] { Guarded([this] { AskForRawAccess(false); }); });
}

// Builds the complete settings from the controls. It starts from a copy of FStored, so a value
// without a control here is carried along and not reset.
TWindowSettings TfrmQuarnelMain::GatherWindowSettings() const {
  TWindowSettings s = FStored;
  s.Language = QString::fromStdU16String(platform::StartupValues().LanguageCode);
  s.FilterInclude = edFilterInclude->text();
  s.FilterExclude = edFilterExclude->text();
  ReadColumns(vst, s.TreeColumns);
  ReadColumns(vstFiles, s.FileColumns);
  ReadColumns(vstExt, s.ExtColumns);
  // With no entry selected currentData is invalid, so 0 is stored; the restore then looks for 0
  // and falls back to the entry for 1000 if the list has none.
  s.MaxFiles = cbMaxFiles->currentIndex() >= 0 ? cbMaxFiles->currentData().toInt() : 0;
  s.DupMethod = std::max(0, cbDups->currentIndex());
  s.PageIndex = PageControl1->currentIndex();
  s.ShowTreemap = actShowTreemap->isChecked();
  s.ShowFileTypes = actShowFileTypes->isChecked();
  s.FilterScanResults = actFilterScanResults->isChecked();
  // A minimised window is stored by its normal rectangle.
  const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  s.FormWidth = normal.width();
  s.FormHeight = normal.height();
  // The position is the normal rectangle even for a maximised window, and 1 is added to right and
  // bottom to make them exclusive again, as the restore expects.
  s.Placement = TWindowPlacement{isMaximized() ? 3 : 1,
                                 CurrentPPI,
                                 {normal.left(), normal.top(), normal.right() + 1, normal.bottom() + 1}};
  s.RunAsAdmin = actRunAsAdmin->isChecked();
  s.WindowsContextMenu = actWindowsContextMenu->isChecked();
  s.MatchPathFilter = rbMatchPathFilter->isChecked();
  s.MatchPath = rbMatchPath->isChecked();
  s.TreeSortColumn = FolderTree().Model().SortColumn();
  s.FilesSortColumn = FileList().Model().SortColumn();
  s.ExtSortColumn = FileTypeList().Model().SortColumn();
  s.HorizontalLines = TreeHorizontalLines;
  s.AltRowColors = TreeAltRowColors;
  s.Decimals = TreeDecimals;
  s.DragDrop = EnableDragDrop;
  s.DoubleClickOpen = EnableDoubleClickOpen;
  s.DisplayUnit = FDisplayUnit;
  s.DontShowWarning = cbDontShowWarning->isChecked();
  s.CheckForUpdates = actCheckForUpdates->isChecked();
  // A splitter reports 0 for a hidden part, so a panel hidden in a visible window keeps its stored
  // height and does not save 0. When the whole window is hidden, isVisible is false for the panel
  // too, and the splitter is asked anyway.
  if (panTreemap->isVisible() || !isVisible()) s.TreemapHeight = spTreemap->sizes().value(1, s.TreemapHeight);
  if (panExt->isVisible() || !isVisible()) s.ExtWidth = spExt->sizes().value(1, s.ExtWidth);
  s.ShowAllocatedSize = actShowAllocatedSize->isChecked();
  s.AutoScan = actAutoScan->isChecked();
  s.ShowFreeSpace = actShowFreeSpace->isChecked();
  s.ShowFolders = cbShowFolders->isChecked();
  s.ShowTreemapFilenames = actShowTreemapFilenames->isChecked();
  s.ExportInitialDir = sdExportCSVInitialDir;
  s.ExportExtension = ExportSession.Extension;
  s.ExportFolder = ExportSession.Folder;
  // The order of the three lists is fixed: file search, include filter, exclude filter. The
  // restore reads them back by the indexes 0, 1 and 2.
  s.Histories = {HistoryTexts(cbFileSearch), HistoryTexts(cbFilterInclude), HistoryTexts(cbFilterExclude)};
  return s;
}

// Writes to the settings object only; the file is not touched until FlushSettings.
void TfrmQuarnelMain::fstoreSavePlacement() {
  // Before the first restore the controls hold the design's values, not the user's.
  if (FStart.BatchMode || !FStart.Settings || !FRestored || FSettingsReadOnly) return;
  WriteWindowSettings(*FStart.Settings, GatherWindowSettings(), RestoreContext());
  WriteTreemapPalette(*FStart.Settings, tm_pallete);
}

// Returns true when there is nothing to write or writing is not allowed, and false only when
// SaveChanges failed.
bool TfrmQuarnelMain::FlushSettings(bool atExit) {
  if (FStart.BatchMode || !FStart.Settings || FSettingsReadOnly || FRestoring ||
      !FStart.Settings->HasChanges())
    return true;
  std::string error;
  if (FStart.Settings->SaveChanges(&error)) return true;
  const QString text = Translate("The settings could not be saved:") + u' ' + QString::fromStdString(error);
  Log(text);
  // Each failure is logged, but just the first is shown to the user, since SaveSettings runs after
  // many small changes. At exit the text goes to stderr, because a dialog would hold up the
  // closing.
  if (FSaveFailureReported) return false;
  FSaveFailureReported = true;
  if (atExit) {
    std::fprintf(stderr, "Quarnel: %s\n", text.toUtf8().constData());
  } else {
    MessageDlg(text, app::TMsgDlgType::mtWarning, app::mbOK);
  }
  return false;
}

// The fixed extension colours and the colour cache are derived from the palette and the extension
// lists, so they are rebuilt after those are set; otherwise the treemap would go on using the old
// colours. The namespace in front of the call is needed because this method hides the free
// function of the same name.
void TfrmQuarnelMain::LoadTreemapColors() {
  const TTreemapColors c = mainwindow::LoadTreemapColors(FStart.Settings ? *FStart.Settings : NoSettings());
  tm_pallete = c.Palette;
  tm_fileextensions = c.Extensions;
  bColorBySize = c.ColorBySize;
  BuildExtColorsFixed();
  GFC.Reset();
}

// --- commands ---

std::vector<std::string> TfrmQuarnelMain::MissingRawAccess() const {
  // Before the source list or the grants exist the answer is an empty list, which callers read as
  // nothing to ask for.
  if (!FSourceList || !FVolumeGrants) return {};
  const TSourceEnvironment& env = FSourceList->Environment();
  return FVolumeGrants->MissingDevices(env.DriveTable ? env.DriveTable() : platform::TDriveTable());
}

// Returns a descriptor for the device, first from the grants already held and only then by asking
// the privilege layer. A second scan of the same drive therefore does not ask again.
platform::TDeviceOpenResult TfrmQuarnelMain::AskVolumeAccess(const std::string& device) {
  platform::TDeviceOpenResult r;
  r.fd = FVolumeGrants->Duplicate(device);
  if (r.fd >= 0) {
    r.status = platform::TElevationStatus::Granted;
    return r;
  }
  r = platform::OpenVolumeForReading(platform::Privilege(), device);
  // The grant store gets a duplicate, so the caller can close r.fd without taking the kept one
  // away. Close-on-exec keeps the duplicate from passing to programs started later, such as the
  // restarted one.
  if (r.status == platform::TElevationStatus::Granted && r.fd >= 0) {
    // Kept for the next scan and for the notice, which no longer needs to show.
    FVolumeGrants->Keep(device, fcntl(r.fd, F_DUPFD_CLOEXEC, 0));
    UpdateWarningPanel();
  }
  return r;
}

// The option is saved whatever comes of the question: a refusal does not uncheck it, so the next
// start asks again.
void TfrmQuarnelMain::actRunAsAdminExecute() {
  if (actRunAsAdmin->isChecked() && !MissingRawAccess().empty()) AskForRawAccess(true);
  SaveSettings();
}

void TfrmQuarnelMain::actRestartAsAdminExecute() { AskForRawAccess(true); }

// Asks for every drive still missing. Here a refusal of Granted means that nothing was refused.
// The drive list is rebuilt only if at least one drive was granted, while the warning panel is
// brought up to date in either case.
void TfrmQuarnelMain::AskForRawAccess(bool byHand) {
  if (!FSourceList) return;
  const TSourceEnvironment& env = FSourceList->Environment();
  const platform::TGrantOutcome outcome =
      FVolumeGrants->AskForMissing(env.DriveTable ? env.DriveTable() : platform::TDriveTable());
  Log(QStringLiteral("Raw access asked for %1 drives, %2 granted").arg(outcome.asked).arg(outcome.granted));
  // At start the user did not just ask: a refusal is only logged.
  if (outcome.refusal != platform::TElevationStatus::Granted && byHand)
    MessageDlg(QString::fromStdU16String(platform::ElevationNotice(outcome.refusal, outcome.message)),
               app::TMsgDlgType::mtInformation, app::mbOK);
  if (outcome.granted > 0) RefreshDriveList();
  UpdateWarningPanel();
}

// Deletes the settings file, starts a new instance and ends this one. FSettingsReadOnly is set
// before close, since saving at closing would otherwise recreate the file from the current
// controls.
void TfrmQuarnelMain::actResetConfigExecute() {
  if (MessageDlg(Translate("Reset the configuration to its default values? Quarnel restarts."),
                 app::TMsgDlgType::mtConfirmation, app::mbYes | app::mbNo) != app::mrYes)
    return;
  const QString file = FStart.Settings ? QString::fromStdString(FStart.Settings->Path()) : QString();
  if (!file.isEmpty()) ::unlink(file.toLocal8Bit().constData());  // a file that stays is not reported
  // Nothing may write the settings again before the restart.
  FSettingsReadOnly = true;
  QStringList arguments;
  // Only the source to scan is passed on to the new instance; other switches of this start are
  // dropped.
  const std::u16string source = platform::ProgramCommandLine().GetPositionalParameter(1);
  if (!source.empty()) arguments << QString::fromStdU16String(source);
  // A failed start is only logged, and this instance still closes.
  if (!RestartProgram(QString::fromStdString(platform::ProgramPath()), arguments))
    Log(QStringLiteral("The restart after the reset could not be started"));
  close();
  QCoreApplication::quit();
}

// The handler needs no more than a save, because GatherWindowSettings reads the option from the
// action's checked state.
void TfrmQuarnelMain::actCheckForUpdatesExecute() { SaveSettings(); }

void TfrmQuarnelMain::actAutoScanExecute() { SaveSettings(); }

void TfrmQuarnelMain::actCheckForUpdatesNowExecute() { CheckForUpdate(true, true); }

// Force is passed to the rule that decides whether a check is due, while manual travels with the
// request and decides whether its outcome is reported in a dialog. The check from the restore
// passes false for both.
void TfrmQuarnelMain::CheckForUpdate(bool force, bool manual) {
  if (FStart.BatchMode || !FStart.Settings) return;
  platform::TIniFile& ini = *FStart.Settings;
  // 0 stands for no check so far; it is also what makes the last == 0 argument below true for the
  // first request.
  const int last = ini.ReadInteger(kWindowSection, u"LastUpdateCheck", 0);
  const int today = UpdateCheckToday();
  if (!UpdateCheckDue(actCheckForUpdates->isChecked(), force, last, today)) return;
  // Written before the request: a check that fails is not repeated the same day.
  ini.WriteInteger(kWindowSection, u"LastUpdateCheck", today);
  // An endpoint in the settings file replaces the default one. An empty or invalid entry counts as
  // none.
  const QUrl endpoint(QString::fromStdU16String(
      ini.ReadString(kWindowSection, QString::fromLatin1(kUpdateEndpointKey).toStdU16String(), u"")));
  const QUrl url = endpoint.isValid() && !endpoint.isEmpty()
                       ? endpoint
                       : QUrl(QString::fromLatin1(kDefaultUpdateEndpoint));
  FUpdateCheck->Start(UpdateRequestUrl(url, last == 0), manual, QString::fromLatin1(kOwnVersion));
}

// An available update shows the panel for automatic and manual checks alike. The other two
// outcomes open a dialog only after a manual check, so a daily check without network leaves just a
// log line.
void TfrmQuarnelMain::nhttpRequestCompleted(const TUpdateCheck::TOutcome& outcome) {
  switch (outcome.Result) {
    case TUpdateCheck::TResult::UpdateAvailable:
      lblUpdateAvailable->setText(Translate("An update is available.") + QStringLiteral(" (v") +
                                  outcome.Version + QStringLiteral("). ") +
                                  Translate("Click on the \"View Update\" button to learn more."));
      // Kept as received; btnViewUpdateClick tests it before anything is opened.
      FUpdateInfoUrl = outcome.InfoUrl;
      // Texts from the network are shown as they are, never read as markup.
      lblUpdateAvailable->setTextFormat(Qt::PlainText);
      // A tooltip has no text format to set. The wrapper makes Qt read it as rich text in each
      // case, and the escaping makes special characters in the address appear as themselves.
      btnViewUpdate->setToolTip(QStringLiteral("<qt>") + outcome.InfoUrl.toHtmlEscaped() +
                                QStringLiteral("</qt>"));
      panUpdateAvailable->show();
      return;
    case TUpdateCheck::TResult::NoUpdate:
      if (outcome.Manual)
        MessageDlg(Translate("No update was found."), app::TMsgDlgType::mtInformation, app::mbOK);
      return;
    case TUpdateCheck::TResult::Failed:
      Log(QStringLiteral("Update check failed: ") + outcome.Error);
      if (outcome.Manual)
        MessageDlg(Translate("Checking for updates failed:") + u' ' + outcome.Error,
                   app::TMsgDlgType::mtError, app::mbOK);
      return;
  }
}

// An address that fails the test is ignored without a message. Surrounding blanks are trimmed
// before parsing because strict mode does not repair malformed input.
void TfrmQuarnelMain::btnViewUpdateClick() {
  // The address came over the network: only a web page is ever opened.
  if (IsOpenableInfoUrl(FUpdateInfoUrl)) OpenAddress(QUrl(FUpdateInfoUrl.trimmed(), QUrl::StrictMode));
}

// Only hides the panel; nothing is stored, so a later check that finds an update shows it again.
void TfrmQuarnelMain::btnDismissClick() { panUpdateAvailable->hide(); }

}  // namespace quarnel::mainwindow
