#include "mainwindow/SearchHistory.h"

#include <QComboBox>
#include <algorithm>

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
  int n = stored ? stored->trimmed().toInt(&ok) : 0;
  if (!ok) n = 0;
  // The count is the file's word: a damaged one must not make thousands of empty items.
  n = std::clamp(n, 0, 19);  // 19 texts and the clear item fill the 20 places
  for (int k = n; k >= 1; --k) {
    const QString value = read(entryKey + QString::number(k)).value_or(QString());
    const std::u16string decoded = platform::DecodeIniString(value.toStdU16String());
    combo->insertItem(0, QString::fromStdU16String(decoded));
  }
  combo->setMaxVisibleItems(combo->count());
  combo->setCurrentIndex(-1);
}

}  // namespace quarnel::mainwindow
