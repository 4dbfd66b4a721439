/*
 * Appends formatted lines to a log file whose name is chosen once and then kept. The on/off flag
 * is atomic so that a disabled log costs callers one load and no lock. gLock covers the names and
 * the whole write, so lines from different threads do not mix.
 */
#include "platform/DebugLog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "platform/UserFolders.h"
#include "platform/text/Cp1252.h"
#include "platform/text/Utf.h"

namespace quarnel::platform {

namespace {

std::atomic<bool> gEnabled{false};
std::mutex gLock;
std::string gFolder;    // guarded by gLock
std::string gFileName;  // guarded by gLock

std::string LocalStamp(const char* format) {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // The formatted text must fit in 31 characters plus the NUL; the longest format used here gives
  // 15.
  char buf[32];
  strftime(buf, sizeof buf, format, &local);
  return buf;
}

}  // namespace

void DebugLogInitialize() {
  std::lock_guard guard(gLock);
  gFolder = DebugLogFolder();
  gFileName = gFolder + "/quarnellog" + LocalStamp("%Y%m%d%H%M%S") + ".log";
}

void SetDebugEnabled(bool on) { gEnabled.store(on, std::memory_order_relaxed); }
bool DebugEnabled() { return gEnabled.load(std::memory_order_relaxed); }

std::string DebugLogFileName() {
  std::lock_guard guard(gLock);
  return gFileName;
}

void DebugLog(std::u16string_view message, int level) {
  if (!DebugEnabled()) return;
  std::string line = LocalStamp("%Y%m%d %H%M%S") + " L" + std::to_string(level) + " ";
  line += Utf16ToCp1252(message);
  line += "\r\n";

  std::lock_guard guard(gLock);
  if (!DebugEnabled()) return;  // another thread's failure turned it off meanwhile
  // Covers a first message logged before DebugLogInitialize has run.
  if (gFileName.empty()) {
    gFolder = DebugLogFolder();
    gFileName = gFolder + "/quarnellog" + LocalStamp("%Y%m%d%H%M%S") + ".log";
  }
  std::error_code ec;
  std::filesystem::create_directories(gFolder, ec);
  FILE* f = std::fopen(gFileName.c_str(), "ab");
  bool ok = f != nullptr;
  // Saved at once, because later library calls may change errno.
  int err = errno;
  if (f) {
    ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    if (!ok) err = errno;
    // Buffered bytes may reach the disk only at fclose, so a full disk can show up here first. An
    // earlier write error keeps its own code.
    if (std::fclose(f) != 0 && ok) {
      ok = false;
      err = errno;
    }
  }
  if (!ok) {
    gEnabled.store(false);
    std::fprintf(stderr, "quarnel: debug log %s cannot be written (%s); logging is off\n",
                 gFileName.c_str(), std::strerror(err));
  }
}

void DebugLog(std::string_view utf8Message, int level) {
  // Tested here as well to spare the conversion while the log is off.
  if (!DebugEnabled()) return;
  DebugLog(Utf8ToUtf16(utf8Message), level);
}

}  // namespace quarnel::platform
