#pragma once
// The Tweaks dialog: eleven display and behaviour options of the main window. It is handed
// the current values and gives them back changed on OK; OK stays disabled until something
// changes. GUI thread only; one showing.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace quarnel::mainwindow {

struct TTweakValues {
  bool EnableDragDrop = true;
  bool EnableDoubleClickOpen = true;
  bool MonitorFileSystemForChanges = true;
  bool ShowMaxModifiedDate = true;
  bool FullScanNtfsIfPossible = false;
  bool UseClassicTheme = false;
  int TreeHorizontalLines = 0;  // 1 or 0
  int TreeAltRowColors = 0;     // 1 or 0
  bool GradientEnabled = true;
  int TreeDecimals = 1;          // 0 to 4
  int FileNodeMinGroupSize = 4;  // 0: no file groups
  bool operator==(const TTweakValues&) const = default;
};

class TfrmTweaks : public QDialog {
  Q_OBJECT

public:
  TfrmTweaks(QWidget* owner, const TTweakValues& values);
  // The controls' values (what OK hands back).
  TTweakValues Values() const;

  QCheckBox *cbEnableDragDrop, *cbEnableDoubleClickOpen, *cbMonitorFileSystemForchanges, *cbShowMaxModifiedDate,
      *cbScanMFTifPossible, *cbQuarnelClassicTheme, *cbShowHorizontalLines, *cbAltRowColors, *cbGradientEnabled;
  QSpinBox *edDecimalPlaces, *edFileNodeMinGroupSize;
  QLabel* lblScanMFTIfPossible;
  QPushButton *btnOK, *btnCancel;

private:
  void Changed();
  bool changeflag = false;
};

}  // namespace quarnel::mainwindow
