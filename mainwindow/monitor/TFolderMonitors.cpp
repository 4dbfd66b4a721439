#include "mainwindow/monitor/TFolderMonitors.h"

#include <QPainter>
#include <QTimer>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "engine/records/RecordOps.h"
#include "platform/DebugLog.h"
#include "platform/text/Utf.h"
#include "views/TTreemapNavigation.h"

namespace quarnel::mainwindow {

using engine::PMFT_RECORD;
using views::TTreeNode;

namespace {

// Every change kind the live refresh wants (the notify filter 0x1F).
constexpr TChangeTypes kMonitoredChanges = ctFileName | ctDirName | ctAttr | ctSize | ctLastWriteTime;

// Marks a record without a node and everything below it.
void MarkRecordsDeleted(PMFT_RECORD rec) {
  std::vector<PMFT_RECORD> stack{rec};
  while (!stack.empty()) {
    PMFT_RECORD r = stack.back();
    stack.pop_back();
    if (!r) continue;
    r->Deleted = true;
    for (PMFT_RECORD c : r->Children()) stack.push_back(c);
  }
}

}  // namespace

std::vector<std::string> FolderPathsBelow(PMFT_RECORD root, const std::atomic<bool>* stop) {
  std::vector<std::string> out;
  std::vector<std::pair<PMFT_RECORD, std::string>> stack{{root, std::string()}};
  while (!stack.empty()) {
    if (stop && out.size() % 1024 == 0 && stop->load(std::memory_order_relaxed)) break;
    auto [rec, path] = std::move(stack.back());
    stack.pop_back();
    for (PMFT_RECORD c : rec->Children()) {
      if (!c || !c->IsFolder() || c->Deleted) continue;
      std::string sub =
          path.empty() ? platform::Utf16ToUtf8(c->Name()) : path + '/' + platform::Utf16ToUtf8(c->Name());
      out.push_back(sub);
      stack.emplace_back(c, std::move(sub));
    }
  }
  return out;
}

bool OutlineDeletedItem(QImage& image, const views::TTreemapRect& rect, int ppi) {
  const int whole = int(std::trunc(rect.width));
  if (whole <= 1) return false;
  int pen = (2 * ppi + 48) / 96;  // MulDiv(2, ppi, 96)
  if (2 * pen >= whole) pen = 1;
  const int h = pen / 2;
  const int left = int(std::trunc(rect.left)), top = int(std::trunc(rect.top));
  const int right = int(std::trunc(rect.left + rect.width)), bottom = int(std::trunc(rect.top + rect.height));
  const QPoint outline[] = {{left + h, top + h},
                            {right - h, top + h},
                            {right - h, bottom - h},
                            {left + h, bottom - h},
                            {left + h, top + h}};
  QPainter p(&image);
  p.setPen(QPen(QColor(255, 0, 0), pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.drawPolyline(outline, 5);
  return true;
}

bool IsWatchableSource(const engine::TNTFS_FILES& reader) {
  return reader.MFTRoot && reader.FDescriptor.Kind != engine::TSourceKind::Dump && !reader.WasCSVFile &&
         reader.FMTPDeviceID.empty() && reader.FMTPFriendlyName.empty();
}

TFolderMonitors::TFolderMonitors(TFolderMonitorHost host, QObject* parent)
    : QObject(parent), FHost(std::move(host)) {
  connect(FHost.RefreshTimer, &QTimer::timeout, this, [this] {
    try {
      timRefreshTreeTimer();
    } catch (const std::exception& e) {
      platform::DebugLog(std::string("Live refresh failed: ") + e.what());
    }
  });
  // The made nodes go with a reset of the tree, and so do the hashes of their children.
  connect(&FHost.Tree->Model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { FKids.clear(); });
}

TFolderMonitors::~TFolderMonitors() { StopFolderMonitors(); }

void TFolderMonitors::StartFolderMonitors() {
  StopFolderMonitors();
  if (!FHost.Enabled || !FHost.Enabled()) return;
  const auto& readers = *FHost.Readers;
  std::optional<std::chrono::system_clock::time_point> catchUpSince;
  // Only the first start over new results catches up: before a restart over the same ones
  // (Apply Filter, the options) they were watched, and a rename seen then would read as a
  // removal now.
  if (FHost.ResultsReadAt)
    if (const auto readAt = FHost.ResultsReadAt(); readAt != FCaughtUpFor)
      catchUpSince = FCaughtUpFor = readAt;
  for (size_t i = 0; i < readers.size(); ++i) {
    const engine::TNTFS_FILES* r = readers[i].get();
    if (!r || !IsWatchableSource(*r)) continue;
    TMonitor t;
    t.Reader = i;
    t.Monitor = std::make_unique<TFolderMon>(
        [this](std::function<void()> fn) {
          QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
        },
        FHost.WatchFactory);
    TFolderMon& mon = *t.Monitor;
    mon.OnFolderChange = [this](TFolderMon& sender, const TFolderItemInfo& item) {
      FolderMonChange(sender, item);
    };
    try {
      mon.SetMonitorSubFolders(true);
      mon.SetFolder(platform::Utf16ToUtf8(engine::GetRecordPath(*r->MFTRoot)));
      mon.SetMonitoredChanges(kMonitoredChanges);
      // Listed on the monitor's thread, so the window shows the results without waiting; the
      // records stay as they are until WaitForListing says it is done.
      mon.ListSubFolders = [root = r->MFTRoot](const std::atomic<bool>& stop) {
        return FolderPathsBelow(root, &stop);
      };
      mon.CatchUpSince = catchUpSince;
      mon.OnCatchUp = [this](TFolderMon& sender, const std::vector<platform::TFolderEntries>& folders) {
        FolderMonCatchUp(sender, folders);
      };
      t.Index = std::make_unique<TRecordPathIndex>(r->MFTRoot, r->FDescriptor.CaseInsensitive);
      mon.Activate();
    } catch (const std::exception& e) {
      // A source that cannot be watched simply goes unwatched.
      platform::DebugLog("No folder monitor for " + mon.Folder() + ": " + e.what());
    }
    Monitors.push_back(std::move(t));
  }
}

void TFolderMonitors::StopFolderMonitors() {
  for (TMonitor& t : Monitors) {
    try {
      if (t.Monitor) t.Monitor->Deactivate();
    } catch (...) {
      // Stopping goes on with the others; the worker is gone all the same.
    }
  }
  Monitors.clear();
  FKids.clear();
  if (FHost.Tree) FHost.Tree->DeletedNodesList.clear();
  if (FHost.RefreshTimer) FHost.RefreshTimer->stop();
  FMarked = false;
}

int TFolderMonitors::ActiveMonitors() const {
  int n = 0;
  for (const TMonitor& t : Monitors) n += t.Monitor && t.Monitor->IsActive();
  return n;
}

TFolderMonitors::TMonitor* TFolderMonitors::MonitorOf(const TFolderMon& mon) {
  for (TMonitor& t : Monitors)
    if (t.Monitor.get() == &mon) return &t;
  return nullptr;
}

void TFolderMonitors::RestartRefreshTimer() {
  FHost.RefreshTimer->stop();
  FHost.RefreshTimer->start();
}

void TFolderMonitors::FolderMonChange(TFolderMon& Sender, const TFolderItemInfo& AFolderItem) {
  if (FHost.Observed) FHost.Observed(AFolderItem);
  switch (AFolderItem.Action) {
    case TFolderAction::faRemoved:
      HandleFolderRemoval(Sender, AFolderItem.Name);
      return;
    case TFolderAction::faRescanNeeded:
    case TFolderAction::faPartlyWatched:
      if (FHost.ShowWatchState)
        FHost.ShowWatchState(AFolderItem.Action,
                             QString::fromStdU16String(platform::Utf8ToUtf16(Sender.Folder())));
      break;
    default:
      break;
  }
  RestartRefreshTimer();
}

void TFolderMonitors::HandleFolderRemoval(TFolderMon& Sender, const std::u16string& name) {
  if (QString::fromStdU16String(name).trimmed().isEmpty()) return;
  if (FHost.HasCurrentDrive && !FHost.HasCurrentDrive()) return;
  TMonitor* t = MonitorOf(Sender);
  if (!t || !t->Index) return;
  // Each source's own monitor resolves the path in that source, so a folder shown by two
  // sources is marked in both.
  const PMFT_RECORD rec = t->Index->Find(name);
  // Never scanned, filtered out or already gone: nothing changes and nothing is refreshed.
  if (!rec || rec->Deleted) return;
  if (TTreeNode* node = NodeOf(rec))
    FHost.Tree->MarkDeletedSubtree(node);
  else
    MarkRecordsDeleted(rec);  // no row was ever made for it: the records are marked alone
  FMarked = true;
  RestartRefreshTimer();
}

void TFolderMonitors::FolderMonCatchUp(TFolderMon& Sender,
                                       const std::vector<platform::TFolderEntries>& folders) {
  TMonitor* t = MonitorOf(Sender);
  if (!t || !t->Index) return;
  const PMFT_RECORD root = (*FHost.Readers)[t->Reader]->MFTRoot;
  std::vector<std::string> gone;
  for (const platform::TFolderEntries& f : folders) {
    const PMFT_RECORD folder = f.Path.empty() ? root : t->Index->Find(platform::Utf8ToUtf16(f.Path));
    if (!folder || folder->Deleted) continue;
    const std::unordered_set<std::string_view> names(f.Names.begin(), f.Names.end());
    for (PMFT_RECORD c : folder->Children()) {
      if (!c || c->Deleted) continue;
      std::string name = platform::Utf16ToUtf8(c->Name());
      if (names.contains(name)) continue;
      std::string path = f.Path.empty() ? std::move(name) : f.Path + '/' + name;
      // A name the folder's listing leaves out but the system still has (a hidden system file
      // of a mounted NTFS drive) is no removal.
      std::error_code error;
      if (std::filesystem::symlink_status(Sender.Folder() + '/' + path, error).type() ==
          std::filesystem::file_type::not_found)
        gone.push_back(std::move(path));
    }
  }
  for (const std::string& path : gone)
    FolderMonChange(Sender, {platform::Utf8ToUtf16(path), TFolderAction::faRemoved});
}

TTreeNode* TFolderMonitors::KidOf(TTreeNode* parent, PMFT_RECORD rec) {
  // The treemap on screen drew this level without rows: they are made with its rectangles,
  // so what was removed is outlined.
  if (FHost.LayOutDrawnRows) FHost.LayOutDrawnRows(parent);
  if (!parent->KidsMade) return nullptr;
  auto& kids = FKids[parent];
  if (kids.empty())
    for (TTreeNode* k : parent->Kids) kids.emplace(k->Data.IsFileNode ? nullptr : k->Data.MFTRec, k);
  if (const auto hit = kids.find(rec); hit != kids.end()) return hit->second;
  // A file may hang under the folder's file-group node (kept under the empty key).
  if (!rec->IsFolder())
    if (const auto group = kids.find(nullptr); group != kids.end()) return KidOf(group->second, rec);
  return nullptr;
}

TTreeNode* TFolderMonitors::NodeOf(PMFT_RECORD rec) {
  std::vector<PMFT_RECORD> chain;  // rec first, its source's root last
  for (PMFT_RECORD p = rec; p; p = p->ParentMFTRec) chain.push_back(p);
  TTreeNode* node = nullptr;
  for (TTreeNode* top : FHost.Tree->Model().InvisibleRoot()->Kids)
    if (top->Data.MFTRec == chain.back() && !top->Data.IsFileNode) node = top;
  for (size_t i = chain.size() - 1; node && i-- > 0;) node = KidOf(node, chain[i]);
  return node;
}

void TFolderMonitors::timRefreshTreeTimer() {
  if (FRefreshing || (FHost.ScanInProgress && FHost.ScanInProgress())) return;
  FRefreshing = true;
  struct TGuard {
    bool& flag;
    ~TGuard() { flag = false; }
  } guard{FRefreshing};
  FHost.RefreshTimer->stop();

  // New, changed and renamed items are not added, so without a removal the totals stand.
  if (std::exchange(FMarked, false)) {
    // The roll-up rewrites the child lists a monitor's thread may still be listing.
    for (TMonitor& t : Monitors)
      if (t.Monitor) t.Monitor->WaitForListing();
    const bool foldersOnly = FHost.FoldersOnlyFilterActive && FHost.FoldersOnlyFilterActive();
    for (const auto& r : *FHost.Readers)
      if (r) r->CalculateDirSizes(true, r->WasCSVFile, r->CSVHasFilesFlag, foldersOnly, false);
    if (FHost.FileNodes) {
      for (TTreeNode* n : FHost.FileNodes->FileNodesTree) {
        if (!n || !n->Data.NodeParent || !n->Data.MFTRec || !n->Data.MFTRec->Folder) continue;
        const engine::TMFT_RECORD& folder = *n->Data.NodeParent;
        engine::TMFT_RECORD& group = *n->Data.MFTRec;
        engine::TFOLDER_TOTALS& t = *group.Folder;
        t.ThisFolderNumFiles = t.SubFoldersNumFiles = folder.ThisFolderNumFiles();
        t.ThisFolderNumDirs = t.SubFoldersNumDirs = folder.ThisFolderNumDirs();
        t.ThisFolderTotSize = group.SubFoldersTotSize = folder.ThisFolderTotSize();
        t.ThisFolderTotSizeAlloc = group.SubFoldersTotSizeAlloc = folder.ThisFolderTotSizeAlloc();
      }
    }
    if (FHost.RefreshDiskSizes) FHost.RefreshDiskSizes();
    ++FRollUps;
  }
  if (FHost.InvalidateViews) FHost.InvalidateViews();
  OutlineDeletedNodes();
}

void TFolderMonitors::OutlineDeletedNodes() {
  QImage* image = FHost.TreemapImage ? FHost.TreemapImage() : nullptr;
  const int ppi = FHost.PixelsPerInch ? FHost.PixelsPerInch() : 96;
  bool drawn = false;
  auto& list = FHost.Tree->DeletedNodesList;
  const std::optional<uint32_t> shown = FHost.ShownDrawing ? std::optional(FHost.ShownDrawing()) : std::nullopt;
  for (views::TTreeNodeData* data : list) {
    if (!data || !data->TreemapRect) continue;
    const views::TTreemapRect* rect =
        shown ? views::TTreemapNavigation::RectOfDrawing(*data, *shown) : &*data->TreemapRect;
    if (rect && image && !image->isNull()) drawn |= OutlineDeletedItem(*image, *rect, ppi);
    data->TreemapRect.reset();
  }
  list.clear();
  if (drawn && FHost.TreemapImageChanged) FHost.TreemapImageChanged();
}

}  // namespace quarnel::mainwindow
