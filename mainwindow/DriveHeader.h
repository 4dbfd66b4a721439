#pragma once
// The drive header right of the source list: capacity, used, free and reserved space with
// percentages, the source's name and the window caption, from one TDiskSizeInfo per source.
//
// Pure functions over the window's state; GUI thread (they read the translation lookup).

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/TNTFS_FILES.h"
#include "mainwindow/SourceKind.h"
#include "mainwindow/TSourceEnvironment.h"

namespace quarnel::mainwindow {

// The capacity and free space of a portable device's first storage; the sizes stay 0 and the
// flag off when the device layer cannot tell.
void GetDeviceStorageSizeInfo(const std::string& deviceId, engine::TDiskSizeInfo& info);

// Sizes of a path. A mount point of the table that is no bind mount gets its capacity and
// free space (statvfs; the volume layer for an NTFS drive's free space when statvfs has
// none); reserved space is 0 on Linux. Anything else (a folder, a dump, a bind mount, a
// drive that does not answer) has the flag off and all sizes 0. usedspace stays 0. A
// portable device's display path gets its first storage's sizes (with usedspace).
engine::TDiskSizeInfo GetDiskSizeInfo(const std::u16string& path, const platform::TDriveTable& table,
                                      const TSourceEnvironment& env);

// Fills ds for the readers of the last scan, sized to m first; nil slots (failed sources)
// are skipped. A CSV export's capacity block replaces the volume's (one whose free space is
// above its capacity counts as unknown); with a folder given, the first slot takes the
// folder's sizes (a folder read through its drive's whole table).
void RefreshDiskSizeInfo(const std::vector<std::unique_ptr<engine::TNTFS_FILES>>& m,
                         std::vector<engine::TDiskSizeInfo>& ds, const std::u16string& folder,
                         const platform::TDriveTable& table, const TSourceEnvironment& env);

struct TDriveHeaderInput {
  std::vector<engine::TDiskSizeInfo> ds;
  bool hasSelection = false;
  TSourceEntryKind kind = TSourceEntryKind::Drive;
  QString root;  // the selected entry's mount point
  QString name;  // the selected drive's name
  QString currentDrive;
  QString driveSerialBefore;                 // what lblDriveSerial shows now
  std::optional<uint64_t> scannedAllocated;  // allocated size of the scan's root, when a result exists
  bool csvBlockKnown = false;                // the first reader's CSV capacity block is known
  platform::THandedOverDrives handedOver;
  std::function<QString(uint64_t)> formatSize;
  int treeDecimals = 1;
};

struct TDriveHeader {
  bool cleared = false;  // no entry selected: the views are cleared and every value is "n/a"
  QString drive, driveSerial, totalSpace, spaceUsed, spaceUsedPerc, spaceFree, spaceFreePerc, reservedSpace;
  QString caption;
  uint64_t totalspace = 0, freespace = 0, totalspaceused = 0, totalreserved = 0;
};

TDriveHeader ComputeDriveHeader(const TDriveHeaderInput& in);

}  // namespace quarnel::mainwindow
