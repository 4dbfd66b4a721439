#pragma once
// The file view vstFiles: a flat list over TFileListModel, several rows selectable, sorted by
// the window's rule (a click asks the window, which rebuilds the list or sorts the loaded
// rows). Typing in the list is handed to the search box. GUI thread only.

#include <QTreeView>

#include "views/TDragOut.h"

#include "views/TFileListModel.h"

namespace quarnel::views {

class TFileListView : public QTreeView {
  Q_OBJECT

public:
  explicit TFileListView(QWidget* parent = nullptr);

  TFileListModel& Model() { return *FModel; }
  void SetRowHeight(int height);
  // The sort glyph on the model's sort column.
  void ShowSortIndicator();
  // The records of the selected rows, top to bottom.
  std::vector<engine::PMFT_RECORD> SelectedRecords() const;
  // Typed keys go to the search box only while this holds.
  bool TypingToSearch = true;
  // Drags out of the list go through this hook.
  TDragOut DragOut;

signals:
  void HeaderClicked(int column);
  // Text of a printable key typed into the list.
  void TypedText(const QString& text);
  // The full path of the row under the mouse, or nothing.
  void HotPathChanged(const QString& path);
  // A right click, on a row (onRow, after the selection was settled) or off the rows.
  void PopupRequested(const QPoint& globalPos, bool onRow);

protected:
  void startDrag(Qt::DropActions) override { StartDragOut(*this, DragOut); }
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  TFileListModel* FModel;
  class TFileListDelegate* FDelegate;
  const engine::TMFT_RECORD* FHotRecord = nullptr;
};

}  // namespace quarnel::views
