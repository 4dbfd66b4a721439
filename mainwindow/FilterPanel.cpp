// The filter panel under the header: showing it, clearing it, and which of its controls are
// usable. Applying the filter itself is actApplyFilterExecute (MainWindowTree.cpp).
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "mainwindow/FilterErrors.h"
#include "mainwindow/TfrmQuarnelMain.h"

namespace quarnel::mainwindow {

void TfrmQuarnelMain::actFilterScanResultsExecute() {
  setUpdatesEnabled(false);
  const bool show = actFilterScanResults->isChecked();
  panFilter->setVisible(show);
  if (show) edFilterInclude->setFocus();
  setUpdatesEnabled(true);
  SetFileSearchHeightAll();
}

void TfrmQuarnelMain::btnClearFiltersClick() {
  edFilterInclude->clear();
  edFilterExclude->clear();
  edFilterInclude->setFocus();
}

void TfrmQuarnelMain::EnableFilterControls(bool enable, bool all) {
  // The Apply button follows its action.
  actApplyFilter->setEnabled(enable);
  btnApply->setEnabled(enable);
  if (!all) return;
  for (QWidget* w : std::initializer_list<QWidget*>{btnClearFilters, edFilterInclude, edFilterExclude,
                                                    lblFilterInclude, lblFilterExclude, cbFilterInclude,
                                                    cbFilterExclude})
    w->setEnabled(enable);
}

void TfrmQuarnelMain::ShowFilterError(const QString& message) {
  // The message ends in the expression as written between its "/".
  const qsizetype at = message.indexOf(QStringLiteral(": /"));
  const QString expression = at < 0 ? QString() : message.mid(at + 3).chopped(message.endsWith(u'/') ? 1 : 0);
  QLineEdit* marked = nullptr;
  for (QLineEdit* box : {edFilterInclude, edFilterExclude}) {
    const bool holds = !message.isEmpty() && !marked && (expression.isEmpty() || box->text().contains(expression));
    MarkFilterBox(box, holds ? message : QString());
    if (holds) marked = box;
  }
  if (marked && panFilter->isVisible()) marked->setFocus();
}

void TfrmQuarnelMain::WireFilterPanel() {
  actFilterScanResults->setProperty("pending", QVariant());
  actFilterScanResults->setEnabled(true);
  connect(actFilterScanResults, &QAction::triggered, this,
          [this] { Guarded([this] { actFilterScanResultsExecute(); }); });
  connect(btnClearFilters, &QPushButton::clicked, this, [this] { Guarded([this] { btnClearFiltersClick(); }); });
  // Enter in either box applies, as the Apply button would.
  for (QLineEdit* box : {edFilterInclude, edFilterExclude}) {
    connect(box, &QLineEdit::returnPressed, this, [this] {
      if (btnApply->isEnabled()) btnApply->click();
    });
    // A box marked as holding a bad filter follows the typing: the mark stays while the text
    // still cannot be read, and goes once it can.
    connect(box, &QLineEdit::textChanged, this, [box] {
      if (box->property("filterError").toBool()) ReportFilterError(box, nullptr);
    });
  }
  ScanHooks.EnableFilterControls = [this](bool enable, bool all) { EnableFilterControls(enable, all); };
}

}  // namespace quarnel::mainwindow
