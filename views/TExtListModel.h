#pragma once
// The file-type list's model: one flat row per extension key of the file-type statistics,
// with sizes, count and percentages, sorted by the list's own header rule. Type names come
// from the shared TFileAssociationDetails and are copied into a row the first time a sort by
// type name needs them. GUI thread only.

#include <QAbstractItemModel>
#include <QLocale>
#include <QPixmap>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/filetypes/TExtSizes.h"
#include "engine/treemap/Cushion.h"
#include "platform/text/TextKey.h"

class QPainter;
class QRect;

namespace quarnel::views {

class TFileAssociationDetails;

enum TExtColumn : int {
  extFileType = 0,
  extSize = 1,
  extFiles = 2,
  extPercent = 3,
  extExtension = 4,
  extColor = 5,
  extAllocated = 6,
  kExtColumnCount = 7,
};

// One row of vstExt.
struct TExtNodeData {
  QString Ext;          // the key: ".txt", or empty for files without an extension
  QString Description;  // the type name, filled when a sort by type name first needs it
  uint64_t Size = 0;
  uint64_t Allocated = 0;
  int64_t Count = 0;
  float PercentSize = 0;       // of the size total of the sources' roots
  float PercentAllocated = 0;  // of their allocated total
};

// The English key of the type column's text for files without an extension.
inline constexpr const char* kNoExtensionText = QUARNEL_TR_NOOP("Files without extension");

// What the list needs from the window to show its cells; the window fills it.
struct TExtListDisplay {
  std::function<QString(uint64_t count)> FormatSize;
  std::function<QString(const char* english)> Translate;
  std::function<bool(const QString& extension)> IsValidExtension;
  std::function<uint32_t(uint32_t color, double factor)> ScaleColorLuminance;
  std::function<void(QPainter& painter, const QRect& cell, const QPixmap& icon)> DrawIconInRect;
  // The treemap colour of an extension key (0x00BBGGRR).
  std::function<uint32_t(const QString& extension)> FileColor;
  // A cell queued an extension: the window restarts its look-up timer.
  std::function<void()> ExtensionQueued;
  // Called before each paint, so the settings below follow the window's.
  std::function<void(TExtListDisplay& display)> Refresh;

  engine::TCushionLight Light = engine::TCushionLight::Normal();
  int TreeDecimals = 1;
  int TreeAltRowColors = 0;
  bool DarkThemeActive = false;
  int CurrentPPI = 96;
  int TreeRowHeight = 0;  // the folder tree's default row height; 0: from the font
};

class TExtListModel : public QAbstractItemModel {
  Q_OBJECT

public:
  explicit TExtListModel(QObject* parent = nullptr);

  // The rows of the statistics in their size order, percentages of the given totals (0 when
  // a total is 0).
  static std::vector<TExtNodeData> MakeRows(const engine::TExtSizes& sizes, uint64_t sizeTotal,
                                            uint64_t allocatedTotal);
  void SetRows(std::vector<TExtNodeData> rows);
  void Clear() { SetRows({}); }
  const std::vector<TExtNodeData>& Rows() const { return FRows; }
  const TExtNodeData* Row(const QModelIndex& index) const;

  void SetFileTypes(TFileAssociationDetails* fass) { FFass = fass; }
  TFileAssociationDetails* FileTypes() const { return FFass; }
  // Queues a row's extension for the look-up when it is valid and not queued yet; true when
  // it was queued now (the display's ExtensionQueued has run).
  bool QueueExtension(const QString& extension);

  int SortColumn() const { return FSortColumn; }
  Qt::SortOrder SortDirection() const { return FSortOrder; }
  // Sorts the rows (stable); column 5 keeps the current order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  // The percentage the bar shows: of the size while sorted by Size, else of the allocation.
  float Percent(const TExtNodeData& row) const;
  // The text of a number cell as drawn (columns 1, 2, 3, 6).
  QString CellText(const TExtNodeData& row, int column) const;
  // The type column's text: the looked-up name, the text for files without an extension, or
  // nothing while the name is not known.
  QString TypeText(const TExtNodeData& row) const;

  TExtListDisplay Display;
  QLocale Locale;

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
  // Ascending comparison of two rows in a column, -1, 0 or 1.
  int Compare(TExtNodeData& a, TExtNodeData& b, int column) const;

  std::vector<TExtNodeData> FRows;
  TFileAssociationDetails* FFass = nullptr;
  int FSortColumn = extAllocated;
  Qt::SortOrder FSortOrder = Qt::DescendingOrder;
};

}  // namespace quarnel::views
