/*
 * Builds the drive list from mount-table text and answers lookups on it. FromMountInfo drops
 * system mounts, then settles for each remaining entry its bind target, block device number, NTFS
 * flag and type code, in that order, since the later steps use the device number. Device access
 * goes through TDriveProbe: its two functions may be left empty, and its two folders say where
 * sysfs and udev records are read. The free functions at the end all go through Find, so they
 * accept a root with trailing slashes.
 */
#include "platform/drives/TDriveTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/files/AtomicFile.h"

namespace quarnel::platform {

namespace {

// tmpfs is not listed here: it is shown as a RAM disk unless its mount point lies in one of the
// folders IsSystemMount excludes.
constexpr std::string_view kPseudoTypes[] = {
    "proc",       "sysfs",   "cgroup",    "cgroup2",    "devpts",          "devtmpfs",
    "mqueue",     "debugfs", "tracefs",   "securityfs", "pstore",          "bpf",
    "configfs",   "fusectl", "hugetlbfs", "autofs",     "binfmt_misc",     "efivarfs",
    "rpc_pipefs", "nsfs",    "selinuxfs", "nfsd",       "fuse.gvfsd-fuse", "fuse.portal"};

// The character after the prefix must be "/", so "/run/media" is under "/run" but "/runner" is
// not. With "/" as the folder just "/" itself matches ordinary paths, so BindTarget handles that
// case on its own.
bool Under(std::string_view path, std::string_view folder) {
  return path == folder ||
         (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

std::string OptionValue(std::string_view options, std::string_view name) {
  while (!options.empty()) {
    const size_t comma = options.find(',');
    const std::string_view opt = options.substr(0, comma);
    options = comma == options.npos ? std::string_view() : options.substr(comma + 1);
    // Asking for "=" right after the name keeps "subvolid=256" from answering for "subvol".
    if (opt.starts_with(name) && opt.size() > name.size() && opt[name.size()] == '=')
      return std::string(opt.substr(name.size() + 1));
  }
  return {};
}

bool IsBindEntry(const TMountEntry& e) {
  // Binding a whole file system also shows "/" as its root, so such a mount counts as an ordinary
  // one.
  if (e.root == "/") return false;
  // btrfs mounts a subvolume at its own root: not a bind mount.
  if (e.fsType == "btrfs" && OptionValue(e.superOptions, "subvol") == e.root) return false;
  return true;
}

// Avoids a doubled slash: "/" and "/srv" give "/srv", "/mnt" and "/srv" give "/mnt/srv".
std::string JoinPath(const std::string& base, std::string_view rest) {
  if (rest.empty() || rest == "/") return base;
  if (base == "/") return std::string(rest);
  return base + std::string(rest);
}

// The folder a bind mount shows: another visible mount of the same file system whose root
// holds the bound folder (the longest such root wins).
std::string BindTarget(const std::vector<TMountEntry>& all, const TMountEntry& e) {
  const TMountEntry* best = nullptr;
  for (const auto& o : all) {
    // Candidates share the device number and are not bind mounts themselves, so the answer is a
    // path on a regular mount of that file system.
    if (&o == &e || o.major != e.major || o.minor != e.minor || IsBindEntry(o)) continue;
    if (o.root != "/" && !Under(e.root, o.root)) continue;
    // The strict comparison keeps the first of several mounts with equally long roots.
    if (!best || o.root.size() > best->root.size()) best = &o;
  }
  // An empty answer means the file system has no regular mount that reaches the bound folder.
  if (!best) return {};
  // The part of the root below the best mount's root is appended to its mount point: with "/@home"
  // mounted on "/home", a bound "/@home/x/docs" becomes "/home/x/docs".
  return JoinPath(best->mountPoint, best->root == "/" ? std::string_view(e.root)
                                                      : std::string_view(e.root).substr(best->root.size()));
}

bool ReadsOne(const std::string& path) {
  const auto bytes = ReadWholeFile(path);
  return bytes && !bytes->empty() && (*bytes)[0] == '1';
}

bool IsRemovable(const TDriveProbe& probe, unsigned major, unsigned minor) {
  namespace fs = std::filesystem;
  const std::string dev =
      probe.sysfsRoot + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  std::error_code ec;
  if (fs::exists(dev + "/removable", ec)) return ReadsOne(dev + "/removable");
  // A partition: the flag lives on its disk, the parent folder in sysfs.
  const fs::path real = fs::canonical(dev, ec);
  // The resolved path of a partition ends in disk/partition, so its parent is the disk. If the
  // path does not resolve, the drive counts as not removable.
  return !ec && ReadsOne((real.parent_path() / "removable").string());
}

bool UdevSaysNtfs(const TDriveProbe& probe, unsigned major, unsigned minor) {
  const auto data =
      ReadWholeFile(probe.udevDataRoot + "/b" + std::to_string(major) + ":" + std::to_string(minor));
  // The newlines on both sides demand a whole line, so "ID_FS_TYPE=ntfs3" does not match.
  return data && data->find("\nE:ID_FS_TYPE=ntfs\n") != std::string::npos;
}

}  // namespace

bool IsNetworkFileSystem(std::string_view fsType) {
  return fsType == "nfs" || fsType == "nfs4" || fsType == "cifs" || fsType == "smb3" || fsType == "smbfs" ||
         fsType == "fuse.sshfs";
}

bool IsSystemMount(const TMountEntry& e) {
  for (auto t : kPseudoTypes)
    if (e.fsType == t) return true;
  if (Under(e.mountPoint, "/proc") || Under(e.mountPoint, "/sys") || Under(e.mountPoint, "/dev")) return true;
  return Under(e.mountPoint, "/run") && !Under(e.mountPoint, "/run/media");
}

bool BootSectorIsNtfs(const std::array<uint8_t, 512>& sector) {
  return std::memcmp(sector.data() + 3, "NTFS    ", 8) == 0;
}

TDriveProbe TDriveProbe::System() {
  TDriveProbe probe;
  probe.blockDeviceNumber = [](const std::string& device) -> std::optional<std::pair<unsigned, unsigned>> {
    struct stat st {};
    // A path that is missing or is no block device gives nothing, and FromMountInfo then leaves
    // the fixed and removable codes aside.
    if (stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
    return std::pair{static_cast<unsigned>(::major(st.st_rdev)), static_cast<unsigned>(::minor(st.st_rdev))};
  };
  probe.readBootSector = [](const std::string& device) -> std::optional<std::array<uint8_t, 512>> {
    const int fd = open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::array<uint8_t, 512> sector{};
    const ssize_t n = pread(fd, sector.data(), sector.size(), 0);
    close(fd);
    // A short read counts as unreadable, which sends the NTFS check on to the udev record instead
    // of judging a partly filled sector.
    if (n != static_cast<ssize_t>(sector.size())) return std::nullopt;
    return sector;
  };
  return probe;
}

TDriveTable TDriveTable::FromMountInfo(std::string_view mountInfo, const TDriveProbe& probe) {
  TDriveTable table;
  const auto entries = ParseMountInfo(mountInfo);
  for (const auto& e : entries) {
    if (IsSystemMount(e)) continue;
    TDrive d;
    d.root = e.mountPoint;
    d.source = e.source;
    d.fsType = e.fsType;
    d.major = e.major;
    d.minor = e.minor;
    d.isNetwork = IsNetworkFileSystem(e.fsType);
    d.isBind = IsBindEntry(e);
    // The search covers all parsed entries, including system mounts that get no drive of their
    // own.
    if (d.isBind) d.bindTarget = BindTarget(entries, e);

    std::optional<std::pair<unsigned, unsigned>> blockDev;
    // Network sources are not probed, and without a probe function the device number stays
    // unknown.
    if (!d.isNetwork && e.source.starts_with("/dev/") && probe.blockDeviceNumber)
      blockDev = probe.blockDeviceNumber(e.source);
    // Replaces the table's number, which for btrfs is an anonymous one with no block device in
    // sysfs. BindTarget is unaffected, as it compares the numbers in the entries.
    if (blockDev) std::tie(d.major, d.minor) = *blockDev;

    if (e.fsType == "ntfs" || e.fsType == "ntfs3") {
      d.isNtfs = true;
    } else if (e.fsType == "fuseblk" && blockDev) {
      // ntfs-3g and other FUSE drivers look alike here: ask the device, else udev's record.
      const auto sector = probe.readBootSector ? probe.readBootSector(e.source) : std::nullopt;
      // A readable sector decides alone, even when it says no; udev is asked just when there is no
      // sector.
      d.isNtfs = sector ? BootSectorIsNtfs(*sector) : UdevSaysNtfs(probe, d.major, d.minor);
    }

    // A source without "/" makes rfind return npos, and npos + 1 wraps to 0, so the whole source
    // is the name; "/dev/sr0" gives "sr0".
    const std::string_view name = std::string_view(e.source).substr(e.source.rfind('/') + 1);
    // The order matters: an sr disc is a block device too and would end up as removable or fixed
    // if that test came first. An entry that fits no case keeps kDriveUnknown.
    if (d.isNetwork) {
      d.typeCode = kDriveRemote;
    } else if ((e.fsType == "iso9660" || e.fsType == "udf") && name.starts_with("sr")) {
      d.typeCode = kDriveCdRom;
    } else if (e.fsType == "tmpfs" || e.fsType == "ramfs") {
      d.typeCode = kDriveRamDisk;
    } else if (blockDev) {
      d.typeCode = IsRemovable(probe, d.major, d.minor) ? kDriveRemovable : kDriveFixed;
    }

    // A later mount on the same point hides the earlier one.
    std::erase_if(table.drives_, [&](const TDrive& o) { return o.root == d.root; });
    // Done after the erase, which still needs d.root; the surviving drive takes the place of the
    // later mount.
    table.drives_.push_back(std::move(d));
  }
  return table;
}

// Reads the mount table and probes the devices anew on each call.
TDriveTable TDriveTable::Current() {
  const auto text = ReadWholeFile("/proc/self/mountinfo");
  return text ? FromMountInfo(*text, TDriveProbe::System()) : TDriveTable();
}

// Matches mount points exactly, so a folder inside a mount is not found. The pointer leads into
// this table's vector and is valid no longer than the table, so do not call this on a temporary
// whose result you keep.
const TDrive* TDriveTable::Find(std::string_view root) const {
  std::string_view r = root;
  while (r.size() > 1 && r.back() == '/') r.remove_suffix(1);
  for (const auto& d : drives_)
    if (d.root == r) return &d;
  return nullptr;
}

uint8_t GetDriveTypeCode(const TDriveTable& table, std::string_view root) {
  const TDrive* d = table.Find(root);
  return d ? d->typeCode : uint8_t(kDriveNoRootDir);
}

std::string GetVolumeFileSystemName(const TDriveTable& table, std::string_view root) {
  const TDrive* d = table.Find(root);
  if (!d) return {};
  // NTFS behind "fuseblk" is reported as "NTFS", while another fuseblk volume keeps the name
  // "fuseblk".
  return d->isNtfs ? std::string("NTFS") : d->fsType;
}

bool IsNotSubstDrive(const TDriveTable& table, std::string_view root) {
  const TDrive* d = table.Find(root);
  // An unknown root also answers true.
  return !d || !d->isBind;
}

std::string GetSubstTarget(const TDriveTable& table, std::string_view root) {
  const TDrive* d = table.Find(root);
  // Empty covers three cases: an unknown root, a drive that is no bind mount, and a bind mount
  // whose target was not found.
  return d && d->isBind ? d->bindTarget : std::string();
}

}  // namespace quarnel::platform
