/*
 * Turns file-type totals into flat list rows and serves them to a view as formatted text,
 * alignment and flags. Rows built by MakeRows enter through SetRows, which resets the model; sort
 * then rearranges them and takes persistent indices along. Type names come from a shared cache
 * that is null until SetFileTypes runs, so the pointer is tested before use. The sort column is
 * also display state, as it decides which percentage is shown.
 */
#include "views/TExtListModel.h"

#include <algorithm>
#include <numeric>

#include "engine/UpcaseTable.h"
#include "platform/text/TextKey.h"
#include "views/TFileAssociationDetails.h"

namespace quarnel::views {

namespace {

QString ToQString(std::u16string_view s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

bool RightAligned(int column) {
  return column != extFileType && column != extExtension && column != extColor;
}

// Comparing instead of subtracting matters for the uint64_t sizes, where 3 - 5 would wrap to a
// huge positive number.
template <class T>
int Order(T a, T b) {
  return a > b ? 1 : a < b ? -1 : 0;
}

}  // namespace

TExtListModel::TExtListModel(QObject* parent) : QAbstractItemModel(parent) {}

std::vector<TExtNodeData> TExtListModel::MakeRows(const engine::TExtSizes& sizes, uint64_t sizeTotal,
                                                  uint64_t allocatedTotal) {
  std::vector<TExtNodeData> rows;
  rows.reserve(sizes.Entries().size());
  for (const engine::TExtSizeEntry& e : sizes.Entries()) {
    TExtNodeData r;
    r.Ext = ToQString(e.Key).left(30);
    r.Size = e.Totals.Size;
    r.Allocated = e.Totals.Allocated;
    r.Count = e.Totals.Count;
    // A zero total gives 0 rather than a division by zero. The division runs in double because
    // float holds whole numbers exactly only up to 2^24; 250 of 1000 bytes gives 25.0.
    r.PercentSize = sizeTotal ? float(double(r.Size) / double(sizeTotal) * 100.0) : 0.0f;
    r.PercentAllocated = allocatedTotal ? float(double(r.Allocated) / double(allocatedTotal) * 100.0) : 0.0f;
    rows.push_back(std::move(r));
  }
  return rows;
}

void TExtListModel::SetRows(std::vector<TExtNodeData> rows) {
  beginResetModel();
  FRows = std::move(rows);
  endResetModel();
}

const TExtNodeData* TExtListModel::Row(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this || index.row() < 0 || size_t(index.row()) >= FRows.size())
    return nullptr;
  return &FRows[size_t(index.row())];
}

bool TExtListModel::QueueExtension(const QString& extension) {
  // An extension already in the cache is turned away first, so repeated calls for it do not fire
  // ExtensionQueued again.
  if (!FFass || FFass->IndexOf(extension) >= 0) return false;
  const bool valid = Display.IsValidExtension ? Display.IsValidExtension(extension)
                                              : !extension.isEmpty() && extension.size() < 16;
  if (!valid) return false;
  FFass->AddExtension(extension);
  if (Display.ExtensionQueued) Display.ExtensionQueued();
  return true;
}

int TExtListModel::Compare(TExtNodeData& a, TExtNodeData& b, int column) const {
  switch (column) {
    case extFileType: {
      // Filling in a missing name is why the rows are passed non-const. It stays in the row, so
      // later comparisons reuse it; while the cache has none, the key stands in and ".abc" is
      // ordered as text among the type names.
      for (TExtNodeData* r : {&a, &b})
        if (r->Description.isEmpty() && FFass) r->Description = FFass->Description(r->Ext);
      const QString& na = a.Description.isEmpty() ? a.Ext : a.Description;
      const QString& nb = b.Description.isEmpty() ? b.Ext : b.Description;
      const int c = engine::UpcaseCompare(
          std::u16string_view(reinterpret_cast<const char16_t*>(na.utf16()), size_t(na.size())),
          std::u16string_view(reinterpret_cast<const char16_t*>(nb.utf16()), size_t(nb.size())));
      return Order(c, 0);
    }
    case extSize:
      return Order(a.Size, b.Size);
    case extFiles:
      return Order(a.Count, b.Count);
    // Percent shares the allocated order. sort stores the column before comparing and Percent()
    // then reads the allocated share, so the order agrees with the numbers shown.
    case extPercent:
    case extAllocated:
      return Order(a.Allocated, b.Allocated);
    case extExtension:
      // Keys are unique, so the plain order of their units is a strict one.
      return Order(QStringView(a.Ext).compare(QStringView(b.Ext)), 0);
    default:
      return 0;
  }
}

void TExtListModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kExtColumnCount) return;
  // Recorded before the early return, so a list of no or one row still remembers the choice for
  // its header and percentages.
  FSortColumn = column;
  FSortOrder = order;
  if (column == extColor || FRows.size() < 2) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Positions are sorted instead of rows, because the remapping of persistent indices below needs
  // the old row numbers.
  std::vector<size_t> perm(FRows.size());
  std::iota(perm.begin(), perm.end(), 0);
  const bool descending = order == Qt::DescendingOrder;
  std::stable_sort(perm.begin(), perm.end(), [&](size_t x, size_t y) {
    const int c = Compare(FRows[x], FRows[y], column);
    // Descending flips the test rather than reversing the result, so rows that compare equal keep
    // their earlier order in both directions.
    return descending ? c > 0 : c < 0;
  });
  std::vector<TExtNodeData> sorted;
  sorted.reserve(FRows.size());
  std::vector<int> newRow(FRows.size());
  // perm maps new to old and newRow is its inverse: with perm {2, 0, 1}, old row 2 goes to 0, old
  // row 0 to 1 and old row 1 to 2. Each old row occurs once in perm, so none is moved from twice.
  for (size_t i = 0; i < perm.size(); ++i) {
    sorted.push_back(std::move(FRows[perm[i]]));
    newRow[perm[i]] = int(i);
  }
  FRows = std::move(sorted);
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& i : from) to.append(index(newRow[size_t(i.row())], i.column()));
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

