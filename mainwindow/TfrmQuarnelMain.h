#pragma once
// The main window: the frame that holds the scan state, the settings, the commands and the
// places where the source list, the views and the treemap live. One object for the whole run
// (frmQuarnelMain); GUI thread only. Scan and monitor threads reach it only through blocking
// hand-over calls that run on the GUI thread.
//
// Lengths are Qt device-independent pixels, which are the 96-dpi pixels the layout is given
// in; Qt scales them. CurrentPPI (96 x device-pixel ratio) is kept for what is computed from
// the density (picture variants, stored sizes).

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/ui/MessageBox.h"
#include "commands/shell/ShellOperations.h"
#include "engine/TNTFS_FILES.h"
#include "engine/filelist/FileList.h"
#include "engine/filetypes/TExtSizes.h"
#include "engine/filter/TFilters_AND.h"
#include "engine/treemap/Cushion.h"
#include "engine/treemap/TctRectangle.h"
#include "engine/treemap/TreemapColors.h"
#include "mainwindow/ColorMath.h"
#include "mainwindow/FormatSize.h"
#include "mainwindow/FrameRules.h"
#include "mainwindow/THighlighter.h"
#include "mainwindow/export/FormExport.h"
#include "mainwindow/scan/ScanProgress.h"
#include "mainwindow/scan/TScanHooks.h"
#include "mainwindow/scan/ViewPaths.h"
#include "mainwindow/settings/TWindowSettings.h"
#include "mainwindow/update/TUpdateCheck.h"
#include "platform/ini/TIniFile.h"
#include "platform/privilege/TVolumeGrants.h"
#include "views/TSelectedPaths.h"
#include "views/TTreemapNavigation.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPoint;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeView;

namespace quarnel::views {
struct TTreeNode;
class TFolderTreeView;
class TExtListView;
class TFileListView;
class TTreemapPaintBox;
class TFileAssociationDetails;
}  // namespace quarnel::views

namespace quarnel::app {
class TComponentUSB;
}

namespace quarnel::mainwindow {

class TDuplicateSearch;
class TFolderMonitors;
class TGradient;
class TGuiHandOver;
class TScanThreads;
class TFolderTreeLoading;
class TSourceList;
class TfrmSelectMultiple;
struct TSourceEnvironment;

// What the entry hands the window: start-up values and the settings it reads at construction.
// Where the drive header's values start in English; translated captions may push them right.
inline constexpr int kDriveHeaderValueX = 500;
// The narrowest the logo panel right of the drive header gets.
inline constexpr int kLogoPanelMinWidth = 200;

struct TMainWindowStart {
  bool BatchMode = false;
  // The settings file as the entry read it, kept in memory for the run; nil: no settings file.
  // ReadSetting and WriteSetting default to its window section.
  std::shared_ptr<platform::TIniFile> Settings;
  bool Portable = true;                // the settings file lies beside the program or in a chosen folder
  std::optional<int> SortBy;           // the sortby switch, when given
  std::optional<int> SortByFileTypes;  // the sortbyfiletypes switch, when given
  QString ConfigFileName;              // the settings file
  // One value of the window's settings section; empty optional when the key is absent.
  std::function<std::optional<QString>(const QString& key)> ReadSetting;
  // Stores one value of the window's settings section (the views' font height).
  std::function<void(const QString& key, const QString& value)> WriteSetting;
  // The desktop asks for a dark look; empty: the portal.
  std::function<bool()> DesktopPrefersDark;
  // The program runs as the system (root) account; empty: the real test.
  std::function<bool()> SystemAccount;
  // The start-up filters of a batch run (normalised texts) and filterfullpath.
  std::u16string Filter, FilterExclude;
  bool FilterFullPath = false;
  // The source named on the command line (scanned once, at the first activation).
  QString StartupTarget;
  // The command-line job that batch mode runs from the construction.
  std::function<void(class TfrmQuarnelMain&)> BatchJob;
  // Mount table, disk space and settings for the source list; nil: this machine's.
  std::shared_ptr<const TSourceEnvironment> SourceEnvironment;
  // Writes (true) or removes (false) the file-manager integration; true when it succeeded.
  // Empty: the window leaves the desktop alone (tests).
  std::function<bool(bool doRegister)> ExplorerIntegration;
};

class TfrmQuarnelMain : public QMainWindow {
  Q_OBJECT

public:
  explicit TfrmQuarnelMain(TMainWindowStart start, QWidget* parent = nullptr);
  ~TfrmQuarnelMain() override;

