// The source list and the drive header on a fixture machine: a mount table, a sysfs tree for
// the removable flags, fake labels, fake raw readability and a fake statvfs.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/ui/TComponentUSB.h"
#include "mainwindow/DriveHeader.h"
#include "mainwindow/FormatSize.h"
#include "mainwindow/SearchHistory.h"
#include "mainwindow/SourceList.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "platform/devices/TPortableDevices.h"
#include "platform/files/AtomicFile.h"
#include "tests/mainwindow/WaitUntil.h"

using namespace quarnel;
using namespace quarnel::mainwindow;
using quarnel::engine::TDiskSizeInfo;
namespace fs = std::filesystem;
using K = TSourceEntryKind;

namespace {

constexpr uint64_t GiB = uint64_t(1) << 30;

// Lines in the format of /proc/self/mountinfo: after the two ids and the device number come the
// root within the file system, the mount point and the options, then behind the dash the type and
// the source. The line for /srv has the root /ann/data instead of /, which marks a bind mount, and
// its \040 is the escape for a blank, giving "/srv/data share". proc is there to be left out of
// the list.
const char* const kMountInfo =
    "22 28 0:21 / /proc rw - proc proc rw\n"
    "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
    "29 28 8:3 / /home rw - ext4 /dev/sda3 rw\n"
    "30 29 8:3 /ann/data /srv/data\\040share rw - ext4 /dev/sda3 rw\n"
    "31 28 0:40 / /mnt/nas rw - cifs //nas/public rw\n"
    "33 28 0:45 / /media/ann/WIN rw - fuseblk /dev/sdb1 rw\n"
    "35 28 8:49 / /media/ann/LOCKED rw - ntfs3 /dev/sdd1 rw\n"
    "38 28 8:65 / /run/media/ann/STICK rw - ntfs3 /dev/sde1 rw\n"
    "40 28 8:81 / /mnt/fat rw - vfat /dev/sdf1 rw\n";
// Appended to kMountInfo to plug a stick in; writing kMountInfo alone again unplugs it.
const char* const kArrival = "41 28 8:97 / /run/media/ann/NEW rw - vfat /dev/sdg1 rw\n";

// Creates missing parent folders and replaces what the file held before.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// One fixture machine per test; the mount table is a file so a test can change it.
struct TFixtureMachine {
  fs::path dir;
  fs::path mountInfo;
  platform::TDriveProbe probe;
  // Total and free space by mount point. A root that is not entered here behaves like a failed
  // statvfs.
  std::map<std::string, TDiskSpace> space;
  std::map<QString, QString> settings;  // "section/key" -> value
  platform::THandedOverDrives handedOver;
  platform::TDriveHidingPolicy policy;

  TFixtureMachine() {
    std::string t = (fs::temp_directory_path() / "quarnel-sources-XXXXXX").string();
    // mkdtemp() writes the final name over the XXXXXX in place, so it needs a buffer it can
    // change; each fixture gets a folder of its own.
    dir = mkdtemp(t.data());
    mountInfo = dir / "mountinfo";
    WriteText(mountInfo, kMountInfo);
    // sysfs: only sde is removable.
    for (const auto& [disk, part, dev, removable] :
         {std::tuple{"sda", "sda2", "8:2", false}, {"sde", "sde1", "8:65", true}}) {
      // The flag belongs to the disk and not to the partition, so it is written one level above
      // the partition's folder.
      WriteText(dir / "sys/devices/blk" / disk / "removable", removable ? "1\n" : "0\n");
      fs::create_directories(dir / "sys/devices/blk" / disk / part);
      fs::create_directories(dir / "sys/dev/block");
      // Mirrors sysfs, where dev/block/<major:minor> links to the partition. For the stick, 8:65
      // leads to sde/sde1, and the parent sde holds removable = 1. The other disks of the mount
      // table, such as sdb, have no entry here at all.
      fs::create_directory_symlink(dir / "sys/devices/blk" / disk / part, dir / "sys/dev/block" / dev);
    }
    probe.sysfsRoot = (dir / "sys").string();
    // This folder is not created, so no udev data is found on the fixture machine.
    probe.udevDataRoot = (dir / "udev").string();
    // Answers from a fixed table instead of asking the real machine, whose own /dev/sda2 must not
    // matter. Sources outside it, such as //nas/public, have no device number.
    probe.blockDeviceNumber = [](const std::string& d) -> std::optional<std::pair<unsigned, unsigned>> {
      static const std::map<std::string, std::pair<unsigned, unsigned>> numbers = {
          {"/dev/sda2", {8, 2}},  {"/dev/sda3", {8, 3}},  {"/dev/sdb1", {8, 17}}, {"/dev/sdd1", {8, 49}},
          {"/dev/sde1", {8, 65}}, {"/dev/sdf1", {8, 81}}, {"/dev/sdg1", {8, 97}}};
      const auto it = numbers.find(d);
      return it == numbers.end() ? std::nullopt : std::optional(it->second);
    };
    // The type fuseblk does not say which file system is behind it, so the boot sector has to.
    // Only sdb1 gives one: zeros with the name NTFS, padded by four blanks to 8 bytes, at offset
    // 3, where an NTFS boot sector keeps it.
    probe.readBootSector = [](const std::string& d) -> std::optional<std::array<uint8_t, 512>> {
      if (d != "/dev/sdb1") return std::nullopt;
      std::array<uint8_t, 512> s{};
      std::memcpy(s.data() + 3, "NTFS    ", 8);
      return s;
    };
    space["/mnt/fat"] = {500 * GiB, 200 * GiB};
    space["/"] = {100 * GiB, 25 * GiB};
  }
  ~TFixtureMachine() { fs::remove_all(dir); }

