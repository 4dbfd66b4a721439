#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/TNTFS_FILES.h"
#include "engine/walk/TSlowScan.h"
#include "platform/DebugLog.h"
#include "platform/memory/ZeroedBlock.h"
#include "platform/text/Utf.h"
#include "platform/thread/ParallelFor.h"

namespace quarnel::engine {

using platform::DebugEnabled;
using platform::DebugLog;

namespace {

constexpr uint64_t kRootRecNo = 5;
constexpr uint64_t kFirstRecNo = 24;

// Attribute bits of the Windows form, made from what Linux knows of an entry.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;
constexpr uint32_t kAttrSparse = 0x200;
constexpr uint32_t kAttrReparsePoint = 0x400;
constexpr uint32_t kAttrCompressed = 0x800;

constexpr int64_t kReportEveryMs = 20;
constexpr int kMaxColdWorkers = 64;
// Reads from the disk in one look that mark the cache as cold (512-byte blocks).
constexpr int64_t kColdInBlocks = 256;
// Open folders one thread may hold; keeps a walk far below the descriptor limit.
constexpr size_t kMaxHeldFolders = 24;

TDateTime ToDateTime(int64_t sec, uint32_t nsec) {
  constexpr double kUnixEpoch = 25569.0;  // 1970-01-01 in days since 1899-12-30
  return kUnixEpoch + (static_cast<double>(sec) + nsec * 1e-9) / 86400.0;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The root "/" has no separator added: "/x", never "//x".
std::string ChildPath(const std::string& folder, std::string_view name) {
  std::string p;
  p.reserve(folder.size() + 1 + name.size());
  p = folder;
  if (p.empty() || p.back() != '/') p.push_back('/');
  p.append(name);
  return p;
}

}  // namespace

uint64_t GetCompressedAllocation(const platform::TDirLister& lister, const std::string& path) {
  platform::TDirEntryStat st;
  if (lister.StatPath(path, st, false) != 0 || !st.HasAllocated) return 0;
  return st.Allocated;
}

void TNTFS_FILES::DoSlowMode(const std::u16string& FilterInclude, const std::u16string& FilterExclude,
                             bool FilterFullPath) {
  const bool fullPath = WalkFilterFullPath(FilterInclude, FilterExclude, FilterFullPath);
  if (DoDeviceWalk(FilterExclude, fullPath)) return;
  TSlowScan scan(*this, FilterExclude, fullPath);
  scan.Run();
}

TSlowScan::TSlowScan(TNTFS_FILES& reader, std::u16string exclude, bool fullPath)
    : FNF(reader),
      FLister(reader.FDirLister ? *reader.FDirLister : platform::SystemDirLister()),
      FExcludeText(std::move(exclude)),
      FFullPath(fullPath) {
  FMaxWorkers = reader.FWalkMaxWorkers >= 0 ? reader.FWalkMaxWorkers : platform::UsableProcessorCount() - 1;
  // Walk threads get in the way of stepping through the walk.
  if (FMaxWorkers > 0 && platform::DebuggerAttached()) FMaxWorkers = 0;
  // Waiting on the disk, a walk keeps about four requests in flight per processor; more
  // only adds threads that queue behind each other (measured with bench/walk-cold.sh).
  if (reader.FWalkMaxWorkers < 0 && FMaxWorkers > 0)
    FColdWorkers = std::max(FMaxWorkers, std::min(4 * (FMaxWorkers + 1), kMaxColdWorkers));
  FWorkerLimit = FMaxWorkers;
}

TSlowScan::~TSlowScan() { StopWorkers(); }

void TSlowScan::MakeRoot() {
  FRoot = FNF.NewRecord();
  FRoot->RecNo = kRootRecNo;
  FNF.Store().SetName(*FRoot, FNF.FSource);
  FRoot->FileRecFlags = 2;
  FNF.Store().EnsureFolder(*FRoot);
  FNF.AddFileRec(FRoot);
  FNF.AddDirRec(FRoot);
  FListBase = FNF.FFileList.size();
}

void TSlowScan::Run() {
  const std::string rootPath = platform::Utf16ToUtf8(FNF.FSource);
  MakeRoot();
  platform::TDirEntryStat st;
  const int err = FLister.StatPath(rootPath, st, true);
  if (err != 0 || !S_ISDIR(st.Mode)) {
    FNF.SetError(u"Cannot walk folder " + FNF.FSource + u": " +
                 platform::Utf8ToUtf16(err ? std::strerror(err) : "not a folder"));
    return;
  }
  FRoot->ModifiedDate = ToDateTime(st.ModifiedSec, st.ModifiedNsec);
  FRootDevice = st.Device;
  DebugLog("DoSlowMode - SlowScanFolder");
  FContexts.push_back(std::make_unique<TSlowScanContext>(FNF.Store(), FExcludeText, FFullPath));
  SlowScanFolder(nullptr, *FContexts[0], TSlowScanJob{FRoot, kRootRecNo, rootPath, 1.0, FRootDevice}, false);
  // The workers end while their records are merged.
  LetWorkersGo();
  MergeRecords();
  JoinWorkers();
  for (const auto& c : FContexts)
    for (const auto& [rec, err] : c->Unread) FNF.MarkUnreadFolder(*rec, err);
  FNF.FWalkSumsReady = true;
  if (FBudget.Exceeded()) {
    FNF.SetError(FBudget.Message());
    return;
  }
  FNF.FExcludeApplied.emplace(FExcludeText, FFullPath);
  if (FNF.OnProgress) FNF.OnProgress(FNF.index, 100, FTotFiles.load(), FTotFolders.load());
}

void TSlowScan::MergeRecords() {
  // Numbers run from 24 without gaps, so each run of records lands at its number's place.
  // The lists are large and fresh: their pages come in on several threads, and each
  // thread's runs are placed by a thread of their own.
  // The wait may have grown the list part of the way already.
  std::vector<PMFT_RECORD>& list = FNF.FFileList;
  const size_t base = FListBase;
  const uint64_t count = FNextRecNo.load() - kFirstRecNo;
  list.reserve(base + count);
  if (list.size() < base + count)
    platform::TZeroedBlock::PopulateRange(list.data() + list.size(),
                                          (base + count - list.size()) * sizeof(PMFT_RECORD));
  list.resize(base + count, nullptr);
  std::atomic<size_t> placed{0};
  platform::ParallelFor(FContexts.size(), FContexts.size(), [&](size_t, size_t begin, size_t end) {
    for (size_t c = begin; c < end; ++c) {
      size_t mine = 0;
      for (const auto& run : FContexts[c]->Runs) {
        if (run.FirstRecNo < kFirstRecNo || run.FirstRecNo - kFirstRecNo + run.Count > count) continue;
        PMFT_RECORD* to = list.data() + base + (run.FirstRecNo - kFirstRecNo);
        for (size_t k = 0; k < run.Count; ++k) to[k] = run.First + k;
        mine += run.Count;
      }
      FContexts[c]->Runs = {};
      placed += mine;
    }
  });
  // A number taken but never kept would leave a hole; close it.
  if (placed != count)
    list.erase(std::remove(list.begin() + static_cast<ptrdiff_t>(base), list.end(), nullptr), list.end());

  // The indices and the folder list, as AddFileRec and AddDirRec would have made them.
  const size_t top = static_cast<size_t>(FNextRecNo.load());
  for (std::vector<int32_t>* index : {&FNF.FFileListIndex, &FNF.FDirListIndex}) {
    if (index->size() >= top) continue;
    const size_t had = index->size();
    index->reserve(top);
    platform::TZeroedBlock::PopulateRange(index->data() + had, (top - had) * sizeof(int32_t));
    index->resize(top, 0);
  }
  if (placed == count) {
    for (size_t i = 0; i < count; ++i)
      FNF.FFileListIndex[kFirstRecNo + i] = static_cast<int32_t>(base + i + 1);
  } else {
    for (size_t i = base; i < list.size(); ++i)
      FNF.FFileListIndex[list[i]->RecNo] = static_cast<int32_t>(i + 1);
  }
  FNF.FDirList.reserve(FNF.FDirList.size() + static_cast<size_t>(FTotFolders.load()));
  if (placed == count) {
    // Every number holds its record: the folders are marked where their numbers are (by
    // each thread for its own), then listed in number order in one pass.
    constexpr int32_t kMarked = -1;
    platform::ParallelFor(FContexts.size(), FContexts.size(), [&](size_t, size_t begin, size_t end) {
      for (size_t c = begin; c < end; ++c)
        for (const auto& [recNo, r] : FContexts[c]->AddedFolders)
          if (recNo >= kFirstRecNo && recNo < top) FNF.FDirListIndex[recNo] = kMarked;
    });
    // Each piece of the numbers counts its folders, then lists them from where the pieces
    // before it end.
    const size_t span = top - kFirstRecNo;
    const size_t parts = platform::ParallelParts(span, 128 * 1024);
    std::vector<size_t> ends(parts + 1, 0);
    platform::ParallelFor(span, parts, [&](size_t part, size_t begin, size_t end) {
      size_t n = 0;
      for (size_t i = begin; i < end; ++i) n += FNF.FDirListIndex[kFirstRecNo + i] == kMarked ? 1 : 0;
      ends[part + 1] = n;
    });
    for (size_t p = 0; p < parts; ++p) ends[p + 1] += ends[p];
    const size_t dirBase = FNF.FDirList.size();
    FNF.FDirList.resize(dirBase + ends[parts]);
    platform::ParallelFor(span, parts, [&](size_t part, size_t begin, size_t end) {
      size_t at = dirBase + ends[part];
      for (size_t i = begin; i < end; ++i) {
        const size_t recNo = kFirstRecNo + i;
        if (FNF.FDirListIndex[recNo] != kMarked) continue;
        FNF.FDirList[at] = list[base + i];
        FNF.FDirListIndex[recNo] = static_cast<int32_t>(++at);
      }
    });
  } else {
    std::vector<std::pair<uint64_t, PMFT_RECORD>> folders;
    for (const auto& c : FContexts)
      folders.insert(folders.end(), c->AddedFolders.begin(), c->AddedFolders.end());
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [recNo, r] : folders) {
      FNF.FDirList.push_back(r);
      FNF.FDirListIndex[recNo] = static_cast<int32_t>(FNF.FDirList.size());
    }
  }
  for (auto& c : FContexts) c->AddedFolders = {};
}

void TSlowScan::Restart() {
  StopWorkers();
  {
    std::lock_guard lock(Crit());
    FFailure.clear();
    FLinksSeen.clear();
  }
  FTotFolders = 0;
  FTotFiles = 0;
  FTotScore = 0;
  FTotFoldersProcessed = 0;
  FNextRecNo = kFirstRecNo;
  FPrepared = {};
  // The workers' contexts point into stores that go with the lists.
  FContexts.resize(1);
  FContexts[0]->Runs.clear();
  FContexts[0]->AddedFolders.clear();
  FContexts[0]->Unread.clear();
  const TDateTime modified = FRoot->ModifiedDate;
  FNF.InitializeDirList();
  MakeRoot();
  FRoot->ModifiedDate = modified;
  FFailed.store(false);
}

bool TSlowScan::Stopping() const {
  return FNF.Cancelled() || FFailed.load(std::memory_order_relaxed) || FBudget.Exceeded();
}

void TSlowScan::SlowScanFolder(TSlowScanThread* W, TSlowScanContext& ctx, const TSlowScanJob& job,
                               bool forced) {
  if (DebugEnabled()) DebugLog("SlowScanFolder Start");
  if (FNF.FDescriptor.ForceRecordRead && !forced) {
    DebugLog("Force use XP compatible file scanning");
    forced = true;
  }
  TSlowScanJob root = job;
  if (!forced) {
    DebugLog("Calling SlowScanFolderAlloc");
    try {
      SlowScanFolderAlloc(W, ctx, job);
    } catch (const std::exception& e) {
      WorkerFailed(e.what());
    } catch (...) {
      WorkerFailed("unknown error");
    }
    WaitForSlowScanThreads();
    if (!FFailed.load()) return;
    std::string failure;
    {
      std::lock_guard lock(Crit());
      failure = FFailure;
    }
    DebugLog("Error in SlowScanFolderAlloc: " + failure + " (falling back to old method)");
    // Start over from empty lists once every worker has stopped, so nothing is stored
    // twice and no worker writes into the new walk.
    Restart();
    root.ParentRec = FRoot;
  }
  if (Stopping()) return;
  if (DebugEnabled()) DebugLog("SlowScanFolder slow method start");
  // A folder this way cannot list contributes nothing but its share of the score, and is
  // counted as not read.
  if (const int err =
          FLister.ListFolderOlder(root.FolderPath, root.ParentRec == FRoot, ctx.Listing, &FNF.FCancelled)) {
    ctx.Listing.Clear();
    ctx.Unread.emplace_back(root.ParentRec, err);
  }
  std::vector<TSlowScanJob> subFolders;
  StoreListing(ctx, root, false, subFolders);
  WalkSubFolders(W, ctx, subFolders, false,
                 [&](const TSlowScanJob& sub) { SlowScanFolder(W, ctx, sub, true); });
}

int TSlowScan::OpenJobFolder(const TSlowScanContext& ctx, const TSlowScanJob& job) const {
  const std::string& path = job.FolderPath;
  if (job.ParentFd >= 0) return FLister.OpenFolder(job.ParentFd, path.c_str() + path.rfind('/') + 1, false);
  for (auto it = ctx.Held.rbegin(); it != ctx.Held.rend(); ++it) {
    const std::string& above = *it->Path;
    if (path.size() <= above.size() || path.compare(0, above.size(), above) != 0) continue;
    if (above.back() != '/' && path[above.size()] != '/') continue;
    const size_t rest = above.size() + (above.back() == '/' ? 0 : 1);
    return FLister.OpenFolderPath(it->Fd, std::string_view(path).substr(rest), false);
  }
  // Only the source itself may be reached through a symbolic link.
  return FLister.OpenFolderPath(AT_FDCWD, path, job.ParentRec == FRoot);
}

void TSlowScan::SlowScanFolderAlloc(TSlowScanThread* W, TSlowScanContext& ctx, const TSlowScanJob& job) {
  if (Stopping()) return;
  if (DebugEnabled()) DebugLog("SlowScanFolderAlloc: " + job.FolderPath);
  const int fd = OpenJobFolder(ctx, job);
  if (fd < 0) {
    if (DebugEnabled()) DebugLog("SlowScanFolderAlloc: INVALID HANDLE. Fallback to SlowScanFolder");
    SlowScanFolder(W, ctx, job, true);
    return;
  }
  // The folder stays open while this thread walks below it, so that its sub-folders open
  // by name instead of by a path looked up again from the root; a few levels at most.
  struct THold {
    const platform::TDirLister& lister;
    int fd;
    std::vector<TSlowScanContext::THeld>* held;
    ~THold() {
      lister.CloseFolder(fd);
      if (held) held->pop_back();
    }
  } hold{FLister, fd, nullptr};
  const int err = FLister.ListFolder(fd, job.FolderPath, ctx.Listing, &FNF.FCancelled,
                                     FMaxWorkers > 0 ? static_cast<platform::TStatSharer*>(this) : nullptr);
  if (err != 0) {
    if (DebugEnabled()) DebugLog("SlowScanFolderAlloc: failed, falling back to SlowScanFolder method");
    SlowScanFolder(W, ctx, job, true);
    return;
  }
  std::vector<TSlowScanJob> subFolders;
  StoreListing(ctx, job, true, subFolders);
  if (!subFolders.empty() && ctx.Held.size() < kMaxHeldFolders) {
    ctx.Held.push_back({fd, &job.FolderPath});
    hold.held = &ctx.Held;
    for (TSlowScanJob& sub : subFolders) sub.ParentFd = fd;
  }
  WalkSubFolders(W, ctx, subFolders, true,
                 [&](const TSlowScanJob& sub) { SlowScanFolderAlloc(W, ctx, sub); });
}

template <typename WalkOne>
void TSlowScan::WalkSubFolders(TSlowScanThread* W, TSlowScanContext& ctx,
                               std::vector<TSlowScanJob>& subFolders, bool offer, WalkOne walkOne) {
  if (subFolders.empty()) {
    if (OnScanThread(W)) {
      WatchForColdCache();
      Report(false);
    }
    return;
  }
  // While the workers run short of work, sub-folders that wait in this thread's frames are
  // offered, shallowest (largest) first; a worker that comes free takes the oldest offer.
  TSlowScanFrame frame;
  frame.SubFolders = &subFolders;
  const bool offering = offer && FMaxWorkers > 0;
  if (offering) {
    frame.Offers.resize(subFolders.size());
    ctx.Frames.push_back(&frame);
  }
  struct TPop {
    std::vector<TSlowScanFrame*>* frames;
    ~TPop() {
      if (frames) frames->pop_back();
    }
  } pop{offering ? &ctx.Frames : nullptr};

  for (size_t i = 0; i < subFolders.size(); ++i) {
    if (Stopping()) break;
    frame.Current = i;
    if (offering) {
      if (FAvailable.load(std::memory_order_relaxed) < WorkerLimit()) OfferWaitingFolders(ctx);
      if (frame.Offers[i]) {
        if (frame.Offers[i]->Taken.exchange(true)) continue;  // a worker walks it
        FAvailable.fetch_sub(1);
      }
    }
    walkOne(subFolders[i]);
    FTotFoldersProcessed.fetch_add(1, std::memory_order_relaxed);
    if (OnScanThread(W)) {
      WatchForColdCache();
      Report(false);
    }
  }
  // After a stop no worker may take what is left.
  for (auto& o : frame.Offers)
    if (o && !o->Taken.exchange(true)) FAvailable.fetch_sub(1);
}

void TSlowScan::OfferWaitingFolders(TSlowScanContext& ctx) {
  for (TSlowScanFrame* f : ctx.Frames) {
    f->NextOffer = std::max(f->NextOffer, f->Current + 1);
    while (f->NextOffer < f->SubFolders->size()) {
      if (FAvailable.load(std::memory_order_relaxed) >= WorkerLimit()) return;
      std::shared_ptr<TSlowScanOffer> o = TryStartSlowScanThread((*f->SubFolders)[f->NextOffer]);
      if (!o) return;
      f->Offers[f->NextOffer++] = std::move(o);
    }
  }
}

void TSlowScan::StoreListing(TSlowScanContext& ctx, const TSlowScanJob& job, bool newer,
                             std::vector<TSlowScanJob>& subFolders) {
  ctx.Batch.clear();
  ctx.LinkEntries.clear();
  ctx.LinkIds.clear();
  const uint64_t cluster = FNF.FBytesPerCluster;
  const platform::TDirListing& listing = ctx.Listing;
  size_t subFoldersStored = 0;
  for (const platform::TDirEntry& e : listing.Entries) {
    const std::string_view name = listing.Name(e);
    const platform::TDirEntryStat& st = e.Stat;
    const bool dir = S_ISDIR(st.Mode);
    const bool regular = S_ISREG(st.Mode);
    // A folder on another file system is a mount point: stored like a junction, not entered.
    const bool mountPoint = dir && (st.Device != job.Device || st.MountRoot);

    TMFT_RECORD rec{};
    rec.ParentRec = job.ParentRecNo;
    rec.ParentMFTRec = job.ParentRec;
    rec.FileRecFlags = dir ? 2 : 0;
    uint32_t attrib = 0;
    if (dir) attrib |= kAttrDirectory;
    if (regular) attrib |= kAttrArchive;
    if (!(st.Mode & S_IWUSR)) attrib |= kAttrReadOnly;
    if (!name.empty() && name[0] == '.') attrib |= kAttrHidden;
    if (S_ISLNK(st.Mode) || mountPoint) attrib |= kAttrReparsePoint;
    if (regular && st.HasAllocated && st.Allocated < st.Size) attrib |= kAttrSparse;
    if (st.Compressed) attrib |= kAttrCompressed;
    rec.DOSAttrib = attrib;
    rec.FileSize = st.Size;
    uint64_t alloc = st.Allocated;
    if (!st.HasAllocated && st.Size >= cluster && newer) {
      alloc = GetCompressedAllocation(FLister, ChildPath(job.FolderPath, name));
    } else if (alloc < cluster) {
      alloc = 0;
    }
    rec.AllocSize = alloc;
    rec.ModifiedDate = ToDateTime(st.ModifiedSec, st.ModifiedNsec);
    rec.LastAccessDate = ToDateTime(st.AccessedSec, st.AccessedNsec);
    rec.CreatedDate = st.HasBirthTime ? ToDateTime(st.BornSec, st.BornNsec) : 0;

    ctx.Name.clear();
    platform::AppendUtf8AsUtf16(name, ctx.Name);
    rec.Filename = ctx.Name.c_str();
    rec.FilenameLen = static_cast<uint16_t>(std::min<size_t>(ctx.Name.size(), 0xFFFF));
    if (ctx.Exclude.Active() && ctx.Exclude.Excluded(rec, &FBudget)) continue;

    PMFT_RECORD stored = ctx.Store.NewRecord();
    *stored = rec;
    ctx.Store.SetName(*stored, ctx.Name);
    // A folder's totals are made here, on the walking thread, so that the roll-up finds
    // every parent's totals without reading the parent itself.
    if (dir) ctx.Store.EnsureFolder(*stored);
    if (!dir && st.Links > 1) {
      ctx.LinkEntries.push_back(static_cast<uint32_t>(ctx.Batch.size()));
      ctx.LinkIds.emplace_back(st.Device, st.Inode);
    }
    ctx.Batch.push_back(stored);
    if (dir) ++subFoldersStored;
    if (dir && !mountPoint)
      subFolders.push_back(TSlowScanJob{stored, 0, ChildPath(job.FolderPath, name), 0, st.Device});
  }

  // One step numbers the whole folder, in the order its entries were taken.
  uint64_t recNo = FNextRecNo.fetch_add(ctx.Batch.size());
  for (PMFT_RECORD r : ctx.Batch) {
    if (!ctx.Runs.empty() && ctx.Runs.back().First + ctx.Runs.back().Count == r &&
        ctx.Runs.back().FirstRecNo + ctx.Runs.back().Count == recNo) {
      ++ctx.Runs.back().Count;
    } else {
      ctx.Runs.push_back({recNo, r, 1});
    }
    r->RecNo = recNo++;
    if (r->IsFolder()) ctx.AddedFolders.emplace_back(r->RecNo, r);
  }
  FTotFolders.fetch_add(static_cast<int64_t>(subFoldersStored), std::memory_order_relaxed);
  FTotFiles.fetch_add(static_cast<int64_t>(ctx.Batch.size() - subFoldersStored), std::memory_order_relaxed);
  if (!ctx.LinkEntries.empty()) {
    // The second and later names of a file count no data: the first one taken does.
    std::lock_guard lock(Crit());
    for (size_t i = 0; i < ctx.LinkEntries.size(); ++i)
      if (!FLinksSeen.insert(ctx.LinkIds[i]).second) ctx.Batch[ctx.LinkEntries[i]]->DoNotCountFlag = true;
  }
  StoreFolderSums(ctx, job);
  if (subFolders.empty()) FTotScore.fetch_add(job.FolderScore, std::memory_order_relaxed);

  const double share = subFolders.empty() ? 0 : job.FolderScore / static_cast<double>(subFolders.size());
  for (TSlowScanJob& sub : subFolders) {
    sub.ParentRecNo = sub.ParentRec->RecNo;
    sub.FolderScore = share;
  }
}

void TSlowScan::StoreFolderSums(TSlowScanContext& ctx, const TSlowScanJob& job) {
  // What a roll-up makes of these records, made while they are at hand: the folder's child
  // list and own-files totals, the files' own totals, and the sub-tree totals started from
  // the folder's own (the roll-up after the walk adds the sub-folders').
  TMFT_RECORD& folder = *job.ParentRec;
  TFOLDER_TOTALS* f = folder.Folder;
  if (!f) return;
  uint64_t size = 0, alloc = 0;
  int32_t files = 0, dirs = 0;
  for (PMFT_RECORD r : ctx.Batch) {
    if (r->IsFolder()) {
      ++dirs;
      continue;
    }
    ++files;
    size += r->FileSize;
    // Extra names of a hard-linked file add their size but not the allocation again.
    alloc += r->DoNotCountFlag ? 0 : r->AllocSize;
    r->SubFoldersTotSize = r->FileSize;
    r->SubFoldersTotSizeAlloc = r->AllocSize;
  }
  f->ChildData = ctx.Store.CopyChildList(ctx.Batch);
  f->ChildCount = static_cast<uint32_t>(ctx.Batch.size());
  f->ThisFolderTotSize = size;
  f->ThisFolderTotSizeAlloc = alloc;
  f->ThisFolderNumFiles = f->SubFoldersNumFiles = files;
  f->ThisFolderNumDirs = f->SubFoldersNumDirs = dirs;
  folder.SubFoldersTotSize = size;
  folder.SubFoldersTotSizeAlloc = alloc;
}

std::shared_ptr<TSlowScanOffer> TSlowScan::TryStartSlowScanThread(const TSlowScanJob& job) {
  if (FMaxWorkers <= 0 || FAvailable.load(std::memory_order_relaxed) >= WorkerLimit()) return nullptr;
  auto offer = std::make_shared<TSlowScanOffer>();
  offer->Job = job;
  offer->Job.ParentFd = -1;  // the taker opens it by path: the parent closes without waiting
  std::lock_guard lock(FPoolCrit);
  if (FStopWorkers || Stopping()) return nullptr;
  FPool.push_back(offer);
  FAvailable.fetch_add(1);
  if (FSleepers > 0) {
    FPoolWake.notify_one();
  } else if (static_cast<int>(SlowScanThreads.size()) < WorkerLimit()) {
    FNF.FWalkStores.push_back(std::make_unique<TRecordStore>());
    FContexts.push_back(std::make_unique<TSlowScanContext>(*FNF.FWalkStores.back(), FExcludeText, FFullPath));
    SlowScanThreads.push_back(std::make_unique<TSlowScanThread>(*this, *FContexts.back()));
  }
  return offer;
}

void TSlowScan::Share(size_t count, const std::function<void(size_t, size_t)>& statRange) {
  TStatShare share;
  share.StatRange = &statRange;
  share.Count = count;
  {
    std::lock_guard lock(FPoolCrit);
    FShares.push_back(&share);
    if (FSleepers > 0) FPoolWake.notify_all();
  }
  RunPieces(share);
  std::unique_lock lock(FPoolCrit);
  FShares.erase(std::find(FShares.begin(), FShares.end(), &share));
  // The listing and the folder's descriptor must outlive every piece in hand.
  FShareDone.wait(lock, [&] { return share.Helpers == 0; });
}

void TSlowScan::RunPieces(TStatShare& share) {
  // Small pieces, so the last ones end close together.
  constexpr size_t kPiece = 64;
  for (;;) {
    const size_t from = share.Next.fetch_add(kPiece);
    if (from >= share.Count) return;
    (*share.StatRange)(from, std::min(from + kPiece, share.Count));
  }
}

bool TSlowScan::HelpWithShare(std::unique_lock<std::mutex>& lock) {
  const auto it = std::find_if(FShares.begin(), FShares.end(), [](const TStatShare* s) { return s->Open(); });
  if (it == FShares.end()) return false;
  TStatShare& share = **it;
  ++share.Helpers;
  lock.unlock();
  RunPieces(share);
  lock.lock();
  if (--share.Helpers == 0) FShareDone.notify_all();
  return true;
}

void TSlowScan::WorkerLoop(TSlowScanThread& W, TSlowScanContext& ctx) {
  std::unique_lock lock(FPoolCrit);
  for (;;) {
    std::shared_ptr<TSlowScanOffer> offer;
    while (!FStopWorkers) {
      while (!FPool.empty() && FPool.front()->Taken.load(std::memory_order_relaxed)) FPool.pop_front();
      if (FPool.empty()) {
        if (HelpWithShare(lock)) continue;
        ++FSleepers;
        FPoolWake.wait(lock);
        --FSleepers;
        continue;
      }
      offer = std::move(FPool.front());
      FPool.pop_front();
      // Counted busy before the claim, so a wait that sees the claim sees the worker busy.
      ++FBusy;
      if (!offer->Taken.exchange(true)) break;
      --FBusy;
      offer.reset();
    }
    if (!offer) return;
    W.ThreadComplete = false;
    FAvailable.fetch_sub(1);
    FTotFoldersProcessed.fetch_add(1, std::memory_order_relaxed);
    lock.unlock();
    RunJob(&W, ctx, offer->Job);
    offer.reset();
    lock.lock();
    W.ThreadComplete = true;
    if (--FBusy == 0) FAllIdle.notify_all();
  }
}

void TSlowScan::RunJob(TSlowScanThread* W, TSlowScanContext& ctx, const TSlowScanJob& job) {
  // Nothing may leave the thread: a failed job stops the walk, which then starts over.
  try {
    SlowScanFolderAlloc(W, ctx, job);
  } catch (const std::exception& e) {
    WorkerFailed(e.what());
  } catch (...) {
    WorkerFailed("unknown error");
  }
}

void TSlowScan::WorkerFailed(const char* what) {
  std::lock_guard lock(Crit());
  if (!FFailed.load()) FFailure = what ? what : "";
  FFailed.store(true);
}

void TSlowScan::WaitForSlowScanThreads() {
  std::unique_lock lock(FPoolCrit);
  while (FBusy > 0) {
    // While it waits, the scan thread takes offers like a worker (and goes on reporting).
    std::shared_ptr<TSlowScanOffer> offer;
    while (!Stopping() && !FPool.empty()) {
      offer = std::move(FPool.front());
      FPool.pop_front();
      if (!offer->Taken.exchange(true)) break;
      offer.reset();
    }
    // Or helps with a large listing.
    if (!offer && HelpWithShare(lock)) continue;
    lock.unlock();
    if (offer) {
      FAvailable.fetch_sub(1);
      FTotFoldersProcessed.fetch_add(1, std::memory_order_relaxed);
      RunJob(nullptr, *FContexts[0], offer->Job);
      offer.reset();
      lock.lock();
      continue;
    }
    // Idle: the lists the merge fills get ready meanwhile, a slice at a time.
    if (!Stopping() && PrepareListsStep()) {
      lock.lock();
      continue;
    }
    WatchForColdCache();
    Report(false);
    lock.lock();
    // Workers stop at their next folder once cancelled or failed, so this ends.
    FAllIdle.wait_for(lock, std::chrono::milliseconds(5), [this] { return FBusy == 0; });
  }
}

bool TSlowScan::PrepareListsStep() {
  constexpr size_t kSlice = 256 * 1024;  // bytes per step: the wait looks at the workers again soon
  std::vector<PMFT_RECORD>& list = FNF.FFileList;
  // The three lists grow toward what is numbered now, a slice at a time: the merge then
  // finds their zeros written and their pages in.
  auto grow = [&](auto& v, size_t upTo) {
    if (v.size() >= upTo) return false;
    v.resize(std::min(upTo, v.size() + kSlice / sizeof(v[0])));
    return true;
  };
  auto step = [&] {
    return grow(list, FListBase + FPrepared.Count) ||
           grow(FNF.FFileListIndex, kFirstRecNo + FPrepared.Count) ||
           grow(FNF.FDirListIndex, kFirstRecNo + FPrepared.Count);
  };
  if (step()) return true;
  // Room for what is numbered now and an eighth more; again only once that has grown.
  const size_t count = static_cast<size_t>(FNextRecNo.load() - kFirstRecNo);
  if (count < FPrepared.Count + FPrepared.Count / 8 + 4096) return false;
  FPrepared.Count = count;
  const size_t ahead = count + count / 8;
  if (list.capacity() < FListBase + ahead) list.reserve(FListBase + ahead);
  for (std::vector<int32_t>* index : {&FNF.FFileListIndex, &FNF.FDirListIndex})
    if (index->capacity() < kFirstRecNo + ahead) index->reserve(kFirstRecNo + ahead);
  return step();
}

void TSlowScan::StopWorkers() {
  LetWorkersGo();
  JoinWorkers();
}

void TSlowScan::LetWorkersGo() {
  std::lock_guard lock(FPoolCrit);
  FStopWorkers = true;
  FPoolWake.notify_all();
  for (auto& w : SlowScanThreads) FLeaving.push_back(std::move(w));
  SlowScanThreads.clear();
}

void TSlowScan::JoinWorkers() {
  FLeaving.clear();  // each finishes its job and is joined
  std::lock_guard lock(FPoolCrit);
  FPool.clear();
  FAvailable.store(0);
  FStopWorkers = false;
}

void TSlowScan::WatchForColdCache() {
  if (FColdWorkers <= WorkerLimit()) return;
  const int64_t now = NowMs();
  if (now - FColdWatch.LastMs < kReportEveryMs) return;
  FColdWatch.LastMs = now;
  // Blocks this process had read from the disk: a walk over a warm cache reads none.
  rusage ru{};
  if (getrusage(RUSAGE_SELF, &ru) != 0) return;
  const int64_t inBlocks = ru.ru_inblock;
  const int64_t before = FColdWatch.LastInBlocks;
  FColdWatch.LastInBlocks = inBlocks;
  if (before < 0 || inBlocks - before < kColdInBlocks) return;
  DebugLog("SlowScan: the walk reads from the disk; up to " + std::to_string(FColdWorkers) + " walk threads");
  FWorkerLimit.store(FColdWorkers, std::memory_order_relaxed);
}

void TSlowScan::Report(bool force) {
  if (!FNF.OnProgress) return;
  const int64_t now = NowMs();
  if (!force && now - FLastReport < kReportEveryMs) return;
  FLastReport = now;
  const int percent = static_cast<int>(std::clamp(std::trunc(FTotScore.load() * 100), 0.0, 100.0));
  FNF.OnProgress(FNF.index, percent, FTotFiles.load(), FTotFolders.load());
}

}  // namespace quarnel::engine