float TExtListModel::Percent(const TExtNodeData& row) const {
  return FSortColumn == extSize ? row.PercentSize : row.PercentAllocated;
}

QString TExtListModel::CellText(const TExtNodeData& row, int column) const {
  auto size = [this](uint64_t n) { return Display.FormatSize ? Display.FormatSize(n) : QString::number(n); };
  switch (column) {
    case extFileType:
      return TypeText(row);
    case extSize:
      return size(row.Size);
    case extAllocated:
      return size(row.Allocated);
    case extFiles:
      return Locale.toString(qlonglong(row.Count));
    case extPercent:
      // The clamp bounds the setting to 0 to 4 decimals; with 1, a value of 12.345 reads "12.3 %"
      // where the locale uses a decimal point.
      return Locale.toString(double(Percent(row)), 'f', std::clamp(Display.TreeDecimals, 0, 4)) +
             QStringLiteral(" %");
    case extExtension:
      return row.Ext;
    default:
      return {};
  }
}

QString TExtListModel::TypeText(const TExtNodeData& row) const {
  // Asks the cache and not the row's Description, which stays empty until a sort by type name, so
  // a name shows as soon as it is looked up.
  if (FFass) {
    const QString name = FFass->Description(row.Ext);
    if (!name.isEmpty()) return name;
  }
  return row.Ext.isEmpty() ? Tr(kNoExtensionText) : QString();
}

QString TExtListModel::Tr(const char* english) const {
  return Display.Translate ? Display.Translate(english) : QString::fromUtf8(english);
}

QModelIndex TExtListModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || size_t(row) >= FRows.size() || column < 0 || column >= kExtColumnCount)
    return {};
  return createIndex(row, column);
}

QModelIndex TExtListModel::parent(const QModelIndex&) const { return {}; }

int TExtListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(FRows.size());
}

int TExtListModel::columnCount(const QModelIndex&) const { return kExtColumnCount; }

QVariant TExtListModel::data(const QModelIndex& index, int role) const {
  const TExtNodeData* r = Row(index);
  if (!r) return {};
  if (role == Qt::DisplayRole) return CellText(*r, index.column());
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(
        Qt::Alignment((RightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
  return {};
}

QVariant TExtListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kExtColumnCount) return {};
  // Indexed by TExtColumn, so the order must match it. The colour column has no title; its nullptr
  // becomes an empty string and must not reach Tr.
  static const char* const kTitles[kExtColumnCount] = {
      QUARNEL_TR_NOOP("File Type"), QUARNEL_TR_NOOP("Size"), QUARNEL_TR_NOOP("Files"), QUARNEL_TR_NOOP("Percent"),
      QUARNEL_TR_NOOP("Extension"), nullptr,                 QUARNEL_TR_NOOP("Allocated")};
  if (role == Qt::DisplayRole) return kTitles[section] ? Tr(kTitles[section]) : QString();
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(
        Qt::Alignment((RightAligned(section) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
  return {};
}

Qt::ItemFlags TExtListModel::flags(const QModelIndex& index) const {
  if (!Row(index)) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace quarnel::views