  // The lambdas keep a pointer to this fixture, so it must outlive every list and window that uses
  // the environment.
  std::shared_ptr<const TSourceEnvironment> Environment() {
    auto env = std::make_shared<TSourceEnvironment>();
    env->MountInfoPath = mountInfo.string();
    env->DriveTable = [this] {
      // Reads the mount file again at each call; this is what makes SetMounts() take effect on the
      // next rebuild.
      return platform::TDriveTable::FromMountInfo(*platform::ReadWholeFile(mountInfo.string()), probe);
    };
    env->HandedOver = [this] { return handedOver; };
    env->HidingPolicy = [this] { return policy; };
    env->VolumeLabel = [](const platform::TDrive& d) -> std::optional<std::string> {
      static const std::map<std::string, std::string> labels = {{"/dev/sda2", "System"},
                                                                {"/dev/sdb1", "Windows"},
                                                                {"/dev/sde1", "STICK"},
                                                                {"/dev/sdg1", "New Ünit"}};
      const auto it = labels.find(d.source);
      return it == labels.end() ? std::nullopt : std::optional(it->second);
    };
    // sdd1 is NTFS but this process may not open it.
    env->NtfsVolumeReadable = [](const platform::TDrive& d) { return d.source != "/dev/sdd1"; };
    env->HasVolumeAccess = [](const platform::TDrive& d) { return d.source != "/dev/sdd1"; };
    env->DiskSpace = [this](const std::string& root) {
      const auto it = space.find(root);
      return it == space.end() ? TDiskSpace{} : it->second;
    };
    // Stands for the volume layer, which knows only the volume at /media/ann/WIN: 7 GiB free and
    // nothing reserved. For other roots it returns false.
    env->NtfsFreeAndReserved = [](const platform::TDriveTable&, const std::string& root, uint64_t& f,
                                  uint64_t& r) {
      r = 0;
      f = root == "/media/ann/WIN" ? 7 * GiB : 0;
      return root == "/media/ann/WIN";
    };
    // A key that is not in settings comes back as no value, so the code under test has to use its
    // own default.
    env->ReadSettingsValue = [this](const QString& section, const QString& key) -> std::optional<QString> {
      const auto it = settings.find(section + u'/' + key);
      return it == settings.end() ? std::nullopt : std::optional(it->second);
    };
    return env;
  }

  // Changes the table only. Nothing notices until the list is rebuilt or the window is told of the
  // change.
  void SetMounts(const std::string& text) { WriteText(mountInfo, text); }
};

// One entry of the combo as a plain value, so that whole lists can be compared in a single check.
struct TRow {
  QString text;
  K kind;
  QString root;
  bool operator==(const TRow&) const = default;
};
// Lets gtest print a row in readable form when two lists differ.
std::ostream& operator<<(std::ostream& os, const TRow& r) {
  return os << '{' << r.text.toStdString() << ", " << int(r.kind) << ", " << r.root.toStdString() << '}';
}

// Reads kind and root from the item data and not from the caption, so a right text with wrong data
// behind it is caught.
std::vector<TRow> Rows(const QComboBox& combo) {
  std::vector<TRow> rows;
  for (int i = 0; i < combo.count(); ++i)
    rows.push_back({combo.itemText(i), K(combo.itemData(i, kSourceKindRole).toInt()),
                    combo.itemData(i, kSourceRootRole).toString()});
  return rows;
}

const std::vector<TRow> kPickers = {{"<Select Folder...>", K::ChooseFolder, ""},
                                    {"<Select Multiple...>", K::SeveralSources, ""},
                                    {"<MFT Dump File>", K::DumpFile, ""},
                                    {"<CSV/TSV File>", K::CsvFile, ""}};

// The four pickers close every list, whatever drives come before them.
std::vector<TRow> WithPickers(std::vector<TRow> drives) {
  drives.insert(drives.end(), kPickers.begin(), kPickers.end());
  return drives;
}

// Ordered by mount point and not as in the mount table, where /mnt/nas comes before
// /media/ann/WIN. The caption ends in the volume label, or in the source when there is none.
const std::vector<TRow> kFixtureDrives = {
    {"[/] System", K::Drive, "/"},
    {"[/home] /dev/sda3", K::Drive, "/home"},
    {"[/media/ann/LOCKED] /dev/sdd1", K::NtfsDrive, "/media/ann/LOCKED"},  // NTFS without raw access
    {"[/media/ann/WIN] Windows", K::NtfsDrive, "/media/ann/WIN"},          // fuseblk holding NTFS
    {"[/mnt/fat] /dev/sdf1", K::Drive, "/mnt/fat"},
    {"[/mnt/nas] //nas/public", K::Drive, "/mnt/nas"},
    {"[/run/media/ann/STICK] STICK", K::NtfsDrive, "/run/media/ann/STICK"},  // removable NTFS
    {"[/srv/data share] /dev/sda3", K::Drive, "/srv/data share"},            // bind mount: never kind 1
};

// Sizes and percentages are compared as text such as "500.0 GB", so the decimal sign must not
// depend on the machine. The previous default locale is put back for the tests that follow.
class TLocaleC {
public:
  TLocaleC() : saved_(QLocale()) { QLocale::setDefault(QLocale::c()); }
  ~TLocaleC() { QLocale::setDefault(saved_); }

private:
  QLocale saved_;
};

// One decimal and a unit that fits the size, with the C locale given directly.
QString Fmt(uint64_t n) { return FormatSize(n, TDisplayUnit::Dynamic, 1, QLocale::c()); }

}  // namespace

// --- the list ---

TEST(SourceList, EntriesKindsAndCaptionsOfTheFixtureMachine) {
  TFixtureMachine machine;
  QComboBox combo;
  TSourceList list(&combo, machine.Environment());
  list.GetDrives();
  EXPECT_EQ(Rows(combo), WithPickers(kFixtureDrives));
  EXPECT_EQ(combo.currentIndex(), 0);
  // The name is the caption without its bracketed root: "[/] System" gives "System".
  EXPECT_EQ(list.SelectedName(), "System");
  EXPECT_EQ(combo.maxVisibleItems(), 26);
  EXPECT_EQ(list.FindKind(K::CsvFile), combo.count() - 1);
  // Custom folders have no layer yet, and no device layer was found: none are listed.
  EXPECT_EQ(list.FindKind(K::CustomFolder), -1);
  EXPECT_EQ(list.FindKind(K::PortableDevice), -1);
}

