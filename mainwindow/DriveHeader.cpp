/*
 * Collects the capacity, free and reserved space of each scanned source and turns them into the
 * texts of the drive header. RefreshDiskSizeInfo fills one size entry per reader, from the
 * reader's CSV block, from GetDiskSizeInfo or from the volume's cluster counts. ComputeDriveHeader
 * then works on its input alone: it sums such entries, formats the totals and finally adjusts the
 * texts to the kind of source. The flag hastotalandfreespace links the two halves, since zeros in
 * an entry mean real sizes only when it is set.
 */
#include "mainwindow/DriveHeader.h"

#include <QLocale>
#include <algorithm>
#include <limits>

#include "mainwindow/Translate.h"
#include "mainwindow/scan/ReaderChoice.h"
#include "platform/devices/TPortableDevices.h"
#include "platform/text/Utf.h"

namespace quarnel::mainwindow {

namespace {

// Compares with the room left above a, so the test itself cannot wrap: the maximum minus 1, plus
// 5, gives the maximum instead of 3.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

// Sizes from a CSV file or a device are outside input: free above capacity gives 0 used.
uint64_t UsedOf(uint64_t total, uint64_t free) { return total >= free ? total - free : 0; }

// total must not be 0; ComputeDriveHeader checks that before calling. Decimals are held to 0..4,
// so 1 of 4 with 1 decimal gives 25.0 in the locale's notation, in brackets with a percent sign.
QString Percent(uint64_t part, uint64_t total, int decimals) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return u'(' + locale.toString(double(part) / double(total) * 100.0, 'f', std::clamp(decimals, 0, 4)) +
         QStringLiteral("%)");
}

QString Bracketed(const char* english) { return u'<' + Translate(english) + u'>'; }

// The root must match exactly and the first match wins. The result points into list, so it is
// valid only while that list lives unchanged.
const platform::TDriveMapping* FindMapping(const std::vector<platform::TDriveMapping>& list,
                                           const std::string& root) {
  for (const auto& m : list)
    if (m.root == root) return &m;
  return nullptr;
}

}  // namespace

void GetDeviceStorageSizeInfo(const std::string& deviceId, engine::TDiskSizeInfo& info) {
  info.reservedspace = 0;
  std::string error;
  const auto storages = platform::PortableDevices().ListStorages(deviceId, error);
  // Leaves the flag as the caller set it, so a device that cannot be listed or has no storage
  // counts as unknown, not as empty.
  if (!storages || storages->empty()) return;
  const platform::TPortableStorageInfo& first = storages->front();
  // Outside input: free above capacity gives 0 used, never a wrapped size.
  info.totalspace = first.capacity;
  info.freespace = first.freeBytes;
  info.usedspace = first.capacity > first.freeBytes ? first.capacity - first.freeBytes : 0;
  info.hastotalandfreespace = true;
}

engine::TDiskSizeInfo GetDiskSizeInfo(const std::u16string& path, const platform::TDriveTable& table,
                                      const TSourceEnvironment& env) {
  engine::TDiskSizeInfo info;
  info.itempath = path;
  // A device shows its first storage; a path below the device, folders, dumps and CSV files
  // are no drives and keep zeros.
  if (!path.empty() && path[0] != u'/') {
    if (const auto object = DisplayPathToPortableObjectPath(path)) {
      if (object->find(u'\\') == std::u16string::npos)
        GetDeviceStorageSizeInfo(platform::Utf16ToUtf8(*object), info);
      return info;
    }
  }
  const std::string where = platform::Utf16ToUtf8(path);
  const platform::TDrive* d = table.Find(where);
  // A volume read raw is named by its device: while mounted, its file system tells.
  if (!d && !where.empty())
    for (const platform::TDrive& m : table.Drives())
      if (m.source == where && !m.isBind) {
        // Bind mounts are passed over here, as a bind found by path is refused below.
        d = &m;
        break;
      }
  if (!d || d->isBind || !env.DiskSpace) return info;
  const TDiskSpace space = env.DiskSpace(d->root);
  std::optional<uint64_t> free = space.free;
  uint64_t volumeFree = 0, reserved = 0;
  // Asked even when the free space is already known, because the same call supplies the reserved
  // space. Its free figure only fills a gap, hence the test of free after the call.
  if (env.NtfsFreeAndReserved && env.NtfsFreeAndReserved(table, d->root, volumeFree, reserved) && !free)
    free = volumeFree;
  // Unknown sizes stay 0 with the flag off: never -1 read as 2^64 - 1.
  if (!space.total || !free) return info;
  info.totalspace = *space.total;
  info.freespace = *free;
  info.reservedspace = reserved;
  info.hastotalandfreespace = true;
  return info;
}

