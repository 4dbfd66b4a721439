#pragma once
// Change notices for one folder tree, over the kernel's inotify: one watch per folder, a map
// from watch to the folder's path below the root, and a stop that wakes a waiting thread
// through an eventfd (never a thread left blocked, never a descriptor left open).
//
// Paths are byte paths ("/"-separated, relative to the root; "" is the root itself). A folder
// renamed inside the tree keeps the path it had when it was first watched, so later notices
// from inside it name the items as the scan saw them. A move out of the tree (to the Trash,
// say) is reported as a removal and the folder's watches go with it. A watch limit reached
// leaves the tree partly watched, said once; a queue overflow says notices were lost.
//
// One owner thread calls AddFolders and Wait; Stop may be called from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarnel::platform {

struct TWatchNotice {
  enum class TKind : uint8_t {
    Added,       // created, or moved in from outside the tree
    Removed,     // deleted, or moved out of the tree
    Modified,    // contents or attributes changed
    RenamedOld,  // a rename inside the tree: the old path (RenamedNew follows)
    RenamedNew,
    Overflow,    // the kernel dropped notices: what the results show may be out of date
    WatchLimit,  // the system's watch limit was reached: some folders go unwatched
  };
  TKind Kind = TKind::Modified;
  std::string Path;  // relative to the root; empty for Overflow and WatchLimit
  bool operator==(const TWatchNotice&) const = default;
};

// What a watch reports, as bits.
enum TWatchChanges : uint32_t {
  wcNames = 0x1,       // items created, removed, renamed
  wcAttributes = 0x2,  // permissions, owner, times set
  wcContents = 0x4,    // data written
  wcAccess = 0x8,      // data read
};

class TFolderWatch {
public:
  virtual ~TFolderWatch() = default;
  // Adds a watch for each folder (relative paths), stopping early once Stop was called.
  virtual void AddFolders(const std::vector<std::string>& folders) = 0;
  // Waits for notices and appends them; false, with nothing appended, once Stop was called.
  virtual bool Wait(std::vector<TWatchNotice>& notices) = 0;
  // Makes the pending and every later Wait return false. Any thread.
  virtual void Stop() = 0;
};

// Opens a watch of the folder root (absolute); nullptr and the reason when it is no folder or
// the kernel refuses.
using TFolderWatchFactory = std::function<std::unique_ptr<TFolderWatch>(
    const std::string& root, uint32_t changes, std::string& error)>;
std::unique_ptr<TFolderWatch> OpenFolderWatch(const std::string& root, uint32_t changes, std::string& error);

// A watch that reports what a test pushes. Copies share one state, so a test keeps a copy of
// the watch it hands over and pushes through it. Thread-safe; Push wakes Wait.
class TFakeFolderWatch : public TFolderWatch {
public:
  void AddFolders(const std::vector<std::string>& folders) override;
  bool Wait(std::vector<TWatchNotice>& notices) override;
  void Stop() override;
  void Push(std::vector<TWatchNotice> notices);
  std::vector<std::string> AddedFolders() const;
  bool Stopped() const;

private:
  struct TState;
  std::shared_ptr<TState> FState = MakeState();
  static std::shared_ptr<TState> MakeState();
};

}  // namespace quarnel::platform
