#pragma once
// The file-type list vstExt: a flat list over TExtListModel, one row selected at a time,
// sorted by its own header rule. The window wires the pop-up menus and the look-up timer to
// its signals. GUI thread only.

#include <QTreeView>

#include "views/TExtListModel.h"

namespace quarnel::views {

class TExtListDelegate;

class TExtListView : public QTreeView {
  Q_OBJECT

public:
  explicit TExtListView(QWidget* parent = nullptr);

  TExtListModel& Model() { return *FModel; }
  TExtListDelegate& Delegate() { return *FDelegate; }
  void SetRowHeight(int height);

  // Column 5 is ignored; the sort column reverses; another column sorts ascending for the
  // type name and the extension and descending for the others. Before a sort by type name
  // every name not known yet is looked up at once.
  void vstExtHeaderClick(int column);
  // Sorts the rows and shows the sort glyph.
  void SortList(int column, Qt::SortOrder order);
  // Selects and shows one row (-1: none).
  void SelectRow(int row);
  int SelectedRow() const;

signals:
  // A right click: on a row (now selected) with its number, elsewhere with -1.
  void PopupRequested(int row, const QPoint& globalPos);
  // The sort column changed through the header (the window re-tints the columns).
  void SortColumnChanged();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  TExtListModel* FModel;
  TExtListDelegate* FDelegate;
};

}  // namespace quarnel::views
