/*
 * Walks a widget tree from the top down, changing the font family where a widget has its own font
 * and then bringing the headers of item views into line.
 */
#include "app/ui/DialogFont.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

namespace quarnel::app {

void ApplySegoeFont(QWidget* control) {
  // Setting a font on a widget without its own would stop it following its parent's family.
  if (!control || !control->testAttribute(Qt::WA_SetFont)) return;
  QFont font = control->font();
  // Only the family is replaced; size, weight and style stay.
  font.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  control->setFont(font);
}

void ApplyDialogFont(QWidget* control) {
  if (!control) return;
  ApplySegoeFont(control);
  if (auto* tree = qobject_cast<QTreeView*>(control)) {
    tree->header()->setFont(tree->font());
  } else if (auto* table = qobject_cast<QTableView*>(control)) {
    table->horizontalHeader()->setFont(table->font());
  }
  // Direct children suffice because the recursion reaches the deeper ones; a full search would
  // visit those repeatedly.
  for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) ApplyDialogFont(child);
}

}  // namespace quarnel::app
