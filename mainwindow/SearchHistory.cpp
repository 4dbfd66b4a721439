/*
 * Keeps recently used search and filter texts in a combo box, newest first, with a clear-history
 * item at the end. The item's value 1, not its translated caption, marks it. Loading resets the
 * combo and puts the stored texts in front of that item; remembering a text later moves or inserts
 * it at the top. The functions leave no item selected after changing the list.
 */
#include "mainwindow/SearchHistory.h"

#include <QComboBox>
#include <algorithm>

#include "engine/filter/FilterFuncs.h"
#include "mainwindow/Translate.h"
#include "platform/text/IniString.h"

namespace quarnel::mainwindow {

QString ClearHistoryText() { return u'<' + Translate("Clear History") + u'>'; }

void ResetSearchHistory(QComboBox* combo) {
  combo->clear();
  combo->addItem(ClearHistoryText(), 1);
  combo->setCurrentIndex(-1);
}

void LoadSearchHistory(QComboBox* combo, const QString& countKey, const QString& entryKey,
                       const std::function<std::optional<QString>(const QString& key)>& read) {
  ResetSearchHistory(combo);
  bool ok = false;
  const std::optional<QString> stored = read(countKey);
  // A missing or unreadable count becomes 0, which leaves the clear item alone.
  int n = stored ? stored->trimmed().toInt(&ok) : 0;
  if (!ok) n = 0;
  // The count is the file's word: a damaged one must not make thousands of empty items.
  n = std::clamp(n, 0, 19);  // 19 texts and the clear item fill the 20 places
  // Counts down because each text goes in at the top: with n = 3 the inserts 3, 2, 1 leave the
  // order 1, 2, 3, clear item.
  for (int k = n; k >= 1; --k) {
    const QString value = read(entryKey + QString::number(k)).value_or(QString());
    const std::u16string decoded = platform::DecodeIniString(value.toStdU16String());
    combo->insertItem(0, QString::fromStdU16String(decoded));
  }
  combo->setMaxVisibleItems(combo->count());
  combo->setCurrentIndex(-1);
}

QString RememberSearchText(QComboBox* combo, const QString& text) {
  const QString normal = QString::fromStdU16String(engine::NormalizeFilterSeparators(text.toStdU16String()));
  const QString trimmed = normal.trimmed();
  if (trimmed.isEmpty()) return normal;
  int found = -1;
  for (int i = 0; i < combo->count(); ++i)
    if (combo->itemData(i).toInt() != 1 && combo->itemText(i).compare(trimmed, Qt::CaseInsensitive) == 0) {
      found = i;
      break;
    }
  if (found < 0) {
    // The clear item sits at count - 1, so count - 2 is the oldest text: with 21 items, index 19
    // goes.
    combo->insertItem(0, trimmed);
    while (combo->count() > 20) combo->removeItem(combo->count() - 2);
  } else if (found > 0) {
    MoveSearchTextToTop(combo, found);
  }
  combo->setMaxVisibleItems(combo->count());
  combo->setCurrentIndex(-1);
  return normal;
}

void MoveSearchTextToTop(QComboBox* combo, int index) {
  // Index 0 is already at the top, and the clear item must stay last.
  if (index <= 0 || index >= combo->count() || combo->itemData(index).toInt() == 1) return;
  const QString text = combo->itemText(index);
  combo->removeItem(index);
  combo->insertItem(0, text);
  combo->setCurrentIndex(-1);
}

}  // namespace quarnel::mainwindow
