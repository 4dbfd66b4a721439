/*
 * Opens devices with the process's own rights or through pkexec, and runs programs as root through
 * pkexec. OpenAuthorised gives a helper one end of a socket pair as its stdout, receives the open
 * descriptor over it and then collects the exit code; both have to be good before the caller gets
 * the descriptor. RunElevated starts a whole program the same way, without the socket, and passes
 * its exit code on. Callers reach the object in use through Privilege().
 */
#include "platform/privilege/TPrivilege.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/settings/SettingsLocation.h"

#ifndef QUARNEL_LIBEXEC_DIR
// A directory defined by the build takes precedence over this default.
#define QUARNEL_LIBEXEC_DIR "/usr/local/libexec/quarnel"
#endif

extern char** environ;

namespace quarnel::platform {

namespace {

constexpr char kHelperName[] = "quarnel-open-device";
// pkexec's own exit codes: the authorisation was dismissed or refused.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorised = 127;

TLinuxPrivilege gDefault;
TPrivilege* gCurrent = nullptr;

struct TSpawned {
  pid_t pid = -1;
  int error = 0;
};

// argv needs at least one string: args[0] is the program that posix_spawnp looks up in PATH. A
// negative stdoutFd leaves the child's stdout as it is. Failure shows as pid -1 with the error
// number in the result, not in errno.
TSpawned Spawn(const std::vector<std::string>& argv, int stdoutFd) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 does not inherit close-on-exec, so the child keeps the socket as stdout
  // although the pair was created with SOCK_CLOEXEC.
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  TSpawned s;
  s.error = posix_spawnp(&s.pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (s.error) s.pid = -1;
  return s;
}

// Gives the exit code, or 128 plus the signal number for a killed child (SIGKILL, 9, gives 137),
// or -1 when waitpid fails. It also reaps the child, so no zombie is left.
int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// A descriptor travels as SCM_RIGHTS control data next to at least one ordinary byte, hence the
// one-byte buffer. If the other end closes without sending, recvmsg returns 0 and the result is
// -1. The caller owns the descriptor returned.
int ReceiveFd(int socket) {
  char byte = 0;
  iovec iov{&byte, 1};
  // Aligned because the CMSG macros read cmsghdr structures directly from this buffer.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  // The flag marks the received descriptor close-on-exec as it arrives, leaving no moment in which
  // another spawn could inherit it.
  do n = recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int))) {
      int fd;
      // Copied bytewise, as CMSG_DATA need not be aligned for an int.
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
      return fd;
    }
  }
  return -1;
}

std::string HelperExitText(int code) {
  switch (code) {
    case 2:
      return "the helper was called wrongly";
    case 3:
      return "not a block device";
    case 4:
      return "the device holds no NTFS volume";
    case 5:
      return "the device cannot be opened";
    // Also reached with -1 from a failed wait, with 128 and above for a signal, and with 0 when
    // the helper ended well but no descriptor came.
    default:
      return "the helper ended with status " + std::to_string(code);
  }
}

}  // namespace

int TLinuxPrivilege::OpenOwn(const std::string& device) { return open(device.c_str(), O_RDONLY | O_CLOEXEC); }

std::string TLinuxPrivilege::HelperPath() {
  namespace fs = std::filesystem;
  // With ec passed in, a path that cannot be examined counts as absent instead of throwing.
  std::error_code ec;
  const fs::path beside = fs::path(ProgramPath()).parent_path() / kHelperName;
  if (fs::is_regular_file(beside, ec)) return beside.string();
  const fs::path installed = fs::path(QUARNEL_LIBEXEC_DIR) / kHelperName;
  if (fs::is_regular_file(installed, ec)) return installed.string();
  return {};
}

TDeviceOpenResult TLinuxPrivilege::OpenAuthorised(const std::string& device) {
  TDeviceOpenResult result;
  const std::string helper = HelperPath();
  if (helper.empty()) {
    result.status = TElevationStatus::Unavailable;
    result.message = std::string("the helper ") + kHelperName + " is not installed";
    return result;
  }
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    result.message = std::string("socketpair: ") + std::strerror(errno);
    return result;
  }
  // pkexec keeps only the standard descriptors open: the socket is the helper's stdout.
  const TSpawned child = Spawn({"pkexec", helper, device}, sv[1]);
  // This copy has to be closed before the receive. While it is open, a helper that ends without
  // sending anything causes no end of stream, and ReceiveFd would wait forever.
  close(sv[1]);
  if (child.pid < 0) {
    close(sv[0]);
    // ENOENT means pkexec was not found, which is reported as not available rather than as a
    // failure.
    result.status = child.error == ENOENT ? TElevationStatus::Unavailable : TElevationStatus::Failed;
    result.message = std::string("pkexec cannot be started: ") + std::strerror(child.error);
    return result;
  }
  const int fd = ReceiveFd(sv[0]);
  close(sv[0]);
  const int code = Wait(child.pid);
  if (code == 0 && fd >= 0) {
    result.fd = fd;
    result.status = TElevationStatus::Granted;
    return result;
  }
  // A descriptor that came with a bad exit code is not handed on, so it is closed here.
  if (fd >= 0) close(fd);
  if (code == kPkexecDismissed || code == kPkexecNotAuthorised) {
    result.status = TElevationStatus::Declined;
    result.message = "the authorisation was declined";
  } else {
    result.message = device + ": " + HelperExitText(code);
  }
  return result;
}

TElevatedRunResult TLinuxPrivilege::RunElevated(const std::string& program,
                                                const std::vector<std::string>& arguments) {
  TElevatedRunResult result;
  std::vector<std::string> argv = {"pkexec", program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const TSpawned child = Spawn(argv, -1);
  if (child.pid < 0) {
    result.status = child.error == ENOENT ? TElevationStatus::Unavailable : TElevationStatus::Failed;
    result.message = std::string("pkexec cannot be started: ") + std::strerror(child.error);
    return result;
  }
  const int code = Wait(child.pid);
  // 126 and 127 are taken as pkexec's own answer, whatever the program did. Any other code, zero
  // or not, counts as Granted and is passed on in exitCode.
  if (code == kPkexecDismissed || code == kPkexecNotAuthorised) {
    result.status = TElevationStatus::Declined;
    result.message = "the authorisation was declined";
    return result;
  }
  result.status = TElevationStatus::Granted;
  result.exitCode = code;
  return result;
}

TPrivilege& Privilege() { return gCurrent ? *gCurrent : gDefault; }
// Keeps only the pointer: the caller still owns the object and has to keep it alive while it is in
// use. Null returns to gDefault.
void SetPrivilege(TPrivilege* privilege) { gCurrent = privilege; }

}  // namespace quarnel::platform
