#include "views/TFolderTreeTreemap.h"

#include <QFontMetrics>
#include <QPainter>

#include "engine/records/RecordOps.h"

namespace quarnel::views {

namespace {

QRect ToQRect(const engine::TLabelRect& r) {
  return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

QString NameOf(const engine::TMFT_RECORD& r) {
  const std::u16string_view n = r.Name();
  return QString(reinterpret_cast<const QChar*>(n.data()), qsizetype(n.size()));
}

}  // namespace

bool TFolderTreeTreemap::HasChildNodes(Node item) {
  TTreeNode* n = item.Node;
  if (!n) return false;
  if (!n->KidsMade || n->MoreKids) {
    // Files are most of the nodes: they are never asked to make children.
    if (!n->MayHaveKids) return false;
    if (DrawnFromRecords(*n)) {
      // A group's files are drawn from their records: as many as a million rows would
      // otherwise be made for pixels. Its rows would be the files the filter shows.
      for (engine::PMFT_RECORD c : n->Data.NodeParent->Children())
        if (c && !c->IsFolder() && !c->Filtered) return true;
      return false;
    }
    FModel.MakeChildren(n);
  }
  if (n->Kids.empty()) return false;
  // Levels made under an earlier sort are put in the drawing's order first.
  if (!FModel.InCurrentOrder(n)) FModel.EnsureSorted(n);
  return true;
}

void TFolderTreeTreemap::ListChildren(Node item, std::vector<Node>& kids, std::vector<uint64_t>& sizes) {
  TTreeNode* n = item.Node;
  if (DrawnFromRecords(*n)) {
    for (engine::PMFT_RECORD f :
         FModel.ListGroupFiles(*n, FModel.SortColumn(), FModel.SortDirection() == Qt::DescendingOrder))
      if (Shown(*f, FAllocated)) {
        kids.push_back({nullptr, f});
        sizes.push_back(SizeOf(*f));
      }
    GroupsDrawnUnmade.push_back(n);
    return;
  }
  for (TTreeNode* k : n->Kids) {
    const engine::TMFT_RECORD& r = *k->Data.MFTRec;
    if (Shown(r, FAllocated)) {
      kids.push_back({k, nullptr});
      sizes.push_back(SizeOf(r));
    }
  }
}

void TFolderTreeTreemap::StoreRect(Node item, const engine::TTreemapRect* rect) {
  // A file without a row gets its rectangle when the navigation makes the row.
  if (!item.Node) return;
  std::optional<TTreemapRect>& cached = item.Node->Data.TreemapRect;
  if (!cached) cached.emplace();
  if (!rect) return;
  *cached = *rect;
  item.Node->Data.TreemapStamp = DrawingStamp;
}

void TFolderTreeTreemap::FolderLabel(Node n, const engine::TLabelRect& r) {
  if (!FPainter) return;
  const engine::TMFT_RECORD& rec = n.Record();
  QString caption = NameOf(rec);
  const QChar separator(engine::PathSeparatorOf(rec));
  if (!caption.endsWith(separator)) caption += separator;
  if (FTexts.GetDriveCaption) caption = FTexts.GetDriveCaption(caption);
  QString size = FTexts.FormatSize ? FTexts.FormatSize(SizeOf(rec)) : QString::number(SizeOf(rec));
  size.replace(u' ', u'*');
  DrawWordWiseLabel(*FPainter, ToQRect(r), caption + QStringLiteral(" (") + size + u')');
}

void TFolderTreeTreemap::FileLabel(Node n, const engine::TLabelRect& r) {
  if (!FPainter) return;
  const engine::TMFT_RECORD& rec = n.Record();
  const uint64_t bytes = rec.IsFolder() ? SizeOf(rec) : FAllocated ? rec.AllocSize : rec.FileSize;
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
  t.replace(u'\\', u' ');
  t.replace(u'*', u' ');
  t.replace(u'|', u'\\');
  return t;
}

void DrawWordWiseLabel(QPainter& painter, const QRect& rect, const QString& text) {
  const QString t = WordWiseText(text, painter.fontMetrics(), rect.width());
  painter.save();
  painter.setClipRect(rect);
  painter.drawText(rect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, t);
  painter.restore();
}

}  // namespace quarnel::views
