/*
 * Checks how a drive's label is found: first by a by-label link that leads to the drive's device,
 * then, for NTFS only, by a registered reader function, else nullopt. A temporary folder with
 * plain files and links plays /dev, so no real disk is needed. The reader is shared state outside
 * the test, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/drives/VolumeLabel.h"

using namespace quarnel::platform;
namespace fs = std::filesystem;

TEST(VolumeLabel, UdevEscapesDecode) {
  // Two hex digits of either case after \x make one byte, so \xc3\xa9 yields the UTF-8 for é. A
  // cut or non-hex escape stays as written.
  const std::pair<const char*, const char*> cases[] = {
      {"My\\x20Disk", "My Disk"}, {"a\\x2fb", "a/b"},       {"\\xc3\\xa9t\\xC3\\xA9", "\xc3\xa9t\xc3\xa9"},
      {"cut\\x4", "cut\\x4"},     {"bad\\xZZ", "bad\\xZZ"}, {"plain", "plain"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DecodeUdevEscapes(in), out) << in;
}

TEST(VolumeLabel, FromByLabelLinksElseTheNtfsReaderElseNone) {
  std::string t = (fs::temp_directory_path() / "quarnel-label-XXXXXX").string();
  const fs::path dir = mkdtemp(t.data());
  fs::create_directories(dir / "dev");
  fs::create_directories(dir / "by-label");
  for (const char* d : {"sdx1", "sdy1", "sdz1"}) std::ofstream(dir / "dev" / d) << "x";
  // The relative target is resolved from by-label, not from the working folder.
  fs::create_symlink("../dev/sdx1", dir / "by-label" / "My\\x20Disk");
  fs::create_symlink("../dev/sdy1", dir / "by-label" / "Other");
  fs::create_symlink(dir / "dev", dir / "devlink");  // the table may name the device by another path

  TDrive drive;
  drive.source = (dir / "devlink/sdx1").string();
  EXPECT_EQ(GetVolumeLabel(drive, (dir / "by-label").string()), "My Disk");

  // No link leads to sdz1, so only the reader can name it.
  drive.source = (dir / "dev/sdz1").string();
  drive.isNtfs = true;
  EXPECT_EQ(GetVolumeLabel(drive, (dir / "by-label").string()), std::nullopt);  // no reader registered
  SetNtfsVolumeNameReader([](int fd) -> std::optional<std::string> {
    // Answering only for a valid descriptor proves that the device file was opened.
    return fd >= 0 ? std::optional<std::string>("Volume Name") : std::nullopt;
  });
  EXPECT_EQ(GetVolumeLabel(drive, (dir / "by-label").string()), "Volume Name");
  drive.isNtfs = false;  // the volume layer reads NTFS only
  EXPECT_EQ(GetVolumeLabel(drive, (dir / "by-label").string()), std::nullopt);
  drive.source = "//nas/share";  // no device at all
  EXPECT_EQ(GetVolumeLabel(drive, (dir / "missing").string()), std::nullopt);
  // Without this the reader would stay registered for later tests in the same process.
  SetNtfsVolumeNameReader(nullptr);
  fs::remove_all(dir);
}
