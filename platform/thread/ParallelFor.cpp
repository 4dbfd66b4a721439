#include "platform/thread/ParallelFor.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/walk/TDirLister.h"

namespace quarnel::platform {

namespace {

// Threads kept for the pieces, started as first needed and never ended: starting and ending
// a dozen threads per pass cost more than short passes take (each end also flushes every
// other thread's address cache).
class TPiecePool {
public:
  static TPiecePool& Get() {
    static TPiecePool* pool = new TPiecePool;  // lives until the process ends, as its threads do
    return *pool;
  }

  // Queues tasks in order; returns how many were queued (the first ones), maybe none.
  // wanted: the threads the caller's pass asks for. Passes that run side by side (the file
  // types counted while names are ordered) each get theirs, up to twice the pass's ask:
  // otherwise the later one's pieces queue behind the earlier one's. The caller wakes one
  // thread, so it starts a piece of its own after one wake-up instead of one per thread.
  size_t PostAll(std::vector<std::function<void()>>& tasks, size_t wanted) {
    size_t queued = 0;
    {
      std::lock_guard lock(FCrit);
      GrowTo(std::min(std::max(wanted, FRunning + FTasks.size() + tasks.size()), 2 * wanted));
      if (FThreads == 0) return 0;
      try {
        for (; queued < tasks.size(); ++queued) FTasks.push_back(std::move(tasks[queued]));
      } catch (...) {
        // No room for the rest: the caller runs them.
      }
    }
    // One thread woken here; each thread that takes a task wakes up to two more for the rest.
    if (queued > 0) FWake.notify_one();
    return queued;
  }

  // Threads up to n, with nothing to do yet.
  void Prepare(size_t n) {
    std::lock_guard lock(FCrit);
    GrowTo(n);
  }

  static bool OnPoolThread() { return FOnPool; }

private:
  // Starts threads until there are n, or the system refuses one. FCrit is held.
  void GrowTo(size_t n) {
    while (FThreads < n) {
      try {
        std::thread([this] { Run(); }).detach();
        ++FThreads;
      } catch (...) {
        return;
      }
    }
  }

  void Run() {
    FOnPool = true;
    std::unique_lock lock(FCrit);
    for (;;) {
      FWake.wait(lock, [this] { return !FTasks.empty(); });
      std::function<void()> task = std::move(FTasks.front());
      FTasks.pop_front();
      ++FRunning;
      const size_t wake = std::min<size_t>(FTasks.size(), 2);
      lock.unlock();
      for (size_t k = 0; k < wake; ++k) FWake.notify_one();
      task();  // never throws: pieces catch their own
      lock.lock();
      --FRunning;
    }
  }

  std::mutex FCrit;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FTasks;
  size_t FThreads = 0;
  size_t FRunning = 0;  // tasks being run
  static thread_local bool FOnPool;
};

thread_local bool TPiecePool::FOnPool = false;

}  // namespace

size_t ParallelParts(size_t n, size_t minPerThread) {
  const size_t cpus = static_cast<size_t>(std::max(1, UsableProcessorCount()));
  return std::clamp<size_t>(n / std::max<size_t>(minPerThread, 1), 1, cpus);
}

void PrepareParallelThreads(size_t threads) {
  TPiecePool::Get().Prepare(std::min(threads, static_cast<size_t>(std::max(1, UsableProcessorCount() - 1))));
}

void ParallelFor(size_t n, size_t parts, const std::function<void(size_t, size_t, size_t)>& job) {
  parts = std::max<size_t>(parts, 1);
  std::vector<std::exception_ptr> failed(parts);
  auto run = [&](size_t part) {
    const size_t begin = n / parts * part + std::min(part, n % parts);
    const size_t end = begin + n / parts + (part < n % parts ? 1 : 0);
    try {
      job(part, begin, end);
    } catch (...) {
      failed[part] = std::current_exception();
    }
  };
  // The pieces wait for each other here, so a piece that itself splits runs its parts in
  // line rather than waiting for threads that might all be waiting too.
  std::mutex doneCrit;
  std::condition_variable doneWake;
  size_t pending = 0;
  if (parts > 1 && !TPiecePool::OnPoolThread()) {
    // More pieces than processors queue up for the threads there are.
    const size_t threads = std::min(parts - 1, static_cast<size_t>(std::max(1, UsableProcessorCount() - 1)));
    pending = parts - 1;
    std::vector<std::function<void()>> tasks;
    size_t posted = 0;
    try {
      tasks.reserve(parts - 1);
      for (size_t p = 1; p < parts; ++p) {
        tasks.emplace_back([&, p] {
          run(p);
          std::lock_guard lock(doneCrit);
          if (--pending == 0) doneWake.notify_all();
        });
      }
      posted = TPiecePool::Get().PostAll(tasks, threads);
    } catch (...) {
      // No room to queue them: the rest are done in line below.
    }
    if (posted + 1 < parts) {
      {
        std::lock_guard lock(doneCrit);
        pending -= parts - 1 - posted;
      }
      for (size_t p = posted + 1; p < parts; ++p) run(p);
    }
    run(0);
  } else {
    for (size_t p = 0; p < parts; ++p) run(p);
  }
  std::unique_lock lock(doneCrit);
  doneWake.wait(lock, [&] { return pending == 0; });
  lock.unlock();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace quarnel::platform