  // --- operations for the other parts of the window ---
  // The shared message box with this window as owner; the modal result.
  int MessageDlg(const QString& Msg, app::TMsgDlgType DlgType, app::TMsgDlgButtons Buttons, int HelpCtx = 0,
                 const QString& tdMessage = QString());
  void SetFileSearchHeight(QLineEdit* edit, QComboBox* combo);
  void SetFileSearchHeightAll();
  // Applies the light or dark look; -1 reads the stored "uitheme".
  void SetupQuarnelTheme(int forcetheme);
  // Recolours the columns of a view after its sort column changed. The colours are kept on the
  // view as the properties "columnColor" and "sortColumnColor" for its drawing.
  void TintSortColumn(QTreeView* view);
  // Selected rows of the three views in the current look (0x00BBGGRR).
  TColor SelectionColour() const { return FSelectionColor; }
  // Sets every caption, hint and list entry from the current language; rebuildSources also
  // rebuilds the source list, whose entries are translated texts too.
  void DoFormLocalisation(bool rebuildSources);
  // Loads the catalogue of code from folder, stores the choice and shows the window in it;
  // the source, the results' header and the status line stay as they were.
  void ChangeLanguage(const QString& folder, const QString& code);
  // The byte count in the current display unit and TreeDecimals.
  QString FormatSize(uint64_t count) const;
  TDisplayUnit DisplayUnit() const { return FDisplayUnit; }

  // Writes an exception that reached the application's handler to the debug log; running out
  // of memory is shown to the user as well.
  void ApplicationEvents1Exception(const std::exception& e);
  void ApplicationEvents1Exception(std::exception_ptr e);
  // Runs a handler so that no exception leaves it (every slot goes through this).
  template <class F>
  void Guarded(F&& body) {
    try {
      body();
    } catch (...) {
      ApplicationEvents1Exception(std::current_exception());
    }
  }

  // Density change (OldDPI 1: forced, from the font-size change).
  void FormAfterMonitorDpiChanged(int OldDPI, int NewDPI);
  // Ctrl+wheel; true when the wheel was taken.
  bool FormMouseWheel(int wheelDelta, bool ctrlHeld);
  void UpdateWarningPanel();
  // The start of a move or size and its end.
  void WMEnterSizeMove();
  void WMExitSizeMove();

  // The folder tree and its loading (LoadTree, FreeFileNodes, Apply Filter).
  views::TFolderTreeView& FolderTree() const;
  TFolderTreeLoading& TreeLoading() const { return *FTreeLoading; }
  // Apply Filter: re-filters the results in memory and reloads the tree.
  void actApplyFilterExecute();
  // --- the filter panel (FilterPanel.cpp) ---
  void actFilterScanResultsExecute();
  void btnClearFiltersClick();
  // The Apply button; with all, also the boxes, their labels, histories and Clear.
  void EnableFilterControls(bool enable, bool all);
  // A filter that could not be applied: the message on the box that holds the expression
  // (as its tooltip, the box focused) until the box is edited. Empty clears both boxes.
  void ShowFilterError(const QString& message);
  // --- source list and drive header (SourceListFrame.cpp) ---
  void GetDrives();
  void RefreshDriveList();
  void ShowFreespace();
  void RefreshDiskSizeInfo(const QString& folder);
  void cbDriveSelect(int index);
  void usbdevChange();
  void timNewDriveTimer();
  TSourceList* SourceList() const { return FSourceList; }
  app::TComponentUSB* usbdev = nullptr;

  // ==== scan control (mainwindow/scan/ScanAction.cpp) ====
  // Scans the selected source-list entry. Sender: btnScan may open dialogs, the drop target
  // stands for the dropped file, nullptr for the start-up target, anything else (F5, menu)
  // opens no dialog for folders. Does nothing while a scan is in progress.
  void actScanExecute(QObject* Sender);
  void btnScanClick();
  // The Select Multiple dialog, made with the window and kept for the run.
  TfrmSelectMultiple* frmSelectMultiple = nullptr;
  void CreateSelectMultiple();

  // --- the Colors, Tweaks and Language commands ---
  void WireOptionDialogs();
  void actSetColorsExecute();
  void actTweaksExecute();
  void actLanguageExecute();
  // One value of the window's settings section, kept until the settings are saved.
  void StoreSetting(const QString& key, const QString& value);

