#pragma once
// The main window's keys of the settings file as values: what a restore reads (with its rules
// for values out of range and the start-up switches that override stored ones) and what a
// save writes. No widgets: the frame copies these values to and from its controls.
//
// Section [frmQuarnelMain] and [history]. GUI thread.

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "engine/treemap/TreemapColors.h"
#include "mainwindow/FormatSize.h"
#include "platform/ini/TIniFile.h"

namespace quarnel::mainwindow {

inline constexpr char16_t kWindowSection[] = u"frmQuarnelMain";
inline constexpr char16_t kHistorySection[] = u"history";

// One column of a view: its width in pixels and its display position; -1 where not stored.
struct TColumnState {
  int Width = -1;
  int Pos = -1;
  bool operator==(const TColumnState&) const = default;
};

// The window's frame: show state ("ShowCmd" 1 normal, 3 maximised) and the normal rectangle
// in 96-dpi pixels as left, top, right, bottom.
struct TWindowPlacement {
  int ShowCmd = 1;
  int PixelsPerInch = 96;
  std::array<int, 4> NormPos{};
  bool operator==(const TWindowPlacement&) const = default;
};

// What the start-up switches and the copy's kind say over the stored values.
struct TRestoreContext {
  bool Portable = true;  // decides the defaults of run-as-administrator and the integration
  bool BatchMode = false;
  std::optional<QString> Filter = {}, FilterExclude = {};  // windowed run: the switch texts
  std::optional<bool> FilterFullPath = {};
  bool SortBySwitch = false, SortByFileTypesSwitch = false;
};

struct TWindowSettings {
  QString Language;  // empty: not written
  QString FilterInclude, FilterExclude;
  std::array<TColumnState, 9> TreeColumns{};
  std::array<TColumnState, 9> FileColumns{};
  std::array<TColumnState, 7> ExtColumns{};
  int MaxFiles = 1000;  // 0: all files; else 100, 1000, 10000 or 100000
  int DupMethod = 2;    // 0 none, 1 by name and size, 2 by name, size and date
  int PageIndex = 0;
  bool ShowTreemap = true, ShowFileTypes = true, FilterScanResults = false;
  std::optional<int> FormWidth, FormHeight;  // 96-dpi pixels
  bool RunAsAdmin = false, WindowsContextMenu = false;
  bool MatchPathFilter = true, MatchPath = true;
  // Only the kept columns (size or allocated); none: the start order.
  std::optional<int> TreeSortColumn, FilesSortColumn, ExtSortColumn;
  // Tree options.
  int HorizontalLines = 0, AltRowColors = 0, Decimals = 1;
  bool DragDrop = true, DoubleClickOpen = true;
  // Stored properties of the window's components.
  TDisplayUnit DisplayUnit = TDisplayUnit::Dynamic;
  bool DontShowWarning = false, CheckForUpdates = true;
  int TreemapHeight = 223, ExtWidth = 488;
  bool ShowAllocatedSize = true, AutoScan = true, ShowFreeSpace = false, ShowFolders = false,
       ShowTreemapFilenames = true;
  QString ExportInitialDir;
  QString ExportExtension = QStringLiteral(".csv");  // ".csv" or ".tsv"
  QString ExportFolder;                              // empty: the documents folder
  std::optional<TWindowPlacement> Placement;
  // File search, include filter, exclude filter; newest first, without the clear item.
  std::array<QStringList, 3> Histories;
};

// The restore's reading of the file, its rules applied.
TWindowSettings ReadWindowSettings(const platform::TIniFile& ini, const TRestoreContext& context);
// The save: every key the window owns, the sort keys deleted where not kept, [history]
// written afresh. Nothing in batch mode.
void WriteWindowSettings(platform::TIniFile& ini, const TWindowSettings& settings,
                         const TRestoreContext& context);

// The restore writes the tree options in force back (and drops the older "fontsize").
struct TTreeOptionsInForce {
  int FontHeight = 12;
  bool ShowMaxModifiedDate = true, MonitorFileSystemForChanges = true, GradientEnabled = true;
};
void WriteBackTreeOptions(platform::TIniFile& ini, const TWindowSettings& settings,
                          const TTreeOptionsInForce& inForce);

// The treemap palette, its extension groups and the colour choice.
struct TTreemapColors {
  engine::TTM_PALLETE Palette{};
  engine::TTM_FILEEXTENSIONS Extensions;
  bool ColorBySize = true;
};
TTreemapColors LoadTreemapColors(const platform::TIniFile& ini);
void WriteTreemapPalette(platform::TIniFile& ini, const engine::TTM_PALLETE& palette);

// The key of a stored component property ("actAutoScan" + "_" + "Checked").
QString StoredPropertyKey(const char* component, const char* property);

}  // namespace quarnel::mainwindow