TEST(SourceList, HandedOverMappingsHiddenMountsAndAnEmptyDriveList) {
  TFixtureMachine machine;
  // The second target is not an absolute path, so /mnt/lost must be missing from the list below.
  machine.handedOver.subst = {{"/mnt/work", "/home/ann/work"}, {"/mnt/lost", "relative/target"}};
  // /mnt/nas is also in the mount table with another target. The mounted one wins, and the root
  // appears only once.
  machine.handedOver.network = {{"/mnt/share", "//server/share"}, {"/mnt/nas", "//nas/other"}};
  machine.handedOver.subst.push_back({"/mnt/a/very/long/mount/point/that/does/not/fit", "/home/ann/long"});
  // Hides five of the eight mounted drives. Left are /, /mnt/nas and the stick, and the three
  // usable handed-over roots are sorted in between them.
  machine.policy.mountPoints = {"/mnt/fat", "/media/ann/LOCKED", "/media/ann/WIN", "/home",
                                "/srv/data share"};
  QComboBox combo;
  TSourceList list(&combo, machine.Environment());
  list.GetDrives();
  EXPECT_EQ(Rows(combo),
            WithPickers({
                {"[/] System", K::Drive, "/"},
                {"[/mnt/a/very/long/mount/point/that/does/not/fit] (/home/ann/long)", K::SubstDrive,
                 "/mnt/a/very/long/mount/point/that/does/not/fit"},
                {"[/mnt/nas] //nas/public", K::Drive, "/mnt/nas"},  // mounted here: its own entry
                {"[/mnt/share] (//server/share)", K::NetworkDrive, "/mnt/share"},
                {"[/mnt/work] (/home/ann/work)", K::SubstDrive, "/mnt/work"},
                {"[/run/media/ann/STICK] STICK", K::NtfsDrive, "/run/media/ann/STICK"},
            }));

  // No drives at all: the pickers alone, and nothing selected.
  machine.SetMounts("22 28 0:21 / /proc rw - proc proc rw\n");
  machine.handedOver = {};
  list.GetDrives();
  EXPECT_EQ(Rows(combo), kPickers);
  // The pickers are there, but none of them may be selected by default, since choosing a picker
  // starts a scan.
  EXPECT_EQ(combo.currentIndex(), -1);

  // Only handed-over roots: the first of them is selected.
  machine.handedOver.network = {{"/mnt/share", "//server/share"}};
  list.GetDrives();
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(list.SelectedKind(), K::NetworkDrive);
}

TEST(SourceList, HistoriesAreLoadedWithEveryBuild) {
  TFixtureMachine machine;
  // Three lists share one section and differ by the suffix of their keys: none, FI and FE. The hex
  // value decodes as C3 A9 = é, 2A = *, 2E = a dot and 74 78 74 = txt.
  machine.settings = {{"history/numitems", "3"},           {"history/search1", "alpha"},
                      {"history/search2", "beta"},         {"history/search3", "gamma"},
                      {"history/numitemsFI", "1"},         {"history/searchFI1", "{UTF8}:C3A92A2E747874"},
                      {"history/numitemsFE", "999999999"}, {"history/searchFE1", "x"}};
  QComboBox combo, search, include, exclude;
  // Must be gone after the build, which shows that a combo is cleared before its history is filled
  // in.
  search.addItem("stale");
  TSourceList list(&combo, machine.Environment());
  list.SetHistoryCombos(&search, &include, &exclude);
  list.GetDrives();
  const auto items = [](const QComboBox& c) {
    QStringList l;
    for (int i = 0; i < c.count(); ++i) l << c.itemText(i);
    return l;
  };
  EXPECT_EQ(items(search), QStringList({"alpha", "beta", "gamma", ClearHistoryText()}));
  // The data value 1 marks the clear item, which always stands behind the stored texts.
  EXPECT_EQ(search.itemData(3).toInt(), 1);
  EXPECT_EQ(items(include), QStringList({QString::fromUtf8("é*.txt"), ClearHistoryText()}));
  EXPECT_EQ(exclude.count(), 20);  // a damaged count reads no more than the combo holds
  EXPECT_EQ(exclude.itemText(0), "x");

  // The count decides: search2 and search3 are still stored but are no longer read.
  machine.settings["history/numitems"] = "1";
  list.GetDrives();
  EXPECT_EQ(items(search), QStringList({"alpha", ClearHistoryText()}));
}

TEST(SourceList, CustomFoldersComeAfterTheDrivesAndBeforeThePickers) {
  TFixtureMachine machine;
  // Of the four stored folders the second is empty and is skipped, and the fourth lies beyond the
  // count of 3, so two entries remain and stand next to each other.
  machine.settings = {{"CustomFolders/NumCustomFolders", "3"},
                      {"CustomFolders/CustomFolder1", "/home/ann/Videos"},
                      {"CustomFolders/CustomFolder2", ""},
                      {"CustomFolders/CustomFolder3", "/srv/backup"},
                      {"CustomFolders/CustomFolder4", "/not/counted"}};
  QComboBox combo;
  TSourceList list(&combo, machine.Environment());
  list.GetDrives();
  const int first = combo.findText("/home/ann/Videos");
  // An index of at least 1 proves two things: the folder was found, and something, namely the
  // drives, stands before it.
  ASSERT_GE(first, 1);
  EXPECT_EQ(list.KindAt(first), K::CustomFolder);
  EXPECT_EQ(combo.itemText(first + 1), "/srv/backup");
  EXPECT_EQ(list.KindAt(first + 1), K::CustomFolder);
  EXPECT_EQ(list.KindAt(first + 2), K::ChooseFolder);
  EXPECT_EQ(combo.findText("/not/counted"), -1);

  // A count that is not a number means no custom folders, and the build goes on without them.
  machine.settings["CustomFolders/NumCustomFolders"] = "many";
  list.GetDrives();
  EXPECT_EQ(combo.findText("/home/ann/Videos"), -1);
}

TEST(SourceList, RefreshKeepsTheSelectionByTextOrClearsIt) {
  TFixtureMachine machine;
  QComboBox combo;
  TSourceList list(&combo, machine.Environment());
  list.GetDrives();
  combo.setCurrentIndex(combo.findText("[/mnt/fat] /dev/sdf1"));
  // The new mount is added while /mnt/fat is selected, so a rebuild may move entries about and
  // must find the selection by its content, not by its index.
  machine.SetMounts(std::string(kMountInfo) + kArrival);
  list.RefreshDriveList();
  EXPECT_EQ(list.SelectedRoot(), "/mnt/fat");

  // A picker stays chosen too, also when its caption was in another language.
  combo.setCurrentIndex(list.FindKind(K::DumpFile));
  list.RefreshDriveList();
  EXPECT_EQ(list.SelectedKind(), K::DumpFile);
  // The old caption now matches no entry of the rebuilt list, so a picker has to be found again by
  // its kind. A drive is looked for by its text.
  combo.setItemText(combo.currentIndex(), "<Dump-Datei>");
  list.RefreshDriveList();
  EXPECT_EQ(list.SelectedKind(), K::DumpFile);

  // The selected drive is gone: nothing is selected.
  combo.setCurrentIndex(combo.findText("[/run/media/ann/NEW] New Ünit"));
  // The arrival was already listed by the refreshes above; without this check a missing entry
  // would pass as a removed one.
  ASSERT_GE(combo.currentIndex(), 0);
  machine.SetMounts(kMountInfo);
  list.RefreshDriveList();
  // Losing the selected drive must not move the selection to another drive without the user's
  // doing. Only the next refresh, which starts with nothing selected, takes the default.
  EXPECT_EQ(combo.currentIndex(), -1);

  // Nothing selected: the rebuild selects the default again.
  list.RefreshDriveList();
  EXPECT_EQ(list.SelectedRoot(), "/");
}

