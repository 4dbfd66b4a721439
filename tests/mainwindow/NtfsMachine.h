#pragma once
// A machine with NTFS drives for window tests: a fixed mount table, and a privilege layer that
// opens the readable devices itself and answers the desktop's authorisation as scripted. The
// privilege layer is the process's while this object lives.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mainwindow/TSourceEnvironment.h"
#include "platform/drives/TDriveTable.h"
#include "platform/privilege/TPrivilege.h"
#include "tests/platform/TempDir.h"

namespace quarnel::test {

struct TNtfsMachine : platform::TPrivilege {
  // Two NTFS drives and an ext4 root.
  static constexpr char kMounts[] =
      "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
      "32 28 259:1 / /mnt/win rw - ntfs3 /dev/nvme0n1p1 rw\n"
      "34 28 8:17 / /media/usb rw - ntfs3 /dev/sdb1 rw\n";

  std::set<std::string> readable;
  platform::TElevationStatus answer = platform::TElevationStatus::Granted;
  std::vector<std::string> asked;
  TempDir dir{"quarnel-ntfs-machine"};

  explicit TNtfsMachine(std::set<std::string> readableDevices = {}, const char* mounts = kMounts)
      : readable(std::move(readableDevices)), mountText(mounts) {
    platform::SetPrivilege(this);
  }
  ~TNtfsMachine() override { platform::SetPrivilege(nullptr); }

  std::shared_ptr<const mainwindow::TSourceEnvironment> Environment() const {
    const std::string copy = dir / "mountinfo";
    std::ofstream(copy) << mountText;
    auto env =
        std::make_shared<mainwindow::TSourceEnvironment>(*mainwindow::TSourceEnvironment::System(QString()));
    env->MountInfoPath = copy;
    const std::string text = mountText;
    env->DriveTable = [text] { return platform::TDriveTable::FromMountInfo(text, platform::TDriveProbe()); };
    env->DiskSpace = [](const std::string&) { return mainwindow::TDiskSpace{}; };
    env->NtfsVolumeReadable = [](const platform::TDrive&) { return false; };
    return env;
  }

  int OpenOwn(const std::string& device) override {
    if (readable.count(device)) return open("/dev/null", O_RDONLY | O_CLOEXEC);
    errno = EACCES;
    return -1;
  }
  platform::TDeviceOpenResult OpenAuthorised(const std::string& device) override {
    asked.push_back(device);
    platform::TDeviceOpenResult r;
    r.status = answer;
    if (answer == platform::TElevationStatus::Granted) r.fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    return r;
  }
  platform::TElevatedRunResult RunElevated(const std::string&, const std::vector<std::string>&) override {
    return {};
  }

private:
  std::string mountText;
};

}  // namespace quarnel::test
