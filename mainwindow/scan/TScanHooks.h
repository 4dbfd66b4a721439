#pragma once
// What the Scan action asks of the parts of the window that are built elsewhere (the folder
// tree and its loading, the folder monitors, the dialogs). Each is optional:
// an empty one does nothing (or answers "cancelled"). GUI thread only.

#include <QString>
#include <functional>
#include <vector>

namespace quarnel::mainwindow {

struct TScanSourceEntry {
  int Kind = -1;
  QString Text;
};

struct TScanHooks {
  // The folder picker of the Scan button; empty: cancelled.
  std::function<QString(const QString& startFolder)> PickScanFolder;
  // The open dialogs for a dump and for a CSV/TSV export; empty: cancelled.
  std::function<QString()> PickDumpFile;
  std::function<QString()> PickCsvFile;
  // The first positional parameter of the command line (the start-up target).
  std::function<QString()> PositionalParameter;
  // The checked entries of the several-sources list, in list order; showDialog (the Scan
  // button) shows the list first, and a cancel gives none.
  std::function<std::vector<TScanSourceEntry>(bool showDialog)> CheckedMultipleSources;

  // Remember the expansion, the selections and the treemap root before the results go, and
  // put them back after the tree is loaded (when its first top-level path is the same).
  std::function<void()> RememberViewState;
  std::function<void()> RestoreViewState;
  // Fill the folder tree from the readers' roots and sort it.
  std::function<void()> LoadTree;
  // Empty the views (the tree, the file view, the file-type list, the treemap, file groups).
  std::function<void()> ClearViews;
  std::function<void()> StopFolderMonitors;
  std::function<void()> StartFolderMonitors;
  std::function<void(bool enabled, bool includeApply)> EnableFilterControls;
  // The filter panel's texts when "Filter Scan Results" is checked (both empty otherwise).
  std::function<std::pair<QString, QString>()> ScanFilterTexts;
};

}  // namespace quarnel::mainwindow