// Drives and custom folders start a scan only with the automatic scan on, while pickers start one
// in either case because they first need a file or folder from the user.
TEST(SourceList, ChoosingAnEntryStartsAScanForPickersOrWithAutoScan) {
  struct Case {
    K kind;
    const char* text;
    bool autoScan, scans;
  } const cases[] = {
      {K::Drive, "[/] System", false, false},        {K::NtfsDrive, "[/w] W", false, false},
      {K::CustomFolder, "/home/ann", false, false},  {K::ChooseFolder, "<Select Folder...>", false, true},
      {K::DumpFile, "<MFT Dump File>", false, true}, {K::SeveralSources, "<Select Multiple...>", false, true},
      {K::Drive, "[/] System", true, true},
  };
  for (const Case& c : cases) EXPECT_EQ(ChoiceStartsScan(c.kind, c.text, c.autoScan), c.scans) << c.text;
}

// --- disk sizes ---

// A scripted device layer in place of libmtp while a test runs.
struct TFakeDeviceLayer {
  platform::TFakePortableDevices fake;
  TFakeDeviceLayer() {
    // Storages appear as folder objects directly below the device's root object.
    auto storage = [](std::string id, std::u16string name) {
      platform::TPortableObject o;
      o.id = std::move(id);
      o.name = std::move(name);
      o.isFolder = true;
      return o;
    };
    fake.devices = {{"usb:1,4", u"Pixel 7", u"Google", u"Pixel", u"MTP"},
                    {"usb:1,5", u"", u"Canon", u"EOS 90D", u"PTP/IP"},
                    {"usb:1,6", u"Reader", u"", u"", u"Mass storage"},
                    {"usb:1,7", u"Busy phone", u"", u"", u"MTP"}};  // does not open
    fake.children[{"usb:1,4", platform::kPortableRootObjectId}] = {storage("s1", u"Internal"),
                                                                   storage("s2", u"SD")};
    // An empty list of children still counts as a device that opens, so the camera is listed. The
    // phone at usb:1,7 has no entry at all and is left out.
    fake.children[{"usb:1,5", platform::kPortableRootObjectId}] = {};
    fake.children[{"usb:1,6", platform::kPortableRootObjectId}] = {};
    fake.storages["usb:1,4"] = {{"s1", u"Internal", 128 * GiB, 100 * GiB}, {"s2", u"SD", 64 * GiB, 1 * GiB}};
    fake.storages["usb:1,5"] = {{"s1", u"CF", 1 * GiB, 2 * GiB}};  // the device says free > capacity
    platform::SetPortableDevices(&fake);
    PortableDevicesAvailable = true;
  }
  ~TFakeDeviceLayer() {
    platform::SetPortableDevices(nullptr);
    PortableDevicesAvailable = false;
  }
};

TEST(SourceList, MtpAndPtpDevicesThatOpenAreListedAfterTheDrives) {
  TFixtureMachine machine;
  TFakeDeviceLayer layer;
  QComboBox combo;
  TSourceList list(&combo, machine.Environment());
  list.GetDrives();
  // Of four devices two remain: the reader opens but speaks neither MTP nor PTP, and the busy
  // phone does not open. Devices have no mount point, so their root is empty.
  std::vector<TRow> want = kFixtureDrives;
  want.push_back({"Pixel 7", K::PortableDevice, ""});
  want.push_back({"EOS 90D", K::PortableDevice, ""});  // no friendly name: the description
  EXPECT_EQ(Rows(combo), WithPickers(want));
  EXPECT_EQ(combo.currentIndex(), 0);

  // The switch alone hides the devices, although the fake layer is still registered.
  PortableDevicesAvailable = false;
  list.GetDrives();
  EXPECT_EQ(list.FindKind(K::PortableDevice), -1);
  PortableDevicesAvailable = true;
  // An error from the device layer costs only the device entries; the drives and pickers must be
  // listed as before.
  layer.fake.failWith = "libusb gone";
  list.GetDrives();
  EXPECT_EQ(Rows(combo), WithPickers(kFixtureDrives));
}

// An NTFS drive is kind 1 without raw access (its scan walks it) and with access to a device
// that reads as NTFS; a device that opens but reads as something else is a plain drive.
TEST(SourceList, NtfsDriveKindByAccessAndBootSector) {
  TFixtureMachine machine;
  // Environment() hands out a const object, so the test copies it to be able to replace single
  // functions.
  TSourceEnvironment env = *machine.Environment();
  const platform::TDriveTable table = env.DriveTable();
  struct Case {
    bool access, readable;
    K kind;
  } const cases[] = {{false, false, K::NtfsDrive}, {true, true, K::NtfsDrive}, {true, false, K::Drive}};
  for (const Case& c : cases) {
    // The lambda refers to the current case and is replaced in each round before it is used.
    env.HasVolumeAccess = [&c](const platform::TDrive&) { return c.access; };
    env.NtfsVolumeReadable = [&c](const platform::TDrive&) { return c.readable; };
    EXPECT_EQ(DriveKindOf(table, "/media/ann/WIN", env), c.kind) << c.access << c.readable;
    EXPECT_EQ(DriveKindOf(table, "/mnt/fat", env), K::Drive);  // no NTFS at all
  }
}

// Pixel 7 has two storages and reports the first: 128 GiB with 100 GiB free gives 28 GiB used. The
// name is matched without regard to case. The camera claims 2 GiB free of 1 GiB, and there used
// must be 0, since an unsigned 1 - 2 would wrap to a huge number.
TEST(DiskSizeInfo, ADeviceShowsItsFirstStorage) {
  TFixtureMachine machine;
  TFakeDeviceLayer layer;
  const auto env = machine.Environment();
  const platform::TDriveTable table = env->DriveTable();
  struct Case {
    const char16_t* path;
    bool known;
    uint64_t total, free, used;
  } const cases[] = {
      {u"pixel 7", true, 128 * GiB, 100 * GiB, 28 * GiB},
      {u"Pixel 7/SD", false, 0, 0, 0},  // below the device
      {u"EOS 90D", true, 1 * GiB, 2 * GiB, 0},
      {u"Reader", false, 0, 0, 0},  // no storages to tell
      {u"Nokia", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromStdU16String(c.path).toStdString());
    const TDiskSizeInfo info = GetDiskSizeInfo(c.path, table, *env);
    EXPECT_EQ(info.hastotalandfreespace, c.known);
    EXPECT_EQ(info.totalspace, c.total);
    EXPECT_EQ(info.freespace, c.free);
    EXPECT_EQ(info.usedspace, c.used);
  }
}

