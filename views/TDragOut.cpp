#include "views/TDragOut.h"

#include <QAbstractItemView>
#include <QDrag>

namespace quarnel::views {

void StartDragOut(QAbstractItemView& view, const TDragOut& hook) {
  QMimeData* data = hook.Data ? hook.Data() : nullptr;
  if (!data) return;
  auto* drag = new QDrag(&view);
  drag->setMimeData(data);
  if (hook.Dragging) hook.Dragging(true);
  // The receiver picks copy, move or link; QAbstractItemView's own drag would remove the rows
  // after a move, which the file system, not the view, decides.
  drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
  if (hook.Dragging) hook.Dragging(false);
}

}  // namespace quarnel::views
