/*
 * Runs one worker thread per activation and turns its watch notices into events on the GUI thread.
 * Activate opens the watch and builds the worker, which lists the subfolders, adds their watches,
 * catches up on earlier changes and then waits for notices until it is stopped. What it posts
 * carries a generation number and a shared cell pointing to the monitor, and is dropped when
 * either no longer fits. The worker copies its settings when built, so the setters refuse a change
 * while one exists.
 */
#include "mainwindow/monitor/TFolderMon.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/DebugLog.h"
#include "platform/text/Utf.h"

namespace quarnel::mainwindow {

using platform::TWatchNotice;

// The worker of one activation: owns the watch and its thread. Destroying it stops the watch
// and joins the thread, which never waits for the GUI thread, so the join is prompt.
class TFolderMonWorker {
public:
  // Copies everything the thread needs while still on the GUI thread, so Execute never reads the
  // monitor's fields. The watch must not be null, as the thread and the destructor use it
  // unchecked; Activate sees to that.
  TFolderMonWorker(TFolderMon* AOwner, std::unique_ptr<platform::TFolderWatch> watch) {
    if (!AOwner) throw EFolderMonError("Reference to TFolderMon instance must be specified");
    FWatch = std::move(watch);
    FSubFolders = AOwner->FMonitorSubFolders;
    FListSubFolders = AOwner->ListSubFolders;
    FCatchUpSince = AOwner->CatchUpSince;
    FPost = AOwner->FPost;
    FOwner = AOwner->FSelf;
    FGeneration = AOwner->FGeneration;
    FFolder = AOwner->FFolder;
    FThread = std::thread([this] { Execute(); });
  }
  // The order matters: the flag ends a listing or catch-up early, Stop wakes a thread blocked in
  // Wait, and only then can the join return. The members are destroyed after it, when the thread
  // no longer uses them.
  ~TFolderMonWorker() {
    FStop.store(true, std::memory_order_relaxed);
    FWatch->Stop();
    FThread.join();
  }
  TFolderMonWorker(const TFolderMonWorker&) = delete;
  TFolderMonWorker& operator=(const TFolderMonWorker&) = delete;

  void WaitForListing() {
    std::unique_lock lock(FListedLock);
    // The condition is tested first, so a call made after the listing has ended returns at once.
    FListedChanged.wait(lock, [this] { return FListed; });
  }

private:
  void Execute() {
    std::vector<std::string> folders;
    try {
      if (FSubFolders && FListSubFolders) folders = FListSubFolders(FStop);
    } catch (const std::exception& e) {
      // A failed listing costs only the subfolders; the folder itself is still watched.
      platform::DebugLog("Folder monitor of " + FFolder + " watches its folder alone: " + e.what());
      folders.clear();
    }
    {
      // Reached after a skipped or failed listing too, otherwise WaitForListing would block the
      // GUI thread for good.
      std::lock_guard lock(FListedLock);
      FListed = true;
    }
    FListedChanged.notify_all();
    try {
      // Watches come before the catch-up. The other way round, a change made after the relisting
      // but before its watch was added would be lost.
      if (FSubFolders) FWatch->AddFolders(folders);
      if (FCatchUpSince) CatchUp(folders);
      // Frees the path list, which could be large, for the rest of the thread's life.
      folders = {};
      std::vector<TWatchNotice> notices;
      // Wait returning false is the normal end of the thread.
      while (FWatch->Wait(notices)) {
        std::vector<TFolderItemInfo> batch;
        batch.reserve(notices.size());
        for (const TWatchNotice& n : notices) {
          // Without subfolders only the folder's own entries count.
          if (!FSubFolders && n.Path.find('/') != std::string::npos) continue;
          batch.push_back({platform::Utf8ToUtf16(n.Path), FolderActionOf(n.Kind)});
        }
        notices.clear();
        if (batch.empty()) continue;
        // Captures copies and the shared cell, never the worker, because this may run after the
        // worker is gone. The cell is tested before the monitor is touched.
        FPost([owner = FOwner, generation = FGeneration, batch = std::move(batch)] {
          if (*owner) (*owner)->DoFolderChange(generation, batch);
        });
      }
    } catch (const std::exception& e) {
      // Nothing may leave the thread; the watch simply ends.
      platform::DebugLog("Folder monitor of " + FFolder + " stopped: " + e.what());
    }
  }

  // The watches are in place: what changed before them is listed again.
  void CatchUp(const std::vector<std::string>& folders) {
    std::vector<platform::TFolderEntries> changed =
        platform::FoldersChangedSince(FFolder, folders, *FCatchUpSince, FStop);
    // Nothing is posted when no folder changed or when a stop may have cut the relisting short.
    if (changed.empty() || FStop.load(std::memory_order_relaxed)) return;
    FPost([owner = FOwner, generation = FGeneration, changed = std::move(changed)] {
      if (*owner) (*owner)->DoCatchUp(generation, changed);
    });
  }

