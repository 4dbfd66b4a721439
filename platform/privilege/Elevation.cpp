/*
 * Tests whether volumes can be read raw, opens devices through a TPrivilege, and starts the
 * program again with rebuilt arguments. The functions take their privilege object and drive table
 * as parameters; the short HasVolumeAccess fills in those of the running process. RelaunchElevated
 * builds the arguments, waits for the elevated run and turns a failure into a notice, while
 * RestartWith64BitVersion only spawns and returns.
 */
#include "platform/privilege/Elevation.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/DebugLog.h"
#include "platform/settings/SettingsLocation.h"
#include "platform/text/Utf.h"

extern char** environ;

namespace quarnel::platform {

namespace {

// One pass over the table: an NTFS drive under /dev/ ends the search, and the first other local
// one is remembered as the fallback. With ext4 on /dev/sda1 and NTFS on /dev/sdb1 the answer is
// /dev/sdb1. Empty when nothing under /dev/ fits.
std::string ProbeDevice(const TDriveTable& table) {
  const TDrive* firstBlock = nullptr;
  for (const auto& d : table.Drives()) {
    if (!d.source.starts_with("/dev/")) continue;
    if (d.isNtfs) return d.source;
    if (!firstBlock && !d.isNetwork) firstBlock = &d;
  }
  return firstBlock ? firstBlock->source : std::string();
}

}  // namespace

bool HasVolumeAccess(bool honourSwitch, const TCommandLine& commandLine, TPrivilege& privilege,
                     const TDriveTable& table, const std::string& device) {
  if (honourSwitch && commandLine.GetSwitchValue(u"runningas") == u"1") return true;
  const std::string probe = device.empty() ? ProbeDevice(table) : device;
  if (probe.empty()) return false;
  // Only the success of the open matters, so the descriptor is closed again at once.
  const int fd = privilege.OpenOwn(probe);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool HasVolumeAccess(bool honourSwitch, const std::string& device) {
  // The drive table is consulted only to choose a device, so an empty one will do when the caller
  // names it.
  return HasVolumeAccess(honourSwitch, ProgramCommandLine(), Privilege(),
                         device.empty() ? TDriveTable::Current() : TDriveTable(), device);
}

TDeviceOpenResult OpenVolumeForReading(TPrivilege& privilege, const std::string& device) {
  TDeviceOpenResult result;
  result.fd = privilege.OpenOwn(device);
  if (result.fd >= 0) {
    result.status = TElevationStatus::Granted;
    return result;
  }
  // Saved at once, before another call can overwrite errno. Errors other than these two, such as
  // ENOENT for a device that is gone, are not about rights, so the user is not asked for an
  // authorisation that would not help.
  const int error = errno;
  if (error != EACCES && error != EPERM) {
    result.message = device + ": " + std::strerror(error);
    return result;
  }
  return privilege.OpenAuthorised(device);
}

std::vector<std::u16string> BuildRelaunchArguments(const std::u16string& source,
                                                   const TCommandLine& commandLine,
                                                   const std::vector<TDriveMapping>& substList,
                                                   const std::vector<TDriveMapping>& networkList) {
  std::vector<std::u16string> args;
  if (!source.empty()) args.push_back(source);
  for (auto& s : commandLine.GetSwitchesForRelaunch()) args.push_back(std::move(s));
  args.push_back(u"--runningas");
  // Each list travels as a single argument. An empty list adds no switch at all.
  if (!substList.empty()) args.push_back(u"--substlist=" + Utf8ToUtf16(EncodeDriveList(substList)));
  if (!networkList.empty()) args.push_back(u"--networklist=" + Utf8ToUtf16(EncodeDriveList(networkList)));
  return args;
}

// Granted gives an empty text even when there is a detail, so an empty notice means there is
// nothing to tell. The other statuses get a fixed sentence, with the detail added in brackets.
std::u16string ElevationNotice(TElevationStatus status, const std::string& detail) {
  std::u16string text;
  switch (status) {
    case TElevationStatus::Granted:
      return {};
    case TElevationStatus::Declined:
      text =
          u"Raw volume access was declined. Quarnel carries on without it: NTFS drives are read folder by "
          u"folder.";
      break;
    case TElevationStatus::Unavailable:
      text =
          u"Raw volume access cannot be asked for on this system. Quarnel carries on without it: NTFS drives "
          u"are "
          u"read folder by folder.";
      break;
    case TElevationStatus::Failed:
      text =
          u"Raw volume access could not be obtained. Quarnel carries on without it: NTFS drives are read "
          u"folder "
          u"by folder.";
      break;
  }
  if (!detail.empty()) text += u" (" + Utf8ToUtf16(detail) + u")";
  return text;
}

TRelaunchOutcome RelaunchElevated(const std::u16string& source, bool batchMode,
                                  const TCommandLine& commandLine, TPrivilege& privilege,
                                  const TDriveTable& table) {
  TRelaunchOutcome outcome;
  // Tested first, so a window run neither builds arguments nor starts a process.
  if (!batchMode) {
    outcome.status = TElevationStatus::Unavailable;
    outcome.notice = ElevationNotice(outcome.status, "the window never runs as root");
    return outcome;
  }
  const auto args =
      BuildRelaunchArguments(source, commandLine, GetSubstDriveList(table), GetNetworkDriveList(table));
  std::vector<std::string> bytes;
  std::u16string logText;
  for (const auto& a : args) {
    bytes.push_back(Utf16ToUtf8(a));
    // The quotes only make the log readable. The arguments are passed on as separate strings, so
    // blanks in them need no quoting.
    logText += u" \"" + a + u"\"";
  }
  DebugLog(u"Relaunching elevated:" + logText);
  // pkexec wants an absolute path; argv[0] may be relative or a bare name.
  const TElevatedRunResult run = privilege.RunElevated(ProgramPath(), bytes);
  outcome.status = run.status;
  // Copied whatever the status is, but it has a meaning only with Granted.
  outcome.exitCode = run.exitCode;
  if (run.status != TElevationStatus::Granted) {
    outcome.notice = ElevationNotice(run.status, run.message);
    DebugLog(outcome.notice);
  }
  return outcome;
}

bool RestartWith64BitVersion(const std::string& programPath, const std::u16string& source,
                             const TCommandLine& commandLine) {
  DebugLog("Restarting");
  std::vector<std::string> argv = {programPath};
  if (!source.empty()) argv.push_back(Utf16ToUtf8(source));
  for (const auto& s : commandLine.GetSwitchesForRelaunch()) argv.push_back(Utf16ToUtf8(s));
  std::vector<char*> args;
  // The pointers refer to the strings inside argv, so they are collected only once argv is
  // complete: a later push_back could move the strings and leave the pointers dangling. argv also
  // has to live until posix_spawn returns.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // A new session, so the restarted program outlives this one and its terminal.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  // posix_spawn returns its error number instead of setting errno. It takes programPath as a path
  // and does not search PATH for it.
  const int error = posix_spawn(&pid, programPath.c_str(), nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  return error == 0;
}

}  // namespace quarnel::platform
