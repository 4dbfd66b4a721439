/*
 * Turns the filter engine's first parse error into a translated message and shows it on the edit
 * box that holds the text. The box itself carries the mark, as a flag and a saved palette in two
 * dynamic properties, so nothing else has to remember which boxes are marked. A check runs from
 * the box's text through FilterErrorText to MarkFilterBox, and an empty message means no error all
 * the way.
 */
#include "mainwindow/FilterErrors.h"

#include <QLabel>
#include <QLineEdit>
#include <QVariant>

#include "engine/filter/FilterFuncs.h"
#include "mainwindow/Translate.h"

namespace quarnel::mainwindow {

QString FilterErrorText(const QString& filterText) {
  const std::optional<engine::TFilterError> e = engine::FindFilterError(filterText.toStdU16String());
  if (!e) return {};
  // Position counts from 0 and the message from 1: position 4 reads as character 5.
  const QString where = QString::number(e->Position + 1);
  if (e->Kind == engine::TFilterError::BadValue)
    return Translate(QUARNEL_TR_NOOP("Filter error at character %1: no size or date after the comparison"))
        .arg(where);
  return Translate(QUARNEL_TR_NOOP("Filter error at character %1: the regular expression is not valid (%2)"))
      .arg(where, QString::fromStdU16String(e->Detail));
}

void MarkFilterBox(QLineEdit* box, const QString& error) {
  const bool marked = box->property("filterError").toBool();
  if (error.isEmpty()) {
    if (marked) {
      box->setPalette(box->property("filterPalette").value<QPalette>());
      box->setProperty("filterError", false);
    }
    box->setToolTip(QString());
    return;
  }
  if (!marked) {
    // Saved only when going from unmarked to marked; a second error in a row would otherwise save
    // the tinted palette as the one to restore.
    box->setProperty("filterPalette", box->palette());
    // A red tint of the box's own background keeps its text readable in either look.
    QPalette p = box->palette();
    const QColor base = p.color(QPalette::Base);
    const QColor red(220, 40, 40);
    // Seven parts base to three parts red: a white base gives 244 for red and 190 for green and
    // blue.
    const auto mix = [](int a, int b) { return (a * 7 + b * 3) / 10; };
    p.setColor(QPalette::Base, QColor(mix(base.red(), red.red()), mix(base.green(), red.green()),
                                      mix(base.blue(), red.blue())));
    box->setPalette(p);
    box->setProperty("filterError", true);
  }
  box->setToolTip(error);
}

bool ReportFilterError(QLineEdit* box, QLabel* status) {
  const QString error = FilterErrorText(box->text());
  MarkFilterBox(box, error);
  if (error.isEmpty()) return true;
  if (status) {
    status->setText(error);
    status->setToolTip(error);  // a narrow status line may cut it
  }
  return false;
}

bool ReportFilterErrors(std::initializer_list<QLineEdit*> boxes, QLabel* status) {
  bool ok = true;
  // The call stands left of && so that boxes after a bad one are still marked or cleared; they get
  // a null status, which keeps the first error's text.
  for (QLineEdit* box : boxes) ok = ReportFilterError(box, ok ? status : nullptr) && ok;
  return ok;
}

}  // namespace quarnel::mainwindow
