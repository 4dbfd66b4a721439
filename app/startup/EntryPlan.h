#pragma once
// The entry's decisions, from the command line, the stored settings and the access probe to
// the run this process makes: a command that ends at once (-uninstall, -setlanguage CODE), a
// windowed run, a batch run, an elevated batch relaunch, or a window that cannot open for want
// of a display. Everything the decisions read is handed in, so the whole table of cases runs
// without a process of its own; the program's own surroundings are built by the entry.
//
// Runs on the main thread before any other thread exists.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cmdline/TStartupValues.h"

namespace quarnel::app {

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;    // the job, an output or the start-up failed
inline constexpr int kExitBadUsage = 2;  // the command line asks for something that cannot be done

struct TEntryEnvironment {
  platform::TCommandLine commandLine;
  // An environment variable ("" when unset); the user's locale is read through it.
  std::function<std::string(const char* name)> getEnv;
  // Sub-folders of the "locale" folder that hold a catalogue, in the order they are listed.
  std::vector<std::u16string> localeFolders;
  // Step 8: called once before the settings are first read (drops a byte-order mark, loads).
  std::function<void()> prepareSettings;
  // One value of the settings section [frmQuarnelMain]; empty when absent or unreadable.
  std::function<std::optional<std::u16string>(std::u16string_view key)> readSetting;
  // Stores one value there and saves the file; false (and why) when it could not be stored.
  std::function<bool(std::u16string_view key, std::u16string_view value, std::string& error)> writeSetting;
  bool settingsPortable = false;
  bool systemAccount = false;
  // Raw volume access, with the runningas switch honoured; asked only when elevation is wanted.
  std::function<bool()> hasVolumeAccess;
  // Whether a window can be shown here (a display, or a Qt platform the user chose).
  bool hasDisplay = true;
  // -uninstall: removes the file-manager integration; false when a step failed. Empty: none.
  std::function<bool()> uninstall;
};

enum class TEntryRun {
  EndNow,     // a command ran (or was refused): print the message and exit with exitCode
  Window,     // the main window and its message loop
  Batch,      // the form off screen, the job from its construction, no loop
  Relaunch,   // a batch run without raw access: relaunch elevated and pass its status on
  NoDisplay,  // a window was asked for where none can open: message, exitCode
};

struct TEntryPlan {
  TEntryRun run = TEntryRun::Window;
  platform::TStartupValues values;   // the start-up values as the entry leaves them
  bool elevationWanted = false;      // admin switch, or RunAsAdmin
  std::optional<bool> volumeAccess;  // the probe's answer when it was asked
  std::u16string styleName;          // "Windows" or "Windows11 Modern Light"
  int exitCode = kExitOk;            // EndNow, NoDisplay
  std::u16string message;            // EndNow, NoDisplay: stdout when exitCode is 0, else stderr
  std::u16string notice;             // a window that wanted elevation and carries on without it
};

// The language part of the user's locale (LC_ALL, else LC_MESSAGES, else LANG): "pt" of
// "pt_BR.UTF-8"; "C", "POSIX" and an unset locale mean "en".
std::u16string UserLanguageCode(const std::function<std::string(const char*)>& getEnv);

// The first folder, in name order, whose name begins with code ignoring case; empty when
// none does.
std::u16string FindLocaleFolder(std::u16string_view code, std::vector<std::u16string> folders);

// A code the program can switch to: "en" (built in) or the exact name of a catalogue folder.
bool IsLanguageAvailable(std::u16string_view code, const std::vector<std::u16string>& folders);

// The entry's steps 4 to 13, with startTime as the run's StartTime.
TEntryPlan PlanEntry(const TEntryEnvironment& environment, double startTime);

// Whether a window can open: a Qt platform the user chose that needs no display server
// (offscreen, vnc, ...), else DISPLAY or WAYLAND_DISPLAY set.
bool HasDisplay(const std::function<std::string(const char*)>& getEnv);
// The Qt platform a batch run selects itself: "offscreen" where no window could open (so a
// headless machine needs no display server), else empty (Qt's own choice).
std::string BatchPlatform(const std::function<std::string(const char*)>& getEnv);

// What a window run without a display is told: why, and a batch command to use instead.
std::u16string NoDisplayMessage(std::u16string_view program);

}  // namespace quarnel::app