  // --- drag and drop, file-manager integration ---
  void SetupDragDrop();
  // The dropped items that are local files, as paths, in their order.
  static QStringList GetFileListFromObj(const QMimeData* data);
  // A dropped table dump or CSV/TSV file becomes the next scan source; false when ignored.
  bool DoDragDropFilename(const QString& fileName);
  void timDoDragDropTimer();
  bool RegisterExplorerIntegration(bool doRegister);
  void actWindowsContextMenuExecute();
  QMimeData* DragDataOf(QTreeView* view);
  void btnCancelClick();
  void actSelectFolderExecute();
  void actSelectMultipleExecute();
  void actSelectCSVExecute();
  void actSelectMFTExecute();
  void ClearScanResults();
  // The combined progress of the scan threads, from the reporting thread's hand-over.
  void UpdateScanProgress();
  void ShowScanProgress(int percent, int64_t files, int64_t folders);
  bool IsScanInProgress() const { return ScanInProgress; }
  // The readers of the current results (slots of failed sources are empty).
  const std::vector<std::unique_ptr<engine::TNTFS_FILES>>& Readers() const { return m; }
  const std::vector<engine::TDiskSizeInfo>& DiskSizes() const { return ds; }
  engine::PMFT_RECORD RootRecord() const { return rootmft; }
  const engine::TMFT_RECORD& RootRecordMulti() const { return rootmftmulti; }
  QString CurrentSource() const { return CurrentDrive; }
  // The parts of the window built elsewhere; set by them (and by tests).
  TScanHooks ScanHooks;
  // ==== end of scan control ====

  // ==== folder monitoring and live refresh (MainWindowMonitors.cpp) ====
  void StartFolderMonitors();
  void StopFolderMonitors();
  void timRefreshTreeTimer();
  TFolderMonitors& FolderMonitors() const { return *FMonitors; }
  // ==== end of folder monitoring ====

  // ==== file-type list and treemap colours (MainWindowFileTypes.cpp) ====
  views::TExtListView& FileTypeList() const;
  // The type-name and icon cache shared by the views.
  views::TFileAssociationDetails& FileTypes() const { return *fass; }
  // Rebuilds the statistics, the twelve largest keys, the colour groups and the list's rows.
  void BuildExtSizes();
  void ClearExtSizes();
  void BuildExtColorsFixed();
  const engine::TExtSizes& ExtSizes() const { return FExtSizes; }
  const std::vector<std::u16string>& ExtSizesTop12() const { return FExtSizesTop12; }
  const engine::TExtColorsFixed& ExtColorsFixed() const { return FExtColorsFixed; }
  // The treemap colour of a file by its name.
  TColor GetFileColor(std::u16string_view fileName);
  // The shading constants in force (the light, GradientEnabled, tm_FastDraw).
  engine::TCushionLight CushionLight() const;
  void actShowFileTypesExecute();
  void timFassTimer();
  void mnuExtSelectClick();
  engine::TTM_PALLETE tm_pallete{};
  engine::TTM_FILEEXTENSIONS tm_fileextensions;
  // ==== end of file-type list and treemap colours ====

  // ==== file view (MainWindowFiles.cpp) ====
  views::TFileListView& FileList() const;
  // Rebuilds the list from the results: sorts the sources' lists when the order changed and
  // takes the records in slices on a zero timer, so the window keeps handling input; typing
  // meanwhile stops the build (CancelGet100) and the search timer starts the next one.
  void GetLargesFiles();
  void edFileSearchChange();
  void timFilterTimer();
  void vstFilesHeaderClick(int column);
  void PageControl1Change();
  void btnClearClick();
  void ShowFileListTotals();
  void UpdateFileSelectionSummary();
  bool IsFileListBuilding() const { return Get100Busy; }
  // A choice in one of the three history combos (index into combo) for its box.
  void cbFileSearchChange(QLineEdit* edit, QComboBox* combo, int index);
  // Stores the window's settings and writes the file (a history changed, a setting changed).
  std::function<void()> SaveSettings;
  // Records a build looks at before it lets the window handle its events.
  int64_t FileListSliceRecords = 20000;
  // ==== end of file view ====

