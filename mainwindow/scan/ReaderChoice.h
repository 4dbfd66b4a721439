#pragma once
// Which reader a single source gets, decided from the source-list kind, the source text and
// what the system says about the mount it lies on; and the sub-tree copy of a folder that was
// read through its whole NTFS volume. GUI thread.
//
// Linux form of the drive rules: a drive is a mount point (the text between "[" and "]" of a
// source-list entry), a drive root is a mount point itself, "NTFS" is a mount whose file
// system the drive table recognises as NTFS, and a subst drive is a bind mount.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/TNTFS_FILES.h"
#include "platform/drives/TDriveTable.h"
#include "platform/privilege/TPrivilege.h"

namespace quarnel::mainwindow {

// Source-list kinds.
enum TSourceKindCode : int {
  kSourceDrive = 0,
  kSourceNtfsDrive = 1,
  kSourceChooseFolder = 2,
  kSourceDump = 3,
  kSourceCsv = 4,
  kSourceSubst = 5,
  kSourceNetwork = 6,
  kSourceMultiple = 7,
  kSourceCustomFolder = 8,
  kSourcePortableDevice = 9,
};

// What the choice asks the system; tests pass their own.
struct TReaderFacts {
  const platform::TDriveTable* Drives = nullptr;
  // Raw read access to a device (empty: any NTFS device), honouring the command line or not.
  std::function<bool(bool honourSwitch, const std::string& device)> HasVolumeAccess;
  // The kind of the source-list entry of a mount point, -1 when it has none.
  std::function<int(const std::string& mountPoint)> EntryKindOfDrive;
  // Asks the desktop for a read-only descriptor of a device this process may not open (the
  // user answers an authorisation prompt); empty: never asked.
  std::function<platform::TDeviceOpenResult(const std::string& device)> AskVolumeAccess;
};

struct TReaderPlan {
  engine::TSourceDescriptor Descriptor;
  std::u16string CurrentDrive;
  // The source is a folder read through its whole volume; SubTreePath is the folder below
  // the volume's root ("a/b"), to be copied out after the read.
  bool WholeVolumeForFolder = false;
  std::u16string SubTreePath;
  const char* LogLine = "";  // the branch taken, for the debug log
  // An NTFS drive this process cannot read raw: Descriptor walks it, unless asking for access
  // is granted, then AskedVolume reads it through its master file table.
  bool OfferVolumeAccess = false;
  engine::TSourceDescriptor AskedVolume;
};

// The device object path of a portable-device display path; none while PortableDevicesAvailable
// is off, when no connected device has that name, or when the device layer fails.
std::optional<std::u16string> DisplayPathToPortableObjectPath(const std::u16string& displayPath);

// kind and source as resolved by the Scan action; wholeDriveWanted: Ctrl held or the full-scan
// setting on.
TReaderPlan ChooseSingleReader(int kind, const std::u16string& source, bool wholeDriveWanted,
                               const TReaderFacts& facts);

// The reader of a plan. Where the plan offers volume access, facts.AskVolumeAccess is asked
// once; granted, the volume is read through the descriptor handed back (and the plan's
// Descriptor becomes AskedVolume), else the drive is walked. Raises like the reader's
// constructor.
std::unique_ptr<engine::TNTFS_FILES> CreatePlannedReader(TReaderPlan& plan, const TReaderFacts& facts);

// The mount that holds path (the longest mount point that is path or a folder above it).
const platform::TDrive* DriveOfPath(const platform::TDriveTable& drives, const std::string& path);

// The record below root whose names follow the "/"-separated relative path, comparing names
// as the reader's source does (ignoring case through the upper-case table, or exactly); nil
// when there is none. Works on child lists, so on readers not loaded into the tree yet.
engine::PMFT_RECORD FindRecordByRelativePath(engine::PMFT_RECORD root, std::u16string_view path,
                                             bool caseInsensitive);

// The sub-tree copy of a folder read through its whole volume: a new reader holding only the
// folder named by sourceText (relative path below the volume root in subTreePath), read and
// rolled up here. Raises EEngineError when the folder is not in the volume's records.
std::unique_ptr<engine::TNTFS_FILES> CopyOutFolder(engine::TNTFS_FILES& volume,
                                                   const std::u16string& sourceText,
                                                   const std::u16string& subTreePath);

}  // namespace quarnel::mainwindow
