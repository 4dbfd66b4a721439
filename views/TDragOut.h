#pragma once
// Dragging items out of a view: the view asks its owner for the data when a drag starts and
// hands it to the desktop; whatever the receiver does with it (copy or move), the view keeps
// its rows, as the owner learns of removals from the file system itself. GUI thread only.

#include <QMimeData>
#include <functional>

class QAbstractItemView;

namespace quarnel::views {

struct TDragOut {
  // The dragged items' data, owned by the drag; nullptr: nothing to drag.
  std::function<QMimeData*()> Data;
  // True when the drag starts, false when it has ended.
  std::function<void(bool dragging)> Dragging;
};

// Runs a drag from view with the hook's data; nothing without data.
void StartDragOut(QAbstractItemView& view, const TDragOut& hook);

}  // namespace quarnel::views
