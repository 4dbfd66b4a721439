#pragma once
// What an entry of the source list (cbDrive) stands for. The kind is the number every other
// part of the window reads to tell sources apart; the numbers are fixed.
//
// Each entry keeps, as item data: its kind (kSourceKindRole, int), and for drives the mount
// point (kSourceRootRole) and the drive's name (kSourceNameRole). Code reads these and never
// takes an entry's caption apart.

#include <Qt>

namespace quarnel::mainwindow {

enum class TSourceEntryKind : int {
  Drive = 0,           // a drive read by a folder walk
  NtfsDrive = 1,       // an NTFS drive whose device this process can read raw
  ChooseFolder = 2,    // opens the folder picker
  DumpFile = 3,        // a master-file-table dump file (opens its picker)
  CsvFile = 4,         // a CSV/TSV export (opens its picker)
  SubstDrive = 5,      // a handed-over bind mount ("subst drive")
  NetworkDrive = 6,    // a handed-over network mount
  SeveralSources = 7,  // opens the several-sources dialog
  CustomFolder = 8,    // a folder of the user's list
  PortableDevice = 9,  // an MTP or PTP device
};

constexpr int kSourceKindRole = Qt::UserRole;
constexpr int kSourceRootRole = Qt::UserRole + 1;
constexpr int kSourceNameRole = Qt::UserRole + 2;

// The entries that stand for a mounted file system and carry its mount point.
constexpr bool IsDriveKind(TSourceEntryKind kind) {
  return kind == TSourceEntryKind::Drive || kind == TSourceEntryKind::NtfsDrive ||
         kind == TSourceEntryKind::SubstDrive || kind == TSourceEntryKind::NetworkDrive;
}

}  // namespace quarnel::mainwindow
