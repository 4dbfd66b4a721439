#include "mainwindow/export/ExportDialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <array>
#include <climits>

#include "app/ui/DialogFont.h"
#include "mainwindow/Translate.h"
#include "mainwindow/export/FormExport.h"
#include "platform/dialogs/TFileDialogs.h"
#include "platform/text/Utf.h"

namespace quarnel::mainwindow {

TfrmExportOptions::TfrmExportOptions(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmExportOptions"));
  setWindowTitle(Translate("Export"));
  auto* layout = new QVBoxLayout(this);

  auto* nameRow = new QHBoxLayout;
  edFilename = new QLineEdit(this);
  edFilename->setObjectName(QStringLiteral("edFilename"));
  edFilename->setMinimumWidth(360);
  btnBrowse = new QPushButton(QStringLiteral("..."), this);
  btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
  nameRow->addWidget(edFilename, 1);
  nameRow->addWidget(btnBrowse);
  layout->addLayout(nameRow);

  auto* selection = new QGroupBox(Translate("Selection"), this);
  auto* sel = new QVBoxLayout(selection);
  rbTreeView = new QRadioButton(Translate("Tree View"), selection);
  rbFileView = new QRadioButton(Translate("File View"), selection);
  rbTreeView->setEnabled(false);
  rbFileView->setEnabled(false);
  cbSelectedOnly = new QCheckBox(Translate("Selected only"), selection);
  lblSelection = new QLabel(selection);
  lblSelection->setTextFormat(Qt::PlainText);
  auto* views = new QHBoxLayout;
  views->addWidget(rbTreeView);
  views->addWidget(rbFileView);
  views->addStretch(1);
  sel->addLayout(views);
  sel->addWidget(cbSelectedOnly);
  sel->addWidget(lblSelection);
  layout->addWidget(selection);

  auto box = [&](const char* name, const char* caption) {
    auto* c = new QCheckBox(Translate(caption), this);
    c->setObjectName(QString::fromLatin1(name));
    layout->addWidget(c);
    return c;
  };
  cbExportFiles = box("cbExportFiles", QUARNEL_TR_NOOP("Export Files"));
  cbExportFolders = box("cbExportFolders", QUARNEL_TR_NOOP("Export Folders"));
  cbExportMFTNo = box("cbExportMFTNo", QUARNEL_TR_NOOP("Export MFT record number"));
  cbExportDates = box("cbExportDates", QUARNEL_TR_NOOP("Export last access and created dates"));
  cbExportFolderSize = box("cbExportFolderSize", QUARNEL_TR_NOOP("Export size of the files in each folder"));
  cbSplitFileNames = box("cbSplitFileNames", QUARNEL_TR_NOOP("Split file names into root, folder, name and extension"));
  cbExportDriveSize = box("cbExportDriveSize", QUARNEL_TR_NOOP("Export drive size information"));
  cbPercentageofParent = box("cbPercentageofParent", QUARNEL_TR_NOOP("Export percentage of parent value"));

  auto* depthRow = new QHBoxLayout;
  depthRow->addWidget(new QLabel(Translate("Max folder depth (0 = no limit):"), this));
  seFolderDepth = new QSpinBox(this);
  seFolderDepth->setObjectName(QStringLiteral("seFolderDepth"));
  // A negative depth is set back to 0.
  seFolderDepth->setRange(0, INT_MAX);
  depthRow->addWidget(seFolderDepth);
  depthRow->addStretch(1);
  layout->addLayout(depthRow);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnOK = new QPushButton(Translate("OK"), this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(Translate("Cancel"), this);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);

  SetValues(TExportOptionsValues{});
  connect(btnOK, &QPushButton::clicked, this, &TfrmExportOptions::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnBrowse, &QPushButton::clicked, this, &TfrmExportOptions::BrowseFileName);
  app::ApplyDialogFont(this);
}

TExportOptionsValues TfrmExportOptions::Values() const {
  TExportOptionsValues v;
  v.ExportFiles = cbExportFiles->isChecked();
  v.ExportFolders = cbExportFolders->isChecked();
  v.ExportMFTNo = cbExportMFTNo->isChecked();
  v.ExportDates = cbExportDates->isChecked();
  v.ExportFolderSize = cbExportFolderSize->isChecked();
  v.SplitFileNames = cbSplitFileNames->isChecked();
  v.ExportDriveSize = cbExportDriveSize->isChecked();
  v.PercentageofParent = cbPercentageofParent->isChecked();
  v.FolderDepth = seFolderDepth->value();
  return v;
}

void TfrmExportOptions::SetValues(const TExportOptionsValues& v) {
  cbExportFiles->setChecked(v.ExportFiles);
  cbExportFolders->setChecked(v.ExportFolders);
  cbExportMFTNo->setChecked(v.ExportMFTNo);
  cbExportDates->setChecked(v.ExportDates);
  cbExportFolderSize->setChecked(v.ExportFolderSize);
  cbSplitFileNames->setChecked(v.SplitFileNames);
  cbExportDriveSize->setChecked(v.ExportDriveSize);
  cbPercentageofParent->setChecked(v.PercentageofParent);
  seFolderDepth->setValue(std::max(0, v.FolderDepth));
}

void TfrmExportOptions::ApplyGivenSwitches(const std::optional<TExportOptionsValues>& fromSwitches,
                                           const std::array<bool, 9>& given) {
  if (!fromSwitches) return;
  const TExportOptionsValues& s = *fromSwitches;
  QCheckBox* boxes[] = {cbExportFolders, cbExportFiles, cbExportMFTNo, cbExportDates,
                        cbExportFolderSize, cbSplitFileNames, cbExportDriveSize, cbPercentageofParent};
  const bool values[] = {s.ExportFolders, s.ExportFiles, s.ExportMFTNo, s.ExportDates,
                         s.ExportFolderSize, s.SplitFileNames, s.ExportDriveSize, s.PercentageofParent};
  for (size_t i = 0; i < 8; ++i)
    if (given[i]) boxes[i]->setChecked(values[i]);
  if (given[8]) seFolderDepth->setValue(std::max(0, s.FolderDepth));
}

void TfrmExportOptions::btnOKClick() {
  if (!cbExportFiles->isChecked() && !cbExportFolders->isChecked()) {
    const QString text = Translate("Choose at least one of Export Files and Export Folders for an export.");
    if (ShowWarning)
      ShowWarning(text);
    else
      QMessageBox::warning(this, windowTitle(), text);
    return;
  }
  accept();
}

void TfrmExportOptions::BrowseFileName() {
  // Both kinds are offered, the last one used first.
  const bool tsv = DefaultExtension.compare(QLatin1String(".tsv"), Qt::CaseInsensitive) == 0;
  std::vector<platform::TFileFilter> filters{{u".csv", {u"*.csv"}}, {u".tsv", {u"*.tsv"}}};
  if (tsv) std::swap(filters[0], filters[1]);
  const platform::TDialogAnswer a = platform::FileDialogs().SaveFile(
      windowTitle().toStdU16String(), platform::Utf16ToUtf8(edFilename->text().toStdU16String()), filters,
      tsv ? u"tsv" : u"csv");
  if (a.status == platform::TDialogAnswer::TStatus::Chosen && !a.path.empty())
    edFilename->setText(QString::fromStdU16String(platform::Utf8ToUtf16(a.path)));
}

TfrmExportTreemap::TfrmExportTreemap(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmExportTreemap"));
  setWindowTitle(Translate("Save Treemap Image as .png file"));
  setMinimumWidth(360);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto* validator = new QIntValidator(this);
  edWidth = new QLineEdit(this);
  edWidth->setObjectName(QStringLiteral("edWidth"));
  edWidth->setValidator(validator);
  edHeight = new QLineEdit(this);
  edHeight->setObjectName(QStringLiteral("edHeight"));
  edHeight->setValidator(validator);
  auto* widthRow = new QHBoxLayout;
  widthRow->addWidget(edWidth);
  Button1 = new QPushButton(QStringLiteral("..."), this);
  widthRow->addWidget(Button1);
  form->addRow(Translate("Width") + u':', widthRow);
  form->addRow(Translate("Height") + u':', edHeight);
  layout->addLayout(form);
  puSizes = new QMenu(this);
  for (const char* preset : kTreemapSizePresets) {
    QAction* a = puSizes->addAction(QString::fromLatin1(preset));
    connect(a, &QAction::triggered, this, [this, a] { ApplyPreset(a->text()); });
  }
  connect(Button1, &QPushButton::clicked, this, [this] { puSizes->popup(QCursor::pos()); });
  cbShadesofGray = new QCheckBox(Translate("Shades of Gray (single color)"), this);
  cbShowFreeSpace = new QCheckBox(Translate("Show Free Space"), this);
  layout->addWidget(cbShadesofGray);
  layout->addWidget(cbShowFreeSpace);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnSave = new QPushButton(Translate("Save"), this);
  btnSave->setDefault(true);
  btnCancel = new QPushButton(Translate("Cancel"), this);
  buttons->addWidget(btnSave);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  connect(btnSave, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  SetValues(TExportTreemapValues{});
  app::ApplyDialogFont(this);
}

TExportTreemapValues TfrmExportTreemap::Values() const {
  return {edWidth->text(), edHeight->text(), cbShadesofGray->isChecked()};
}

void TfrmExportTreemap::SetValues(const TExportTreemapValues& v) {
  edWidth->setText(v.Width);
  edHeight->setText(v.Height);
  cbShadesofGray->setChecked(v.ShadesOfGray);
}

void TfrmExportTreemap::ApplyPreset(const QString& caption) {
  QString text = caption;
  text.remove(u'&');
  const int x = text.indexOf(u'x');
  if (x < 0) return;
  bool ok = false;
  const int w = text.left(x).toInt(&ok);
  if (ok) edWidth->setText(QString::number(w));
  const int h = text.mid(x + 1).toInt(&ok);
  if (ok) edHeight->setText(QString::number(h));
}

int TfrmExportTreemap::WidthValue() const { return edWidth->text().toInt(); }
int TfrmExportTreemap::HeightValue() const { return edHeight->text().toInt(); }

}  // namespace quarnel::mainwindow
