#pragma once
// What the source list and the drive header ask of the machine: the mount table, the drive
// list and its hiding policy, labels, raw readability, disk space and the settings file.
// Every answer is a function so tests run on a fixture mount table and a fake statvfs.
//
// Shared read-only by the window; GUI thread only.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/drives/DriveLists.h"
#include "platform/drives/TDriveTable.h"

namespace quarnel::mainwindow {

// statvfs of a mount point: bytes available to this user and the file system's size;
// nothing where the call fails.
struct TDiskSpace {
  std::optional<uint64_t> total;
  std::optional<uint64_t> free;
};

// The drive's device opens read-only for this process and its boot sector says NTFS.
bool IsNtfsVolumeReadable(const platform::TDrive& drive);

struct TSourceEnvironment {
  // The mount table the USB notices watch and the drive table is read from.
  std::string MountInfoPath = "/proc/self/mountinfo";
  std::function<platform::TDriveTable()> DriveTable;
  std::function<platform::THandedOverDrives()> HandedOver;
  std::function<platform::TDriveHidingPolicy()> HidingPolicy;
  // The file system's label (UTF-8), or nothing.
  std::function<std::optional<std::string>(const platform::TDrive&)> VolumeLabel;
  // The drive's device opens read-only for this process and holds an NTFS boot sector.
  std::function<bool(const platform::TDrive&)> NtfsVolumeReadable;
  // This process may open the drive's device for reading (raw access).
  std::function<bool(const platform::TDrive&)> HasVolumeAccess;
  std::function<TDiskSpace(const std::string& root)> DiskSpace;
  // Free and reserved bytes from the volume layer; false when it cannot tell.
  std::function<bool(const platform::TDriveTable&, const std::string& root, uint64_t& freeBytes,
                     uint64_t& reservedBytes)>
      NtfsFreeAndReserved;
  // A value of the settings file (section, key), undecoded; nothing when absent.
  std::function<std::optional<QString>(const QString& section, const QString& key)> ReadSettingsValue;
  // Replaces a section of the settings file by these keys and saves it; false when it could not.
  std::function<bool(const QString& section, const std::vector<std::pair<QString, QString>>& values)>
      WriteSettingsSection;

  // This machine, with the settings file given (empty: no settings).
  static std::shared_ptr<const TSourceEnvironment> System(const QString& configFileName);
};

}  // namespace quarnel::mainwindow