TEST(DiskSizeInfo, DrivesGetStatvfsSizesAndEverythingElseNone) {
  TFixtureMachine machine;
  // Neither statvfs nor the volume layer knows the free space of /home, so it gets no sizes at
  // all. /media/ann/WIN lacks it too, but there the volume layer fills in its 7 GiB.
  machine.space["/home"] = {50 * GiB, std::nullopt};  // free unknown
  machine.space["/media/ann/WIN"] = {80 * GiB, std::nullopt};
  machine.space["/srv/data share"] = {9 * GiB, 1 * GiB};
  const auto env = machine.Environment();
  const platform::TDriveTable table = env->DriveTable();
  struct Case {
    const char16_t* path;
    bool known;
    uint64_t total, free;
  } const cases[] = {
      {u"/mnt/fat", true, 500 * GiB, 200 * GiB},
      {u"/mnt/fat/", true, 500 * GiB, 200 * GiB},
      {u"/mnt/fat/sub", false, 0, 0},                // a folder
      {u"/srv/data share", false, 0, 0},             // a bind mount shows no sizes
      {u"/mnt/nas", false, 0, 0},                    // statvfs fails
      {u"/home", false, 0, 0},                       // free unknown: not 2^64 - 1
      {u"/media/ann/WIN", true, 80 * GiB, 7 * GiB},  // NTFS: the volume layer's free count
      {u"/dev/sdb1", true, 80 * GiB, 7 * GiB},       // the same volume read raw
      {u"/dev/sdz9", false, 0, 0},                   // a device mounted nowhere
      {u"/tmp/x.mft", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromStdU16String(c.path).toStdString());
    const TDiskSizeInfo info = GetDiskSizeInfo(c.path, table, *env);
    // The path comes back exactly as it was given, with the trailing slash of "/mnt/fat/" too,
    // although that slash is ignored when the drive is looked up.
    EXPECT_EQ(info.itempath, c.path);
    EXPECT_EQ(info.hastotalandfreespace, c.known);
    EXPECT_EQ(info.totalspace, c.total);
    EXPECT_EQ(info.freespace, c.free);
    EXPECT_EQ(info.reservedspace, 0u);
    // The used space is not derived from total and free at this point: /mnt/fat has 500 and 200
    // GiB and still reports 0.
    EXPECT_EQ(info.usedspace, 0u);
  }
}

// Slots of ds and of the readers belong together by index, so a failed source has to keep its
// empty slot or every later size would move to the wrong source.
TEST(DiskSizeInfo, RefreshSizesDsToTheReadersAndSkipsFailedSlots) {
  TFixtureMachine machine;
  const auto env = machine.Environment();
  const platform::TDriveTable table = env->DriveTable();
  const std::u16string tmp = QDir::tempPath().toStdU16String();
  std::vector<std::unique_ptr<engine::TNTFS_FILES>> m;
  m.push_back(engine::TNTFS_FILES::CreateSlow(tmp));
  m[0]->WasCSVFile = true;
  // Path, sizes known, total, free, reserved and used, as an export with a capacity block supplies
  // them. They are taken over instead of being looked up on this machine.
  m[0]->CSVDinfo = {u"C:", true, 10 * GiB, 4 * GiB, 0, 6 * GiB};
  m.push_back(nullptr);  // a failed source
  m.push_back(engine::TNTFS_FILES::CreateSlow(tmp));
  m[2]->FSource = u"/mnt/fat";
  m.push_back(engine::TNTFS_FILES::CreateSlow(tmp));
  m[3]->WasCSVFile = true;  // an export without a capacity block: its own path
  m[3]->FSource = u"/tmp/list.csv";

  std::vector<TDiskSizeInfo> ds;  // empty, as after clearing the results
  RefreshDiskSizeInfo(m, ds, u"", table, *env);
  // The list grows from nothing to the number of readers, the null one included.
  ASSERT_EQ(ds.size(), 4u);
  EXPECT_EQ(ds[0].itempath, u"C:");
  EXPECT_EQ(ds[0].usedspace, 6 * GiB);
  EXPECT_EQ(ds[1].itempath, u"");
  EXPECT_TRUE(ds[2].hastotalandfreespace);
  EXPECT_EQ(ds[2].totalspace, 500 * GiB);
  EXPECT_FALSE(ds[3].hastotalandfreespace);
  EXPECT_EQ(ds[3].itempath, u"/tmp/list.csv");

  // A block whose free space is above its capacity is no size at all.
  m[0]->CSVDinfo = {u"C:", true, 10 * GiB, UINT64_MAX, 0, 6 * GiB};
  RefreshDiskSizeInfo(m, ds, u"", table, *env);
  EXPECT_FALSE(ds[0].hastotalandfreespace);
  EXPECT_EQ(ds[0].freespace, 0u);
  EXPECT_EQ(ds[0].usedspace, 6 * GiB);

  // A volume read raw from a device mounted nowhere (or an image): the read's own counts.
  m[2]->FDescriptor.Kind = engine::TSourceKind::Volume;
  m[2]->FSource = u"/tmp/volume.img";
  m[2]->FVolData.TotalClusters = 1000;
  m[2]->FVolData.FreeClusters = 250;
  m[2]->FVolData.BytesPerCluster = 4096;
  RefreshDiskSizeInfo(m, ds, u"", table, *env);
  EXPECT_TRUE(ds[2].hastotalandfreespace);
  EXPECT_EQ(ds[2].totalspace, 4096000u);
  EXPECT_EQ(ds[2].freespace, 1024000u);
  m[2]->FVolData.FreeClusters = 2000;  // more free than there is: no sizes
  RefreshDiskSizeInfo(m, ds, u"", table, *env);
  EXPECT_FALSE(ds[2].hastotalandfreespace);

  // A folder read through its drive's whole table: the first slot takes the folder.
  m.resize(1);
  m[0]->WasCSVFile = false;
  m[0]->FSource = u"/mnt/fat";
  RefreshDiskSizeInfo(m, ds, u"/mnt/fat/photos", table, *env);
  ASSERT_EQ(ds.size(), 1u);
  EXPECT_EQ(ds[0].itempath, u"/mnt/fat/photos");
  // The reader's source /mnt/fat has known sizes, but they describe the drive and not the folder,
  // so the folder's slot must not show them.
  EXPECT_FALSE(ds[0].hastotalandfreespace);
}

