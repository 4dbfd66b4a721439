/*
 * Edits a working copy of the colour settings and returns it through Values, leaving the caller's
 * values untouched. The current row of clPalette ties the parts together: selecting a row loads
 * its colour into the embedded picker, a change in the picker writes back to FPalette and repaints
 * that row's swatch, and entering an extension field selects the matching row. FMovingPicker marks
 * the moments when the code itself moves the picker, so that those changes are not taken for
 * edits. Only the theme acts outside the dialog before OK, through the FPreview callback.
 */
#include "mainwindow/TfrmSetColors.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ui/DialogFont.h"
#include "mainwindow/QtColor.h"
#include "mainwindow/Translate.h"
#include "mainwindow/TreemapPalette.h"

namespace quarnel::mainwindow {

// The extern declaration in the header gives this constant external linkage; a namespace-level
// const would otherwise be local to this source. The bytes run blue, green, red, so 0xEECC88 has
// red 0x88, green 0xCC and blue 0xEE.
const engine::TTM_PALLETE kColorBlindPalette = {0xEECC88, 0x99AA44, 0x882233, 0x337711, 0x339999,
                                                0x77CCDD, 0x7766CC, 0x9944AA, 0x552288, 0x202020,
                                                0x202020, 0x202020, 0x202020};

TfrmSetColors::TfrmSetColors(QWidget* owner, const TColorValues& v, std::function<void(int)> previewTheme)
    : QDialog(owner), FPreview(std::move(previewTheme)) {
  setObjectName(QStringLiteral("frmSetColors"));
  setWindowTitle(Translate("Colors"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  cbTheme = new QComboBox(this);
  cbTheme->setObjectName(QStringLiteral("cbTheme"));
  cbTheme->addItems({Translate("Auto"), Translate("Light"), Translate("Dark")});
  // Set before the signal is connected further down, so opening the dialog does not trigger a
  // preview. A value out of range goes to the nearest end: 7 selects Dark.
  cbTheme->setCurrentIndex(std::clamp(v.UITheme, 0, 2));
  rbSize = new QRadioButton(Translate("Size"), this);
  rbExtension = new QRadioButton(Translate("Extension"), this);
  auto* colorBy = new QButtonGroup(this);
  colorBy->addButton(rbSize);
  colorBy->addButton(rbExtension);
  (v.ColorBySize ? rbSize : rbExtension)->setChecked(true);

  clPalette = new QListWidget(this);
  clPalette->setObjectName(QStringLiteral("clPalette"));
  clPalette->setIconSize(QSize(28, 14));
  lblExtensions = new QLabel(Translate("File Extension(s)") + u':', this);
  auto* extensions = new QGridLayout;
  extensions->addWidget(lblExtensions, 0, 0, 1, 2);
  for (int i = 0; i < 13; ++i) {
    clPalette->addItem(QString::number(i + 1));
    edExt[i] = new QLineEdit(this);
    edExt[i]->setObjectName(QStringLiteral("edExt") + QString::number(i + 1));
    edExt[i]->setText(QString::fromStdU16String(v.Extensions[size_t(i)]));
    edExt[i]->setCursorPosition(0);
    // Room for a list of a dozen extensions.
    edExt[i]->setMinimumWidth(edExt[i]->fontMetrics().horizontalAdvance(QStringLiteral("mkv,mp4,mpeg,mpg,mov,ogm")));
    // The thirteenth colour is for every other file: it has no list.
    if (i == 12) {
      // The hidden field still exists, so loops over the 13 fields need no special case, but it
      // gets no label, no place in the grid and no signals.
      edExt[i]->hide();
      continue;
    }
    extensions->addWidget(new QLabel(QString::number(i + 1), this), i + 1, 0);
    extensions->addWidget(edExt[i], i + 1, 1);
    connect(edExt[i], &QLineEdit::selectionChanged, this, [this, i] { SelectEntry(i); });
    connect(edExt[i], &QLineEdit::cursorPositionChanged, this, [this, i] {
      // The cursor also moves when btnDefaultExtClick rewrites the fields. Without the focus check
      // each rewrite could drag the palette selection along.
      if (edExt[i]->hasFocus()) SelectEntry(i);
    });
  }

  // The picker edits the selected entry; its own buttons would close nothing here.
  slh = new QColorDialog(this);
  slh->setObjectName(QStringLiteral("slh"));
  // Qt::Widget turns the dialog into an ordinary child that can sit in the layout. That needs Qt's
  // own picker, since a native one cannot be embedded.
  slh->setWindowFlags(Qt::Widget);
  slh->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
  connect(slh, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
    const int row = clPalette->currentRow();
    // Ignores changes made by the code itself, and those made while no row is selected, when there
    // is no entry to write to.
    if (FMovingPicker || row < 0) return;
    FPalette[size_t(row)] = QColorToTColor(c);
    PaintEntry(row);
  });
  connect(clPalette, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row < 0) return;
    // setCurrentColor emits currentColorChanged. The flag stops that handler from writing the
    // colour just loaded back into the palette.
    FMovingPicker = true;
    slh->setCurrentColor(TColorToQColor(FPalette[size_t(row)]));
    FMovingPicker = false;
    // Moves on to the entry's extension list where one can be edited. Row 12 has none to show, and
    // a field that already has the focus, such as the one whose click selected this row, is left
    // alone.
    if (row < 12 && rbExtension->isChecked() && edExt[row]->isEnabled() && !edExt[row]->hasFocus())
      edExt[row]->setFocus();
  });

