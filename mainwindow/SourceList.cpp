/*
 * Fills the source combo and finds its entries again after a rebuild. GetDrives does the whole
 * build: it gets the mount table, the handed-over mappings and the hiding policy through the
 * TSourceEnvironment callbacks, has BuildDriveEntries turn them into entries, then appends
 * portable devices, custom folders and pickers. Kind, root and name are kept as item data in the
 * combo, so RefreshDriveList and NewDriveTimerFired must save what they need before the rebuild
 * clears it. SetHistoryCombos has to come before GetDrives if the history boxes are to be filled,
 * since the same build loads them.
 */
#include "mainwindow/SourceList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <algorithm>

#include "mainwindow/SearchHistory.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "platform/DebugLog.h"
#include "platform/devices/TPortableDevices.h"
#include "platform/shell/ShellPaths.h"
#include "platform/text/IniString.h"
#include "platform/text/Utf.h"

namespace quarnel::mainwindow {

namespace {

void Log(const char* text) { platform::DebugLog(std::string_view(text)); }
void Log(const std::string& text) { platform::DebugLog(text); }

QString FromBytes(const std::string& bytes) {
  return QString::fromStdU16String(platform::Utf8ToUtf16(bytes));
}

// True when path lies at or below the mount point root (whole components).
bool IsAtOrBelow(const std::string& path, const std::string& root) {
  // The root directory needs its own case, since its slash is already the separator that the
  // general test looks for after the root.
  if (root == "/") return !path.empty() && path[0] == '/';
  // The character after the root must be a slash, so that /mnt/database does not count as lying
  // below /mnt/data. A path shorter than the root fails the compare, and the index is then not
  // evaluated.
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

bool LiesOnMountedDrive(const platform::TDriveTable& table, const std::string& path) {
  return std::any_of(table.Drives().begin(), table.Drives().end(),
                     [&](const platform::TDrive& d) { return IsAtOrBelow(path, d.root); });
}

const platform::TDriveMapping* FindMapping(const std::vector<platform::TDriveMapping>& list,
                                           const std::string& root) {
  // The result points into the caller's list and holds only as long as that list is unchanged. If
  // a root occurs twice, the first mapping wins.
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.root == root; });
  return it == list.end() ? nullptr : &*it;
}

}  // namespace

// Gives NtfsDrive only to a removable or fixed drive that reports NTFS and is not a subst drive; a
// root that the table does not know falls back to Drive. An unset HasVolumeAccess counts as no
// access.
TSourceEntryKind DriveKindOf(const platform::TDriveTable& table, const std::string& root,
                             const TSourceEnvironment& env) {
  const platform::TDrive* d = table.Find(root);
  if (!d) return TSourceEntryKind::Drive;
  const uint8_t type = platform::GetDriveTypeCode(table, root);
  const bool ntfs = (type == platform::kDriveRemovable || type == platform::kDriveFixed) &&
                    platform::GetVolumeFileSystemName(table, root) == "NTFS" &&
                    platform::IsNotSubstDrive(table, root);
  if (!ntfs) return TSourceEntryKind::Drive;
  // Without raw access an NTFS drive is still one (its scan walks it, or asks for access);
  // with access, only a device whose boot sector says NTFS.
  const bool access = env.HasVolumeAccess && env.HasVolumeAccess(*d);
  // Without access the answer is NtfsDrive straight away. With access NtfsVolumeReadable has to
  // confirm it, and if that callback is unset or says no, the drive is listed as Drive.
  return !access || (env.NtfsVolumeReadable && env.NtfsVolumeReadable(*d)) ? TSourceEntryKind::NtfsDrive
                                                                             : TSourceEntryKind::Drive;
}

