#pragma once
// A lock that names this program among the running processes: a shared lock on a file of that
// name in $XDG_RUNTIME_DIR, taken without waiting and held until it is released or the process
// ends. Every instance takes it shared, so instances run side by side; nothing waits on it.

#include <string>

namespace quarnel::platform {

class TNamedLock {
public:
  TNamedLock() = default;
  TNamedLock(const TNamedLock&) = delete;
  TNamedLock& operator=(const TNamedLock&) = delete;
  ~TNamedLock() { Release(); }

  // Creates <folder>/<name> (mode 0600, no symbolic link followed) and locks it. False, with
  // why, when the folder is empty or the file cannot be opened or locked.
  bool Acquire(const std::string& folder, const std::string& name, std::string* error = nullptr);
  void Release();
  bool Held() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

}  // namespace quarnel::platform
