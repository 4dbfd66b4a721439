/*
 * Turns a TTweakValues into check boxes and number fields, and back again. The constructor fills
 * each control before connecting it to Changed, so only later edits enable OK. Nothing is applied
 * here: the caller's values stay as they are, and Values builds a fresh set from the controls.
 */
#include "mainwindow/TfrmTweaks.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

#include "app/ui/DialogFont.h"
#include "mainwindow/Translate.h"

namespace quarnel::mainwindow {

TfrmTweaks::TfrmTweaks(QWidget* owner, const TTweakValues& v) : QDialog(owner) {
  setObjectName(QStringLiteral("frmTweaks"));
  setWindowTitle(Translate("Tweaks"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* layout = new QVBoxLayout(this);
  // Creates, fills and places one check box. Each call appends to the layout at once, so the order
  // of the calls below is the order on screen. The caption arrives as a variable, which is why the
  // literals are marked with QUARNEL_TR_NOOP where they are written.
  auto box = [&](const char* name, const char* caption, bool checked) {
    auto* b = new QCheckBox(Translate(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setChecked(checked);
    layout->addWidget(b);
    // Connected after setChecked on purpose: Changed uses btnOK, which does not exist yet at this
    // point, so a signal from the initial value would reach an unset pointer.
    connect(b, &QCheckBox::toggled, this, &TfrmTweaks::Changed);
    return b;
  };
  cbEnableDragDrop = box("cbEnableDragDrop", QUARNEL_TR_NOOP("Enable drag/drop"), v.EnableDragDrop);
  cbEnableDoubleClickOpen =
      box("cbEnableDoubleClickOpen", QUARNEL_TR_NOOP("Open file on double click"), v.EnableDoubleClickOpen);
  cbMonitorFileSystemForchanges = box("cbMonitorFileSystemForchanges",
                                      QUARNEL_TR_NOOP("Monitor file system for changes"),
                                      v.MonitorFileSystemForChanges);
  cbShowMaxModifiedDate = box(
      "cbShowMaxModifiedDate",
      QUARNEL_TR_NOOP("Show max modified date of all sub folders/files as folder's last modified date"),
      v.ShowMaxModifiedDate);
  cbScanMFTifPossible = box("cbScanMFTifPossible",
                            QUARNEL_TR_NOOP("Scan MFT (if possible) when a folder is selected for analysis"),
                            v.FullScanNtfsIfPossible);
  lblScanMFTIfPossible = new QLabel(
      Translate("A folder on an NTFS drive with raw access is then read through the drive's file table, "
                "which is much faster, and copied out of it."),
      this);
  lblScanMFTIfPossible->setWordWrap(true);
  // The left margin sets the explanation in under the check box it belongs to.
  lblScanMFTIfPossible->setContentsMargins(20, 0, 0, 0);
  layout->addWidget(lblScanMFTIfPossible);
  cbQuarnelClassicTheme = box("cbQuarnelClassicTheme", QUARNEL_TR_NOOP("Use Quarnel classic theme"), v.UseClassicTheme);
  // The two grid options are stored as numbers, and a value above 0 counts as on.
  cbShowHorizontalLines =
      box("cbShowHorizontalLines", QUARNEL_TR_NOOP("Show horizontal lines in grids"), v.TreeHorizontalLines > 0);
  cbAltRowColors = box("cbAltRowColors", QUARNEL_TR_NOOP("Alternate row colors"), v.TreeAltRowColors > 0);
  cbGradientEnabled =
      box("cbGradientEnabled", QUARNEL_TR_NOOP("Enable gradient colors in treemap"), v.GradientEnabled);

  auto* numbers = new QFormLayout;
  edDecimalPlaces = new QSpinBox(this);
  edDecimalPlaces->setObjectName(QStringLiteral("edDecimalPlaces"));
  // The range comes before the value, so a stored number outside it is pulled to the nearest end:
  // 7 decimals become 4.
  edDecimalPlaces->setRange(0, 4);
  edDecimalPlaces->setValue(v.TreeDecimals);
  edFileNodeMinGroupSize = new QSpinBox(this);
  edFileNodeMinGroupSize->setObjectName(QStringLiteral("edFileNodeMinGroupSize"));
  // No negative group size: the box does not take one.
  edFileNodeMinGroupSize->setRange(0, INT_MAX);
  // Must follow setRange. A new QSpinBox stops at 99, so a stored size of 500 would otherwise be
  // cut to 99.
  edFileNodeMinGroupSize->setValue(v.FileNodeMinGroupSize);
  numbers->addRow(Translate("Number of Decimal places to display") + u':', edDecimalPlaces);
  numbers->addRow(Translate("File group minimum size (set to 0 to disable file grouping)") + u':',
                  edFileNodeMinGroupSize);
  layout->addLayout(numbers);
  // Both number fields already hold their start values here, so filling them does not count as a
  // change.
  connect(edDecimalPlaces, &QSpinBox::valueChanged, this, &TfrmTweaks::Changed);
  connect(edFileNodeMinGroupSize, &QSpinBox::valueChanged, this, &TfrmTweaks::Changed);

  btnOK = new QPushButton(Translate("OK"), this);
  btnCancel = new QPushButton(Translate("Cancel"), this);
  btnOK->setDefault(true);
  btnOK->setEnabled(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  app::ApplyDialogFont(this);
}

// Shared by the check boxes and number fields. It does not compare with the start values: ticking
// a box and clearing it again leaves OK enabled.
void TfrmTweaks::Changed() {
  changeflag = true;
  btnOK->setEnabled(true);
}

// Works at any time after construction, since it only reads the controls. Numbers pulled into
// range by the spin boxes come back in their corrected form.
TTweakValues TfrmTweaks::Values() const {
  TTweakValues v;
  v.EnableDragDrop = cbEnableDragDrop->isChecked();
  v.EnableDoubleClickOpen = cbEnableDoubleClickOpen->isChecked();
  v.MonitorFileSystemForChanges = cbMonitorFileSystemForchanges->isChecked();
  v.ShowMaxModifiedDate = cbShowMaxModifiedDate->isChecked();
  v.FullScanNtfsIfPossible = cbScanMFTifPossible->isChecked();
  v.UseClassicTheme = cbQuarnelClassicTheme->isChecked();
  // Writes back exactly 1 or 0, so a stored 3 that showed as checked returns as 1.
  v.TreeHorizontalLines = cbShowHorizontalLines->isChecked() ? 1 : 0;
  v.TreeAltRowColors = cbAltRowColors->isChecked() ? 1 : 0;
  v.GradientEnabled = cbGradientEnabled->isChecked();
  v.TreeDecimals = edDecimalPlaces->value();
  v.FileNodeMinGroupSize = edFileNodeMinGroupSize->value();
  return v;
}

}  // namespace quarnel::mainwindow