// --- the header ---

namespace {

// Fills in what the header cases share. Root, name, current drive and the CSV fields keep their
// defaults until a test sets them.
TDriveHeaderInput HeaderInput(K kind, std::vector<TDiskSizeInfo> ds) {
  TDriveHeaderInput in;
  in.hasSelection = true;
  in.kind = kind;
  in.ds = std::move(ds);
  in.formatSize = Fmt;
  in.treeDecimals = 1;
  return in;
}

}  // namespace

TEST(DriveHeader, OneDrive) {
  TLocaleC c;
  // The used field is 0 here on purpose of the calculation: for a single drive the header takes
  // total minus free, 500 - 200 = 300 GiB, and 300 / 500 gives the 60.0%.
  TDriveHeaderInput in = HeaderInput(K::NtfsDrive, {{u"/mnt/data", true, 500 * GiB, 200 * GiB, 0, 0}});
  in.root = "/mnt/data";
  in.name = "Data";
  const TDriveHeader h = ComputeDriveHeader(in);
  EXPECT_EQ(h.drive, "[/mnt/data]");
  EXPECT_EQ(h.driveSerial, "Data");
  EXPECT_EQ(h.totalSpace, "500.0 GB");
  EXPECT_EQ(h.spaceUsed, "300.0 GB");
  EXPECT_EQ(h.spaceUsedPerc, "(60.0%)");
  EXPECT_EQ(h.spaceFree, "200.0 GB");
  EXPECT_EQ(h.spaceFreePerc, "(40.0%)");
  // A reserved size of 0 is shown as n/a and not as a size; the 2 GiB below show the other case.
  EXPECT_EQ(h.reservedSpace, "n/a");
  EXPECT_EQ(h.caption, "[/mnt/data]  - Quarnel");
  EXPECT_EQ(h.totalspaceused, 300 * GiB);

  in.ds[0].reservedspace = 2 * GiB;
  EXPECT_EQ(ComputeDriveHeader(in).reservedSpace, "2.0 GB");
}

// One source without known sizes is enough to make total and free n/a for all of them. Used is
// then the sum of the scanned sizes, 280 + 20 = 300 GiB, and without a total there is no
// percentage.
TEST(DriveHeader, SeveralSourcesOneOfThemAFolder) {
  TLocaleC c;
  const TDriveHeader h = ComputeDriveHeader(
      HeaderInput(K::SeveralSources, {{u"/mnt/data", true, 500 * GiB, 200 * GiB, 0, 280 * GiB},
                                      {u"/home/ann/src", false, 0, 0, 0, 20 * GiB}}));
  EXPECT_EQ(h.drive, "<Multiple>");
  EXPECT_EQ(h.driveSerial, "[/mnt/data] [/home/ann/src] ");
  // Each source adds its path in brackets and a blank, and the caption then adds " - Quarnel" with
  // a blank of its own, hence the two blanks in a row.
  EXPECT_EQ(h.caption, "[/mnt/data] [/home/ann/src]  - Quarnel");
  EXPECT_EQ(h.totalSpace, "n/a");
  EXPECT_EQ(h.spaceFree, "n/a");
  EXPECT_EQ(h.reservedSpace, "n/a");
  EXPECT_EQ(h.spaceUsed, "300.0 GB");  // the scanned sizes added up
  EXPECT_EQ(h.spaceUsedPerc, "");
  EXPECT_EQ(h.spaceFreePerc, "");
  EXPECT_EQ(h.totalspace, 0u);
  EXPECT_EQ(h.freespace, 0u);
  EXPECT_EQ(h.totalspaceused, 300 * GiB);
}

TEST(DriveHeader, DumpAndCsvSources) {
  TLocaleC c;
  TDriveHeaderInput dump = HeaderInput(K::DumpFile, {{u"/tmp/c.mft", false, 0, 0, 0, 0}});
  dump.currentDrive = "/tmp/c.mft";
  // Without a capacity the header has only what the scan added up, so this value becomes the used
  // size.
  dump.scannedAllocated = 42 * GiB;
  TDriveHeader h = ComputeDriveHeader(dump);
  EXPECT_EQ(h.drive, "<MFT Dump File>");
  EXPECT_EQ(h.driveSerial, "/tmp/c.mft");
  EXPECT_EQ(h.caption, "[/tmp/c.mft]  - Quarnel");
  EXPECT_EQ(h.totalSpace, "n/a");
  EXPECT_EQ(h.spaceFree, "n/a");
  EXPECT_EQ(h.spaceUsed, "42.0 GB");
  EXPECT_EQ(h.spaceUsedPerc, "");

  // A CSV export with its capacity block shows the block.
  TDriveHeaderInput csv = HeaderInput(K::CsvFile, {{u"D:", true, 1000 * GiB, 250 * GiB, 0, 750 * GiB}});
  csv.currentDrive = "/tmp/d.csv";
  // Tells the header that the sizes in ds come from the export's block. Used is then 1000 - 250 =
  // 750 GiB, or 75.0%.
  csv.csvBlockKnown = true;
  h = ComputeDriveHeader(csv);
  EXPECT_EQ(h.drive, "<CSV/TSV File>");
  EXPECT_EQ(h.driveSerial, "/tmp/d.csv");
  EXPECT_EQ(h.caption, "[D:]  - Quarnel");
  EXPECT_EQ(h.totalSpace, "1000.0 GB");
  EXPECT_EQ(h.spaceUsed, "750.0 GB");
  EXPECT_EQ(h.spaceUsedPerc, "(75.0%)");

  // Without the block it reads as a dump does.
  csv.ds = {{u"/tmp/d.csv", false, 0, 0, 0, 0}};
  csv.csvBlockKnown = false;
  csv.scannedAllocated = 3 * GiB;
  h = ComputeDriveHeader(csv);
  EXPECT_EQ(h.totalSpace, "n/a");
  EXPECT_EQ(h.spaceUsed, "3.0 GB");

  // A block whose free space exceeds its capacity (or is -1) never makes used wrap.
  csv.ds = {{u"D:", true, 1000 * GiB, UINT64_MAX, 0, 0}};
  csv.csvBlockKnown = true;
  h = ComputeDriveHeader(csv);
  EXPECT_EQ(h.totalspaceused, 0u);
  EXPECT_EQ(h.spaceUsed, Fmt(0));
}

