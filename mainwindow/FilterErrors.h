#pragma once
// A filter text that cannot mean what it says is reported instead of being searched as plain
// text: the search box and the scan filter boxes go through ReportFilterError, which marks
// the box and gives the status line's text. GUI thread only.

#include <QString>
#include <initializer_list>

class QLabel;
class QLineEdit;

namespace quarnel::mainwindow {

// The translated text of the first error in filterText (see engine::FindFilterError), or
// empty when it has none.
QString FilterErrorText(const QString& filterText);

// Marks box as holding a filter that cannot be used (tinted, error as its tooltip), or with
// error empty clears an earlier mark. Every filter error a box shows goes through here.
void MarkFilterBox(QLineEdit* box, const QString& error);

// Checks box's text: marks the box (tinted, the error as its tooltip) or clears an earlier
// mark; writes the error into status when there is one and status is given. True when the
// text has no error.
bool ReportFilterError(QLineEdit* box, QLabel* status);
// The same for several boxes: each is marked or cleared; status gets the first error.
bool ReportFilterErrors(std::initializer_list<QLineEdit*> boxes, QLabel* status);

}  // namespace quarnel::mainwindow