// Keeps the order of roots and leaves out a root that is neither mounted nor covered by a usable
// mapping. defaultIndex is the first mounted drive, else the first entry, and stays -1 when there
// are no entries.
TDriveEntries BuildDriveEntries(const platform::TDriveTable& table, const std::vector<std::string>& roots,
                                const platform::THandedOverDrives& handedOver,
                                const TSourceEnvironment& env) {
  TDriveEntries out;
  for (const std::string& root : roots) {
    const QString qroot = FromBytes(root);
    if (const platform::TDrive* d = table.Find(root)) {
      std::optional<std::string> label;
      if (env.VolumeLabel) label = env.VolumeLabel(*d);
      // A label that is present replaces the device source, even if it is empty. A drive at
      // /mnt/data labelled Backup reads "[/mnt/data] Backup".
      const QString name = FromBytes(label ? *label : d->source);
      if (out.defaultIndex < 0) out.defaultIndex = int(out.entries.size());
      out.entries.push_back(
          {u'[' + qroot + QStringLiteral("] ") + name, DriveKindOf(table, root, env), qroot, name});
      continue;
    }
    // Not mounted in this process: only a handed-over mapping can stand for it.
    const platform::TDriveMapping* m = FindMapping(handedOver.subst, root);
    TSourceEntryKind kind = TSourceEntryKind::SubstDrive;
    // A subst mapping counts only if its target lies on a mounted drive. Otherwise the same root
    // is looked up among the network mappings, whose target is not checked that way.
    if (!m || !LiesOnMountedDrive(table, m->target)) {
      m = FindMapping(handedOver.network, root);
      kind = TSourceEntryKind::NetworkDrive;
    }
    if (!m) continue;
    const QString target = FromBytes(m->target);
    out.entries.push_back({u'[' + qroot + QStringLiteral("] (") + target + u')', kind, qroot, target});
  }
  if (out.defaultIndex < 0 && !out.entries.empty()) out.defaultIndex = 0;
  return out;
}

std::vector<TSourceEntry> PickerEntries() {
  const auto picker = [](const QString& caption, TSourceEntryKind kind) {
    // The angle bracket is more than decoration: ChoiceStartsScan recognises a picker by it. Root
    // and name stay empty, as a picker stands for no place of its own.
    return TSourceEntry{u'<' + caption + u'>', kind, {}, {}};
  };
  // The texts of the Select Folder and Select Multiple commands.
  return {picker(Translate("Select Folder") + QStringLiteral("..."), TSourceEntryKind::ChooseFolder),
          picker(Translate("Select Multiple") + QStringLiteral("..."), TSourceEntryKind::SeveralSources),
          picker(Translate("MFT Dump File"), TSourceEntryKind::DumpFile),
          picker(Translate("CSV/TSV File"), TSourceEntryKind::CsvFile)};
}

// Pickers act as soon as they are chosen, whatever autoScan says; for other entries autoScan
// decides. Given "[/mnt/data] Backup" and autoScan off, the result is false.
bool ChoiceStartsScan(TSourceEntryKind kind, const QString& text, bool autoScan) {
  return kind == TSourceEntryKind::ChooseFolder || text.startsWith(u'<') || autoScan;
}

TSourceList::TSourceList(QComboBox* cbDrive, std::shared_ptr<const TSourceEnvironment> env, QObject* parent)
    : QObject(parent), cbDrive(cbDrive), FEnv(std::move(env)) {}

// The order must match the key table in LoadHistories: file search, include filter, exclude
// filter. A null combo is skipped there.
void TSourceList::SetHistoryCombos(QComboBox* fileSearch, QComboBox* filterInclude,
                                   QComboBox* filterExclude) {
  FHistory[0] = fileSearch;
  FHistory[1] = filterInclude;
  FHistory[2] = filterExclude;
}

void TSourceList::AddEntry(const TSourceEntry& entry) {
  cbDrive->addItem(entry.text);
  // The item has to exist before data can be set on it, and addItem appends, so the new one is at
  // count - 1. The kind is stored as an int because KindAt reads it back with toInt.
  const int i = cbDrive->count() - 1;
  cbDrive->setItemData(i, int(entry.kind), kSourceKindRole);
  cbDrive->setItemData(i, entry.root, kSourceRootRole);
  cbDrive->setItemData(i, entry.name, kSourceNameRole);
}

