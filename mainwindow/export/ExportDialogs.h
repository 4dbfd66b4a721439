#pragma once
// The two small dialogs of the exports: the CSV/TSV export's options and the treemap image's
// size. Each keeps its stored controls in a plain struct, so the settings store can load
// them before the dialog shows and save them when it closes (the hooks below). GUI thread.

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QMenu;

namespace quarnel::mainwindow {

// The nine stored controls of the export options (design defaults).
struct TExportOptionsValues {
  bool ExportFiles = true;
  bool ExportFolders = true;
  bool ExportMFTNo = false;
  bool ExportDates = false;
  bool ExportFolderSize = false;
  bool SplitFileNames = false;
  bool ExportDriveSize = true;
  bool PercentageofParent = false;
  int FolderDepth = 0;
  bool operator==(const TExportOptionsValues&) const = default;
};

// The stored controls of the treemap image dialog; free space is never stored.
struct TExportTreemapValues {
  QString Width = QStringLiteral("1920");
  QString Height = QStringLiteral("1080");
  bool ShadesOfGray = false;
  bool operator==(const TExportTreemapValues&) const = default;
};

// Where the dialogs' stored values come from and go to; empty hooks keep them for the run only.
struct TExportDialogStore {
  std::function<void(TExportOptionsValues&)> LoadOptions;
  std::function<void(const TExportOptionsValues&)> SaveOptions;
  std::function<void(TExportTreemapValues&)> LoadTreemap;
  std::function<void(const TExportTreemapValues&)> SaveTreemap;
};

class TfrmExportOptions : public QDialog {
  Q_OBJECT

public:
  explicit TfrmExportOptions(QWidget* parent = nullptr);

  TExportOptionsValues Values() const;
  void SetValues(const TExportOptionsValues& v);
  // The values of the switches given on the command line win over the stored ones.
  void ApplyGivenSwitches(const std::optional<TExportOptionsValues>& fromSwitches,
                          const std::array<bool, 9>& given);
  // OK: refuses (with a warning) when neither files nor folders are chosen.
  void btnOKClick();
  // The save dialog behind the "..." of the file name.
  void BrowseFileName();

  QLineEdit* edFilename;
  QPushButton* btnBrowse;
  QRadioButton *rbTreeView, *rbFileView;
  QCheckBox* cbSelectedOnly;
  QLabel* lblSelection;
  QCheckBox *cbExportFiles, *cbExportFolders, *cbExportMFTNo, *cbExportDates, *cbExportFolderSize,
      *cbSplitFileNames, *cbExportDriveSize, *cbPercentageofParent;
  QSpinBox* seFolderDepth;
  QPushButton *btnOK, *btnCancel;
  // The warning shown by OK; empty: a message box.
  std::function<void(const QString&)> ShowWarning;
  QString DefaultExtension = QStringLiteral(".csv");
};

class TfrmExportTreemap : public QDialog {
  Q_OBJECT

public:
  explicit TfrmExportTreemap(QWidget* parent = nullptr);

  TExportTreemapValues Values() const;
  void SetValues(const TExportTreemapValues& v);
  // A preset caption ("1920x1080", "&" marks allowed): a part that is no number leaves its edit.
  void ApplyPreset(const QString& caption);
  int WidthValue() const;
  int HeightValue() const;

  QLineEdit *edWidth, *edHeight;
  QPushButton* Button1;
  QMenu* puSizes;
  QCheckBox *cbShadesofGray, *cbShowFreeSpace;
  QPushButton *btnSave, *btnCancel;
};

inline constexpr const char* kTreemapSizePresets[] = {"1024x768",  "1280x720",  "1680x1050", "1920x1080",
                                                      "2560x1440", "3840x2160", "7680x4320"};

}  // namespace quarnel::mainwindow
