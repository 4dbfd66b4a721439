#pragma once
// The main window's folder monitors and live refresh: one monitor per folder or drive source
// of the shown results (dump, CSV and device sources get none), removals marked deleted in the
// results and the folder tree, and a 250 ms one-shot refresh after the last notice of a burst
// that rolls the sizes up again, refreshes the header and the views, and outlines the deleted
// items in red on the treemap picture.
//
// Each monitor resolves its notices in its own reader, by that source's name rule, through a
// hashed index (TRecordPathIndex) and, for the tree's nodes, through hashes of the made
// children; nothing is scanned per notice.
//
// Reaches the window only through TFolderMonitorHost. GUI thread only; the monitors' workers
// hand their notices over by value (TFolderMon).

#include <QImage>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/TNTFS_FILES.h"
#include "mainwindow/monitor/TFolderMon.h"
#include "mainwindow/monitor/TRecordPathIndex.h"
#include "views/TFileNodes.h"
#include "views/TFolderTreeView.h"

class QTimer;

namespace quarnel::mainwindow {

struct TFolderMonitorHost {
  const std::vector<std::unique_ptr<engine::TNTFS_FILES>>* Readers = nullptr;
  views::TFolderTreeView* Tree = nullptr;
  views::TFileNodes* FileNodes = nullptr;
  QTimer* RefreshTimer = nullptr;  // timRefreshTree: one-shot, 250 ms
  // MonitorFileSystemForChanges is on (and this is no batch run).
  std::function<bool()> Enabled;
  std::function<bool()> ScanInProgress;
  std::function<bool()> FoldersOnlyFilterActive;
  // A source is shown (CurrentDrive is not empty).
  std::function<bool()> HasCurrentDrive;
  // After a roll-up: capacity and free space again, each source's used space from its root's
  // allocated total, and the header.
  std::function<void()> RefreshDiskSizes;
  // Repaint the folder tree, the file view and the file-type list.
  std::function<void()> InvalidateViews;
  // The treemap picture on screen (nil when none), and showing it again once outlined.
  std::function<QImage*()> TreemapImage;
  std::function<void()> TreemapImageChanged;
  // The stamp of the drawing on screen: only rectangles it placed are outlined (others belong
  // to an older drawing and another place). Empty: every cached rectangle counts.
  std::function<uint32_t()> ShownDrawing;
  // Makes a level's rows, with the rectangles of the drawing on screen.
  std::function<void(views::TTreeNode* parent)> LayOutDrawnRows;
  std::function<int()> PixelsPerInch;
  // What the user must know of a watch: faRescanNeeded or faPartlyWatched, for the folder.
  std::function<void(TFolderAction, const QString& folder)> ShowWatchState;
  // Where the watches come from; empty: the kernel's.
  platform::TFolderWatchFactory WatchFactory;
  // When the shown results were read (a new time for each scan); empty: no catch-up. The first
  // start after a scan catches up what changed before the watches were in place.
  std::function<std::chrono::system_clock::time_point()> ResultsReadAt;
  // Sees every notice before it is handled (tests wait on it); may be empty.
  std::function<void(const TFolderItemInfo&)> Observed;
};

// Draws the outline of a deleted item's rectangle in red onto image: pen MulDiv(2, ppi, 96),
// or 1 when that is at least half the width; nothing for a rectangle at most 1 pixel wide.
// True when drawn.
bool OutlineDeletedItem(QImage& image, const views::TTreemapRect& rect, int ppi);

// The listed folders below root (deleted ones left out), as byte paths relative to it: what a
// monitor watches from its start. Ends early, with what it has, once stop is set.
std::vector<std::string> FolderPathsBelow(engine::PMFT_RECORD root, const std::atomic<bool>* stop = nullptr);

// Whether a reader's source is a folder on disk that can be watched: not a dump, a CSV/TSV
// import or a portable device.
bool IsWatchableSource(const engine::TNTFS_FILES& reader);

class TFolderMonitors : public QObject {
  Q_OBJECT

public:
  explicit TFolderMonitors(TFolderMonitorHost host, QObject* parent = nullptr);
  ~TFolderMonitors() override;

  void StartFolderMonitors();
  // Stops every monitor (their threads are gone when this returns), forgets the marked nodes
  // and stops the refresh timer. Call before the results or the tree go.
  void StopFolderMonitors();
  void FolderMonChange(TFolderMon& Sender, const TFolderItemInfo& AFolderItem);
  void HandleFolderRemoval(TFolderMon& Sender, const std::u16string& name);
  // Folders listed again after the watches came: what the results hold and the disk no longer
  // does is handled as a removal.
  void FolderMonCatchUp(TFolderMon& Sender, const std::vector<platform::TFolderEntries>& folders);
  void timRefreshTreeTimer();

  // Monitors that are watching.
  int ActiveMonitors() const;
  // Refreshes that rolled the sizes up again (a refresh with nothing marked only repaints).
  int RollUps() const { return FRollUps; }

private:
  struct TMonitor {
    std::unique_ptr<TFolderMon> Monitor;
    size_t Reader = 0;  // index into the readers
    std::unique_ptr<TRecordPathIndex> Index;
    QString OldName;
  };
  TMonitor* MonitorOf(const TFolderMon& mon);
  // The made node of a record, or nil when its row was never made.
  views::TTreeNode* NodeOf(engine::PMFT_RECORD rec);
  views::TTreeNode* KidOf(views::TTreeNode* parent, engine::PMFT_RECORD rec);
  void RestartRefreshTimer();
  void OutlineDeletedNodes();

  TFolderMonitorHost FHost;
  std::vector<TMonitor> Monitors;
  // Per made parent node: its children by record (a file-group node under its own key).
  std::unordered_map<const views::TTreeNode*, std::unordered_map<engine::PMFT_RECORD, views::TTreeNode*>>
      FKids;
  bool FRefreshing = false;  // the refresh's re-entry guard
  bool FMarked = false;      // records were marked since the last roll-up
  // The results the last start caught up for.
  std::optional<std::chrono::system_clock::time_point> FCaughtUpFor;
  int FRollUps = 0;
};

}  // namespace quarnel::mainwindow
