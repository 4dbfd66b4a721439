/*
 * Checks how mountinfo text becomes a table of drives, and the lists, hiding policy and free-space
 * query that work on that table. Two tests build it from a fixture machine whose probe answers
 * from fixed data, so device numbers, boot sectors, sysfs and udev do not depend on the host. The
 * hand-over tests encode drive lists, pass them through a command line and parse them again. The
 * free-space counter is registered globally, so its test clears it at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/drives/DriveLists.h"
#include "platform/drives/MountInfo.h"
#include "platform/drives/NtfsFreeSpace.h"
#include "platform/drives/TDriveTable.h"
#include "platform/files/AtomicFile.h"
#include "platform/store/TRegistryStore.h"
#include "platform/text/Utf.h"

using namespace quarnel::platform;
namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A fixture machine: device numbers, boot sectors, a sysfs tree and udev records.
struct FixtureMachine {
  fs::path dir;
  TDriveProbe probe;
  std::string mountInfo;

  FixtureMachine() {
    // mkdtemp replaces the X characters in place, so it needs this writable string rather than a
    // temporary or a constant.
    std::string t = (fs::temp_directory_path() / "quarnel-drives-XXXXXX").string();
    dir = mkdtemp(t.data());
    mountInfo = *ReadWholeFile(QUARNEL_SOURCE_DIR "/tests/platform/fixtures/mountinfo-desktop.txt");

    // sysfs: partitions link into their disk's folder, which holds "removable".
    const auto disk = [&](const std::string& name, const std::string& part, const std::string& dev,
                          bool removable) {
      WriteText(dir / "sys/devices/blk" / name / "removable", removable ? "1\n" : "0\n");
      fs::create_directories(dir / "sys/devices/blk" / name / part);
      fs::create_directories(dir / "sys/dev/block");
      // The link is named after the device number: "8:65" resolves to sde/sde1, and the
      // "removable" file is then found one level up, in sde. Linking straight to the disk would
      // break that step.
      fs::create_directory_symlink(dir / "sys/devices/blk" / name / part, dir / "sys/dev/block" / dev);
    };
    disk("sda", "sda2", "8:2", false);
    disk("sde", "sde1", "8:65", true);
    // 8:49 is /dev/sdd1, whose boot sector the probe below refuses to give, so this record is what
    // can name its file system.
    WriteText(dir / "udev/b8:49", "S:disk/by-uuid/1234\nE:ID_FS_TYPE=ntfs\nE:ID_FS_USAGE=filesystem\n");
    // 8:33 is /dev/sdc1, whose boot sector is readable and says EXFAT. The table is still expected
    // to report fuseblk for such a volume, so neither source may rename it.
    WriteText(dir / "udev/b8:33", "E:ID_FS_TYPE=exfat\n");

    probe.sysfsRoot = (dir / "sys").string();
    probe.udevDataRoot = (dir / "udev").string();
    // Static storage lets the lambda below use the map without a capture, and keeps it valid for
    // copies of the probe.
    static const std::map<std::string, std::pair<unsigned, unsigned>> numbers = {
        {"/dev/sda2", {8, 2}},  {"/dev/sda3", {8, 3}},  {"/dev/sdb1", {8, 17}}, {"/dev/sdc1", {8, 33}},
        {"/dev/sdd1", {8, 49}}, {"/dev/sde1", {8, 65}}, {"/dev/sr0", {11, 0}},  {"/dev/nvme0n1p1", {259, 1}},
        {"/dev/sdf1", {8, 81}}, {"/dev/sdg1", {8, 97}}, {"/dev/sdh1", {8, 99}}};
    probe.blockDeviceNumber = [](const std::string& d) -> std::optional<std::pair<unsigned, unsigned>> {
      const auto it = numbers.find(d);
      return it == numbers.end() ? std::nullopt : std::optional(it->second);
    };
    probe.readBootSector = [](const std::string& d) -> std::optional<std::array<uint8_t, 512>> {
      // The sector stays zero except for the eight-byte name at offset 3, where NTFS and exFAT
      // boot sectors carry their identifier, padded with blanks.
      std::array<uint8_t, 512> s{};
      if (d == "/dev/sdb1")
        std::memcpy(s.data() + 3, "NTFS    ", 8);
      else if (d == "/dev/sdc1")
        std::memcpy(s.data() + 3, "EXFAT   ", 8);
      else
        return std::nullopt;  // /dev/sdd1: no access
      return s;
    };
  }
  ~FixtureMachine() { fs::remove_all(dir); }
  TDriveTable Table() const { return TDriveTable::FromMountInfo(mountInfo, probe); }
};

}  // namespace

TEST(MountInfo, ParsesFieldsAndEscapes) {
  // The doubled backslashes put the octal escapes themselves into the text: \040 is a blank, \011
  // a tab, \134 a backslash and \101 an "A". The first line has two optional fields before the "-"
  // and the second has none, so the parser must look for the dash instead of counting fields.
  const auto entries = ParseMountInfo(
      "30 29 8:3 /ann/data /srv/data\\040share rw,relatime shared:2 master:7 - ext4 /dev/sda3 rw\n"
      "42 28 8:97 / /mnt/tab\\011and\\134back\\ rw - ext4 /dev/sd\\101 rw\n"
      "43 28 8:1 / /x rw - ext4\n");  // too few fields after "-"
  // The short third line is dropped by itself, without spoiling the two entries before it.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].mountId, 30);
  EXPECT_EQ(entries[0].parentId, 29);
  EXPECT_EQ(entries[0].major, 8u);
  EXPECT_EQ(entries[0].minor, 3u);
  EXPECT_EQ(entries[0].root, "/ann/data");
  EXPECT_EQ(entries[0].mountPoint, "/srv/data share");
  EXPECT_EQ(entries[0].fsType, "ext4");
  EXPECT_EQ(entries[0].source, "/dev/sda3");
  EXPECT_EQ(entries[1].mountPoint, "/mnt/tab\tand\\back\\");  // a lone backslash stays
  EXPECT_EQ(entries[1].source, "/dev/sdA");
}

TEST(DriveTable, FixtureMachineGivesDrivesAndTypeCodes) {
  FixtureMachine m;
  const TDriveTable table = m.Table();
  struct Expect {
    const char* root;
    uint8_t code;
    const char* fsName;
    bool bind;
    const char* target;
  } expected[] = {
      {"/", kDriveFixed, "ext4", false, ""},
      {"/home", kDriveFixed, "ext4", false, ""},
      {"/srv/data share", kDriveFixed, "ext4", true, "/home/ann/data"},
      {"/mnt/nas", kDriveRemote, "cifs", false, ""},
      {"/mnt/nfs", kDriveRemote, "nfs4", false, ""},
      {"/media/ann/WIN", kDriveFixed, "NTFS", false, ""},       // fuseblk, boot sector says NTFS
      {"/media/ann/OTHER", kDriveFixed, "fuseblk", false, ""},  // fuseblk holding exFAT
      {"/media/ann/LOCKED", kDriveFixed, "NTFS", false, ""},    // unreadable: udev's record
      {"/tmp", kDriveRamDisk, "tmpfs", false, ""},
      {"/run/media/ann/USB", kDriveRemovable, "vfat", false, ""},
      {"/media/cdrom", kDriveCdRom, "iso9660", false, ""},
      {"/mnt/fast", kDriveFixed, "NTFS", false, ""},
      {"/home2", kDriveFixed, "btrfs", false, ""},  // a subvolume, not a bind mount
      {"/mnt/tab\tand\\back", kDriveFixed, "ext4", false, ""},
      {"/mnt/orphanbind", kDriveFixed, "ext4", true, ""},  // its file system is not mounted elsewhere
      {"/mnt/over", kDriveRamDisk, "tmpfs", false, ""},    // the top mount hides the one below
      {"/mnt/ssh", kDriveRemote, "fuse.sshfs", false, ""},
  };
  // Together with the lookup of each expected root below, the equal count shows that the table
  // holds no additional drive.
  ASSERT_EQ(table.Drives().size(), std::size(expected));
  for (const auto& e : expected) {
    SCOPED_TRACE(e.root);
    ASSERT_NE(table.Find(e.root), nullptr);
    EXPECT_EQ(GetDriveTypeCode(table, e.root), e.code);
    EXPECT_EQ(GetVolumeFileSystemName(table, e.root), e.fsName);
    EXPECT_EQ(IsNotSubstDrive(table, e.root), !e.bind);
    EXPECT_EQ(GetSubstTarget(table, e.root), e.target);
  }
  // A root that is not in the table gets a null pointer, kDriveNoRootDir and an empty name, so
  // callers can ask about any path without checking first.
  for (const char* hidden : {"/proc", "/sys", "/dev", "/run/user/1000", "/bad", "/mnt/nodash"}) {
    EXPECT_EQ(table.Find(hidden), nullptr) << hidden;
    EXPECT_EQ(GetDriveTypeCode(table, hidden), kDriveNoRootDir);
    EXPECT_EQ(GetVolumeFileSystemName(table, hidden), "");
  }
  EXPECT_EQ(GetDriveTypeCode(table, "/home/"), kDriveFixed);  // a trailing "/" names the same root

  // /mnt/orphanbind is a bind mount too, but its target is empty, so it gets no entry here. For
  // network drives the second member is the mount's source.
  EXPECT_EQ(GetSubstDriveList(table), (std::vector<TDriveMapping>{{"/srv/data share", "/home/ann/data"}}));
  EXPECT_EQ(GetNetworkDriveList(table), (std::vector<TDriveMapping>{{"/mnt/nas", "//nas/public"},
                                                                    {"/mnt/nfs", "server:/export"},
                                                                    {"/mnt/ssh", "ann@host:/data"}}));
}

TEST(DriveLists, HandOverRoundTripWithAwkwardPaths) {
  // The paths contain the characters the format itself uses ("*", "=", "%"), quotes, a line break
  // and a byte that is not valid UTF-8. The last literal is split so that the "b" of "byte" is not
  // read as a further hex digit.
  const std::vector<TDriveMapping> subst = {
      {"/mnt/a*b", "/home/ann/x=y"},
      {"/mnt/\"quoted\" dir", "/srv/100%/\xC3\xA9t\xC3\xA9"},
      {"/mnt/new\nline",
       "/data/bad\xFF"
       "byte"},
  };
  const std::vector<TDriveMapping> network = {{"/mnt/nas", "//nas/public share"}};
  const std::string substText = EncodeDriveList(subst), networkText = EncodeDriveList(network);
  // Three entries need two "*" between them and one "=" each. The "*" in /mnt/a*b and the "=" in
  // x=y must therefore be escaped, or these counts would be higher.
  EXPECT_EQ(std::count(substText.begin(), substText.end(), '*'), 2);
  EXPECT_EQ(std::count(substText.begin(), substText.end(), '='), 3);
  EXPECT_EQ(substText.find('"'), std::string::npos);

  const TCommandLine cl(
      {u"/data", u"--substlist=" + Utf8ToUtf16(substText), u"--networklist=" + Utf8ToUtf16(networkText)});
  const auto parsed = ParseRelaunchDriveLists(cl);
  EXPECT_EQ(parsed.subst, subst);
  EXPECT_EQ(parsed.network, network);
}

TEST(DriveLists, HandOverParsingRules) {
  struct Case {
    std::u16string text;
    std::vector<TDriveMapping> list;
  } cases[] = {
      {u"/mnt/x=/home/ann/x*/mnt/z=//nas/share", {{"/mnt/x", "/home/ann/x"}, {"/mnt/z", "//nas/share"}}},
      {u"/mnt/x/=/a*", {{"/mnt/x", "/a"}}},              // trailing "/" of a root dropped
      {u"/mnt/x=*/mnt/y=/b", {}},                        // empty target ends the parsing
      {u"/mnt/x=/a*=/b*/mnt/z=/c", {{"/mnt/x", "/a"}}},  // empty root too
      {u"/mnt/x=/a%zz", {{"/mnt/x", "/a%zz"}}},          // a stray "%" stays
      {u"", {}},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseRelaunchDriveLists(TCommandLine({u"--substlist=" + c.text}));
    EXPECT_EQ(parsed.subst, c.list) << Utf16ToUtf8(c.text);
    EXPECT_TRUE(parsed.network.empty());
  }
  // SplitFirstToken cuts the token and its separator off the front of the string. Without a
  // separator it returns the whole rest and leaves the string empty, which gives a caller's loop
  // its end.
  std::u16string text = u"a=b";
  EXPECT_EQ(SplitFirstToken(text, u'='), u"a");
  EXPECT_EQ(text, u"b");
  EXPECT_EQ(SplitFirstToken(text, u'='), u"b");
  EXPECT_EQ(text, u"");
}

