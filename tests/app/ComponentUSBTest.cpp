/*
 * Checks that TComponentUSB signals devices coming and going in the mount table. The first test
 * rewrites a fake table and calls CheckMountTable by hand, with counts that add up from step to
 * step; the second makes a real mount and waits for the event loop to report it.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>

#include "app/ui/TComponentUSB.h"

using namespace quarnel::app;

namespace {

// The temporary stream is closed at the end of the statement, so the whole text is in the file
// before the next check.
void Write(const QString& path, const std::string& text) { std::ofstream(path.toStdString()) << text; }

const std::string kBase =
    "22 28 0:21 / /proc rw - proc proc rw\n"
    "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n";

}  // namespace

TEST(ComponentUSB, FiresForMountTableChanges) {
  QTemporaryDir dir;
  const QString table = dir.filePath(QStringLiteral("mountinfo"));
  Write(table, kBase);
  // Created after the base table is written, so that the first check finds no difference.
  TComponentUSB usb(nullptr, table.toStdString());
  QSignalSpy arrival(&usb, &TComponentUSB::OnUSBArrival);
  QSignalSpy removal(&usb, &TComponentUSB::OnUSBRemove);

  usb.CheckMountTable();  // nothing changed
  EXPECT_EQ(arrival.count() + removal.count(), 0);

  Write(table, kBase + "40 28 8:17 / /media/ann/STICK rw - vfat /dev/sdb1 rw\n");
  usb.CheckMountTable();
  EXPECT_EQ(arrival.count(), 1);
  EXPECT_EQ(arrival.at(0).at(0).value<QObject*>(), &usb);
  EXPECT_EQ(removal.count(), 0);

  // A system mount coming and going is no device.
  Write(table,
        kBase + "40 28 8:17 / /media/ann/STICK rw - vfat /dev/sdb1 rw\n41 28 0:9 / /run/x rw - tmpfs t rw\n");
  usb.CheckMountTable();
  EXPECT_EQ(arrival.count(), 1);

  // Both extra mounts vanish at once, yet only the stick may count as removed.
  Write(table, kBase);
  usb.CheckMountTable();
  EXPECT_EQ(removal.count(), 1);

  // A different device on the same mount point: one gone, one come.
  Write(table, kBase + "40 28 8:33 / /media/ann/STICK rw - vfat /dev/sdc1 rw\n");
  usb.CheckMountTable();
  Write(table, kBase + "40 28 8:49 / /media/ann/STICK rw - vfat /dev/sdd1 rw\n");
  usb.CheckMountTable();
  // One arrival came from the first stick, one from sdc1 and one from sdd1; the removals are the
  // first stick and sdc1.
  EXPECT_EQ(arrival.count(), 3);
  EXPECT_EQ(removal.count(), 2);

  TComponentUSB missing(nullptr, dir.filePath(QStringLiteral("none")).toStdString());
  EXPECT_FALSE(missing.Watching());
}

// The real table: a mount made here reaches the GUI thread through the event loop.
TEST(ComponentUSB, RealMountTableNoticesOnTheGuiThread) {
  TComponentUSB usb(nullptr);
  ASSERT_TRUE(usb.Watching());
  QTemporaryDir dir;
  const QByteArray point = dir.filePath(QStringLiteral("stick")).toLocal8Bit();
  mkdir(point.constData(), 0700);
  // Mounting needs root, so the test is skipped elsewhere.
  if (geteuid() != 0 || mount("quarnel-test", point.constData(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount here";

  QThread* seenOn = nullptr;
  // Connected without a context object, so the lambda runs on whichever thread emits the signal.
  QObject::connect(&usb, &TComponentUSB::OnUSBArrival, [&] { seenOn = QThread::currentThread(); });
  QSignalSpy arrival(&usb, &TComponentUSB::OnUSBArrival);
  QSignalSpy removal(&usb, &TComponentUSB::OnUSBRemove);
  // The wait runs the event loop, which is what lets the notice through. Its result is kept and
  // checked only after umount, so a missed arrival doesn't leave the mount behind.
  const bool arrived = arrival.wait(5000);
  umount(point.constData());
  const bool removed = removal.wait(5000);
  EXPECT_TRUE(arrived);
  EXPECT_TRUE(removed);
  EXPECT_EQ(seenOn, QCoreApplication::instance()->thread());
}