  // ==== duplicate files (MainWindowDuplicates.cpp) ====
  // Run at the start of every build: starts grouping the results when a mode is chosen and
  // they were last grouped by another; true while that runs on its worker (the build goes
  // on when it ends).
  bool FindDuplicates();
  // "Duplicates only" and the two duplicate columns, child rows and root lines follow the
  // chosen mode (also after the settings are restored).
  void UpdateDuplicateColumns();
  void cbDupsChange();
  // Drops every group and forgets the grouped mode, so the next build groups again: the
  // totals changed (Apply Filter, which rebuilds the list itself; a refresh after a roll-up,
  // which asks for the list on show to be built again).
  void ResetDuplicateGroups(bool rebuildShownList = false);
  bool IsFindingDuplicates() const;
  TDuplicateSearch& DuplicateSearch() const { return *FDuplicates; }
  // The places to highlight in a name or path cell of the file view.
  views::TTextRanges FileCellHighlights(const engine::TMFT_RECORD& r, int column, const QString& text);
  // ==== end of duplicate files ====

  // ==== treemap drawing (MainWindowTreemap.cpp) ====
  // Draws the treemap of the results: on screen (empty fileName; width and height are the
  // treemap area's) or into a PNG file of width x height. Skipped while scanning or closing,
  // without results, and at an unchanged screen size unless forced or rebuilt.
  void DrawTreemap(bool showFreeSpace, bool rebuildStats, bool force, int width, int height,
                   const QString& fileName, bool grey);
  // The screen drawing with the window's choices; rebuild also rebuilds the file-type list.
  void RedrawTreemap(bool rebuild, bool force);
  // The first top-level node of the folder tree showing record.
  views::TTreeNode* FindRootNode(const engine::TMFT_RECORD* record) const;
  // A folder name with its separator in, its label text out (a drive root shows its entry
  // of the source list).
  QString GetDriveCaption(const QString& folderName) const;
  // The zoom, the hover node, the free-space strips and the hit test.
  views::TTreemapNavigation TreemapNav;
  views::TTreeNode*& TreemapRoot = TreemapNav.Root;  // the zoomed node; nullptr shows all sources
  views::TTreeNode*& Treemaphovernode = TreemapNav.Hover;
  std::vector<engine::TctRectangle>& FreeSpaceRect = TreemapNav.FreeSpaceRect;
  // The last picture on screen (also shown by pbTreemap).
  const QImage& TreemapImage() const { return FTreemapImage; }
  // ==== end of treemap drawing ====

