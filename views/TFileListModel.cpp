/*
 * Presents file records as a list in which a record's duplicates can hang one level below it.
 * SetRows takes raw record pointers that this code never deletes, so the records must stay alive
 * while the model holds them. Row turns an index back into a record and bounds-checks it for data
 * and flags; index, parent and Row must agree on how the internal id encodes the owner's row. The
 * sort state and the drive totals together decide the percent column.
 */
#include "views/TFileListModel.h"

#include <QApplication>
#include <QColor>
#include <QDate>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QStyle>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/records/RecordOps.h"
#include "platform/text/TextKey.h"

namespace quarnel::views {

using engine::TMFT_RECORD;

namespace {

QString ToQString(std::u16string_view s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

bool RightAligned(int column) {
  switch (column) {
    case engine::fcPercent:
    case engine::fcSize:
    case engine::fcAllocated:
    case engine::fcDupCount:
    case engine::fcDupSize:
      return true;
    default:
      return false;
  }
}

constexpr uint32_t kAttrHidden = 0x2, kAttrCompressed = 0x800;

// Red sits in the low byte: 0x808000 gives red 0, green 0x80 and blue 0x80.
QColor FromBgr(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

TFileListModel::TFileListModel(QObject* parent) : QAbstractItemModel(parent) {}

QString TFileListModel::Tr(const char* english) const {
  return Display.Translate ? Display.Translate(english) : QString::fromUtf8(english);
}

void TFileListModel::SetRows(std::vector<engine::PMFT_RECORD> rows) {
  beginResetModel();
  FRows = std::move(rows);
  endResetModel();
}

// An index's internal id: 0 for a top-level row, else its parent's row + 1.
engine::PMFT_RECORD TFileListModel::Row(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this || index.row() < 0) return nullptr;
  if (index.internalId() == 0)
    return size_t(index.row()) < FRows.size() ? FRows[size_t(index.row())] : nullptr;
  const size_t parent = size_t(index.internalId() - 1);
  if (parent >= FRows.size()) return nullptr;
  const engine::TMFT_RECORD* owner = FRows[parent];
  // MemberRows is 0 when duplicate rows are off or the owner has no DupFiles, so this test also
  // guards the dereference below.
  if (index.row() >= MemberRows(owner)) return nullptr;
  int k = 0;
  // The owner is passed over so that it is not listed under itself: with dupfiles A, B, C and
  // owner B, member row 0 is A and row 1 is C.
  for (engine::PMFT_RECORD member : owner->DupFiles->dupfiles) {
    if (member == owner) continue;
    if (k++ == index.row()) return member;
  }
  return nullptr;
}

int TFileListModel::MemberRows(const engine::TMFT_RECORD* r) const {
  if (!FDuplicateRows || !r || !r->DupFiles) return 0;
  const auto& members = r->DupFiles->dupfiles;
  // Must match the skipping in Row. Counting the owner's occurrences, instead of subtracting a
  // fixed 1, stays right when the owner is not in the list.
  return int(members.size()) - int(std::count(members.begin(), members.end(), r));
}

void TFileListModel::SetDuplicateRows(bool on) {
  if (on == FDuplicateRows) return;
  // Switching changes the child counts of many rows at once and leaves old member indices without
  // a row, hence a full reset.
  beginResetModel();
  FDuplicateRows = on;
  endResetModel();
}

void TFileListModel::SetDriveTotals(uint64_t size, uint64_t allocated) {
  FSizeTotal = size;
  FAllocTotal = allocated;
}

void TFileListModel::SetSortState(int column, Qt::SortOrder order) {
  FSortColumn = column;
  FSortOrder = order;
}

void TFileListModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= engine::kFileColumnCount) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  // The records are noted before SortAllRows runs, since an index holds row numbers and would name
  // another record afterwards.
  std::vector<engine::PMFT_RECORD> keys;
  keys.reserve(size_t(before.size()));
  // A member row follows the row it hangs under.
  for (const QModelIndex& i : before) keys.push_back(Row(i.internalId() == 0 ? i : i.parent()));
  SetSortState(column, order);
  engine::SortAllRows(FRows, column, order == Qt::DescendingOrder);
  if (!before.isEmpty()) {
    // Persistent indices (selection, current row) follow their records.
    std::vector<std::pair<engine::PMFT_RECORD, int>> at;
    at.reserve(FRows.size());
    for (size_t r = 0; r < FRows.size(); ++r) at.emplace_back(FRows[r], int(r));
    // Ordered by pointer, then row, so each persistent index costs a binary search and not a scan
    // of the rows.
    std::sort(at.begin(), at.end());
    QModelIndexList after;
    for (size_t k = 0; k < keys.size(); ++k) {
      // Rows start at 0, so a pair with -1 sorts before the record's real entries and the search
      // lands on its lowest row: a record at rows 4 and 9 is found at 4.
      auto it = std::lower_bound(at.begin(), at.end(), std::make_pair(keys[k], -1));
      // A member index keeps its own row and takes the owner's new place: an owner moving from row
      // 2 to row 7 changes the id from 3 to 8. A record not found gets an invalid index, because
      // Qt pairs the two lists entry by entry.
      const QModelIndex& was = before[qsizetype(k)];
      if (it == at.end() || it->first != keys[k])
        after.push_back(QModelIndex());
      else if (was.internalId() == 0)
        after.push_back(index(it->second, was.column()));
      else
        after.push_back(createIndex(was.row(), was.column(), quintptr(it->second) + 1));
    }
    changePersistentIndexList(before, after);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Percent and the duplicate size also go through here, so they rest on the same figure as the Size
// column.
uint64_t TFileListModel::SizeOf(const TMFT_RECORD& r) {
  return r.DoNotCountFlag ? r.FileSize : r.SubFoldersTotSize;
}

uint64_t TFileListModel::AllocatedOf(const TMFT_RECORD& r) {
  return r.DoNotCountFlag ? r.AllocSize : r.SubFoldersTotSizeAlloc;
}

double TFileListModel::Percent(const TMFT_RECORD& r) const {
  if (r.Deleted) return 0;
  // Sorted by size, the share is of FSizeTotal; under another sort column it is allocation against
  // FAllocTotal. 50 of a total of 200 gives 25.
  const bool bySize = FSortColumn == engine::fcSize;
  const uint64_t total = bySize ? FSizeTotal : FAllocTotal;
  if (total == 0) return 0;
  return double(bySize ? SizeOf(r) : AllocatedOf(r)) / double(total) * 100.0;
}

QString TFileListModel::FullPath(const TMFT_RECORD& r) { return ToQString(engine::GetRecordPath(r)); }

QString TFileListModel::CellText(const TMFT_RECORD& r, int column) const {
  const auto size = [this](uint64_t n) {
    return Display.FormatSize ? Display.FormatSize(n) : QString::number(n);
  };
  switch (column) {
    case engine::fcName:
      return ToQString(r.Name());
    case engine::fcPercent:
      return Locale.toString(Percent(r), 'f', std::clamp(Display.TreeDecimals, 0, 4)) + QStringLiteral(" %");
    case engine::fcSize:
      return size(SizeOf(r));
    case engine::fcModified:
      return Display.FormatDate(r.ModifiedDate, Locale);
    case engine::fcAttributes:
      return Display.GetAttributeLetters ? Display.GetAttributeLetters(r.DOSAttrib) : QString();
    case engine::fcAllocated: {
      const QString s = size(AllocatedOf(r));
      return r.DoNotCountFlag ? QLatin1Char('(') + s + QLatin1Char(')') : s;
    }
    case engine::fcPath:
      return FullPath(r);
    case engine::fcDupCount:
      return r.DupFiles ? Locale.toString(r.DupFiles->dupcount) : QString();
    case engine::fcDupSize:
      // The count is raised to at least 0 before the cast, as a negative int would become a huge
      // unsigned factor. A size of 1000 with a dupcount of 3 gives 3000.
      return r.DupFiles ? size(SizeOf(r) * uint64_t(std::max(0, r.DupFiles->dupcount))) : QString();
    default:
      return {};
  }
}

QModelIndex TFileListModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column >= engine::kFileColumnCount) return {};
  if (!parent.isValid())
    return size_t(row) < FRows.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
  // Nesting stops after one level: a member index gets no children even when its record has
  // DupFiles of its own.
  if (parent.internalId() != 0 || row >= MemberRows(Row(parent))) return {};
  // The added 1 keeps owner row 0 apart from id 0, which marks a top-level row; parent() takes it
  // off again.
  return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex TFileListModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == 0) return {};
  return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int TFileListModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return int(std::min<size_t>(FRows.size(), size_t(std::numeric_limits<int>::max())));
  // parent() answers with column 0, so children are reported for that column alone.
  if (parent.internalId() != 0 || parent.column() != 0) return 0;
  return MemberRows(Row(parent));
}