TEST(DriveLists, HidingPolicyAndTheListedRoots) {
  FixtureMachine m;
  const TDriveTable table = m.Table();
  const std::u16string key = u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";

  TRegistryStore user, machine;
  // The list is separated by "*", and the trailing "/" of /mnt/nas/ does not keep it from matching
  // the root /mnt/nas.
  user.WriteString(key, u"NoDriveMountPoints", u"/tmp*/mnt/nas/*/media/cdrom");
  // Bit 0 stands for A, so 4, which is bit 2, hides C.
  user.WriteDWord(key, u"NoDrives", 4);  // C
  THandedOverDrives handed;
  handed.subst = {{"C:\\", "D:\\data"}, {"/home", "/elsewhere"}, {"/mnt/handed", "/x"}};
  handed.network = {{"/mnt/nas", "//nas/public"}, {"Z:\\", "\\\\srv\\share"}};

  auto roots = GetDriveRoots(table, handed, ReadDriveHidingPolicy(user, machine));
  // The table's 17 drives lose /tmp, /mnt/nas and /media/cdrom and gain /mnt/handed and Z:\, which
  // makes 16 roots in byte order.
  EXPECT_EQ(roots, (std::vector<std::string>{
                       "/", "/home", "/home2", "/media/ann/LOCKED", "/media/ann/OTHER", "/media/ann/WIN",
                       "/mnt/fast", "/mnt/handed", "/mnt/nfs", "/mnt/orphanbind", "/mnt/over", "/mnt/ssh",
                       "/mnt/tab\tand\\back", "/run/media/ann/USB", "/srv/data share", "Z:\\"}));

  // The machine's values replace the user's, a zero mask included; a binary mask is ignored.
  machine.WriteDWord(key, u"NoDrives", 0);
  // An empty string counts as a value that is set, so it replaces the user's list and /tmp shows
  // up again.
  machine.WriteString(key, u"NoDriveMountPoints", u"");
  roots = GetDriveRoots(table, handed, ReadDriveHidingPolicy(user, machine));
  EXPECT_NE(std::find(roots.begin(), roots.end(), "C:\\"), roots.end());
  EXPECT_NE(std::find(roots.begin(), roots.end(), "/tmp"), roots.end());

  TRegistryStore binaryMachine;
  binaryMachine.WriteBinary(key, u"NoDrives", {0, 0, 0, 0});
  const auto policy = ReadDriveHidingPolicy(user, binaryMachine);
  // The binary value does not count as a machine setting, so the user's mask of 4 stays in force.
  EXPECT_EQ(policy.mask, 4u);
  EXPECT_TRUE(policy.Hides("c:\\"));
  EXPECT_TRUE(policy.Hides("/mnt/nas"));
  // The whole root must match; sharing the beginning with /mnt/nas is not enough.
  EXPECT_FALSE(policy.Hides("/mnt/nas2"));

  TRegistryStore qwordUser;
  // Bit 25 is Z. Bit 40 lies beyond the 26 letters and must not disturb the reading of the mask.
  qwordUser.WriteQWord(key, u"NoDrives", (1ull << 25) | (1ull << 40));
  EXPECT_TRUE(ReadDriveHidingPolicy(qwordUser, TRegistryStore()).Hides("Z:\\"));
}