  // ==== treemap interaction (MainWindowTreemapInput.cpp) ====
  // The node (or free-space strip) under a point of the picture.
  views::TTreemapHit TreemapHitTest(views::TTreeNode* node, const QPoint& p) const;
  views::TTreemapHit ResolveTreemapPoint(const QPoint& p) const;
  void FreeTreemapRects();
  void UpdateZoomButtons();
  void actZoomExecute();
  void actUnzoomExecute();
  void actShowTreemapExecute();
  void actShowAllocatedSizeExecute();  // also Show Free Space
  void actShowTreemapFilenamesExecute();
  // Points are in the picture's pixels.
  void imTreeMapMouseDown(const QPoint& p, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void imTreeMapMouseMove(const QPoint& p);
  void imTreeMapContextPopup(const QPoint& p, const QPoint& globalPos);
  void pbTreemapDblClick();
  void timMapHintTimer();
  // The treemap may take newHeight when the tree page keeps 90 pixels for the folder tree.
  bool spTreemapCanResize(int newHeight) const;
  void spTreemapMoved();
  // The four treemap choices, as stored in the settings; setting them acts as the commands do.
  struct TTreemapToggles {
    bool ShowTreemap = true, AllocatedSize = true, FreeSpace = false, Names = true;
    bool operator==(const TTreemapToggles&) const = default;
  };
  TTreemapToggles TreemapToggles() const;
  void SetTreemapToggles(const TTreemapToggles& toggles);
  // The hint the treemap shows for the point last moved over.
  QString TreemapHint() const { return FTreemapHint; }
  // ==== end of treemap interaction ====

  // What construction failed with, empty when it did not.
  QString ConstructionError() const { return FConstructionError; }

  // --- public fields ---
  bool bColorBySize = true;
  int UITheme = 0;
  engine::TFilters_AND filters;  // parsed search text of the file view
  bool filterschanged = false;   // filters were parsed anew: the highlighting takes their terms
  int iTREEMAPTEXTHEIGHT = 0;
  int iTREEMAPTEXTMINWIDTH = 0;
  bool ShowMaxModifiedDate = true;
  bool MonitorFileSystemForChanges = true;
  bool EnableDragDrop = true;
  bool EnableDoubleClickOpen = true;
  bool GradientEnabled = true;
  bool FULLSCANNTFSIFPOSSIBLE = false;
  int TreeHorizontalLines = 0;
  int TreeAltRowColors = 0;
  int TreeDecimals = 1;
  int FILENODE_MIN_GROUP_SIZE = 4;

  // --- components (named as the window's parts refer to them) ---
  // Actions, by name; every action of the form is here.
  std::map<QString, QAction*> Actions;
  QAction* Action(const QString& name) const;
  QAction *actScan, *actSelectFolder, *actSelectMultiple, *actSelectCSV, *actSelectMFT, *actApplyFilter,
      *actFilterScanResults, *actResetTreeExpansion, *actExpandAll, *actSelectParent, *actReselectChild,
      *actZoom, *actUnzoom, *actShowTreemap, *actShowFileTypes, *actShowAllocatedSize, *actShowFreeSpace,
      *actShowTreemapFilenames, *actExportTreemap, *actOpen, *actExplorerHere, *actCommandPromptHere,
      *actCopyPath, *actCopy, *actCut, *actDeleteRecycle, *actDeleteNoRecycle, *actProperties, *actExport,
      *actExportVisible, *actExportFileTypes, *actDisplayDynamic, *actDisplayBytes, *actDisplayKB,
      *actDisplayMB, *actDisplayGB, *actDisplayTB, *actWindowsContextMenu, *actRunAsAdmin, *actRestartAsAdmin,
      *actCheckForUpdates, *actCheckForUpdatesNow, *actAutoScan, *actSetColors, *actTweaks, *actLanguage,
      *actResetConfig;
  QAction *NewInstance1, *DumpMFTFile1, *Exit1, *mnuExtSelect;
  QActionGroup* DisplayGroup;
  QMenu *File1, *Options1, *puTree, *puTree2, *popExt, *popExt2, *puTreeOptions, *puFilter;

  QWidget *panUpdateAvailable, *panWarning, *panTop, *Panel1, *Panel2, *panFilter;
  TGradient *JvGradient1, *JvGradient2, *JvGradient3;
  QLabel *lblUpdateAvailable, *imUpdateAvailable;
  QPushButton *btnViewUpdate, *btnDismiss, *btnRestart;
  QLabel *imWarning, *lblWarning;
  QCheckBox* cbDontShowWarning;
  QLabel* lblSelect;
  QComboBox* cbDrive;
  QPushButton *btnScan, *btnCancel;
  QToolButton* sbFilter;
  QLabel* lblStatus;
  QProgressBar* ProgressBar1;
  QLabel* lblProgressPercent;  // the bar's percentage beside it
  QFrame* Bevel1;
  QLabel *lblSelection, *lblDrive, *lblDriveSerial, *lblTotal_Space, *lblTotalSpace, *lblSpace_Used,
      *lblSpaceUsed, *lblSpaceUsedPerc, *lblSpace_Free, *lblSpaceFree, *lblSpaceFreePerc, *lblReserved_Space,
      *lblReservedSpace, *lblFontSize;
  QLabel *imQuarnel, *imQuarnelLarge, *lblQuarnel;
  QLabel *lblFilterInclude, *lblFilterExclude;
  QComboBox *cbFilterInclude, *cbFilterExclude;
  QLineEdit *edFilterInclude, *edFilterExclude;
  QRadioButton *rbMatchFilenameFilter, *rbMatchPathFilter;
  QPushButton *btnClearFilters, *btnApply;

  QTabWidget* PageControl1;
  QWidget *tsTree, *tsFiles, *tsAbout;
  QWidget *panTreeView, *panExt, *panTreemap, *panTreemapLabel;
  QSplitter *spExt, *spTreemap;
  QTreeView *vst, *vstExt, *vstFiles;
  QToolButton *sbUnzoom, *sbResetTreeExpansion;
  views::TTreemapPaintBox* pbTreemap;  // the picture with the outlines over it
  QStatusBar *sbTree, *sbFiles;
  std::vector<QLabel*> sbTreePanels, sbFilesPanels;

  QWidget* panSearch;
  QRadioButton *rbMatchFilename, *rbMatchPath;
  QLabel *lblMaxFilesToDisplay, *lblFindDups, *imSearch, *imSearchLarge;
  QComboBox *cbMaxFiles, *cbDups, *cbFileSearch;
  QCheckBox *cbShowFolders, *cbDupsOnly;
  QLineEdit* edFileSearch;
  QPushButton* btnClear;

  QWidget* panAbout;
  QLabel *imQuarnel2, *imQuarnelLarge2, *lblQuarnel2, *lblVersionDate2, *lblWhatIsQuarnel, *lblPara1,
      *lblPara2, *lblWhatMakes, *lblPara3, *lblPara4;

  QTimer *timRefreshTree, *timFilter, *timMapHint, *timFass, *timNewDrive, *timStartActivate, *timDoDragDrop;

  // Sort orders the views start with (the views apply them).
  TDefaultSortOrders StartSortOrders;

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // RedrawTreemap without rebuild or force: what size changes and the frame's own commands ask.
  virtual void RedrawTreemap();

public slots:
  void actDisplayDynamicExecute();  // shared by the six display actions
  void Exit1Click();
  void cbDontShowWarningClick();

private:
  friend class TfrmQuarnelMainTestAccess;

  // Construction, in its order; see FormCreate.
  void FormCreate();
  void CreateActions();
  void CreateMenus();
  void CreateLayout();
  void CreateHeader();
  void CreateTreePage();
  void CreateFilesPage();
  void CreateAboutPage();
  void CreateTimers();
  void CreateSourceList();
  void FormShow();

  void FormResize();
  void FormDestroy();
  // The form's own keys; true when the key was handled by them (it is passed on either way).
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false);
  int ReadIntSetting(const char* key, int fallback) const;
  bool BelongsToThisWindow(QObject* object) const;
  void ReadDensity();
  // Access letters of the menu bar's titles, worked out for the current captions.
  void AssignMenuAccessKeys();

