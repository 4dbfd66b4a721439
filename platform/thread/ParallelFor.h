#pragma once
// Runs one job per part of a range on several threads and waits for all of them: for
// passes over a million records that are bound by memory, not by one core.

#include <cstddef>
#include <functional>

namespace quarnel::platform {

// Threads worth starting for n items when each thread should get at least minPerThread:
// 1 (the caller alone) up to the usable processors.
size_t ParallelParts(size_t n, size_t minPerThread);

// Splits [0, n) into `parts` contiguous pieces, in order, and calls job(part, begin, end)
// once per piece, piece 0 on the calling thread, the others on threads of their own.
// Returns once every piece is done. An exception from a piece is rethrown here, on the
// caller's thread, after all threads have been joined (the first by piece number).
void ParallelFor(size_t n, size_t parts, const std::function<void(size_t, size_t, size_t)>& job);

// Starts the threads ParallelFor hands pieces to, up to `threads` (at most one fewer than the
// processors), for a caller that knows passes are coming and has time to spare now: a pass
// then finds them waiting instead of starting them (tens of microseconds each).
void PrepareParallelThreads(size_t threads);

}  // namespace quarnel::platform
