#pragma once
// The elevation test, raw opens with the desktop's help, and the relaunches: the Linux form
// of running elevated. GUI thread (or the entry before it).

#include <string>
#include <vector>

#include "platform/cmdline/TCommandLine.h"
#include "platform/drives/DriveLists.h"
#include "platform/drives/TDriveTable.h"
#include "platform/privilege/TPrivilege.h"

namespace quarnel::platform {

// Whether this process can read volumes raw. With honourSwitch, --runningas=1 (the elevated
// relaunch) answers yes at once, so a failing probe cannot relaunch in a loop. Otherwise the
// given device (or image) is opened read-only with the process's own rights; without one, the
// first NTFS drive of the list is probed, else the first drive on a block device; no such
// drive means no.
bool HasVolumeAccess(bool honourSwitch, const TCommandLine& commandLine, TPrivilege& privilege,
                     const TDriveTable& table, const std::string& device = {});
bool HasVolumeAccess(bool honourSwitch, const std::string& device = {});  // this process

// A read-only descriptor for a raw read: the own open first, then the desktop's
// authorisation when the own open was refused (EACCES, EPERM).
TDeviceOpenResult OpenVolumeForReading(TPrivilege& privilege, const std::string& device);

// The arguments of the elevated batch relaunch: the source, the switches of this run, then
// --runningas and the subst and network lists when they are not empty.
std::vector<std::u16string> BuildRelaunchArguments(const std::u16string& source,
                                                   const TCommandLine& commandLine,
                                                   const std::vector<TDriveMapping>& substList,
                                                   const std::vector<TDriveMapping>& networkList);

struct TRelaunchOutcome {
  TElevationStatus status = TElevationStatus::Failed;
  int exitCode = -1;      // Granted: the relaunched run's status, for this run to pass on
  std::u16string notice;  // anything but Granted: what the user is told; this run carries on
};

// Relaunches a batch run as root and waits for it. A window never runs as root: without
// batchMode nothing is started and the outcome says why. A declined or impossible elevation
// is no error: this run carries on without raw access, and the notice says so.
TRelaunchOutcome RelaunchElevated(const std::u16string& source, bool batchMode,
                                  const TCommandLine& commandLine, TPrivilege& privilege,
                                  const TDriveTable& table);

// What a run without raw access tells the user.
std::u16string ElevationNotice(TElevationStatus status, const std::string& detail = {});

// Starts the program again (not elevated, no drive lists) with the source and this run's
// switches; does not wait. False when it cannot be started. The name is the design's: there
// is only one build here, so it is the plain restart after a reset of the settings.
bool RestartWith64BitVersion(const std::string& programPath, const std::u16string& source,
                             const TCommandLine& commandLine);

}  // namespace quarnel::platform
