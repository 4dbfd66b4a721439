#pragma once
// The optional debug log: one timestamped line per notable step, callable from any thread.
// One file per run: <settings folder>/DebugLogs/quarnellogYYYYMMDDHHNNSS.log, Windows-1252,
// CR LF, appended to. Nothing is created while the log is off.
//
// A failing write never raises into the caller (scan and worker threads call this): the
// failure is reported once on stderr and the log turns itself off.

#include <string>
#include <string_view>

namespace quarnel::platform {

// Fixes the file name from the current local time and the folder from the environment.
// Called once at start; later calls fix it anew (tests).
void DebugLogInitialize();

void SetDebugEnabled(bool on);
bool DebugEnabled();

void DebugLog(std::u16string_view message, int level = 0);
// UTF-8 text (names and paths escaped as Utf8ToUtf16 does).
void DebugLog(std::string_view utf8Message, int level = 0);

// The file this run writes to (empty before DebugLogInitialize).
std::string DebugLogFileName();

}  // namespace quarnel::platform
