#pragma once
// The search and filter history combos: up to 20 texts, the last item always the
// clear-history item (item value 1). GUI thread only.

#include <QString>
#include <functional>
#include <optional>

class QComboBox;

namespace quarnel::mainwindow {

QString ClearHistoryText();

// Empties the combo back to its clear-history item alone.
void ResetSearchHistory(QComboBox* combo);

// Fills the combo from the stored count and entries (countKey, entryKey + 1..n), each
// decoded from the settings-string form; entry 1 ends up first.
void LoadSearchHistory(QComboBox* combo, const QString& countKey, const QString& entryKey,
                       const std::function<std::optional<QString>(const QString& key)>& read);

}  // namespace quarnel::mainwindow
