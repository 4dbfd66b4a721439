#pragma once
// The Colors dialog: the look of the window (auto, light, dark, previewed at once), whether the
// treemap colours files by size rank or by extension list, the 13 palette colours and the
// extension list of each. Handed the current values, gives them back on OK. GUI thread only;
// one showing.

#include <QDialog>
#include <functional>

#include "engine/treemap/TreemapColors.h"

class QButtonGroup;
class QColorDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace quarnel::mainwindow {

struct TColorValues {
  int UITheme = 0;  // 0 auto, 1 light, 2 dark
  bool ColorBySize = true;
  engine::TTM_PALLETE Palette{};
  engine::TTM_FILEEXTENSIONS Extensions;
};

// The colour-blind palette of the Colors dialog (0x00BBGGRR).
extern const engine::TTM_PALLETE kColorBlindPalette;

class TfrmSetColors : public QDialog {
  Q_OBJECT

public:
  // previewTheme applies a look at once while the dialog is open (the window's own).
  TfrmSetColors(QWidget* owner, const TColorValues& values, std::function<void(int theme)> previewTheme);
  TColorValues Values() const;

  // Palette entry index (0 to 12) shown in the picker.
  void SelectEntry(int index);
  void btnDefaultClick();
  void btnColorBlindClick();
  void btnDefaultExtClick();
  void rbSizeClick();

  QComboBox* cbTheme;
  QRadioButton *rbSize, *rbExtension;
  QListWidget* clPalette;
  QLineEdit* edExt[13];
  QColorDialog* slh;
  QPushButton *btnDefault, *btnColorBlind, *btnDefaultExt, *btnOK, *btnCancel;
  QLabel* lblExtensions;

private:
  void SetPalette(const engine::TTM_PALLETE& palette);
  void PaintEntry(int index);
  engine::TTM_PALLETE FPalette{};
  bool FMovingPicker = false;
  std::function<void(int)> FPreview;
};

}  // namespace quarnel::mainwindow
