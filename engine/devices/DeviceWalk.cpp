// A portable device read like a folder: its object tree becomes the reader's records, one
// folder listing per device call. The device layer may be slow (USB round trips) and its
// objects are outside input: names, sizes and the tree's shape are taken as they come, but a
// folder listed twice (a device that reports a cycle) is walked once.

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "engine/TNTFS_FILES.h"
#include "engine/filter/TFilterBudget.h"
#include "engine/walk/TWalkExclude.h"
#include "platform/DebugLog.h"
#include "platform/devices/TPortableDevices.h"
#include "platform/shell/ShellPaths.h"
#include "platform/text/Utf.h"

namespace quarnel::engine {

using platform::DebugLog;
using platform::TPortableObject;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

namespace {

constexpr uint64_t kRootRecNo = 5;
constexpr uint64_t kFirstRecNo = 24;
constexpr int64_t kReportEveryFiles = 100;
constexpr char16_t kLevelSeparator = u'/';

bool SameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

class TDeviceWalk {
public:
  TDeviceWalk(TNTFS_FILES& reader, platform::TPortableDevices& devices, std::string deviceId,
              const std::u16string& exclude, bool fullPath)
      : FNF(reader), FDevices(devices), FDeviceId(std::move(deviceId)), FExclude(exclude, fullPath) {}

  // False with error when the start object cannot be listed: a device gone or an object that
  // vanished since the source was resolved would otherwise read as an empty folder.
  bool Run(PMFT_RECORD root, const std::string& startId, std::string& error) {
    std::vector<TPortableObject> children;
    if (!List(startId, children, error)) return false;
    Listed(root, children, 1.0);
    // Depth first without recursion: a device may nest folders deeper than a stack allows.
    while (!FPending.empty() && !FNF.Cancelled() && !FBudget.Exceeded()) {
      TPending next = std::move(FPending.back());
      FPending.pop_back();
      std::vector<TPortableObject> below;
      std::string failed;
      // A folder that vanished or fails to list keeps its record, without children, and is
      // counted as not read.
      if (!List(next.id, below, failed)) {
        DebugLog("Device folder " + next.id + " not listed: " + failed);
        FNF.MarkUnreadFolder(*next.rec, EIO);
      }
      Listed(next.rec, below, next.share);
    }
    return true;
  }

  int64_t Files() const { return FFiles; }
  // The exclude filter's message when its expressions stopped the walk, else empty.
  std::u16string FilterError() const { return FBudget.Message(); }
  int64_t Folders() const { return FFolders; }

private:
  bool List(const std::string& id, std::vector<TPortableObject>& out, std::string& error) {
    if (!FWalked.insert(id).second) {
      DebugLog("Device object listed twice, not walked again: " + id);
      return true;
    }
    auto listed = FDevices.ListChildren(FDeviceId, id, error);
    if (!listed) return false;
    out = std::move(*listed);
    return true;
  }

  void Report() {
    if (FNF.OnProgress) FNF.OnProgress(FNF.index, static_cast<int>(FScore * 100), FFiles, FFolders);
  }

  // Numbers a folder's listing and queues its kept sub-folders, first one on top, each with
  // an equal part of the folder's share of the progress.
  void Listed(PMFT_RECORD parent, const std::vector<TPortableObject>& children, double share) {
    const size_t queuedBefore = FPending.size();
    for (const TPortableObject& o : children) {
      if (o.name.empty()) continue;
      PMFT_RECORD rec = FNF.NewRecord();
      rec->RecNo = FNextRecNo++;
      rec->ParentRec = parent->RecNo;
      rec->ParentMFTRec = parent;
      FNF.Store().SetName(*rec, o.name);
      rec->ModifiedDate = o.modified;
      if (o.isFolder) {
        rec->FileRecFlags = 2;
        ++FFolders;
      } else {
        rec->FileSize = rec->AllocSize = o.size;
        if (++FFiles % kReportEveryFiles == 0) Report();
      }
      // The number stays used: numbers follow the listing, not what is kept.
      if (FExclude.Active() && FExclude.Excluded(*rec, &FBudget)) continue;
      FNF.AddFileRec(rec);
      if (o.isFolder) {
        FNF.Store().EnsureFolder(*rec);
        FNF.AddDirRec(rec);
        FPending.push_back({rec, o.id, 0});
      }
    }
    const size_t found = FPending.size() - queuedBefore;
    if (found == 0) FScore += share;
    for (size_t i = queuedBefore; i < FPending.size(); ++i)
      FPending[i].share = share / static_cast<double>(found);
    std::reverse(FPending.begin() + static_cast<ptrdiff_t>(queuedBefore), FPending.end());
    Report();
  }