  TMainWindowStart FStart;
  std::unique_ptr<TFolderTreeLoading> FTreeLoading;
  // Wires the folder tree to the window: display routines, actions, status bar.
  void SetupFolderTree();
  TDisplayUnit FDisplayUnit = TDisplayUnit::Dynamic;
  QString FConstructionError;
  QTimer* FSizeMoveEnd = nullptr;
  bool FWatchingScreen = false;
  TSourceList* FSourceList = nullptr;
  bool FBlackWindowScheme = false;
  TColor FSelectionColor = 0xC8C8C8;

  // --- private fields ---
  std::vector<std::unique_ptr<engine::TNTFS_FILES>> m;  // one reader per source; may hold nil
  std::vector<engine::TDiskSizeInfo> ds;
  engine::PMFT_RECORD rootmft = nullptr;
  engine::TMFT_RECORD rootmftmulti{};
  QString CurrentDrive;
  bool ScanInProgress = false;
  double LastProgressUpdate = 0;
  int LastPercentage = 0;
  bool FileNodesEnabled = false;
  QString ModifiedFolderParam;
  uint32_t LoadTreeStartTime = 0;
  uint64_t totalspace = 0, freespace = 0, totalspaceused = 0, totalreserved = 0;
  engine::TFileColorCache GFC;  // the colour look-ups since the last change of palette or ranking
  bool Get100Busy = false, Got100Files = false, CancelGet100 = false;
  int TotFilesNum = 0;
  uint64_t TotFilesSize = 0, TotFilesAlloc = 0;
  bool tm_FastDraw = false, ActiveTreemap = false;
  int LastTreemapWidth = 0, LastTreemapHeight = 0;
  bool FTreemapDrawing = false;  // a drawing is running (it processes pending events)
  QImage FTreemapImage;
  float tm_Lx = 0, tm_Ly = 0, tm_Lz = 0, tm_Is = 0;
  QString LastPBHint;
  bool DisableMouseDown = false;
  bool filedragging = false;
  QString DragDropFilename;
  int TreeFontHeight = 12;
  int TreeRowHeight = 0;
  bool SizeMoveInProgress = false;
  bool ClosingFlag = false;

  // ==== scan control state ====
  void WireScanControl();
  void WireTreemap();       // MainWindowTreemap.cpp
  void WireTreemapInput();  // MainWindowTreemapInput.cpp
  QString FTreemapHint;
  void SetTreemapCaption(const QString& caption);
  void WireFilterPanel();
  // Steps 6-22 of a scan of the resolved source (kind, text); false when it never started.
  void RunScan(int kind, const QString& source, QObject* Sender,
               const std::vector<TScanSourceEntry>& several);
  void ScanCleanUp();
  void RestartMonitorsAfterEarlyExit();
  std::unique_ptr<TScanThreads> tm;
  TGuiHandOver* FHandOver = nullptr;
  TProgressBarState FProgressBar;
  bool FCloseAfterScan = false;
  bool FScanFromButton = false;  // actScan was triggered by btnScanClick
  // The folder tree's visible rows and selection, remembered across one Scan action.
  std::vector<TPathEntry> FRememberedVisible, FRememberedTreeSelection;
  void InstallTreeScanHooks();
  void InstallDialogScanHooks();
  void WireFolderMonitors();
  std::unique_ptr<TFolderMonitors> FMonitors;
  // When the shown results' read began: the monitors catch up on what changed since.
  std::chrono::system_clock::time_point FResultsReadAt;
  // ==== end of scan control state ====

