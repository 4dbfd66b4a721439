/*
 * Binds the questions the source list asks about drives, disk space, access and saved settings to
 * the real system. System fills an environment with callables and hands it out as const. The
 * callables ask the system when they are called, so their answers follow mounts and settings that
 * change later.
 */
#include "mainwindow/TSourceEnvironment.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>

#include "platform/drives/NtfsFreeSpace.h"
#include "platform/drives/VolumeLabel.h"
#include "platform/files/AtomicFile.h"
#include "platform/ini/TIniFile.h"
#include "platform/privilege/Elevation.h"
#include "platform/store/TRegistryStore.h"
#include "platform/text/Utf.h"

namespace quarnel::mainwindow {

// Tries a real read instead of judging by permissions. False covers a source that cannot be
// opened, one that gives less than a full 512-byte sector, and one whose boot sector is not NTFS.
bool IsNtfsVolumeReadable(const platform::TDrive& drive) {
  const int fd = open(drive.source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<uint8_t, 512> sector{};
  const bool read = pread(fd, sector.data(), sector.size(), 0) == ssize_t(sector.size());
  close(fd);
  return read && platform::BootSectorIsNtfs(sector);
}

namespace {

TDiskSpace StatVfs(const std::string& root) {
  struct statvfs v {};
  if (statvfs(root.c_str(), &v) != 0) return {};
  // Block counts are in f_frsize units; f_bsize stands in when a file system reports 0 there. With
  // 4096-byte units, 1000 blocks make 4,096,000 bytes.
  const uint64_t unit = v.f_frsize ? v.f_frsize : v.f_bsize;
  // f_bavail leaves out blocks reserved for root, so used and available space may add up to less
  // than the total. The casts make the products 64-bit.
  return {uint64_t(v.f_blocks) * unit, uint64_t(v.f_bavail) * unit};
}

}  // namespace

std::shared_ptr<const TSourceEnvironment> TSourceEnvironment::System(const QString& configFileName) {
  auto env = std::make_shared<TSourceEnvironment>();
  // The path is copied for the lambda. Capturing env itself would make the environment hold a
  // reference to itself and never be freed.
  const std::string mountInfo = env->MountInfoPath;
  env->DriveTable = [mountInfo] {
    // An unreadable mount table gives an empty drive table, not an error.
    const auto text = platform::ReadWholeFile(mountInfo);
    return text ? platform::TDriveTable::FromMountInfo(*text, platform::TDriveProbe::System())
                : platform::TDriveTable();
  };
  env->HandedOver = [] { return platform::HandedOverDrives(); };
  env->HidingPolicy = [] {
    return platform::ReadDriveHidingPolicy(platform::TRegistryStore::Open(platform::THive::CurrentUser),
                                           platform::TRegistryStore::Open(platform::THive::LocalMachine));
  };
  env->VolumeLabel = [](const platform::TDrive& d) { return platform::GetVolumeLabel(d); };
  env->NtfsVolumeReadable = IsNtfsVolumeReadable;
  env->HasVolumeAccess = [](const platform::TDrive& d) { return platform::HasVolumeAccess(false, d.source); };
  env->DiskSpace = StatVfs;
  env->NtfsFreeAndReserved = [](const platform::TDriveTable& table, const std::string& root,
                                uint64_t& freeBytes, uint64_t& reservedBytes) {
    return platform::GetNtfsFreeAndReservedBytes(table, root, freeBytes, reservedBytes);
  };
  const std::string file = platform::Utf16ToUtf8(configFileName.toStdU16String());
  // Without a file name both settings callables stay unset, so a caller has to test them before
  // the call.
  if (!file.empty()) {
    env->ReadSettingsValue = [file](const QString& section, const QString& key) -> std::optional<QString> {
      // Read afresh each time: the list shows what was last saved.
      platform::TIniFile ini(file);
      if (!ini.Load()) return std::nullopt;
      const std::u16string s = section.toStdU16String(), k = key.toStdU16String();
      // Tells a missing key from one saved with an empty value: the first gives nullopt, the
      // second an empty string.
      if (!ini.ValueExists(s, k)) return std::nullopt;
      return QString::fromStdU16String(ini.ReadString(s, k));
    };
    env->WriteSettingsSection = [file](const QString& section,
                                       const std::vector<std::pair<QString, QString>>& values) {
      // The file as it is now, so keys another part wrote meanwhile stay.
      platform::TIniFile ini(file);
      ini.Load();
      const std::u16string s = section.toStdU16String();
      // The section is replaced as a whole: a key of it that is not in values is gone after the
      // save, while other sections keep what was loaded.
      ini.EraseSection(s);
      for (const auto& [key, value] : values) ini.WriteString(s, key.toStdU16String(), value.toStdU16String());
      return ini.Save();
    };
  }
  return env;
}

}  // namespace quarnel::mainwindow