void TSourceList::GetDrives() {
  Log("GetDrives Start");
  Log("GetDriveLetters");
  // Each callback may be unset; a default-constructed value then takes its place and the build
  // goes on.
  const platform::TDriveTable table = FEnv->DriveTable ? FEnv->DriveTable() : platform::TDriveTable();
  const platform::THandedOverDrives handedOver =
      FEnv->HandedOver ? FEnv->HandedOver() : platform::THandedOverDrives();
  const platform::TDriveHidingPolicy policy =
      FEnv->HidingPolicy ? FEnv->HidingPolicy() : platform::TDriveHidingPolicy();
  const std::vector<std::string> roots = platform::GetDriveRoots(table, handedOver, policy);
  const TDriveEntries drives = BuildDriveEntries(table, roots, handedOver, *FEnv);

  cbDrive->clear();
  Log("DisplayDrivesEx");
  DisplayDrivesEx(drives);
  // Qt selects the first item put into an empty combo; the drives' choice must stand.
  const int selected = cbDrive->currentIndex();
  Log("LoadMFTDevices");
  LoadMFTDevices();
  Log("LoadUserFolders");
  LoadUserFolders();
  for (const TSourceEntry& e : PickerEntries()) AddEntry(e);
  cbDrive->setCurrentIndex(selected);
  // Shows at least 26 rows before the list scrolls: 12 entries still give 26, while 40 entries
  // give 40.
  cbDrive->setMaxVisibleItems(std::max(cbDrive->count(), 26));
  // Mount points can be long: the open list is as wide as its widest entry.
  int widest = 0;
  const QFontMetrics metrics(cbDrive->view()->font());
  for (int i = 0; i < cbDrive->count(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(cbDrive->itemText(i)));
  cbDrive->view()->setMinimumWidth(widest + 32);
  LoadHistories();
  Log("DoDrives Complete");
}

void TSourceList::DisplayDrivesEx(const TDriveEntries& drives) {
  cbDrive->setUpdatesEnabled(false);
  cbDrive->clear();
  for (const TSourceEntry& e : drives.entries) AddEntry(e);
  // An index of -1 is valid here and leaves the combo with no selection, which is what happens
  // when there are no drives.
  cbDrive->setCurrentIndex(drives.defaultIndex);
  cbDrive->setUpdatesEnabled(true);
}

void TSourceList::LoadMFTDevices() {
  Log("LoadMFTDevices Start");
  // A failure from here on costs only the device entries: GetDrives goes on with the custom
  // folders and pickers.
  if (!PortableDevicesAvailable) return;
  Log("Create DeviceManager");
  platform::TPortableDevices& devices = platform::PortableDevices();
  std::string error;
  const auto list = devices.ListDevices(error);
  if (!list) {
    Log("Portable devices not listed: " + error);
    return;
  }
  for (size_t i = 0; i < list->size(); ++i) {
    const platform::TPortableDeviceInfo& device = (*list)[i];
    Log("Opening device " + std::to_string(i));
    // Listing the root is what opens a device; one that does not open is left out.
    if (!devices.ListChildren(device.id, platform::kPortableRootObjectId, error)) {
      Log("Device " + std::to_string(i) + " did not open");
      continue;
    }
    const std::u16string& protocol = device.protocol;
    // rfind with position 0 can match only at the start, so this is a prefix test: "MTP: 1.0"
    // passes, and a protocol that merely contains MTP further on does not.
    if (protocol.rfind(u"MTP", 0) != 0 && protocol.rfind(u"PTP", 0) != 0) {
      Log("Closing device " + std::to_string(i));
      continue;
    }
    TSourceEntry e;
    e.text = QString::fromStdU16String(platform::GetDeviceDisplayName(device));
    e.kind = TSourceEntryKind::PortableDevice;
    AddEntry(e);
    Log("Closing device " + std::to_string(i));
  }
}

// Reads CustomFolder1 up to the stored count. An empty value is skipped without ending the loop,
// so a count of 3 with CustomFolder2 empty gives the first and third folder.
std::vector<QString> ReadCustomFolders(
    const std::function<std::optional<QString>(const QString& section, const QString& key)>& read) {
  std::vector<QString> folders;
  if (!read) return folders;
  const QString section = QStringLiteral("CustomFolders");
  bool ok = false;
  // A missing or non-numeric count leaves ok false, and the loop then reads nothing. Zero and
  // negative counts have the same effect.
  const int count = read(section, QStringLiteral("NumCustomFolders")).value_or(QString()).trimmed().toInt(&ok);
  // The count is the file's word: a damaged one must not make a list of millions of reads.
  for (int i = 1; ok && i <= std::min(count, kMaxCustomFolders); ++i) {
    const QString folder = QString::fromStdU16String(platform::DecodeIniString(
        read(section, QStringLiteral("CustomFolder") + QString::number(i)).value_or(QString()).toStdU16String()));
    if (!folder.isEmpty()) folders.push_back(folder);
  }
  return folders;
}

void TSourceList::LoadUserFolders() {
  for (const QString& folder : ReadCustomFolders(FEnv->ReadSettingsValue)) {
    TSourceEntry e;
    e.text = folder;
    e.kind = TSourceEntryKind::CustomFolder;
    AddEntry(e);
  }
}

void TSourceList::LoadHistories() {
  // Binds the history section, so LoadSearchHistory deals in bare keys. Without a settings reader
  // each key counts as missing.
  const auto read = [this](const QString& key) -> std::optional<QString> {
    if (!FEnv->ReadSettingsValue) return std::nullopt;
    return FEnv->ReadSettingsValue(QStringLiteral("history"), key);
  };
  static const char* const keys[3][2] = {
      {"numitems", "search"}, {"numitemsFI", "searchFI"}, {"numitemsFE", "searchFE"}};
  for (int i = 0; i < 3; ++i)
    if (FHistory[i])
      LoadSearchHistory(FHistory[i], QString::fromLatin1(keys[i][0]), QString::fromLatin1(keys[i][1]), read);
}

void TSourceList::RefreshDriveList() {
  // With nothing selected there is nothing to restore, so the default chosen by GetDrives stands.
  if (cbDrive->currentIndex() < 0) {
    GetDrives();
    return;
  }
  // Text, kind and root are copied now because GetDrives empties the combo.
  const QString text = cbDrive->currentText();
  const TSourceEntryKind kind = SelectedKind();
  const QString root = SelectedRoot();
  cbDrive->setUpdatesEnabled(false);
  GetDrives();
  // The same entry again; found by what it is, since a picker's caption changes with the language.
  int index = -1;
  for (int i = 0; i < cbDrive->count() && index < 0; ++i)
    if (KindAt(i) == kind && RootAt(i) == root) index = i;
  if (index < 0) index = cbDrive->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  // If neither lookup found the entry, index is -1 and the combo is left without a selection
  // rather than on some other source.
  cbDrive->setCurrentIndex(index);
  cbDrive->setUpdatesEnabled(true);
}

// Rebuilds the list and, if nothing was selected beforehand, selects the first drive whose root is
// new. With /mnt/a listed before and /mnt/a and /mnt/b after, /mnt/b is chosen. An existing
// selection is left to RefreshDriveList.
void TSourceList::NewDriveTimerFired() {
  std::vector<QString> before;
  for (int i = 0; i < cbDrive->count(); ++i)
    if (IsDriveKind(KindAt(i))) before.push_back(RootAt(i));
  // Has to be asked before the refresh, since GetDrives may select a default drive itself.
  const bool wasSelected = HasSelection();
  RefreshDriveList();
  if (wasSelected) return;
  for (int i = 0; i < cbDrive->count(); ++i) {
    if (!IsDriveKind(KindAt(i)) || std::find(before.begin(), before.end(), RootAt(i)) != before.end())
      continue;
    // Tag is 1 only during this index change, so a slot called directly by it can tell this choice
    // from the others.
    Tag = 1;
    cbDrive->setCurrentIndex(i);
    Tag = 0;
    break;
  }
}

bool TSourceList::HasSelection() const { return cbDrive->currentIndex() >= 0; }

// An index of -1 has no item data, and toInt then gives 0, which is the number of Drive. Callers
// must therefore ask HasSelection before they trust SelectedKind.
TSourceEntryKind TSourceList::KindAt(int index) const {
  return TSourceEntryKind(cbDrive->itemData(index, kSourceKindRole).toInt());
}

QString TSourceList::RootAt(int index) const { return cbDrive->itemData(index, kSourceRootRole).toString(); }

TSourceEntryKind TSourceList::SelectedKind() const { return KindAt(cbDrive->currentIndex()); }
QString TSourceList::SelectedText() const { return HasSelection() ? cbDrive->currentText() : QString(); }
QString TSourceList::SelectedRoot() const { return RootAt(cbDrive->currentIndex()); }
QString TSourceList::SelectedName() const {
  return cbDrive->itemData(cbDrive->currentIndex(), kSourceNameRole).toString();
}

// Returns the first entry of that kind, or -1 if the list has none.
int TSourceList::FindKind(TSourceEntryKind kind) const {
  for (int i = 0; i < cbDrive->count(); ++i)
    if (KindAt(i) == kind) return i;
  return -1;
}

}  // namespace quarnel::mainwindow
