#pragma once
// The drives of this machine: the mounted file systems a user may scan, from the mount table,
// with their type codes, NTFS detection, bind mounts (the "subst drives") and network mounts
// (the "network drives"). A drive's root is its mount point.
//
// Built on demand, immutable after; the device probes it makes are injected so tests run on
// fixture mount tables and fixture sysfs trees.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/drives/MountInfo.h"

namespace quarnel::platform {

// The drive type codes callers switch on.
enum TDriveTypeCode : uint8_t {
  kDriveUnknown = 0,
  kDriveNoRootDir = 1,  // not a mount point of the table
  kDriveRemovable = 2,  // sysfs "removable" of the block device (or of its disk) is 1
  kDriveFixed = 3,      // any other block device
  kDriveRemote = 4,     // network file systems
  kDriveCdRom = 5,      // iso9660 or udf on an sr device
  kDriveRamDisk = 6,    // tmpfs, ramfs
};

// How the table looks at devices.
struct TDriveProbe {
  std::string sysfsRoot = "/sys";
  std::string udevDataRoot = "/run/udev/data";
  // The device number of a block-device path (stat's st_rdev), or nothing.
  std::function<std::optional<std::pair<unsigned, unsigned>>(const std::string& device)> blockDeviceNumber;
  // The first 512 bytes of a device, or nothing when it cannot be read (no access).
  std::function<std::optional<std::array<uint8_t, 512>>(const std::string& device)> readBootSector;

  static TDriveProbe System();  // the real probes on this machine
};

struct TDrive {
  std::string root;    // mount point
  std::string source;  // device path or share
  std::string fsType;  // the kernel's name ("ext4", "ntfs3", "fuseblk", "cifs", ...)
  uint8_t typeCode = kDriveUnknown;
  bool isNtfs = false;
  bool isBind = false;     // a folder of another file system bound here: a subst drive
  std::string bindTarget;  // the folder it shows, when its file system is mounted too
  bool isNetwork = false;
  unsigned major = 0, minor = 0;  // the block device's number where known, else the table's
};

class TDriveTable {
public:
  TDriveTable() = default;
  static TDriveTable FromMountInfo(std::string_view mountInfo, const TDriveProbe& probe);
  // /proc/self/mountinfo with the system probes; empty when it cannot be read.
  static TDriveTable Current();

  // In mount-table order; a mount point mounted over is listed once, as its top mount.
  const std::vector<TDrive>& Drives() const { return drives_; }
  const TDrive* Find(std::string_view root) const;

private:
  std::vector<TDrive> drives_;
};

// True for kernel and pseudo file systems (proc, sysfs, cgroup, devpts, ...) and for mounts
// inside /proc, /sys, /dev and /run (except /run/media, where removable media appear).
bool IsSystemMount(const TMountEntry& entry);
bool IsNetworkFileSystem(std::string_view fsType);
// "NTFS    " at offset 3.
bool BootSectorIsNtfs(const std::array<uint8_t, 512>& sector);

uint8_t GetDriveTypeCode(const TDriveTable& table, std::string_view root);
// "NTFS" for an NTFS volume, else the kernel's file-system name; empty for an unknown root.
std::string GetVolumeFileSystemName(const TDriveTable& table, std::string_view root);
bool IsNotSubstDrive(const TDriveTable& table, std::string_view root);
// The folder a bind mount shows, or empty.
std::string GetSubstTarget(const TDriveTable& table, std::string_view root);

}  // namespace quarnel::platform