TEST(NtfsFreeSpace, AsksTheRegisteredCounterOnTheDevice) {
  // An ordinary file serves as the mount's source, so the query has something it can open without
  // access to a real device.
  fs::path image = fs::temp_directory_path() / "quarnel-ntfs-free.img";
  WriteText(image, std::string(4096, '\0'));
  const std::string info = "40 28 7:0 / /mnt/img rw - ntfs3 " + image.string() +
                           " rw\n"
                           "41 28 8:2 / /mnt/ext rw - ext4 /dev/sda2 rw\n";
  const TDriveTable table = TDriveTable::FromMountInfo(info, TDriveProbe());
  // The values start at 1 so that the zeros expected after a failed query can only come from the
  // call.
  uint64_t freeBytes = 1, reserved = 1;

  SetNtfsBitmapFreeSpaceCounter(nullptr);  // not registered: no answer
  EXPECT_FALSE(GetNtfsFreeAndReservedBytes(table, "/mnt/img", freeBytes, reserved));
  EXPECT_EQ(freeBytes, 0u);
  EXPECT_EQ(reserved, 0u);

  int seenFd = -1;
  // The lambda holds a reference to the local seenFd, so it must be replaced before this test
  // ends, as happens below.
  SetNtfsBitmapFreeSpaceCounter([&](int fd) -> std::optional<uint64_t> {
    seenFd = fd;
    return 12345 * 4096ull;
  });
  EXPECT_TRUE(GetNtfsFreeAndReservedBytes(table, "/mnt/img", freeBytes, reserved));
  EXPECT_GE(seenFd, 0);
  // 12345 * 4096 is 50565120 bytes, far more than the 4096-byte image, so the number can only have
  // come from the counter.
  EXPECT_EQ(freeBytes, 12345 * 4096ull);
  EXPECT_EQ(reserved, 0u);
  EXPECT_FALSE(GetNtfsFreeAndReservedBytes(table, "/mnt/ext", freeBytes, reserved));  // not NTFS
  EXPECT_FALSE(GetNtfsFreeAndReservedBytes(table, "/nowhere", freeBytes, reserved));

  // A counter that is registered but has no answer counts as failure too, and the 7 set below must
  // be cleared to 0.
  SetNtfsBitmapFreeSpaceCounter([](int) { return std::optional<uint64_t>(); });
  freeBytes = 7;
  EXPECT_FALSE(GetNtfsFreeAndReservedBytes(table, "/mnt/img", freeBytes, reserved));
  EXPECT_EQ(freeBytes, 0u);
  SetNtfsBitmapFreeSpaceCounter(nullptr);
  fs::remove(image);
}

TEST(DriveTable, ThisMachineListsItsRoot) {
  const auto roots = GetDriveLetters();
  // The root directory is the one mount that can be expected on whatever machine runs the tests.
  EXPECT_NE(std::find(roots.begin(), roots.end(), "/"), roots.end());
}