  std::unique_ptr<platform::TFolderWatch> FWatch;
  bool FSubFolders = false;
  std::function<std::vector<std::string>(const std::atomic<bool>&)> FListSubFolders;
  std::optional<std::chrono::system_clock::time_point> FCatchUpSince;
  TPostToGui FPost;
  // Shared with the monitor and with each queued function, so it outlives whichever goes first.
  std::shared_ptr<TFolderMon*> FOwner;
  uint64_t FGeneration = 0;
  std::string FFolder;
  // Relaxed access is enough, since the flag only asks for an early end and guards no other data.
  std::atomic<bool> FStop = false;
  std::mutex FListedLock;
  std::condition_variable FListedChanged;
  bool FListed = false;
  std::thread FThread;  // last: it starts once everything above is set
};

// The cell holds this object's address, so a monitor must stay where it was built.
TFolderMon::TFolderMon(TPostToGui post, platform::TFolderWatchFactory watchFactory)
    : FPost(std::move(post)),
      FWatchFactory(watchFactory ? std::move(watchFactory)
                                 : platform::TFolderWatchFactory(platform::OpenFolderWatch)),
      FSelf(std::make_shared<TFolderMon*>(this)) {}

TFolderMon::~TFolderMon() {
  // An exception leaving a destructor would end the program, so one thrown by the handler is
  // swallowed here.
  try {
    Deactivate();
  } catch (...) {
    // A handler of OnDeactivated failed; the worker is gone all the same.
  }
  *FSelf = nullptr;
}

void TFolderMon::Activate() {
  // Activating twice keeps the running worker and does not call OnActivated again.
  if (FWorker) return;
  if (FMonitoredChanges == 0) throw EFolderMonError("Please specify event(s) to be monitored");
  std::string error;
  std::unique_ptr<platform::TFolderWatch> watch =
      FWatchFactory(FFolder, WatchChangesOf(FMonitoredChanges), error);
  if (!watch) {
    platform::DebugLog("Folder monitor: " + error);
    throw EFolderMonError("Please supply valid/existing folder");
  }
  // Raised before the worker is built, because its constructor copies the number.
  ++FGeneration;
  FWorker = std::make_unique<TFolderMonWorker>(this, std::move(watch));
  // Called once the worker exists, so the handler sees an active monitor.
  if (OnActivated) OnActivated(*this);
}

void TFolderMon::Deactivate() {
  if (!FWorker) return;
  ++FGeneration;  // what the worker queued before it stopped is dropped
  // Blocks until the thread has ended. FWorker is then null, so OnDeactivated sees an inactive
  // monitor.
  FWorker.reset();
  if (OnDeactivated) OnDeactivated(*this);
}

void TFolderMon::WaitForListing() {
  if (FWorker) FWorker->WaitForListing();
}

void TFolderMon::SetFolder(const std::string& folder) {
  // Linux names differ by case, so only the same bytes are the same folder.
  if (folder == FFolder) return;
  if (FWorker)
    throw EFolderMonError(
        "Currently still actively monitoring a folder. Please deactivate before changing monitored folder.");
  FFolder = folder;
}

void TFolderMon::SetMonitoredChanges(TChangeTypes changes) {
  // Setting the value already in place is accepted even while active; only a real change needs a
  // stopped monitor.
  if (changes == FMonitoredChanges) return;
  if (FWorker)
    throw EFolderMonError("The monitor must be deactivated before changing the monitored event(s)");
  FMonitoredChanges = changes;
}

void TFolderMon::SetMonitorSubFolders(bool on) {
  if (on == FMonitorSubFolders) return;
  if (FWorker) throw EFolderMonError("Please deactivate the monitor first");
  FMonitorSubFolders = on;
}

void TFolderMon::DoFolderChange(uint64_t generation, const std::vector<TFolderItemInfo>& batch) {
  // The handler may stop or free this monitor; the shared cell tells.
  const std::shared_ptr<TFolderMon*> self = FSelf;
  for (const TFolderItemInfo& item : batch) {
    // Tested again before each item: if the handler deactivates on the first of three, the other
    // two are dropped. The cell is compared first because the fields after it may not be read once
    // the monitor has been freed.
    if (*self != this || generation != FGeneration || !FWorker || !OnFolderChange) return;
    OnFolderChange(*this, item);
  }
}

void TFolderMon::DoCatchUp(uint64_t generation, const std::vector<platform::TFolderEntries>& folders) {
  // One check is enough here, as nothing is read after the single call.
  if (*FSelf != this || generation != FGeneration || !FWorker || !OnCatchUp) return;
  OnCatchUp(*this, folders);
}

// Several kinds share one watch bit, so asking for ctSize also brings notices of ctLastWriteTime.
// For example, 0x1F gives names, attributes and contents, but not access, which needs 0x20.
uint32_t WatchChangesOf(TChangeTypes changes) {
  uint32_t w = 0;
  if (changes & (ctFileName | ctDirName)) w |= platform::wcNames;
  if (changes & (ctAttr | ctSecurityAttr | ctCreationTime)) w |= platform::wcAttributes;
  if (changes & (ctSize | ctLastWriteTime)) w |= platform::wcContents;
  if (changes & ctLastAccessTime) w |= platform::wcAccess;
  return w;
}

// There is no default case, so a kind not listed here ends as faModified, like Modified itself.
TFolderAction FolderActionOf(TWatchNotice::TKind kind) {
  switch (kind) {
    case TWatchNotice::TKind::Added:
      return TFolderAction::faNew;
    case TWatchNotice::TKind::Removed:
      return TFolderAction::faRemoved;
    case TWatchNotice::TKind::RenamedOld:
      return TFolderAction::faRenamedOld;
    case TWatchNotice::TKind::RenamedNew:
      return TFolderAction::faRenamedNew;
    case TWatchNotice::TKind::Overflow:
      return TFolderAction::faRescanNeeded;
    case TWatchNotice::TKind::WatchLimit:
      return TFolderAction::faPartlyWatched;
    case TWatchNotice::TKind::Modified:
      break;
  }
  return TFolderAction::faModified;
}

}  // namespace quarnel::mainwindow
