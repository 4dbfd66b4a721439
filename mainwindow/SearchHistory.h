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

// Leaving a search or filter box: the text with the blanks around "|" collapsed (what the
// box should now hold). Its trimmed form, unless empty, goes to the top of the history: moved
// there when the history holds it (letter case ignored), else inserted, dropping the oldest
// text while more than 20 items are held so that the clear item stays last.
QString RememberSearchText(QComboBox* combo, const QString& text);

// Moves the item at index to the top of the history.
void MoveSearchTextToTop(QComboBox* combo, int index);

}  // namespace quarnel::mainwindow
