/*
 * Checks how access to raw devices is probed, requested and handed on to a relaunched program.
 * FakePrivilege gives scripted answers and records the calls, so the decision tests can prove
 * which device was tried and that nobody was prompted. Other tests go through TLinuxPrivilege,
 * start this program again as an ordinary user, or run the device helper and receive its open
 * descriptor over a socket. What runs depends on the rights and tools of the machine, and the
 * tests skip where these are lacking.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/privilege/Elevation.h"
#include "platform/privilege/TPrivilege.h"
#include "platform/settings/SettingsLocation.h"
#include "platform/text/Utf.h"

using namespace quarnel::platform;
namespace fs = std::filesystem;

namespace {

// Records what was asked; answers as scripted.
struct FakePrivilege : TPrivilege {
  // Devices in the order they were tried, noted even when the open is scripted to fail.
  std::vector<std::string> ownOpens;
  bool ownSucceeds = false;
  // EACCES is the refusal that leads on to OpenAuthorised; ENOENT must not.
  int ownErrno = EACCES;
  std::vector<std::string> authorisedOpens;
  TDeviceOpenResult authorised;
  std::vector<std::string> runArgs;
  std::string runProgram;
  int runs = 0;
  TElevatedRunResult run;

  int OpenOwn(const std::string& device) override {
    ownOpens.push_back(device);
    // A real descriptor, so that the receiver can close it like that of a device.
    if (ownSucceeds) return open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Set after the path has been stored, because the allocation in push_back may change errno.
    errno = ownErrno;
    return -1;
  }
  TDeviceOpenResult OpenAuthorised(const std::string& device) override {
    authorisedOpens.push_back(device);
    return authorised;
  }
  TElevatedRunResult RunElevated(const std::string& program, const std::vector<std::string>& args) override {
    ++runs;
    runProgram = program;
    runArgs = args;
    return run;
  }
};

// Device 8:3 appears twice: whole at /home, and with its folder /ann/data at /srv/data. /srv/data
// is therefore the same folder as /home/ann/data, the pair that the relaunch passes as
// --substlist. The "*" in the share name is there to test escaping, and the ntfs3 row is the one
// NTFS drive.
const char kTable[] =
    "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
    "29 28 8:3 /ann/data /srv/data rw - ext4 /dev/sda3 rw\n"
    "30 28 8:3 / /home rw - ext4 /dev/sda3 rw\n"
    "31 28 0:40 / /mnt/nas rw - cifs //nas/pub*lic rw\n"
    "32 28 259:1 / /mnt/win rw - ntfs3 /dev/nvme0n1p1 rw\n";

TDriveTable Table(const char* text = kTable) { return TDriveTable::FromMountInfo(text, TDriveProbe()); }

}  // namespace

// The cases show the order of choice: an honoured marker answers yes without opening anything,
// then a device given by the caller is tried, then the first NTFS drive, then the first block
// device. With no candidate the answer is no, even though the fake would let an open succeed.
TEST(Elevation, AccessTestProbesTheRightDevice) {
  struct Case {
    const char* what;
    std::vector<std::u16string> args;
    bool honour;
    const char* table;
    std::string device;
    bool ownSucceeds;
    std::vector<std::string> probed;
    bool access;
  } cases[] = {
      {"relaunch marker honoured", {u"--runningas"}, true, kTable, "", false, {}, true},
      {"relaunch marker not honoured",
       {u"--runningas=1"},
       false,
       kTable,
       "",
       false,
       {"/dev/nvme0n1p1"},
       false},
      {"marker other than 1", {u"--runningas=2"}, true, kTable, "", true, {"/dev/nvme0n1p1"}, true},
      {"first NTFS drive", {}, true, kTable, "", true, {"/dev/nvme0n1p1"}, true},
      {"no NTFS drive: first block device",
       {},
       true,
       "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n",
       "",
       true,
       {"/dev/sda2"},
       true},
      {"no drive at all", {}, true, "31 28 0:40 / /mnt/nas rw - cifs //nas/public rw\n", "", true, {}, false},
      {"the source's device", {}, true, kTable, "/images/disk.img", false, {"/images/disk.img"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePrivilege fake;
    fake.ownSucceeds = c.ownSucceeds;
    EXPECT_EQ(HasVolumeAccess(c.honour, TCommandLine(c.args), fake, Table(c.table), c.device), c.access);
    // Compares the whole list, so a second probe after the first would fail the test as well.
    EXPECT_EQ(fake.ownOpens, c.probed);
    EXPECT_TRUE(fake.authorisedOpens.empty());  // the test never prompts
  }
}

TEST(Elevation, OpenForReadingAsksOnlyWhenRefused) {
  FakePrivilege fake;
  fake.ownSucceeds = true;
  auto r = OpenVolumeForReading(fake, "/dev/sdb1");
  EXPECT_EQ(r.status, TElevationStatus::Granted);
  EXPECT_GE(r.fd, 0);
  // The descriptor belongs to the caller, who has to close it.
  close(r.fd);
  EXPECT_TRUE(fake.authorisedOpens.empty());

  fake.ownSucceeds = false;
  fake.authorised = {-1, TElevationStatus::Declined, "the authorisation was declined"};
  r = OpenVolumeForReading(fake, "/dev/sdb1");
  EXPECT_EQ(r.status, TElevationStatus::Declined);
  EXPECT_EQ(fake.authorisedOpens, std::vector<std::string>{"/dev/sdb1"});

  // The earlier refusal left one entry in authorisedOpens, and the count must still be 1 after
  // this call.
  fake.ownErrno = ENOENT;  // a missing device is no question of rights
  r = OpenVolumeForReading(fake, "/dev/gone");
  EXPECT_EQ(r.status, TElevationStatus::Failed);
  EXPECT_NE(r.message.find("/dev/gone"), std::string::npos);
  EXPECT_EQ(fake.authorisedOpens.size(), 1u);
}

TEST(Elevation, RelaunchArgumentsAreAVector) {
  const TCommandLine cl({u"/home/ann/my data", u"--export=out put.csv", u"--admin", u"--sortby=1"});
  const auto args = BuildRelaunchArguments(u"/home/ann/my data", cl, {{"/srv/data", "/home/ann/data"}},
                                           {{"/mnt/nas", "//nas/pub*lic"}});
  // The source comes first and once, although the command line names it too. Values with spaces
  // stay single elements and need no quoting. In the lists "*" is written as %2A, its hex code,
  // and ParseRelaunchDriveLists turns it back.
  EXPECT_EQ(args,
            (std::vector<std::u16string>{
                u"/home/ann/my data", u"--export=out put.csv", u"--admin", u"--sortby=1", u"--runningas",
                u"--substlist=/srv/data=/home/ann/data", u"--networklist=/mnt/nas=//nas/pub%2Alic"}));
  // The relaunched run reads the lists back.
  const auto handed = ParseRelaunchDriveLists(TCommandLine(args));
  EXPECT_EQ(handed.subst, (std::vector<TDriveMapping>{{"/srv/data", "/home/ann/data"}}));
  EXPECT_EQ(handed.network, (std::vector<TDriveMapping>{{"/mnt/nas", "//nas/pub*lic"}}));
  // With no source and no drives just the marker is left; empty lists add no switches.
  EXPECT_EQ(BuildRelaunchArguments(u"", TCommandLine(), {}, {}), std::vector<std::u16string>{u"--runningas"});
}

TEST(Elevation, RelaunchOutcomes) {
  const TCommandLine cl({u"/data", u"--dumpmftfile=/tmp/d.mft", u"--admin"});
  {
    FakePrivilege fake;  // a window never relaunches as root
    // The --admin switch on the command line does not change this: nothing is run, and the notice
    // tells the user so.
    const auto outcome = RelaunchElevated(u"/data", false, cl, fake, Table());
    EXPECT_EQ(fake.runs, 0);
    EXPECT_NE(outcome.status, TElevationStatus::Granted);
    EXPECT_FALSE(outcome.notice.empty());
  }
  {
    FakePrivilege fake;
    fake.run = {TElevationStatus::Granted, 3, ""};
    const auto outcome = RelaunchElevated(u"/data", true, cl, fake, Table());
    EXPECT_EQ(fake.runs, 1);
    EXPECT_EQ(fake.runProgram, ProgramPath());
    // The drive lists come from the mount table, not from the command line, and the arguments are
    // UTF-8 by now.
    EXPECT_EQ(fake.runArgs, (std::vector<std::string>{"/data", "--dumpmftfile=/tmp/d.mft", "--admin",
                                                      "--runningas", "--substlist=/srv/data=/home/ann/data",
                                                      "--networklist=/mnt/nas=//nas/pub%2Alic"}));
    EXPECT_EQ(outcome.status, TElevationStatus::Granted);
    EXPECT_EQ(outcome.exitCode, 3);  // passed on by the caller
    EXPECT_TRUE(outcome.notice.empty());
  }
  // The three outcomes are handled alike: the status comes back unchanged, and the notice includes
  // the reason given by the privilege layer.
  for (auto status : {TElevationStatus::Declined, TElevationStatus::Unavailable, TElevationStatus::Failed}) {
    FakePrivilege fake;
    fake.run = {status, -1, "why"};
    const auto outcome = RelaunchElevated(u"/data", true, cl, fake, Table());
    // Not an ending: the caller carries on without raw access and shows the notice.
    EXPECT_EQ(outcome.status, status);
    EXPECT_NE(outcome.notice.find(u"carries on without it"), std::u16string::npos);
    EXPECT_NE(outcome.notice.find(u"why"), std::u16string::npos);
  }
  EXPECT_NE(ElevationNotice(TElevationStatus::Declined).find(u"declined"), std::u16string::npos);
}

// As root every open succeeds; the refused branch runs this test again as "nobody".
TEST(Elevation, NoAccessAsAnOrdinaryUser) {
  if (geteuid() != 0) {
    // Set by the root branch below before it starts this test again; it names a file that root
    // alone may read.
    const char* device = std::getenv("QUARNEL_TEST_ROOT_ONLY_FILE");
    ASSERT_NE(device, nullptr);
    TLinuxPrivilege real;
    EXPECT_FALSE(HasVolumeAccess(true, TCommandLine(), real, TDriveTable(), device));
    // The marker is taken at its word, so the answer is yes although this user cannot open the
    // file.
    EXPECT_TRUE(HasVolumeAccess(true, TCommandLine({u"--runningas=1"}), real, TDriveTable(), device));
    const auto r = OpenVolumeForReading(real, device);
    EXPECT_NE(r.status, TElevationStatus::Granted);  // no pkexec helper here: unavailable or declined
    EXPECT_LT(r.fd, 0);
    EXPECT_FALSE(ElevationNotice(r.status, r.message).empty());
    return;
  }
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  const fs::path file = fs::temp_directory_path() / "quarnel-root-only.img";
  std::ofstream(file) << std::string(512, '\0');
  // Written by root with owner rights only, which makes it unreadable for the user chosen below.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  TLinuxPrivilege real;
  EXPECT_TRUE(HasVolumeAccess(false, TCommandLine(), real, TDriveTable(), file.string()));

  const std::string self = ProgramPath();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("QUARNEL_TEST_ROOT_ONLY_FILE", file.c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // LeakSanitizer cannot run without ptrace rights
    // setpriv replaces itself with this test program under the same process id, so waitpid sees
    // the result of the test. Clearing the groups drops those inherited from root, and the filter
    // limits the run to this test, which then takes the branch for ordinary users.
    execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self.c_str(),
          "--gtest_filter=Elevation.NoAccessAsAnOrdinaryUser", static_cast<char*>(nullptr));
    // Reached only when exec fails. The parent treats 127 as a reason to skip, not as a failed
    // check.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  fs::remove(file);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "cannot run as nobody here";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run as nobody failed";
}

namespace {

// Runs the helper directly (as root) with a socket on its standard output.
int RunHelper(const std::string& device, int* receivedFd, bool socketOut = true) {
  const std::string helper = QUARNEL_BINARY_DIR "/app/quarnel-open-device";
  int sv[2];
  // Close-on-exec shuts both original ends when the helper starts. The copy that dup2 puts on
  // standard output lacks that flag and is the end the helper keeps.
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
  const pid_t pid = fork();
  if (pid == 0) {
    if (socketOut)
      dup2(sv[1], STDOUT_FILENO);
    else
      dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
    execl(helper.c_str(), helper.c_str(), device.c_str(), static_cast<char*>(nullptr));
    // Differs from the codes 0, 2 and 3 that the tests expect from the helper, so a failed exec
    // cannot pass for one of them.
    _exit(99);
  }
  // Without this the parent would hold a writing end itself, and recvmsg would wait forever when
  // the helper exits without sending.
  close(sv[1]);
  *receivedFd = -1;
  char byte;
  // A descriptor travels beside ordinary data on a stream socket, so room for one byte is needed
  // to receive it.
  iovec iov{&byte, 1};
  // The buffer is read as a cmsghdr, hence its alignment; CMSG_SPACE adds room for the header and
  // padding.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  // A result of 0 means that the helper closed its end without sending. The payload is copied with
  // memcpy because its address need not be aligned for an int.
  if (recvmsg(sv[0], &msg, 0) == 1 && CMSG_FIRSTHDR(&msg))
    std::memcpy(receivedFd, CMSG_DATA(CMSG_FIRSTHDR(&msg)), sizeof(int));
  close(sv[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(OpenDeviceHelper, RefusesAllButNtfsBlockDevices) {
  if (geteuid() != 0) GTEST_SKIP() << "runs as root, as pkexec would run it";
  const fs::path image = fs::temp_directory_path() / "quarnel-helper.img";
  {
    std::string bytes(1 << 20, '\0');
    // Carries the NTFS signature, so the plain file below is refused for its type and not for its
    // content.
    std::memcpy(bytes.data() + 3, "NTFS    ", 8);
    std::ofstream(image, std::ios::binary) << bytes;
  }
  int fd = -1;
  // Code 3 stands for the wrong kind of file, code 2 for a wrong call: a relative path, or an
  // output that is no socket.
  EXPECT_EQ(RunHelper(image.string(), &fd), 3);  // a plain file
  EXPECT_EQ(RunHelper("/dev/null", &fd), 3);     // a character device
  EXPECT_EQ(RunHelper("relative", &fd), 2);
  EXPECT_EQ(RunHelper(image.string(), &fd, false), 2);  // stdout is no socket
  EXPECT_EQ(fd, -1);

  // A loop device over the image, where the machine allows one.
  char loop[64] = {};
  const std::string attach = "losetup --find --show --read-only " + image.string() + " 2>/dev/null";
  if (FILE* p = popen(attach.c_str(), "r")) {
    // No output means that no loop device could be set up. device then stays empty, and the skip
    // waits until the image has been removed.
    if (!fgets(loop, sizeof loop, p)) loop[0] = 0;
    pclose(p);
  }
  std::string device(loop);
  while (!device.empty() && device.back() == '\n') device.pop_back();
  if (!device.empty()) {
    EXPECT_EQ(RunHelper(device, &fd), 0);
    ASSERT_GE(fd, 0);
    char sig[8];
    EXPECT_EQ(pread(fd, sig, 8, 3), 8);
    EXPECT_EQ(std::string(sig, 8), "NTFS    ");
    // Root may normally write to a device, so the failure shows that the descriptor itself was
    // opened for reading only.
    EXPECT_EQ(write(fd, "x", 1), -1);  // read-only
    close(fd);
    // The loop device is detached before its image file is deleted.
    std::system(("losetup -d " + device).c_str());
  }
  fs::remove(image);
  if (device.empty()) GTEST_SKIP() << "no loop device here; the refusals were checked";
}

TEST(Elevation, RestartPassesSourceAndSwitchesAsArguments) {
  const fs::path dir = fs::temp_directory_path() / ("quarnel-restart-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path script = dir / "fake-quarnel";
  const fs::path out = dir / "args";
  // The arguments go to a second file that is then renamed, so once "args" exists its content is
  // complete.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << (dir / "partial").string() << " && mv "
                        << (dir / "partial").string() << " " << out.string() << "\n";
  fs::permissions(script, fs::perms::owner_all);
  // The old source must give way to the new one, while the switches are passed on in their order.
  const TCommandLine cl({u"/old source", u"--export=a b.csv", u"--runningas"});
  ASSERT_TRUE(RestartWith64BitVersion(script.string(), u"/home/ann/my data", cl));
  // The restarted program runs on its own; wait for it to have written its arguments.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) usleep(10000);
  std::ifstream in(out);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "/home/ann/my data\n--export=a b.csv\n--runningas\n");
  // A program that cannot be started has to be reported to the caller, although the launch does
  // not wait for the program to end.
  EXPECT_FALSE(RestartWith64BitVersion((dir / "missing").string(), u"/x", cl));
  fs::remove_all(dir);
}

TEST(Elevation, WithoutPkexecNothingPretends) {
  // With pkexec present the calls below could open a real prompt, so the test runs only where it
  // is absent.
  if (std::system("command -v pkexec >/dev/null 2>&1") == 0) GTEST_SKIP() << "pkexec is installed here";
  TLinuxPrivilege real;
  const auto run = real.RunElevated("/bin/true", {});
  EXPECT_EQ(run.status, TElevationStatus::Unavailable);
  EXPECT_FALSE(run.message.empty());
  const auto open = real.OpenAuthorised("/dev/sdb1");
  EXPECT_EQ(open.status, TElevationStatus::Unavailable);
  EXPECT_LT(open.fd, 0);
}
