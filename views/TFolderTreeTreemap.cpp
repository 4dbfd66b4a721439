/*
 * Feeds a treemap walk with items, sizes, colours and labels taken from the folder tree. For an
 * item the walk asks HasChildNodes, then ListChildren; both take the item's rows when UsesRows
 * allows it and otherwise share one record listing through Listed. StoreRect hands rectangles back
 * to rows. Fork makes a walker with its own scratch, colour cache and skip count, and Join brings
 * its results back. The functions at the end shorten and paint the label texts.
 */
#include "views/TFolderTreeTreemap.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "engine/records/RecordOps.h"

namespace quarnel::views {

namespace {

// QRect's corner constructor takes the last pixel inside, while right and bottom here lie one past
// it: left 10 and right 30 give a width of 20.
QRect ToQRect(const engine::TLabelRect& r) {
  return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

QString NameOf(const engine::TMFT_RECORD& r) {
  const std::u16string_view n = r.Name();
  return QString(reinterpret_cast<const QChar*>(n.data()), qsizetype(n.size()));
}

}  // namespace

// Remembers one listing. The span lives in FScratch, so a call for another item ends the previous
// one: finish reading it first. n must not be empty, as its lister is dereferenced.
std::span<const TFolderTreeModel::TRecordKid> TFolderTreeTreemap::Listed(Node n) {
  if (FListedFor.Node == n.Node && FListedFor.Rec == n.Rec && FListedFor.Group == n.Group && FListedFor)
    return FListed;
  FListedFor = n;
  FListed = FModel.ListRecordLevel(*n.Lister(), n.IsGroup(), FColumn, FDescending, FScratch);
  return FListed;
}

// A partly made level does not qualify: its waiting rows would be missing from the layout.
bool TFolderTreeTreemap::UsesRows(const TTreeNode* n) const {
  return n && n->KidsMade && !n->MoreKids && FModel.InCurrentOrder(n);
}

// True does not promise that ListChildren adds anything: children of size zero count here but are
// dropped there.
bool TFolderTreeTreemap::HasChildNodes(Node n) {
  if (!n) return false;
  if (UsesRows(n.Node)) return !n.Node->Kids.empty();
  const engine::TMFT_RECORD* lister = n.Lister();
  // Files are most of the items: they have no children to list.
  if (!lister || lister->Children().empty()) return false;
  return !Listed(n).empty();
}

// Appends to kids and sizes in step, so kids[i] has the size sizes[i]; neither is cleared first.
void TFolderTreeTreemap::ListChildren(Node n, std::vector<Node>& kids, std::vector<uint64_t>& sizes) {
  if (UsesRows(n.Node)) {
    // Rows made already, in the drawing's order: they take their rectangles now.
    for (TTreeNode* k : n.Node->Kids) {
      // Group stays false even for a file-group row: its own record carries the totals, whereas
      // true would make SizeOf read a folder's ThisFolder totals.
      const TFolderTreeModel::TRecordKid asKid{k->Data.MFTRec, false};
      if (Shown(asKid, FAllocated)) {
        kids.push_back({k, nullptr});
        sizes.push_back(SizeOf(asKid, FAllocated));
      }
    }
    LevelsOfRows.push_back(n.Node);
    return;
  }
  for (const TFolderTreeModel::TRecordKid& k : Listed(n))
    if (Shown(k, FAllocated)) {
      kids.push_back({nullptr, k.Record, k.Group});
      sizes.push_back(SizeOf(k, FAllocated));
      // The walk soon asks each child for its children or its name: start those loads now.
      __builtin_prefetch(k.Record->Folder ? static_cast<const void*>(k.Record->Folder) : k.Record->Filename);
    }
}

void TFolderTreeTreemap::StoreRect(Node n, const engine::TTreemapRect* rect) {
  // An item without a row gets its rectangle when the row is made.
  if (!n.Node) return;
  std::optional<TTreemapRect>& cached = n.Node->Data.TreemapRect;
  // Without a rect the row still gets a rectangle, but an earlier one keeps its values and its old
  // stamp, which tells it from this drawing's.
  if (!cached) cached.emplace();
  if (!rect) return;
  *cached = *rect;
  n.Node->Data.TreemapStamp = DrawingStamp;
}

uint32_t TFolderTreeTreemap::FileColor(Node n) {
  const engine::TMFT_RECORD& r = n.Shown();
  return FChoice ? engine::GetFileColor(r.Name(), *FChoice, FCache) : FColor(r);
}

void TFolderTreeTreemap::Skipped(Node n) {
  if (n.IsGroup()) return;
  const engine::TMFT_RECORD& r = n.Shown();
  // The item itself is the 1: 12 files and 3 folders give 16. Negative counts are raised to 0
  // before the cast, which would turn -1 into a huge number.
  const uint64_t records =
      uint64_t(std::max(0, r.SubFoldersNumFiles())) + uint64_t(std::max(0, r.SubFoldersNumDirs())) + 1;
  if (FIsFork)
    FSkipped += records;
  else if (OnSkipped)
    OnSkipped(records);
}

// OnSkipped and the painter are not passed on, so a fork sums its skips in FSkipped and paints no
// labels.
TFolderTreeTreemap TFolderTreeTreemap::Fork() const {
  TFolderTreeTreemap fork(FModel, FAllocated, FColor, FChoice);
  fork.FColumn = FColumn;
  fork.FDescending = FDescending;
  fork.DrawingStamp = DrawingStamp;
  fork.FIsFork = true;
  return fork;
}

// Takes no lock, so the fork must have finished its walk. The count is zeroed as it is reported,
// so joining again does not report it twice.
void TFolderTreeTreemap::Join(TFolderTreeTreemap& fork) {
  if (fork.FSkipped && OnSkipped) OnSkipped(std::exchange(fork.FSkipped, 0));
  LevelsOfRows.insert(LevelsOfRows.end(), fork.LevelsOfRows.begin(), fork.LevelsOfRows.end());
  fork.LevelsOfRows.clear();
}

void TFolderTreeTreemap::FolderLabel(Node n, const engine::TLabelRect& r) {
  if (!FPainter) return;
  const engine::TMFT_RECORD& rec = n.Shown();
  QString caption = NameOf(rec);
  const QChar separator(engine::PathSeparatorOf(rec));
  if (!caption.endsWith(separator)) caption += separator;
  if (FTexts.GetDriveCaption) caption = FTexts.GetDriveCaption(caption);
  const uint64_t bytes = SizeOf({&rec, false}, FAllocated);
  QString size = FTexts.FormatSize ? FTexts.FormatSize(bytes) : QString::number(bytes);
  size.replace(u' ', u'*');
  DrawWordWiseLabel(*FPainter, ToQRect(r), caption + QStringLiteral(" (") + size + u')');
}

void TFolderTreeTreemap::FileLabel(Node n, const engine::TLabelRect& r) {
  if (!FPainter) return;
  const engine::TMFT_RECORD& rec = n.Shown();
  // A group below the first item shows its folder's own files.
  const uint64_t bytes = !n.Node && n.Group ? SizeOf({&rec, true}, FAllocated)
                         : rec.IsFolder()   ? SizeOf({&rec, false}, FAllocated)
                         : FAllocated       ? rec.AllocSize
                                            : rec.FileSize;
  const QString size = FTexts.FormatSize ? FTexts.FormatSize(bytes) : QString::number(bytes);
  const QRect rect = ToQRect(r);
  const TFileLabelText label = FileLabelText(NameOf(rec), size, FPainter->fontMetrics(), rect);
  FPainter->save();
  FPainter->setClipRect(rect);
  FPainter->drawText(rect,
                     Qt::AlignVCenter | Qt::AlignLeft | (label.wrap ? Qt::TextWordWrap : Qt::TextSingleLine),
                     label.text);
  FPainter->restore();
}

TFileLabelText FileLabelText(const QString& name, const QString& size, const QFontMetrics& metrics,
                             const QRect& rect) {
  const QString text = name + QStringLiteral(" (") + size + u')';
  if (metrics.boundingRect(rect, Qt::AlignLeft | Qt::TextWordWrap, text).height() <= rect.height())
    return {text, true};
  // Too long even wrapped: shortened in the middle, so that the size stays whole at the end.
  QString starred = size;
  starred.replace(u' ', u'*');
  return {WordWiseText(name + QStringLiteral(" (") + starred + u')', metrics, rect.width()), false};
}

QString PathEllipsis(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const qsizetype cut = text.lastIndexOf(u'\\');
  const QString tail = cut < 0 ? QString() : text.mid(cut);
  const QString dots = QStringLiteral("...");
  if (metrics.horizontalAdvance(dots + tail) > width) {
    // Not even the last part fits: it is shortened at its end.
    return metrics.elidedText(tail.isEmpty() ? text : dots + tail, Qt::ElideRight, width);
  }
  // The longest head that still fits in front of "..." and the tail.
  const QString head = cut < 0 ? text : text.left(cut);
  // The first lo characters are known to fit, starting from none, which was checked above. mid
  // rounds up so the loop ends: with lo 4 and hi 5, rounding down would try 4 forever.
  qsizetype lo = 0, hi = head.size();
  while (lo < hi) {
    const qsizetype mid = (lo + hi + 1) / 2;
    if (metrics.horizontalAdvance(head.left(mid) + dots + tail) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return head.left(lo) + dots + tail;
}

QString WordWiseText(const QString& text, const QFontMetrics& metrics, int width) {
  QString t = text;
  t.replace(u'\\', u'|');
  t.replace(u' ', u'\\');
  t = PathEllipsis(t, metrics, width);
  // Blanks come back before the real backslashes do; the other way round, those would turn into
  // blanks too.
  t.replace(u'\\', u' ');
  t.replace(u'*', u' ');
  t.replace(u'|', u'\\');
  return t;
}

void DrawWordWiseLabel(QPainter& painter, const QRect& rect, const QString& text) {
  const QString t = WordWiseText(text, painter.fontMetrics(), rect.width());
  // The clip replaces the painter's own, so it is saved and restored around the text.
  painter.save();
  painter.setClipRect(rect);
  painter.drawText(rect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, t);
  painter.restore();
}

}  // namespace quarnel::views