TEST(DriveHeader, NothingSelectedAndNothingScanned) {
  TLocaleC c;
  // hasSelection is left at its default, and that is what leads to the cleared header.
  TDriveHeaderInput none;
  none.formatSize = Fmt;
  TDriveHeader h = ComputeDriveHeader(none);
  EXPECT_TRUE(h.cleared);
  EXPECT_EQ(h.caption, "Quarnel");
  EXPECT_EQ(h.totalSpace, "n/a");

  // A picker before any scan: ds stays empty; sizes of 0, no percentages or reserved space.
  TDriveHeaderInput picker = HeaderInput(K::ChooseFolder, {});
  picker.currentDrive = "";
  h = ComputeDriveHeader(picker);
  EXPECT_FALSE(h.cleared);
  EXPECT_EQ(h.drive, "<Folder>");
  EXPECT_EQ(h.totalSpace, Fmt(0));
  EXPECT_EQ(h.spaceUsed, Fmt(0));
  EXPECT_EQ(h.spaceFree, Fmt(0));
  // With a total of 0 there is nothing to divide by, so the percentage becomes a text.
  EXPECT_EQ(h.spaceUsedPerc, "n/a");
  EXPECT_EQ(h.reservedSpace, "n/a");

  // One source without a path: the serial label's text stands for it.
  picker.ds = {TDiskSizeInfo{}};
  picker.driveSerialBefore = "old";
  picker.kind = K::SeveralSources;
  // The path is empty, so the old label text takes its place. The caption has one blank here,
  // because no list of paths with trailing blanks goes into it.
  EXPECT_EQ(ComputeDriveHeader(picker).caption, "[old] - Quarnel");
}

// The target is looked up by root in the list that belongs to the kind. With the kind changed to a
// network drive the same root is searched for in the empty network list, and the name, unset here,
// is shown.
TEST(DriveHeader, HandedOverDrivesShowTheirTargets) {
  TDriveHeaderInput in = HeaderInput(K::SubstDrive, {});
  in.root = "/mnt/work";
  in.handedOver.subst = {{"/mnt/work", "/home/ann/work"}};
  EXPECT_EQ(ComputeDriveHeader(in).drive, "[/mnt/work]");
  EXPECT_EQ(ComputeDriveHeader(in).driveSerial, "/home/ann/work");
  in.kind = K::NetworkDrive;  // not in the network list: the list text stays
  EXPECT_EQ(ComputeDriveHeader(in).driveSerial, "");
}

// --- in the window ---

namespace {

// A window on the fixture machine that counts how often its scan action is triggered. machine is
// declared before w, so the window is destroyed first and its environment stays valid to the end.
struct TWindowFixture {
  TFixtureMachine machine;
  std::unique_ptr<TfrmQuarnelMain> w;
  int scans = 0;

  TWindowFixture() {
    TMainWindowStart start;
    start.SourceEnvironment = machine.Environment();
    w = std::make_unique<TfrmQuarnelMain>(std::move(start));
    QObject::connect(w->actScan, &QAction::triggered, [this] { ++scans; });
  }
  QComboBox& cb() { return *w->cbDrive; }
  // Selects by root. setCurrentIndex() does not emit activated(), so this alone is no user choice
  // and starts no scan. An unknown root leaves the selection as it was.
  void Select(const QString& root) {
    for (int i = 0; i < cb().count(); ++i)
      if (w->SourceList()->RootAt(i) == root) cb().setCurrentIndex(i);
  }
};

}  // namespace

TEST(SourceListWindow, BuiltAtConstructionAndShownInTheHeader) {
  TLocaleC c;
  TWindowFixture f;
  EXPECT_EQ(Rows(f.cb()), WithPickers(kFixtureDrives));
  f.Select("/mnt/fat");
  // Called by hand because a selection made in code does not emit the signal of a user's choice.
  f.w->ShowFreespace();
  EXPECT_EQ(f.w->lblDrive->text(), "[/mnt/fat]");
  EXPECT_EQ(f.w->lblDriveSerial->text(), "/dev/sdf1");
  EXPECT_EQ(f.w->lblTotalSpace->text(), "500.0 GB");
  EXPECT_EQ(f.w->lblSpaceUsed->text(), "300.0 GB");
  EXPECT_EQ(f.w->lblSpaceUsedPerc->text(), "(60.0%)");
  EXPECT_EQ(f.w->lblSpaceFree->text(), "200.0 GB");
  EXPECT_EQ(f.w->lblSpaceFreePerc->text(), "(40.0%)");
  EXPECT_EQ(f.w->lblReservedSpace->text(), "n/a");
  EXPECT_EQ(f.w->windowTitle(), "[/mnt/fat]  - Quarnel");
}

TEST(SourceListWindow, UserChoiceScansOnlyForPickersWhenAutoScanIsOff) {
  TWindowFixture f;
  // A disabled action ignores trigger(), so without this the counter would stay at 0 and the first
  // check would pass for the wrong reason.
  f.w->actScan->setEnabled(true);
  f.w->actAutoScan->setChecked(false);
  // Emits the signal a real choice sends; index 0 is the drive at /.
  emit f.cb().activated(0);
  EXPECT_EQ(f.scans, 0);
  emit f.cb().activated(f.w->SourceList()->FindKind(K::CsvFile));
  EXPECT_EQ(f.scans, 1);
  f.w->actAutoScan->setChecked(true);
  emit f.cb().activated(0);
  EXPECT_EQ(f.scans, 2);
  // While Tag is not 0 the same signal is ignored. The entry is a picker and the automatic scan is
  // on, so it would otherwise scan for either reason.
  f.w->SourceList()->Tag = 1;  // the program's own change
  emit f.cb().activated(f.w->SourceList()->FindKind(K::CsvFile));
  f.w->SourceList()->Tag = 0;
  EXPECT_EQ(f.scans, 2);
}

