/*
 * Decides how a chosen source is read and builds the reader for it. ChooseSingleReader only fills
 * a plan: raw volume, directory walk, or dump. CreatePlannedReader then turns the plan into a
 * reader, first asking for volume access if the plan offers that, and updates the plan when access
 * is granted. When a folder is read through its whole volume, the plan carries the folder's
 * relative path, which CopyOutFolder takes to find the folder and copy out its sub-tree.
 */
#include "mainwindow/scan/ReaderChoice.h"

#include <unistd.h>

#include "engine/EngineError.h"
#include "engine/UpcaseTable.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "platform/DebugLog.h"
#include "platform/shell/ShellPaths.h"
#include "platform/text/Utf.h"
#include "platform/volume/TVolume.h"

namespace quarnel::mainwindow {

using engine::PMFT_RECORD;
using engine::TSourceKind;
using platform::TDrive;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

namespace {

bool IsPathKind(int kind) {
  return kind == kSourceChooseFolder || kind == kSourceSubst || kind == kSourceNetwork ||
         kind == kSourceCustomFolder || kind == kSourcePortableDevice;
}

// Matches whole path components: "/mnt/data/x" is under "/mnt/data", but "/mnt/data2" is not.
bool IsUnder(const std::string& path, const std::string& root) {
  // The general test would fail for "/", as it expects a slash right after the root and "/home"
  // has an "h" there.
  if (root == "/") return !path.empty() && path[0] == '/';
  if (path.compare(0, root.size(), root) != 0) return false;
  return path.size() == root.size() || path[root.size()] == '/';
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

engine::TSourceDescriptor VolumeOf(const TDrive& drive) {
  engine::TSourceDescriptor d;
  d.Kind = TSourceKind::Volume;
  d.Path = drive.source;
  d.RootName = Utf8ToUtf16(drive.root);
  d.CaseInsensitive = true;
  return d;
}

engine::TSourceDescriptor WalkOf(const std::string& path) {
  engine::TSourceDescriptor d;
  d.Kind = TSourceKind::Walk;
  d.Path = path;
  return d;
}

}  // namespace

std::optional<std::u16string> DisplayPathToPortableObjectPath(const std::u16string& displayPath) {
  const platform::TShellPathResult r = platform::DisplayPathToPortableObjectPath(
      PortableDevicesAvailable ? &platform::PortableDevices() : nullptr, displayPath);
  if (!r.ok() || r.path.empty()) return std::nullopt;
  return r.path;
}

// The longest matching root wins: with "/" and "/home" mounted, "/home/user" belongs to "/home".
// The result points into the table, so it is valid only as long as the table's entries are.
const TDrive* DriveOfPath(const platform::TDriveTable& drives, const std::string& path) {
  const TDrive* best = nullptr;
  for (const TDrive& d : drives.Drives())
    if (IsUnder(path, d.root) && (!best || d.root.size() > best->root.size())) best = &d;
  return best;
}

TReaderPlan ChooseSingleReader(int kind, const std::u16string& source, bool wholeDriveWanted,
                               const TReaderFacts& facts) {
  TReaderPlan plan;
  std::string path = WithoutTrailingSlash(Utf16ToUtf8(source));
  const platform::TDriveTable empty;
  const platform::TDriveTable& drives = facts.Drives ? *facts.Drives : empty;
  // A missing callback counts as no access.
  auto access = [&](bool honour, const std::string& device) {
    return facts.HasVolumeAccess && facts.HasVolumeAccess(honour, device);
  };
  auto entryKind = [&](const std::string& root) {
    return facts.EntryKindOfDrive ? facts.EntryKindOfDrive(root) : -1;
  };

  // An empty or relative path belongs to no mount, which rules out the whole-volume route below.
  const TDrive* mount = path.empty() || path[0] != '/' ? nullptr : DriveOfPath(drives, path);
  bool wholeDrive = false;
  // Has to run before kind is rewritten below, since it tests the kind the caller passed. Access
  // is asked last, only once the other conditions hold.
  if (wholeDriveWanted && IsPathKind(kind) && mount && entryKind(mount->root) == kSourceNtfsDrive &&
      access(true, mount->source)) {
    platform::DebugLog("FullNTFSScanForFolder TRUE");
    wholeDrive = true;
  }
  // A drive root chosen as a folder is read as the drive.
  if (kind != kSourceDump && kind != kSourceCsv) {
    // Find is given the whole path, so a folder inside the drive keeps its kind. After the switch
    // the drive branch returns first, and wholeDrive no longer matters.
    const TDrive* root = drives.Find(path);
    if (root && (root->typeCode == platform::kDriveRemovable || root->typeCode == platform::kDriveFixed) &&
        root->isNtfs && !root->isBind) {
      kind = kSourceNtfsDrive;
      mount = root;
    }
  }

  if (kind == kSourceDrive || kind == kSourceNtfsDrive) {
    // The mount may merely contain the path, so it is used only when its root is the path itself.
    const TDrive* drive = mount && mount->root == path ? mount : drives.Find(path);
    if (kind == kSourceNtfsDrive && drive && drive->isNtfs && access(false, drive->source)) {
      plan.Descriptor = VolumeOf(*drive);
      plan.LogLine = "Scan drive through its master file table";
    } else {
      plan.Descriptor = WalkOf(path);
      plan.LogLine = "Scan drive by walking it";
      // The walk stays in the plan as the fallback, while AskedVolume holds the descriptor to use
      // instead if access is granted later.
      if (kind == kSourceNtfsDrive && drive && drive->isNtfs) {
        plan.OfferVolumeAccess = true;
        plan.AskedVolume = VolumeOf(*drive);
      }
    }
    plan.CurrentDrive = Utf8ToUtf16(path);
    return plan;
  }
  plan.CurrentDrive = source;
  if (kind == kSourceDump) {
    plan.Descriptor.Kind = TSourceKind::Dump;
    plan.Descriptor.Path = Utf16ToUtf8(source);
    plan.Descriptor.CaseInsensitive = true;
    plan.LogLine = "Scan master file table dump";
    return plan;
  }
  if (kind == kSourceCsv) {
    plan.Descriptor = WalkOf(Utf16ToUtf8(source));
    plan.LogLine = "Scan CSV/TSV export";
    return plan;
  }
  if (wholeDrive) {
    plan.Descriptor = VolumeOf(*mount);
    plan.WholeVolumeForFolder = true;
    // With the mount at "/mnt/data", "/mnt/data/docs/a" leaves "/docs/a", and the loop strips the
    // slash to give "docs/a".
    std::string rel = path.substr(mount->root == "/" ? 1 : mount->root.size());
    while (!rel.empty() && rel.front() == '/') rel.erase(rel.begin());
    plan.SubTreePath = Utf8ToUtf16(rel);
    // An empty remainder means the path is the volume's root, so there is no sub-tree to copy out.
    plan.WholeVolumeForFolder = !rel.empty();
    plan.LogLine = "Scan folder through its volume's master file table";
    return plan;
  }
  plan.Descriptor = WalkOf(path);
  plan.LogLine = "Scan folder by walking it";
  return plan;
}

// The plan is changed only when the volume is really opened, so afterwards its descriptor and log
// line describe the reader returned.
std::unique_ptr<engine::TNTFS_FILES> CreatePlannedReader(TReaderPlan& plan, const TReaderFacts& facts) {
  if (plan.OfferVolumeAccess && facts.AskVolumeAccess) {
    const std::string& device = plan.AskedVolume.Path;
    platform::TDeviceOpenResult asked = facts.AskVolumeAccess(device);
    if (asked.status == platform::TElevationStatus::Granted && asked.fd >= 0) {
      platform::TOpenVolumeResult opened = platform::OpenVolumeDescriptor(asked.fd, device, 0);
      if (opened.Volume) {
        plan.Descriptor = plan.AskedVolume;
        plan.LogLine = "Scan drive through its master file table (access granted)";
        platform::DebugLog(plan.LogLine);
        return std::make_unique<engine::TNTFS_FILES>(plan.Descriptor, std::move(opened.Volume));
      }
      // Kept for the log line below, which the failed open also reaches.
      asked.message = opened.Error;
    } else if (asked.fd >= 0) {
      // A descriptor that came without a grant is not passed on, so it is closed here.
      close(asked.fd);
    }
    // Declined or failed: the drive is walked, as without access.
    platform::DebugLog("No raw access to " + device + (asked.message.empty() ? "" : ": " + asked.message));
  }
  auto reader = std::make_unique<engine::TNTFS_FILES>(plan.Descriptor);
  // A walk's source text may name a portable device; the reader asks the device layer.
  if (reader->FSlowMode && PortableDevicesAvailable) reader->FMTPDevMan = &platform::PortableDevices();
  return reader;
}

// Descends one name at a time and takes the first child that matches. Returns null for a null
// root, a missing name, or a path with no names in it, so the root itself is never a result.
PMFT_RECORD FindRecordByRelativePath(PMFT_RECORD root, std::u16string_view path, bool caseInsensitive) {
  PMFT_RECORD rec = root;
  while (rec && !path.empty()) {
    const size_t slash = path.find(u'/');
    const std::u16string_view name = path.substr(0, slash);
    // The npos test is needed because npos + 1 wraps to 0, which would leave the path at full
    // length and the loop without an end.
    path = slash == std::u16string_view::npos ? std::u16string_view{} : path.substr(slash + 1);
    // Skips empty names, so "docs//a" and "docs/a/" work like "docs/a".
    if (name.empty()) continue;
    PMFT_RECORD next = nullptr;
    for (PMFT_RECORD child : rec->Children()) {
      if (!child) continue;
      const bool same =
          caseInsensitive ? engine::UpcaseCompare(child->Name(), name) == 0 : child->Name() == name;
      if (same) {
        next = child;
        break;
      }
    }
    // Stays null when no child matched, which ends the loop and becomes the result.
    rec = next;
  }
  return rec == root ? nullptr : rec;
}

std::unique_ptr<engine::TNTFS_FILES> CopyOutFolder(engine::TNTFS_FILES& volume,
                                                   const std::u16string& sourceText,
                                                   const std::u16string& subTreePath) {
  PMFT_RECORD folder =
      FindRecordByRelativePath(volume.MFTRoot, subTreePath, volume.FDescriptor.CaseInsensitive);
  // A file at that path is refused just like a missing one, before any copy is made.
  if (!folder || !folder->IsFolder())
    throw engine::EEngineError("Folder not found on its volume: " + Utf16ToUtf8(subTreePath));
  auto copy = std::make_unique<engine::TNTFS_FILES>(folder, sourceText);
  copy->ProcessMFTRecords(u"", u"", false, false, true);
  copy->CalculateDirSizes(true, false, false, false, true);
  return copy;
}

}  // namespace quarnel::mainwindow
