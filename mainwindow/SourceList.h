#pragma once
// The source list cbDrive: the drives of the drive list (with handed-over subst and network
// mounts), then portable devices and custom folders, then the four picker entries; built at
// start and rebuilt after mount changes, language changes and the several-sources dialog.
//
// A drive entry reads "[" + mount point + "] " + the drive's name (its label, else its
// device); the mount point and the name are kept as item data (see SourceKind.h).
//
// GUI thread only. The combo and the history combos belong to the window.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mainwindow/SourceKind.h"
#include "mainwindow/TSourceEnvironment.h"

class QComboBox;

namespace quarnel::mainwindow {

// The most custom folders the list takes from the settings file.
inline constexpr int kMaxCustomFolders = 1000;

struct TSourceEntry {
  QString text;
  TSourceEntryKind kind = TSourceEntryKind::Drive;
  QString root;  // mount point of a drive entry, else empty
  QString name;  // the drive's name (kinds 0 and 1) or the mapping's target (kinds 5 and 6)
};

struct TDriveEntries {
  std::vector<TSourceEntry> entries;
  int defaultIndex = -1;  // the entry selected after a build; -1 when there is none
};

// Kind 1 or 0 for a mounted root: removable or fixed, NTFS, no bind mount, and its device
// readable by this process (without that the scan walks it or asks for access).
TSourceEntryKind DriveKindOf(const platform::TDriveTable& table, const std::string& root,
                             const TSourceEnvironment& env);

// The drive entries for the roots, in their order. A root that is not mounted here is a
// handed-over mapping: a subst root whose target lies on a mounted drive becomes kind 5, a
// network root kind 6; any other is left out.
TDriveEntries BuildDriveEntries(const platform::TDriveTable& table, const std::vector<std::string>& roots,
                                const platform::THandedOverDrives& handedOver, const TSourceEnvironment& env);

// The custom folders of the settings section [CustomFolders], in their order: decoded, empty
// ones skipped, at most kMaxCustomFolders. read gives one stored value (nothing when absent).
std::vector<QString> ReadCustomFolders(
    const std::function<std::optional<QString>(const QString& section, const QString& key)>& read);

// The picker entries in list order (kinds 2, 7, 3, 4), in the current language.
std::vector<TSourceEntry> PickerEntries();

// Choosing an entry starts a scan: the pickers always (they open their dialog first), other
// entries only with auto scan on.
bool ChoiceStartsScan(TSourceEntryKind kind, const QString& text, bool autoScan);

class TSourceList : public QObject {
  Q_OBJECT

public:
  TSourceList(QComboBox* cbDrive, std::shared_ptr<const TSourceEnvironment> env, QObject* parent = nullptr);

  // The three history combos filled by every build (any may be nil).
  void SetHistoryCombos(QComboBox* fileSearch, QComboBox* filterInclude, QComboBox* filterExclude);

  void GetDrives();
  // Rebuilds and selects the entry with the same text again; none when it is gone.
  void RefreshDriveList();
  // The new-drive timer's work before the header is redrawn: rebuild, and when nothing was
  // selected, select the first drive that was not listed before (no scan: Tag is 1 meanwhile).
  void NewDriveTimerFired();

  // 1 while the program itself changes the selection; the selection handler then does nothing.
  int Tag = 0;

  bool HasSelection() const;
  TSourceEntryKind SelectedKind() const;  // Drive when nothing is selected
  QString SelectedText() const;
  QString SelectedRoot() const;
  QString SelectedName() const;
  TSourceEntryKind KindAt(int index) const;
  QString RootAt(int index) const;
  // The first entry of that kind, or -1.
  int FindKind(TSourceEntryKind kind) const;

  const TSourceEnvironment& Environment() const { return *FEnv; }

private:
  void DisplayDrivesEx(const TDriveEntries& drives);
  void LoadMFTDevices();
  void LoadUserFolders();
  void LoadHistories();
  void AddEntry(const TSourceEntry& entry);

  QComboBox* cbDrive;
  std::shared_ptr<const TSourceEnvironment> FEnv;
  QComboBox* FHistory[3] = {nullptr, nullptr, nullptr};
};

}  // namespace quarnel::mainwindow