  struct TPending {
    PMFT_RECORD rec;
    std::string id;
    double share;
  };

  TNTFS_FILES& FNF;
  platform::TPortableDevices& FDevices;
  const std::string FDeviceId;
  TWalkExclude FExclude;
  TFilterBudget FBudget;
  std::unordered_set<std::string> FWalked;
  std::vector<TPending> FPending;
  uint64_t FNextRecNo = kFirstRecNo;
  int64_t FFiles = 0, FFolders = 0;
  double FScore = 0;
};

}  // namespace

std::string TNTFS_FILES::GetMTPIDFromFriendlyName(const std::u16string& fname, std::string& mtpid,
                                                  std::string& parentid, std::u16string* missing) {
  mtpid.clear();
  parentid.clear();
  // An absolute path is a file path; asking the devices would only slow every walk down.
  if (!FMTPDevMan || fname.empty() || fname[0] == kLevelSeparator) return {};
  const size_t cut = fname.find(kLevelSeparator);
  const std::u16string_view name = std::u16string_view(fname).substr(0, cut);
  std::u16string_view rest =
      cut == std::u16string::npos ? std::u16string_view{} : std::u16string_view(fname).substr(cut + 1);

  std::string error;
  const auto devices = FMTPDevMan->ListDevices(error);
  if (!devices) return error;
  for (const platform::TPortableDeviceInfo& device : *devices) {
    if (!SameIgnoringAsciiCase(platform::GetDeviceDisplayName(device), name)) continue;
    // One that does not open is passed over for the next of that name.
    auto children = FMTPDevMan->ListChildren(device.id, platform::kPortableRootObjectId, error);
    if (!children) {
      DebugLog("Device " + device.id + " does not open: " + error);
      error.clear();
      continue;
    }
    FMTPDeviceID = mtpid = device.id;
    std::string current = platform::kPortableRootObjectId;
    while (!rest.empty()) {
      const size_t at = rest.find(kLevelSeparator);
      const std::u16string_view part = rest.substr(0, at);
      rest = at == std::u16string_view::npos ? std::u16string_view{} : rest.substr(at + 1);
      if (part.empty()) continue;
      if (current != platform::kPortableRootObjectId) {
        children = FMTPDevMan->ListChildren(device.id, current, error);
        if (!children) return error;
      }
      const TPortableObject* match = platform::FindPortableObjectByName(*children, part);
      if (!match) {
        if (missing) *missing = part;
        return {};
      }
      current = match->id;
    }
    parentid = current;
    return {};
  }
  return {};
}

bool TNTFS_FILES::DoDeviceWalk(const std::u16string& FilterExclude, bool FilterFullPath) {
  std::string mtpid, parentid;
  std::u16string missing;
  const std::string failed = GetMTPIDFromFriendlyName(FSource, mtpid, parentid, &missing);
  if (failed.empty() && mtpid.empty()) return false;

  PMFT_RECORD root = NewRecord();
  root->RecNo = kRootRecNo;
  Store().SetName(*root, FSource);
  root->FileRecFlags = 2;
  Store().EnsureFolder(*root);
  AddFileRec(root);
  AddDirRec(root);
  if (!failed.empty()) {
    SetError(u"Cannot read portable device " + FSource + u": " + Utf8ToUtf16(failed));
    return true;
  }
  FMTPFriendlyName = FSource;
  if (parentid.empty()) {
    SetError(u"Not found on the portable device: " + missing);
    return true;
  }
  DebugLog("SlowScanFolderMTP start");
  TDeviceWalk walk(*this, *FMTPDevMan, mtpid, FilterExclude, FilterFullPath);
  std::string error;
  if (!walk.Run(root, parentid, error)) {
    SetError(u"Cannot read portable device " + FSource + u": " + Utf8ToUtf16(error));
    return true;
  }
  if (const std::u16string tooComplex = walk.FilterError(); !tooComplex.empty()) {
    SetError(tooComplex);
    return true;
  }
  if (OnProgress) OnProgress(index, 100, walk.Files(), walk.Folders());
  return true;
}

}  // namespace quarnel::engine
