#pragma once
// The CSV/TSV export and the file-type export over the views, apart from the window: what
// to read (the folder tree's nodes, the file view's rows, a selection of either), where to
// write and with which options. Every file is written whole or not at all. GUI thread (the
// tree's children are made as the walk reaches them); a walk over the records formats its
// rows on threads of its own and is back when the file is written.

#include <QString>
#include <QStringList>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/csv/CsvExport.h"
#include "views/TFolderTreeModel.h"

namespace quarnel::mainwindow {

struct TExportSources {
  // The folder tree, when it is the exported view; else the file view's rows.
  views::TFolderTreeModel* Tree = nullptr;
  std::vector<engine::PMFT_RECORD> FileRows;
  // Each source root with its disk-size record.
  std::vector<std::pair<const engine::TMFT_RECORD*, engine::TDiskSizeInfo>> Capacities;
  // The selection in list order: nodes of the tree, or rows of the file view. Empty: the
  // whole view.
  std::vector<views::TTreeNode*> SelectedNodes;
  std::vector<engine::PMFT_RECORD> SelectedRows;
  // The whole tree is written from the records in the tree's order rather than from its
  // nodes, on several threads. Only where the nodes' order is the records' (no folder
  // monitor has changed totals since the levels were sorted): a batch run's tree.
  bool WalkRecords = false;
};

struct TExportRequest {
  QString FileName;
  engine::csv::TCsvExportOptions Options;
  // The command line's filters (batch runs only); UseFilters off: none.
  bool UseFilters = false;
  std::u16string Filter, FilterExclude;
  bool FilterFullPath = true;
  // The first seven column titles in the user's language.
  std::array<std::string, 7> Titles;
  // Rows per block formatted on one thread when the records are walked (0: chosen from the
  // tree's size).
  size_t BlockRows = 0;
};

struct TExportResult {
  QStringList Files;  // written whole, in order
  QString Error;      // empty when every file was written
  int64_t Rows = 0;
};

// The whole view gives one file per top-level node of the tree (the k-th numbered, see
// NumberedExportName) or one file of the file view's rows; a selection gives one file.
TExportResult RunCsvExport(const TExportSources& sources, const TExportRequest& request);

// One row of the file-type export, as the list shows it.
struct TFileTypeRow {
  QString Extension, TypeName;
  double Percent = 0;
  uint64_t Size = 0, Allocated = 0;
  int64_t Files = 0;
};
// Writes the file-type CSV; an error text, or empty.
QString WriteFileTypeExport(const QString& fileName, const std::array<std::string, 6>& titles,
                            const std::vector<TFileTypeRow>& rows);

}  // namespace quarnel::mainwindow
