#include <condition_variable>
#include <mutex>

#include "platform/notify/TFolderWatch.h"

namespace quarnel::platform {

struct TFakeFolderWatch::TState {
  mutable std::mutex Lock;
  std::condition_variable Changed;
  std::vector<TWatchNotice> Queue;
  std::vector<std::string> Added;
  bool Stopped = false;
};

std::shared_ptr<TFakeFolderWatch::TState> TFakeFolderWatch::MakeState() { return std::make_shared<TState>(); }

void TFakeFolderWatch::AddFolders(const std::vector<std::string>& folders) {
  std::lock_guard lock(FState->Lock);
  FState->Added.insert(FState->Added.end(), folders.begin(), folders.end());
}

bool TFakeFolderWatch::Wait(std::vector<TWatchNotice>& notices) {
  std::unique_lock lock(FState->Lock);
  FState->Changed.wait(lock, [this] { return FState->Stopped || !FState->Queue.empty(); });
  if (FState->Stopped) return false;
  notices.insert(notices.end(), FState->Queue.begin(), FState->Queue.end());
  FState->Queue.clear();
  return true;
}

void TFakeFolderWatch::Stop() {
  {
    std::lock_guard lock(FState->Lock);
    FState->Stopped = true;
  }
  FState->Changed.notify_all();
}

void TFakeFolderWatch::Push(std::vector<TWatchNotice> notices) {
  {
    std::lock_guard lock(FState->Lock);
    FState->Queue.insert(FState->Queue.end(), notices.begin(), notices.end());
  }
  FState->Changed.notify_all();
}

std::vector<std::string> TFakeFolderWatch::AddedFolders() const {
  std::lock_guard lock(FState->Lock);
  return FState->Added;
}

bool TFakeFolderWatch::Stopped() const {
  std::lock_guard lock(FState->Lock);
  return FState->Stopped;
}

}  // namespace quarnel::platform
