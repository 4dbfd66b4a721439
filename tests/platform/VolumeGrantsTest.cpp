/*
 * Checks how read access to NTFS drives is obtained and kept, without real drives or password
 * prompts. A drive table is parsed from mount text, TVolumeGrants works out which devices it
 * cannot open, and a scripted privilege object grants, declines or fails each request while
 * recording it. The devices missing before and after, compared with the recorded requests, show
 * what was asked for and what was kept.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>

#include "platform/privilege/TVolumeGrants.h"

using namespace quarnel::platform;

namespace {

// Own opens succeed for the readable devices; the desktop answers each device as scripted.
struct TScriptedPrivilege : TPrivilege {
  std::set<std::string> readable;
  std::map<std::string, TElevationStatus> answers;  // absent: Granted
  std::vector<std::string> asked;
  // Fails the way open does, with -1 and errno set to EACCES, for a device not listed as readable.
  int OpenOwn(const std::string& device) override {
    if (readable.count(device)) return open("/dev/null", O_RDONLY | O_CLOEXEC);
    errno = EACCES;
    return -1;
  }
  TDeviceOpenResult OpenAuthorised(const std::string& device) override {
    // Recorded before the answer is looked up, so declined and failed requests count as asked too.
    asked.push_back(device);
    TDeviceOpenResult r;
    const auto it = answers.find(device);
    r.status = it == answers.end() ? TElevationStatus::Granted : it->second;
    // Only a grant carries a descriptor. It is a real one on /dev/null, so it can be duplicated,
    // read and closed like that of a drive.
    if (r.status == TElevationStatus::Granted) r.fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    r.message = "scripted";
    return r;
  }
  TElevatedRunResult RunElevated(const std::string&, const std::vector<std::string>&) override { return {}; }
};

// Two NTFS drives (one also bound elsewhere), an ext4 root and a share.
const char kMounts[] =
    "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
    "31 28 0:40 / /mnt/nas rw - cifs //nas/share rw\n"
    "32 28 259:1 / /mnt/win rw - ntfs3 /dev/nvme0n1p1 rw\n"
    "33 28 259:1 /Users /mnt/users rw - ntfs3 /dev/nvme0n1p1 rw\n"
    "34 28 8:17 / /media/usb rw - ntfs3 /dev/sdb1 rw\n";

TDriveTable Table(const char* text) { return TDriveTable::FromMountInfo(text, TDriveProbe()); }

}  // namespace

TEST(VolumeGrants, AsksOncePerUnreadableDriveAndKeepsWhatIsGranted) {
  // The device lists are compared including their order. /dev/nvme0n1p1 is mounted twice in
  // kMounts but expected once, since access belongs to the device and not to the mount.
  struct TCase {
    const char* name;
    const char* mounts;
    std::set<std::string> readable;
    std::map<std::string, TElevationStatus> answers;
    std::vector<std::string> missingBefore, asked, missingAfter;
    TElevationStatus refusal;
  };
  const TCase cases[] = {
      {"no NTFS drive: nothing to ask",
       "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n",
       {},
       {},
       {},
       {},
       {},
       TElevationStatus::Granted},
      {"every NTFS drive readable",
       kMounts,
       {"/dev/nvme0n1p1", "/dev/sdb1"},
       {},
       {},
       {},
       {},
       TElevationStatus::Granted},
      {"one readable, one not",
       kMounts,
       {"/dev/sdb1"},
       {},
       {"/dev/nvme0n1p1"},
       {"/dev/nvme0n1p1"},
       {},
       TElevationStatus::Granted},
      {"two unreadable, both granted",
       kMounts,
       {},
       {},
       {"/dev/nvme0n1p1", "/dev/sdb1"},
       {"/dev/nvme0n1p1", "/dev/sdb1"},
       {},
       TElevationStatus::Granted},
      {"declined: not asked again for the next drive",
       kMounts,
       {},
       {{"/dev/nvme0n1p1", TElevationStatus::Declined}},
       {"/dev/nvme0n1p1", "/dev/sdb1"},
       {"/dev/nvme0n1p1"},
       {"/dev/nvme0n1p1", "/dev/sdb1"},
       TElevationStatus::Declined},
      {"one fails, the other is granted",
       kMounts,
       {},
       {{"/dev/nvme0n1p1", TElevationStatus::Failed}},
       {"/dev/nvme0n1p1", "/dev/sdb1"},
       {"/dev/nvme0n1p1", "/dev/sdb1"},
       {"/dev/nvme0n1p1"},
       TElevationStatus::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New objects for each case, so a grant from one case cannot hide a missing device in the
    // next.
    TScriptedPrivilege privilege;
    privilege.readable = c.readable;
    privilege.answers = c.answers;
    TVolumeGrants grants(privilege);
    const TDriveTable table = Table(c.mounts);
    EXPECT_EQ(grants.MissingDevices(table), c.missingBefore);
    const TGrantOutcome outcome = grants.AskForMissing(table);
    EXPECT_EQ(privilege.asked, c.asked);
    // Counts requests, not grants: when the first of two drives is declined the count is 1, and
    // when it fails the other is still asked for and the count is 2.
    EXPECT_EQ(outcome.asked, int(c.asked.size()));
    EXPECT_EQ(outcome.refusal, c.refusal);
    EXPECT_EQ(grants.MissingDevices(table), c.missingAfter);
    // Asking again asks only for what is still missing.
    privilege.asked.clear();
    grants.AskForMissing(table);
    // An upper bound, because a decline ends the round early: with two drives still missing, only
    // one is asked for again.
    EXPECT_LE(privilege.asked.size(), c.missingAfter.size());
    for (const std::string& device : c.asked) {
      // A device that was asked for and is no longer missing must be held; one that was declined
      // or failed must not be.
      const bool kept =
          std::find(c.missingAfter.begin(), c.missingAfter.end(), device) == c.missingAfter.end();
      EXPECT_EQ(grants.Holds(device), kept) << device;
    }
  }
}

TEST(VolumeGrants, AScanTakesItsOwnDuplicate) {
  TScriptedPrivilege privilege;
  TVolumeGrants grants(privilege);
  // Before a grant there is nothing to duplicate, and asking for a duplicate does not trigger a
  // request.
  EXPECT_EQ(grants.Duplicate("/dev/sdb1"), -1);
  grants.AskForMissing(Table(kMounts));
  const int a = grants.Duplicate("/dev/sdb1");
  const int b = grants.Duplicate("/dev/sdb1");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  // Each duplicate is the caller's to close, and closing one must not affect the other.
  close(a);  // the kept one stays open
  char byte = 0;
  // A result of 0 means end of file on an open descriptor; a closed one would give -1.
  EXPECT_EQ(read(b, &byte, 1), 0);  // /dev/null: open and at its end
  close(b);
}