  // ==== file view state ====
  void SetupFileList();
  void Get100Slice();
  void FinishGet100();
  void DropFileList();  // stops a build without keeping it and empties the list
  std::unique_ptr<engine::TFileListBuild> FGet100;
  QTimer* FGet100Slices = nullptr;
  bool FGet100Cursor = false;
  engine::TRecordCompare LastSortMethod = nullptr;
  // The rest of GetLargesFiles, once the duplicates are grouped.
  void BuildFileList();
  // ==== end of file view state ====

  // ==== duplicate files state ====
  void SetupDuplicates();
  void DuplicatesEnded(int end);
  std::unique_ptr<TDuplicateSearch> FDuplicates;  // goes before the readers it reads
  THighlighter FHighlighter;
  // ==== end of duplicate files state ====

  // ==== file-type list state ====
  void SetupFileTypeList();
  std::unique_ptr<views::TFileAssociationDetails> fass;
  engine::TExtSizes FExtSizes;
  std::vector<std::u16string> FExtSizesTop12;
  engine::TExtColorsFixed FExtColorsFixed;
  // ==== end of file-type list state ====

  // ==== commands on the selection ====
public:
  // The selected rows of view (nullptr: the folder tree on the "Tree View" page, else the
  // file view) as paths with their nodes; deleted items are left out.
  views::TSelectedPaths GetSelectedPaths(views::TSelectOptions options, bool longPaths = false,
                                         QTreeView* view = nullptr);
  void actOpenExecute();
  void actExplorerHereExecute();
  void actCommandPromptHereExecute();
  void actCopyPathExecute();
  void actCopyExecute() { CopyOrCut(false); }
  void actCutExecute() { CopyOrCut(true); }
  void DeleteSelection(bool recycle);
  void actPropertiesExecute();
  void actExpandAllExecute();
  void NewInstance1Click();
  void OpenInNewInstance();
  void vstDblClick(QTreeView* view);
  // The bus on which Show in File Manager asks the file manager; none: the session bus.
  std::optional<QDBusConnection> FileManagerBus;

private:
  void WireSelectionCommands();
  void CopyOrCut(bool cut);
  // Asks before acting on more than five entries; true to go on.
  bool ConfirmMany(int count, const char* whatPhrase);
  QString ShellPathOf(const QString& path) const;
  commands::TShellContext ShellContext();
  // ==== end of commands on the selection ====

  // ==== context menus (MainWindowContextMenus.cpp) ====
public:
  // The menu of view's selection at a screen point: the own items, with treemap options the
  // four treemap choices too, and the desktop's items. Nothing selected: nothing.
  void ShowShellContextMenu(QTreeView* view, const QPoint& globalPos, bool withTreemapOptions);
  // Runs the command of a desktop item's verb (TContextMenu.h); another verb does nothing.
  void HandleShellVerb(const QString& verb, const std::string& appId = {});
  // The own item chosen in the menu just shown; 0 when it chose none of them.
  uint32_t ChosenOwnCommandId = 0;
  // Shows a pop-up menu until it closes and gives the chosen action, which the menu has
  // triggered; nullptr when cancelled. Tests replace it.
  std::function<QAction*(QMenu& menu, const QPoint& globalPos)> ExecPopup;
  // Shift is held down now; tests replace it.
  std::function<bool()> ShiftHeld;

private:
  void WireContextMenus();
  void RunOwnCommand(uint32_t id);
  void OpenWith(const std::string& appId);
  // Disables what cannot act on the selection while a menu of shared actions is open.
  void GuardSharedActions(QMenu* menu, const std::vector<QAction*>& onDisk);
  // The reason the selection cannot be acted on, shown to the user; false when it can.
  bool RefuseOffDisk(const QStringList& paths);
  // ==== end of context menus ====

