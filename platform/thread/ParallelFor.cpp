#include "platform/thread/ParallelFor.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include "platform/walk/TDirLister.h"

namespace quarnel::platform {

size_t ParallelParts(size_t n, size_t minPerThread) {
  const size_t cpus = static_cast<size_t>(std::max(1, UsableProcessorCount()));
  return std::clamp<size_t>(n / std::max<size_t>(minPerThread, 1), 1, cpus);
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
  std::vector<std::thread> threads;
  threads.reserve(parts - 1);
  size_t started = 1;
  try {
    for (; started < parts; ++started) threads.emplace_back(run, started);
  } catch (...) {
    // No thread to be had: the caller does the rest itself.
  }
  run(0);
  for (size_t p = started; p < parts; ++p) run(p);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace quarnel::platform
