#pragma once
// A folder monitor: watches one folder (and its subfolders) on a worker thread of its own and
// hands each change notice to the GUI thread.
//
// The hand-over never blocks the worker: it queues each batch of notices by value, tagged
// with the activation it belongs to, through the post function (which runs its argument on
// the GUI thread later). A batch that arrives after Deactivate, or after the monitor is gone,
// is dropped. So Deactivate can wait for the worker without any risk of a deadlock, and it
// does: once it returns, no thread and no descriptor of this monitor is left.
//
// Owned by the main window's folder monitors; GUI thread only (the worker excepted).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/notify/FolderCatchUp.h"
#include "platform/notify/TFolderWatch.h"

namespace quarnel::mainwindow {

enum class TFolderAction : int {
  faNew = 1,
  faRemoved = 2,
  faModified = 3,
  faRenamedOld = 4,
  faRenamedNew = 5,
  // The Linux watch's own notices: changes were lost (the results may be out of date), and
  // the watch limit left part of the folder unwatched.
  faRescanNeeded = 6,
  faPartlyWatched = 7,
};

// Name: the item's path below the watched folder ("/"-separated, lossless UTF-16 of the
// file names); empty for faRescanNeeded and faPartlyWatched.
struct TFolderItemInfo {
  std::u16string Name;
  TFolderAction Action = TFolderAction::faModified;
  bool operator==(const TFolderItemInfo&) const = default;
};

enum TChangeType : uint32_t {
  ctFileName = 0x1,
  ctDirName = 0x2,
  ctAttr = 0x4,
  ctSize = 0x8,
  ctLastWriteTime = 0x10,
  ctLastAccessTime = 0x20,
  ctCreationTime = 0x40,
  ctSecurityAttr = 0x100,
};
using TChangeTypes = uint32_t;

// Misuse of a monitor (English messages of the module's own).
class EFolderMonError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TFolderMon;
class TFolderMonWorker;
using TFolderChangeEvent = std::function<void(TFolderMon& Sender, const TFolderItemInfo& AFolderItem)>;
using TNotifyEvent = std::function<void(TFolderMon& Sender)>;
// The folders whose entries changed before their watch was in place, as they are now.
using TCatchUpEvent =
    std::function<void(TFolderMon& Sender, const std::vector<platform::TFolderEntries>& folders)>;
// Runs the function on the GUI thread later; never waits for it.
using TPostToGui = std::function<void(std::function<void()>)>;

class TFolderMon {
public:
  // watchFactory: where the worker's watch comes from; empty: the kernel's.
  explicit TFolderMon(TPostToGui post, platform::TFolderWatchFactory watchFactory = {});
  ~TFolderMon();
  TFolderMon(const TFolderMon&) = delete;
  TFolderMon& operator=(const TFolderMon&) = delete;

  // Starts the worker; nothing when active. Raises EFolderMonError without change kinds or
  // when the folder cannot be watched.
  void Activate();
  // Stops the worker and waits for it (it wakes at once); nothing when inactive.
  void Deactivate();

  const std::string& Folder() const { return FFolder; }  // bytes, absolute
  void SetFolder(const std::string& folder);
  bool IsActive() const { return FWorker != nullptr; }
  void SetIsActive(bool on) { on ? Activate() : Deactivate(); }
  TChangeTypes MonitoredChanges() const { return FMonitoredChanges; }
  void SetMonitoredChanges(TChangeTypes changes);
  bool MonitorSubFolders() const { return FMonitorSubFolders; }
  void SetMonitorSubFolders(bool on);
  // Lists the folders below Folder that exist when the monitor starts (relative paths); with
  // MonitorSubFolders the worker calls it first and watches each. Folders that appear later are
  // added by the worker. It runs on the worker thread, so it may only read what the GUI thread
  // leaves unchanged until WaitForListing returns, and it should end early once stop is set.
  std::function<std::vector<std::string>(const std::atomic<bool>& stop)> ListSubFolders;
  // When set: the time the results were read from. Once the watches are in place, every
  // watched folder whose entries changed since then is listed again and handed to OnCatchUp,
  // so that a change made before its folder was watched is not lost.
  std::optional<std::chrono::system_clock::time_point> CatchUpSince;
  // Returns once the worker is done with ListSubFolders (at once when inactive).
  void WaitForListing();

  TFolderChangeEvent OnFolderChange;
  TCatchUpEvent OnCatchUp;
  TNotifyEvent OnActivated;
  TNotifyEvent OnDeactivated;

private:
  friend class TFolderMonWorker;
  // GUI thread: one batch of the worker with the activation it came from.
  void DoFolderChange(uint64_t generation, const std::vector<TFolderItemInfo>& batch);
  void DoCatchUp(uint64_t generation, const std::vector<platform::TFolderEntries>& folders);

  std::string FFolder;
  std::unique_ptr<TFolderMonWorker> FWorker;
  TChangeTypes FMonitoredChanges = 0;
  bool FMonitorSubFolders = false;
  TPostToGui FPost;
  platform::TFolderWatchFactory FWatchFactory;
  uint64_t FGeneration = 0;
  // Cleared when the monitor goes, so batches still queued find no owner.
  std::shared_ptr<TFolderMon*> FSelf;
};

// The watch's own change bits of a set of change kinds.
uint32_t WatchChangesOf(TChangeTypes changes);
// The action of a watch notice.
TFolderAction FolderActionOf(platform::TWatchNotice::TKind kind);

}  // namespace quarnel::mainwindow