void RefreshDiskSizeInfo(const std::vector<std::unique_ptr<engine::TNTFS_FILES>>& m,
                         std::vector<engine::TDiskSizeInfo>& ds, const std::u16string& folder,
                         const platform::TDriveTable& table, const TSourceEnvironment& env) {
  // Keeps entry i paired with reader i. An entry whose reader is null is left as it was, or
  // default-made if it is new.
  ds.resize(m.size());
  for (size_t i = 0; i < m.size(); ++i) {
    const engine::TNTFS_FILES* reader = m[i].get();
    if (!reader) continue;
    if (reader->WasCSVFile && reader->CSVDinfo.hastotalandfreespace) {
      ds[i] = reader->CSVDinfo;
      // The block is the file's word: free space above the capacity (a -1 written as a
      // number, say) is no size at all.
      if (ds[i].freespace > ds[i].totalspace) {
        // Clearing the flag makes the header treat this source as unknown. usedspace stays, so it
        // still counts in the header's sum of used space.
        ds[i].hastotalandfreespace = false;
        ds[i].totalspace = ds[i].freespace = ds[i].reservedspace = 0;
      }
    } else if (i == 0 && !folder.empty())
      ds[i] = GetDiskSizeInfo(folder, table, env);
    else
      ds[i] = GetDiskSizeInfo(reader->FSource, table, env);
    // A volume read raw and mounted nowhere: its own counts, as the read found them.
    const engine::TNTFS_VOLUME_DATA_BUFFER& v = reader->FVolData;
    // The counts are checked before the casts below, where a negative one would become a huge
    // unsigned size.
    if (!ds[i].hastotalandfreespace && reader->FDescriptor.Kind == engine::TSourceKind::Volume &&
        v.TotalClusters > 0 && v.FreeClusters >= 0 && v.FreeClusters <= v.TotalClusters && v.BytesPerCluster) {
      // Widened before multiplying, so 2,000,000 clusters of 4096 bytes give 8,192,000,000, which
      // would not fit in 32 bits.
      ds[i].totalspace = uint64_t(v.TotalClusters) * v.BytesPerCluster;
      ds[i].freespace = uint64_t(v.FreeClusters) * v.BytesPerCluster;
      ds[i].reservedspace = 0;
      ds[i].hastotalandfreespace = true;
    }
  }
}

