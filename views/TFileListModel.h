#pragma once
// The file view's model: one flat row per record of the last build (engine/filelist), made
// on demand from the record when a cell is shown, so a list of a million rows costs one
// pointer per row. Records are not owned: they belong to the readers, which outlive the rows
// until the window clears the list with the results. GUI thread only.
//
// While a duplicate mode is chosen (DuplicateRows), each row of a grouped record has one
// child row for every other member of its group, in group order.

#include <QAbstractItemModel>
#include <QLocale>
#include <functional>
#include <vector>

#include "engine/filelist/FileList.h"
#include "views/MarkupText.h"
#include "views/TTreeDisplay.h"

namespace quarnel::views {

class TFileListModel : public QAbstractItemModel {
  Q_OBJECT

public:
  explicit TFileListModel(QObject* parent = nullptr);

  void SetRows(std::vector<engine::PMFT_RECORD> rows);
  void Clear() { SetRows({}); }
  const std::vector<engine::PMFT_RECORD>& Rows() const { return FRows; }
  engine::PMFT_RECORD Row(const QModelIndex& index) const;

  // The size and allocated totals of all sources' roots, for the percent of drive.
  void SetDriveTotals(uint64_t size, uint64_t allocated);

  // The header's sort column and direction (the window rebuilds or sorts by them).
  int SortColumn() const { return FSortColumn; }
  Qt::SortOrder SortDirection() const { return FSortOrder; }
  void SetSortState(int column, Qt::SortOrder order);
  // Sorts the loaded rows by the column's all-rows order (the "ALL" limit).
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // What the cells show: the size and allocated measures, the percent, a cell's text.
  static uint64_t SizeOf(const engine::TMFT_RECORD& r);
  static uint64_t AllocatedOf(const engine::TMFT_RECORD& r);
  double Percent(const engine::TMFT_RECORD& r) const;
  QString CellText(const engine::TMFT_RECORD& r, int column) const;
  static QString FullPath(const engine::TMFT_RECORD& r);

  TTreeDisplay Display;
  QLocale Locale;

  // Whether grouped records show their group's other members as child rows; a change
  // resets the model.
  void SetDuplicateRows(bool on);
  bool DuplicateRows() const { return FDuplicateRows; }
  // Where the search matches a name or path cell's text (column fcName or fcPath); unset or
  // empty: the cell is drawn plainly.
  std::function<TTextRanges(const engine::TMFT_RECORD& r, int column, const QString& text)> HighlightRanges;

  // --- QAbstractItemModel ---
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  QString Tr(const char* english) const;
  // The other members of a top-level row's group that hang under it.
  int MemberRows(const engine::TMFT_RECORD* r) const;

  std::vector<engine::PMFT_RECORD> FRows;
  uint64_t FSizeTotal = 0, FAllocTotal = 0;
  int FSortColumn = engine::fcAllocated;
  Qt::SortOrder FSortOrder = Qt::DescendingOrder;
  bool FDuplicateRows = false;
};

}  // namespace quarnel::views
