/*
 * Runs the walk's worker loop on its own thread, started once both references are bound and joined
 * on destruction.
 */
#include "engine/walk/TSlowScanThread.h"

#include "engine/walk/TSlowScan.h"

namespace quarnel::engine {

TSlowScanThread::TSlowScanThread(TSlowScan& scan, TSlowScanContext& ctx) : FScan(scan), FContext(ctx) {
  FThread = std::thread([this] { Execute(); });
}

TSlowScanThread::~TSlowScanThread() {
  if (FThread.joinable()) FThread.join();
}

void TSlowScanThread::Execute() { FScan.WorkerLoop(*this, FContext); }

}  // namespace quarnel::engine