  btnDefault = new QPushButton(Translate("Default"), this);
  btnColorBlind = new QPushButton(Translate("Color Blind"), this);
  btnDefaultExt = new QPushButton(Translate("Default"), this);
  btnDefaultExt->setObjectName(QStringLiteral("btnDefaultExt"));
  btnOK = new QPushButton(Translate("OK"), this);
  btnCancel = new QPushButton(Translate("Cancel"), this);
  btnOK->setDefault(true);
  connect(btnDefault, &QPushButton::clicked, this, &TfrmSetColors::btnDefaultClick);
  connect(btnColorBlind, &QPushButton::clicked, this, &TfrmSetColors::btnColorBlindClick);
  connect(btnDefaultExt, &QPushButton::clicked, this, &TfrmSetColors::btnDefaultExtClick);
  // One connection is enough: the two buttons exclude each other, so choosing rbExtension also
  // toggles rbSize.
  connect(rbSize, &QRadioButton::toggled, this, &TfrmSetColors::rbSizeClick);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cbTheme, &QComboBox::currentIndexChanged, this, [this](int theme) {
    if (FPreview) FPreview(theme);
  });

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(Translate("UI Theme") + u':', this));
  top->addWidget(cbTheme);
  top->addSpacing(24);
  top->addWidget(new QLabel(Translate("Color By") + u':', this));
  top->addWidget(rbSize);
  top->addWidget(rbExtension);
  top->addStretch();
  auto* paletteColumn = new QVBoxLayout;
  paletteColumn->addWidget(new QLabel(Translate("Color") + u':', this));
  paletteColumn->addWidget(clPalette, 1);
  paletteColumn->addWidget(btnDefault);
  paletteColumn->addWidget(btnColorBlind);
  auto* extColumn = new QVBoxLayout;
  extColumn->addLayout(extensions);
  extColumn->addWidget(btnDefaultExt);
  extColumn->addStretch();
  auto* middle = new QHBoxLayout;
  middle->addLayout(paletteColumn);
  middle->addWidget(slh, 1);
  middle->addLayout(extColumn, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(middle, 1);
  layout->addLayout(buttons);

  app::ApplyDialogFont(this);
  // The order matters: SetPalette fills FPalette and the swatches, and only then does SelectEntry
  // pick the first row, whose handler reads FPalette to set the picker.
  SetPalette(v.Palette);
  rbSizeClick();
  SelectEntry(0);
}

// Redraws one swatch from FPalette, so the palette entry must be updated before the call.
void TfrmSetColors::PaintEntry(int index) {
  QPixmap swatch(clPalette->iconSize());
  swatch.fill(TColorToQColor(FPalette[size_t(index)]));
  // The selected entry shows its true colour: a style tints selected icons with the highlight.
  QIcon icon(swatch);
  icon.addPixmap(swatch, QIcon::Selected);
  clPalette->item(index)->setIcon(icon);
}

void TfrmSetColors::SetPalette(const engine::TTM_PALLETE& palette) {
  FPalette = palette;
  for (int i = 0; i < 13; ++i) PaintEntry(i);
  // The picker follows the selected entry's new colour.
  const int row = clPalette->currentRow();
  // Replacing the palette does not change the current row, so currentRowChanged will not fire and
  // the picker has to be moved here.
  if (row >= 0) {
    FMovingPicker = true;
    slh->setCurrentColor(TColorToQColor(FPalette[size_t(row)]));
    FMovingPicker = false;
  }
}

// Indexes outside 0 to 12 are ignored. The test for the current row avoids needless work when a
// field reports several cursor moves in the same entry.
void TfrmSetColors::SelectEntry(int index) {
  if (index >= 0 && index < 13 && clPalette->currentRow() != index) clPalette->setCurrentRow(index);
}

void TfrmSetColors::btnDefaultClick() { SetPalette(DefaultTreemapPalette()); }
void TfrmSetColors::btnColorBlindClick() { SetPalette(kColorBlindPalette); }

// Replaces the texts of the fields only; the colours stay. Moving the cursor to 0 shows the start
// of a long list.
void TfrmSetColors::btnDefaultExtClick() {
  const engine::TTM_FILEEXTENSIONS defaults = engine::DefaultFileExtensions();
  for (int i = 0; i < 13; ++i) {
    edExt[i]->setText(QString::fromStdU16String(defaults[size_t(i)]));
    edExt[i]->setCursorPosition(0);
  }
}

// Extension lists have no effect when colouring by size, so their controls are greyed out; the
// texts stay and are still returned by Values.
void TfrmSetColors::rbSizeClick() {
  const bool byExtension = rbExtension->isChecked();
  lblExtensions->setEnabled(byExtension);
  for (QLineEdit* e : edExt) e->setEnabled(byExtension);
  btnDefaultExt->setEnabled(byExtension);
}

// Reads the controls at the time of the call. A theme box without a selection, index -1, counts as
// 0 (auto). The thirteenth extension list is not copied and keeps its default from TColorValues.
TColorValues TfrmSetColors::Values() const {
  TColorValues v;
  v.UITheme = std::max(0, cbTheme->currentIndex());
  v.ColorBySize = rbSize->isChecked();
  v.Palette = FPalette;
  for (int i = 0; i < 12; ++i) v.Extensions[size_t(i)] = edExt[i]->text().toStdU16String();
  return v;
}

}  // namespace quarnel::mainwindow