  // ==== exports (mainwindow/export/MainWindowExport.cpp) ====
public:
  void actExportExecute();
  void actExportFileTypesExecute();
  void actExportVisibleExecute();
  void actExportTreemapExecute();
  // Dump MFT File: the selected NTFS drive's table into a file, read on a worker thread with
  // progress in the status line; Esc cancels.
  void DumpMFTFile1Click();
  void ShowDumpProgress(int percent, uint64_t written, uint64_t total);
  // The start-up target: selects its source-list entry and scans it; true when a scan ran.
  bool ProcessStartupParameter();
  void SetStartupTarget(const QString& path) { FStart.StartupTarget = path; }
  // Where the export dialogs' stored values live (the settings file); empty: this run only.
  TExportDialogStore ExportDialogStore;
  TExportSession ExportSession;
  // The outcome of the last treemap image written to a file: empty when it was written.
  QString LastTreemapFileError;

private:
  void WireExport();
  bool FStartupProcessed = false;
  // ==== end of exports ====

public:
  // ==== settings file, settings commands, update check (MainWindowSettings.cpp) ====
  // The restore when the window is first shown, and the save at closing and SaveSettings.
  void fstoreRestorePlacement();
  void fstoreSavePlacement();
  void LoadTreemapColors();
  void CheckForUpdate(bool force, bool manual);
  void actRunAsAdminExecute();
  void actRestartAsAdminExecute();
  void actResetConfigExecute();
  void actCheckForUpdatesExecute();
  void actCheckForUpdatesNowExecute();
  void actAutoScanExecute();
  void btnViewUpdateClick();
  void btnDismissClick();
  void nhttpRequestCompleted(const TUpdateCheck::TOutcome& outcome);
  // The NTFS drives of the source list this run cannot read raw, and the access kept.
  std::vector<std::string> MissingRawAccess() const;
  platform::TVolumeGrants& VolumeGrants() const { return *FVolumeGrants; }
  // A read-only descriptor for a scan: a kept grant, else this process's own open, else the
  // desktop's authorisation (which is then kept for the run).
  platform::TDeviceOpenResult AskVolumeAccess(const std::string& device);
  // What the settings commands reach outside; tests replace them.
  std::function<int()> UpdateCheckToday = LocalDayNumber;
  std::function<bool(const QString& program, const QStringList& arguments)> RestartProgram;
  std::function<void(const QUrl& address)> OpenAddress;
  TUpdateCheck& UpdateCheck() const { return *FUpdateCheck; }
  QString UpdateInfoUrl() const { return FUpdateInfoUrl; }
  QString sdExportCSVInitialDir;  // the export save dialog's starting folder (stored)
  bool SettingsReadOnly() const { return FSettingsReadOnly; }

private:
  void WireSettings();
  // The six display-unit actions with the unit each stands for.
  std::array<std::pair<QAction*, TDisplayUnit>, 6> DisplayUnitActions() const;
  // Asks once for each NTFS drive without raw access; byHand: the user's command.
  void AskForRawAccess(bool byHand);
  TRestoreContext RestoreContext() const;
  // Writes the pending changes; a failure is told once (on stderr when exiting, so the exit
  // never waits for a box) and leaves the old file whole.
  bool FlushSettings(bool atExit);
  void ApplyStoredViewOptions(const TWindowSettings& s);
  TWindowSettings GatherWindowSettings() const;
  std::unique_ptr<platform::TVolumeGrants> FVolumeGrants;
  TUpdateCheck* FUpdateCheck = nullptr;
  QString FUpdateInfoUrl;
  TWindowSettings FStored;  // what the construction read; the restore applies the rest
  // FRestoring: the restore is moving stored values into the controls, which must not be
  // saved half done; FRestored: it has run, the controls hold the user's values.
  bool FRestoring = false, FRestored = false, FSettingsReadOnly = false, FSaveFailureReported = false;
  // ==== end of settings ====

public:
  int CurrentTreeFontHeight() const { return TreeFontHeight; }
  int CurrentTreeRowHeight() const { return TreeRowHeight; }
  bool IsSizeMoveInProgress() const { return SizeMoveInProgress; }
  bool IsClosing() const { return ClosingFlag; }
};

// The main window of this run; nil before it is created and after it is gone.
extern TfrmQuarnelMain* frmQuarnelMain;
// Density of the monitor that shows the main window (96 until the window reads it).
extern int CurrentPPI;
// A portable-device manager could be created and its devices listed.
extern bool PortableDevicesAvailable;

}  // namespace quarnel::mainwindow