TEST(SourceListWindow, AStickArrivingWhileNothingIsSelectedIsSelectedAfterTheTimer) {
  TWindowFixture f;
  f.cb().setCurrentIndex(-1);
  f.machine.SetMounts(std::string(kMountInfo) + kArrival);
  f.w->usbdev->CheckMountTable();  // what the mount-table notice runs
  EXPECT_TRUE(f.w->timNewDrive->isActive());
  EXPECT_EQ(f.w->timNewDrive->interval(), 2000);
  EXPECT_EQ(f.cb().findText("[/run/media/ann/NEW] New Ünit"), -1);  // not before the timer
  // Waits for the real 2-second timer, with 4 seconds as the limit, and needs the timer to stop
  // itself after one run.
  ASSERT_TRUE(quarnel::test::WaitUntil([&] { return !f.w->timNewDrive->isActive(); }, 4000));
  // With nothing selected the list alone would fall back to its default, the drive at /. The
  // window prefers the drive that has just arrived.
  EXPECT_EQ(f.w->SourceList()->SelectedRoot(), "/run/media/ann/NEW");
  EXPECT_EQ(f.w->lblDrive->text(), "[/run/media/ann/NEW]");
  EXPECT_EQ(f.scans, 0);
}

TEST(SourceListWindow, ArrivalKeepsASelectionAndRemovalOfTheSelectedDriveClearsIt) {
  TWindowFixture f;
  f.Select("/home");
  f.machine.SetMounts(std::string(kMountInfo) + kArrival);
  f.w->usbdevChange();
  f.w->usbdevChange();  // a burst: one rebuild
  EXPECT_TRUE(f.w->timNewDrive->isActive());
  // Runs the timer's handler directly instead of waiting 2 seconds. The handler has to stop the
  // timer, or the list would be built a second time.
  f.w->timNewDriveTimer();
  EXPECT_FALSE(f.w->timNewDrive->isActive());
  EXPECT_GE(f.cb().findText("[/run/media/ann/NEW] New Ünit"), 0);
  EXPECT_EQ(f.w->SourceList()->SelectedRoot(), "/home");

  f.Select("/run/media/ann/NEW");
  f.machine.SetMounts(kMountInfo);
  f.w->usbdevChange();
  f.w->timNewDriveTimer();
  // Here the header must be cleared together with the selection, or the sizes of the removed stick
  // would stay on screen.
  EXPECT_EQ(f.cb().currentIndex(), -1);
  EXPECT_EQ(f.w->windowTitle(), "Quarnel");
  EXPECT_EQ(f.w->lblTotalSpace->text(), "n/a");
  EXPECT_EQ(f.cb().findText("[/run/media/ann/NEW] New Ünit"), -1);

  // Another stick now: its own sizes, not those of the drive that went away.
  f.machine.space["/run/media/ann/NEW"] = {8 * GiB, 2 * GiB};
  f.machine.SetMounts(std::string(kMountInfo) + kArrival);
  f.w->usbdevChange();
  f.w->timNewDriveTimer();
  EXPECT_EQ(f.w->SourceList()->SelectedRoot(), "/run/media/ann/NEW");
  EXPECT_EQ(f.w->windowTitle(), "[/run/media/ann/NEW]  - Quarnel");
  EXPECT_EQ(f.w->lblTotalSpace->text(), f.w->FormatSize(8 * GiB));
  EXPECT_EQ(f.scans, 0);
}

// As long as nothing was scanned, the sizes must be looked up for the current entry each time and
// not kept from the one before: 100 GiB for /, then 500 GiB for /mnt/fat, then a size of 0 for a
// picker.
TEST(SourceListWindow, BeforeAScanTheHeaderFollowsTheSelectedEntry) {
  TLocaleC c;
  TWindowFixture f;
  f.Select("/");
  f.w->ShowFreespace();
  EXPECT_EQ(f.w->lblTotalSpace->text(), "100.0 GB");
  f.Select("/mnt/fat");
  f.w->ShowFreespace();
  EXPECT_EQ(f.w->lblTotalSpace->text(), "500.0 GB");
  EXPECT_EQ(f.w->windowTitle(), "[/mnt/fat]  - Quarnel");
  f.cb().setCurrentIndex(f.w->SourceList()->FindKind(K::ChooseFolder));
  f.w->ShowFreespace();
  EXPECT_EQ(f.w->lblDrive->text(), "<Folder>");
  EXPECT_EQ(f.w->lblTotalSpace->text(), f.w->FormatSize(0));
  EXPECT_EQ(f.w->lblReservedSpace->text(), "n/a");
}

TEST(SourceListWindow, ALanguageChangeRebuildsThePickersAndKeepsTheSelection) {
  TWindowFixture f;
  f.Select("/mnt/fat");
  SetTranslateFunction([](const char* english) {
    const QString e = QString::fromUtf8(english);
    // Translates a single text and returns the others unchanged, so only one picker changes its
    // caption. The brackets and dots around the text are added by the list.
    return e == "Select Folder" ? QStringLiteral("Ordner wählen") : e;
  });
  f.w->DoFormLocalisation(true);
  // The function is set for the whole process, so it is taken back before anything else can run
  // with it.
  SetTranslateFunction(nullptr);
  EXPECT_EQ(f.cb().itemText(f.w->SourceList()->FindKind(K::ChooseFolder)), "<Ordner wählen...>");
  EXPECT_EQ(f.w->SourceList()->SelectedRoot(), "/mnt/fat");
}

// A picture of the window with the list open, for a look by eye (build/screenshots/).
TEST(SourceListWindow, Screenshot) {
  TWindowFixture f;
  f.machine.space["/media/ann/WIN"] = {931 * GiB, 412 * GiB};
  // The picture is cut from the screen's top left corner, so the window has to be there.
  if (QScreen* s = QGuiApplication::primaryScreen()) f.w->move(s->availableGeometry().topLeft());
  f.w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.w.get()));
  f.Select("/media/ann/WIN");
  f.w->ShowFreespace();
  f.cb().showPopup();
  QApplication::processEvents();
  // Gives the popup time to be painted before the screen is read.
  QTest::qWait(100);
  QScreen* screen = f.w->screen();
  ASSERT_NE(screen, nullptr);
  // The open list is a window of its own and would be missing from a grab of the main window, so
  // the screen is grabbed, as wide as the window and 420 pixels high.
  const QPixmap shot = screen->grabWindow(0, 0, 0, f.w->frameGeometry().width(), 420);
  QDir().mkpath(QUARNEL_BINARY_DIR "/screenshots");
  EXPECT_TRUE(shot.save(QUARNEL_BINARY_DIR "/screenshots/source-list.png"));
  f.cb().hidePopup();
}
