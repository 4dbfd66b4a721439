#pragma once
// A small NTFS image made with mkntfs and mounted read-only through a loop device (the
// benchmark's mount helper), for tests that need a real NTFS drive in the mount table.
// Needs root, mkntfs, ntfs-3g and losetup; Ready() says whether it could be made.

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quarnel::test {

class MountedNtfsImage {
public:
  // image and mountPoint are made inside folder.
  explicit MountedNtfsImage(const std::string& folder)
      : Image(folder + "/v.img"), MountPoint(folder + "/mnt"), FHelper(QUARNEL_SOURCE_DIR "/bench/scanwindow/mount-ntfs-image.sh") {
    if (::geteuid() != 0 ||
        std::system("{ command -v mkntfs && command -v ntfs-3g && command -v losetup; } >/dev/null 2>&1") != 0)
      return;
    if (std::system(("truncate -s 16M '" + Image + "' && mkntfs -F -f -q '" + Image + "' >/dev/null 2>&1").c_str()) != 0)
      return;
    FMounted = std::system(("'" + FHelper + "' '" + Image + "' '" + MountPoint + "' >/dev/null").c_str()) == 0;
  }
  ~MountedNtfsImage() {
    if (FMounted) std::system(("'" + FHelper + "' -u '" + MountPoint + "'").c_str());
  }
  MountedNtfsImage(const MountedNtfsImage&) = delete;
  MountedNtfsImage& operator=(const MountedNtfsImage&) = delete;

  bool Ready() const { return FMounted; }
  const std::string Image, MountPoint;

private:
  std::string FHelper;
  bool FMounted = false;
};

}  // namespace quarnel::test
