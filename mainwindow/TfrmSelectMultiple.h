#pragma once
// The Select Multiple dialog: the drives, devices and custom folders of the source list, with a
// check each, scanned together; the user's custom folders are kept in the settings section
// [CustomFolders]. Made with the main window and kept for the run; the list is rebuilt at
// every showing, keeping the checks by text. GUI thread only.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "mainwindow/scan/TScanHooks.h"

class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;

namespace quarnel::mainwindow {

// One source the dialog offers: the source list's text and kind, and the path it stands for
// (a drive's mount point, a folder's path; empty: the text).
struct TSelectableSource {
  QString Text;
  int Kind = 0;
  QString Root;
};

// The settings file as the dialog sees it.
struct TSettingsSectionAccess {
  std::function<std::optional<QString>(const QString& section, const QString& key)> Read;
  // Replaces the section's keys by these and saves; false when the file could not be written.
  std::function<bool(const QString& section, const std::vector<std::pair<QString, QString>>& values)>
      WriteSection;
};

class TfrmSelectMultiple : public QDialog {
  Q_OBJECT

public:
  TfrmSelectMultiple(QWidget* owner, TSettingsSectionAccess settings);

  // The entries of the source list that can be scanned together (drives, devices, custom
  // folders); checks stay on the texts that were checked.
  void LoadList(const std::vector<TSelectableSource>& sources);
  // Adds the stored custom folders not listed yet, checking those among checked (case ignored).
  void LoadUserFolders(const QStringList& checked);
  bool SaveUserFolders();
  // The checked entries, in list order.
  std::vector<TScanSourceEntry> CheckedEntries() const;
  // The folder picker; empty when cancelled.
  QString BrowseForFolderPath(const QString& startFolder);

  void btnOKClick();
  void btnAddFolderClick();
  void btnRemoveFolderClick();
  void SelectAll1Click();
  void SelectNone1Click();
  void RetranslateTexts();

  QListWidget* clbDrives;
  QPushButton *btnAddFolder, *btnRemoveFolder, *btnOK, *btnCancel;
  QMenu* puSelect;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void AddEntry(const QString& text, int kind, const QString& root, bool checked);
  TSettingsSectionAccess FSettings;
};

}  // namespace quarnel::mainwindow