TDriveHeader ComputeDriveHeader(const TDriveHeaderInput& in) {
  TDriveHeader h;
  const QString na = Translate("n/a");
  const auto fmt = [&](uint64_t n) { return in.formatSize ? in.formatSize(n) : QString::number(n); };
  if (!in.hasSelection) {
    h.cleared = true;
    h.drive = h.driveSerial = h.totalSpace = h.spaceUsed = h.spaceUsedPerc = h.spaceFree = h.spaceFreePerc =
        h.reservedSpace = na;
    h.caption = QStringLiteral("Quarnel");
    return h;
  }

  QString list;
  bool allKnown = true;
  for (const engine::TDiskSizeInfo& e : in.ds) {
    // This sum is shown only when some entry lacks its sizes; otherwise total minus free replaces
    // it below.
    h.totalspaceused = SaturatingAdd(h.totalspaceused, e.usedspace);
    list += u'[' + QString::fromStdU16String(e.itempath) + QStringLiteral("] ");
    if (e.hastotalandfreespace) {
      h.totalspace = SaturatingAdd(h.totalspace, e.totalspace);
      h.freespace = SaturatingAdd(h.freespace, e.freespace);
      h.totalreserved = SaturatingAdd(h.totalreserved, e.reservedspace);
    } else {
      // One unknown entry is enough to withhold the totals for the whole selection.
      allKnown = false;
    }
  }
  // Matches only a single entry with an empty path; the previous serial text then stands in for
  // it.
  if (list.trimmed() == QStringLiteral("[]")) list = u'[' + in.driveSerialBefore + u']';
  h.driveSerial = list;
  h.caption = list + QStringLiteral(" - Quarnel");

  if (allKnown) {
    // Taken from the summed totals: 500 in total with 200 free gives 300 used.
    h.totalspaceused = UsedOf(h.totalspace, h.freespace);
    h.totalSpace = fmt(h.totalspace);
    h.spaceUsed = fmt(h.totalspaceused);
    h.spaceFree = fmt(h.freespace);
    // Guards the division in Percent.
    if (h.totalspace != 0) {
      h.spaceUsedPerc = Percent(h.totalspaceused, h.totalspace, in.treeDecimals);
      h.spaceFreePerc = Percent(h.freespace, h.totalspace, in.treeDecimals);
      h.reservedSpace = h.totalreserved != 0 ? fmt(h.totalreserved) : na;
    } else {
      h.spaceUsedPerc = h.spaceFreePerc = h.reservedSpace = na;
    }
  } else {
    h.totalSpace = h.spaceFree = h.reservedSpace = na;
    h.spaceUsed = fmt(h.totalspaceused);
    h.spaceUsedPerc = h.spaceFreePerc = QString();
    // Drops the partial sums, so the numeric fields agree with the texts: with one source of 500
    // and one unknown, totalspace ends as 0, not 500.
    h.totalspace = h.freespace = h.totalreserved = 0;
  }

  // Must run after the totals are formatted, since it overwrites them. With no known capacity only
  // the used space can still get a figure, from the scanned allocation when there is one.
  const auto asFile = [&](const char* fileKind, bool capacityKnown) {
    h.driveSerial = in.currentDrive;
    h.drive = Bracketed(fileKind);
    if (capacityKnown) return;
    h.totalSpace = h.spaceUsed = h.spaceFree = na;
    h.spaceUsedPerc = h.spaceFreePerc = QString();
    if (in.scannedAllocated) h.spaceUsed = fmt(*in.scannedAllocated);
  };
  // The caption was set earlier and keeps the bracketed list of paths, whatever a case puts in
  // driveSerial.
  switch (in.kind) {
    case TSourceEntryKind::ChooseFolder:
    case TSourceEntryKind::CustomFolder:
    case TSourceEntryKind::PortableDevice:
      h.driveSerial = in.currentDrive;
      h.drive = Bracketed("Folder");
      break;
    case TSourceEntryKind::DumpFile:
      asFile("MFT Dump File", false);
      break;
    case TSourceEntryKind::CsvFile:
      asFile("CSV/TSV File", in.csvBlockKnown);
      break;
    case TSourceEntryKind::SubstDrive:
    case TSourceEntryKind::NetworkDrive: {
      h.drive = u'[' + in.root + u']';
      const auto& list =
          in.kind == TSourceEntryKind::SubstDrive ? in.handedOver.subst : in.handedOver.network;
      // Without a mapping for this root, driveSerial keeps the list built above.
      if (const auto* m = FindMapping(list, platform::Utf16ToUtf8(in.root.toStdU16String())))
        h.driveSerial = QString::fromStdU16String(platform::Utf8ToUtf16(m->target));
      break;
    }
    case TSourceEntryKind::SeveralSources:
      h.drive = Bracketed("Multiple");
      break;
    default:
      h.drive = u'[' + in.root + u']';
      h.driveSerial = in.name;
      break;
  }
  return h;
}

}  // namespace quarnel::mainwindow