int TFileListModel::columnCount(const QModelIndex& parent) const {
  // Member rows hang under a top-level row's first column and have none of their own.
  return parent.isValid() && parent.internalId() != 0 ? 0 : engine::kFileColumnCount;
}

QVariant TFileListModel::data(const QModelIndex& index, int role) const {
  const TMFT_RECORD* r = Row(index);
  if (!r) return {};
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return CellText(*r, column);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(
          Qt::Alignment((RightAligned(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::FontRole: {
      if (!r->Deleted) return {};
      QFont f;
      f.setStrikeOut(true);
      return f;
    }
    case Qt::ForegroundRole: {
      // Tested first, so a deleted record is red in each column even when it is hidden or
      // compressed. Below, hidden in turn wins over compressed.
      if (r->Deleted) return QColor(Qt::red);
      const QPalette pal = QApplication::palette();
      if (column == engine::fcName || column == engine::fcPath) {
        if (r->DOSAttrib & kAttrHidden)
          return Display.DarkThemeActive ? QColor(0xA0, 0xA0, 0xA0) : pal.color(QPalette::PlaceholderText);
        if (r->DOSAttrib & kAttrCompressed) {
          // On a dark theme the colour is lightened twice; without the callback the palette's
          // highlight serves there too.
          if (!Display.DarkThemeActive || !Display.LightenColor) return pal.color(QPalette::Highlight);
          return FromBgr(Display.LightenColor(Display.LightenColor(0x808000)));
        }
      }
      if (column == engine::fcAllocated && r->DoNotCountFlag) return pal.color(QPalette::PlaceholderText);
      return {};
    }
    case Qt::DecorationRole: {
      if (column != engine::fcName) return {};
      if (r->IsFolder()) {
        QStyle* style = QApplication::style();
        return style ? style->standardIcon(QStyle::SP_DirIcon) : QIcon();
      }
      if (!Display.FileTypeIcon) return {};
      const std::u16string_view name = r->Name();
      // The last dot counts and stays in the key: "a.tar.gz" asks for ".GZ". A name without a dot
      // gets no icon.
      const size_t dot = name.rfind(u'.');
      if (dot == std::u16string_view::npos) return {};
      const QIcon icon = Display.FileTypeIcon(ToQString(name.substr(dot)).toUpper());
      return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::ToolTipRole:
      return {};
    default:
      return {};
  }
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const kTitles[engine::kFileColumnCount] = {
      QUARNEL_TR_NOOP("File Name"), QUARNEL_TR_NOOP("Percent of Drive"), QUARNEL_TR_NOOP("Size"),
      QUARNEL_TR_NOOP("Modified"),  QUARNEL_TR_NOOP("Attributes"),       QUARNEL_TR_NOOP("Allocated"),
      QUARNEL_TR_NOOP("Path"),      QUARNEL_TR_NOOP("Dup Count"),        QUARNEL_TR_NOOP("Dup Size")};
  if (orientation != Qt::Horizontal || section < 0 || section >= engine::kFileColumnCount) return {};
  if (role == Qt::DisplayRole) return Tr(kTitles[section]);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(
        Qt::Alignment((RightAligned(section) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
  return {};
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex& index) const {
  const engine::TMFT_RECORD* r = Row(index);
  if (!r) return Qt::NoItemFlags;
  // Has to agree with rowCount: a member row is a leaf by its position, whatever its record holds.
  // The flag spares the view from asking such rows for children.
  const bool leaf = index.internalId() != 0 || MemberRows(r) == 0;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
         (leaf ? Qt::ItemNeverHasChildren : Qt::NoItemFlags);
}

}  // namespace quarnel::views
