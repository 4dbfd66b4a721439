// Folder monitoring on a large tree, offscreen, each figure beside its reference:
//   - setting up the watches: the monitor's start on the GUI thread and the worker's watches,
//     against a bare loop of inotify_add_watch over the same folders; the kernel memory the
//     watches take (slab inotify_inode_mark and the Slab total of /proc/meminfo); the stop;
//   - with --delete FOLDER (a folder below TREE, removed by this run): the live refresh after
//     the folder is deleted, against a bare roll-up of the same reader.
//
//   monitorbench TREE [--delete FOLDER]      (make TREE with bench/make-bench-tree.sh)
//
// Needs a tree this process may watch whole (fs.inotify.max_user_watches).
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/records/RecordOps.h"
#include "mainwindow/TFolderTreeLoading.h"
#include "mainwindow/monitor/TFolderMonitors.h"
#include "platform/text/Utf.h"
#include "views/TFolderTreeView.h"

using namespace quarnel;
using engine::PMFT_RECORD;

namespace {

double Seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// Bytes of kernel memory: the inotify mark slab's objects, and the Slab total.
struct TKernelMemory {
  long long marks = -1, slab = -1;
};
TKernelMemory KernelMemory() {
  TKernelMemory k;
  std::ifstream slabinfo("/proc/slabinfo");
  for (std::string line; std::getline(slabinfo, line);) {
    if (!line.starts_with("inotify_inode_mark ")) continue;
    std::istringstream s(line.substr(19));
    long long active = 0, total = 0, size = 0;
    s >> active >> total >> size;
    k.marks = active * size;
  }
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);)
    if (line.starts_with("Slab:")) k.slab = std::stoll(line.substr(5)) * 1024;
  return k;
}

}  // namespace

int main(int argc, char** argv) {
  std::string deleteFolder;
  if (argc == 4 && std::string(argv[2]) == "--delete") deleteFolder = argv[3];
  if (argc != 2 && deleteFolder.empty()) {
    std::fprintf(stderr, "usage: monitorbench TREE [--delete FOLDER]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string tree = argv[1];

  QElapsedTimer clock;
  clock.start();
  const auto walkStarted = std::chrono::system_clock::now();
  std::vector<std::unique_ptr<engine::TNTFS_FILES>> m;
  m.push_back(engine::TNTFS_FILES::CreateSlow(platform::Utf8ToUtf16(tree)));
  m[0]->ProcessMFTRecords(u"", u"", false, false, true);
  m[0]->CalculateDirSizes(true, false, false, false, false);
  std::printf("walk_seconds %.3f records %zu\n", Seconds(clock), m[0]->FFileList.size());
  const std::vector<std::string> folders = mainwindow::FolderPathsBelow(m[0]->MFTRoot);
  std::printf("folders %zu\n", folders.size() + 1);

  // Reference: the bare system calls, one inotify instance, every folder.
  {
    const TKernelMemory before = KernelMemory();
    clock.restart();
    const int fd = inotify_init1(IN_CLOEXEC);
    size_t added = 0;
    const uint32_t mask =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY | IN_ONLYDIR;
    added += inotify_add_watch(fd, tree.c_str(), mask) >= 0;
    for (const std::string& f : folders) added += inotify_add_watch(fd, (tree + '/' + f).c_str(), mask) >= 0;
    const double addSeconds = Seconds(clock);
    const TKernelMemory after = KernelMemory();
    clock.restart();
    close(fd);
    std::printf(
        "reference_add_watch_seconds %.3f watches %zu mark_slab_bytes %lld slab_bytes %lld close_seconds "
        "%.3f\n",
        addSeconds, added, after.marks - before.marks, after.slab - before.slab, Seconds(clock));
  }

  views::TFolderTreeView view;
  mainwindow::TFolderTreeLoading loading(view, m);
  loading.LoadTree();
  QTimer timer;
  timer.setSingleShot(true);
  timer.setInterval(250);
  bool sawMarker = false, sawDeleted = false;
  const std::u16string marker = u".monitorbench-marker";
  const std::u16string deleted = platform::Utf8ToUtf16(deleteFolder);
  mainwindow::TFolderMonitorHost host;
  host.Readers = &m;
  host.Tree = &view;
  host.FileNodes = &loading.FileNodes;
  host.RefreshTimer = &timer;
  host.Enabled = [] { return true; };
  host.HasCurrentDrive = [] { return true; };
  // The watches come late, so what changed since the walk is caught up before the first notice.
  host.ResultsReadAt = [walkStarted] { return walkStarted; };
  host.Observed = [&](const mainwindow::TFolderItemInfo& item) {
    if (item.Name == marker) sawMarker = true;
    if (!deleted.empty() && item.Name == deleted && item.Action == mainwindow::TFolderAction::faRemoved)
      sawDeleted = true;
  };
  mainwindow::TFolderMonitors monitors(std::move(host));

  const TKernelMemory before = KernelMemory();
  clock.restart();
  monitors.StartFolderMonitors();
  const double startSeconds = Seconds(clock);
  // The worker adds the watches before it waits: a change after that is the first it reports.
  std::ofstream(tree + "/.monitorbench-marker") << "x";
  if (!QTest::qWaitFor([&] { return sawMarker; }, 600000)) {
    std::fprintf(stderr, "the monitor never reported the marker\n");
    return 1;
  }
  const double watchedSeconds = Seconds(clock);
  const TKernelMemory after = KernelMemory();
  std::printf(
      "monitor_start_gui_seconds %.3f monitor_watching_seconds %.3f mark_slab_bytes %lld slab_bytes %lld\n",
      startSeconds, watchedSeconds, after.marks - before.marks, after.slab - before.slab);
  std::filesystem::remove(tree + "/.monitorbench-marker");

  if (!deleteFolder.empty()) {
    clock.restart();
    std::filesystem::remove_all(tree + '/' + deleteFolder);
    const double rmSeconds = Seconds(clock);
    clock.restart();
    if (!QTest::qWaitFor([&] { return sawDeleted; }, 600000)) {
      std::fprintf(stderr, "the monitor never reported %s\n", deleteFolder.c_str());
      return 1;
    }
    const double noticeSeconds = Seconds(clock);
    clock.restart();
    monitors.timRefreshTreeTimer();
    const double refreshSeconds = Seconds(clock);
    clock.restart();
    m[0]->CalculateDirSizes(true, false, false, false, false);
    std::printf(
        "rm_seconds %.3f notices_handled_seconds %.3f refresh_seconds %.3f reference_rollup_seconds %.3f "
        "rollups %d\n",
        rmSeconds, noticeSeconds, refreshSeconds, Seconds(clock), monitors.RollUps());
  }

  clock.restart();
  monitors.StopFolderMonitors();
  std::printf("monitor_stop_seconds %.3f\n", Seconds(clock));
  loading.FreeFileNodes();
  return 0;
}
