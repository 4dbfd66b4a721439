/*
 * Checks how the dark mode query and the privilege object talk to desktop services, using a fake
 * settings portal and a fake UDisks on a private bus. Serve puts each fake on the service thread
 * of TPrivateBus and exports its slots, while the code under test calls from the test thread
 * through the client connection. Tests steer a fake by setting its public fields before a call and
 * read back what it saw afterwards. Both bus tests first ask with no service registered, then
 * again with the fakes in place, and they are skipped when the bus is not up.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QTemporaryFile>

#include "PrivateBus.h"
#include "app/privilege/TDesktopPrivilege.h"
#include "app/ui/DarkMode.h"

using namespace quarnel::app;
using quarnel::platform::TElevationStatus;

class FakePortal : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
  QVariant value;
  bool oldPortal = false;  // knows only Read, which wraps once more

public slots:
  // An old portal answers this call with an error, so the caller has to fall back to Read.
  // sendErrorReply marks the reply as already handled, so the empty value returned after it is not
  // sent.
  QDBusVariant ReadOne(const QString& ns, const QString& key) {
    if (oldPortal || ns != QStringLiteral("org.freedesktop.appearance") ||
        key != QStringLiteral("color-scheme")) {
      sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                     QStringLiteral("no such method"));
      return {};
    }
    return QDBusVariant(value);
  }
  // Gives a variant inside a variant: uint 1 arrives wrapped twice, and the caller must unwrap
  // until it reaches the number.
  QDBusVariant Read(const QString&, const QString&) {
    return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
  }
};

class FakeUDisksManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Manager")
public slots:
  // An empty list means an unknown device and leaves the caller no block object to open.
  QList<QDBusObjectPath> ResolveDevice(const QVariantMap& lookup, const QVariantMap&) {
    if (lookup.value(QStringLiteral("path")).toString() == QStringLiteral("/dev/sdb1"))
      return {QDBusObjectPath(QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1"))};
    return {};
  }
};

class FakeUDisksBlock : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Block")
public:
  QString file;        // what the descriptor opens
  QString refuseWith;  // an error name to answer with instead
  QString modeSeen;

public slots:
  QDBusUnixFileDescriptor OpenDevice(const QString& mode, const QVariantMap&) {
    modeSeen = mode;
    if (!refuseWith.isEmpty()) {
      sendErrorReply(refuseWith, QStringLiteral("Not authorized to perform operation"));
      return {};
    }
    // Opened read-only whatever mode was asked for, which is why the test's write fails; modeSeen
    // records the request itself.
    const int fd = open(file.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    QDBusUnixFileDescriptor descriptor(fd);  // keeps a copy
    close(fd);
    return descriptor;
  }
};

namespace {

// Moves the object before it is registered, so no call can reach it on the test thread. It has no
// parent, which moveToThread requires, and the caller must delete it. Two fakes may share one
// service name, as the UDisks pair does with different paths.
template <typename T>
T* Serve(TPrivateBus& bus, const QString& service, const QString& path) {
  auto* object = new T;
  object->moveToThread(&bus.ServiceThread());
  bus.Server().registerService(service);
  bus.Server().registerObject(path, object, QDBusConnection::ExportAllSlots);
  return object;
}

}  // namespace

TEST(DarkMode, PortalAnswers) {
  TPrivateBus bus;
  if (!bus.Ok()) GTEST_SKIP() << "no dbus-daemon";
  EXPECT_FALSE(IsWindowsDarkMode(bus.Client()));  // no portal: light

  auto* portal = Serve<FakePortal>(bus, QStringLiteral("org.freedesktop.portal.Desktop"),
                                   QStringLiteral("/org/freedesktop/portal/desktop"));
  struct Case {
    QVariant value;
    bool oldPortal;
    bool dark;
  } cases[] = {{uint(1), false, true}, {uint(0), false, false}, {uint(2), false, false},
               {uint(1), true, true},  {uint(2), true, false},  {QStringLiteral("1"), false, false}};
  for (const auto& c : cases) {
    portal->value = c.value;
    portal->oldPortal = c.oldPortal;
    EXPECT_EQ(IsWindowsDarkMode(bus.Client()), c.dark) << c.value.toString().toStdString() << c.oldPortal;
  }
  delete portal;
}

TEST(DarkMode, UnwrapsNestedVariants) {
  EXPECT_TRUE(ColorSchemeIsDark(QVariant(uint(1))));
  EXPECT_TRUE(
      ColorSchemeIsDark(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(1)))))));
  EXPECT_FALSE(ColorSchemeIsDark(QVariant()));
  EXPECT_FALSE(ColorSchemeIsDark(QVariant(QStringLiteral("dark"))));
}

TEST(DesktopPrivilege, OpensThroughUDisksOrSaysWhyNot) {
  TPrivateBus bus;
  if (!bus.Ok()) GTEST_SKIP() << "no dbus-daemon";
  {
    // This object lives only for the case without a service; the later checks use a new one.
    TDesktopPrivilege privilege(bus.Client());
    EXPECT_EQ(privilege.OpenThroughUDisks("/dev/sdb1").status, TElevationStatus::Unavailable);  // not running
  }
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  file.write("NTFS volume bytes");
  // The fake opens the file by name through its own descriptor, so the bytes must have left the
  // write buffer first.
  file.flush();

  auto* manager = Serve<FakeUDisksManager>(bus, QStringLiteral("org.freedesktop.UDisks2"),
                                           QStringLiteral("/org/freedesktop/UDisks2/Manager"));
  auto* block = Serve<FakeUDisksBlock>(bus, QStringLiteral("org.freedesktop.UDisks2"),
                                       QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1"));
  block->file = file.fileName();
  TDesktopPrivilege privilege(bus.Client());

  auto r = privilege.OpenAuthorised("/dev/sdb1");
  ASSERT_EQ(r.status, TElevationStatus::Granted) << r.message;
  EXPECT_EQ(block->modeSeen, QStringLiteral("r"));
  char bytes[4] = {};
  EXPECT_EQ(pread(r.fd, bytes, 4, 0), 4);
  EXPECT_EQ(std::string(bytes, 4), "NTFS");
  EXPECT_EQ(write(r.fd, "x", 1), -1);  // read-only
  close(r.fd);

  block->refuseWith = QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorizedDismissed");
  r = privilege.OpenAuthorised("/dev/sdb1");
  EXPECT_EQ(r.status, TElevationStatus::Declined);  // not passed on to the helper
  EXPECT_LT(r.fd, 0);

  block->refuseWith = QStringLiteral("org.freedesktop.UDisks2.Error.Failed");
  EXPECT_EQ(privilege.OpenAuthorised("/dev/sdb1").status, TElevationStatus::Failed);
  // ResolveDevice knows only /dev/sdb1, so this fails before OpenDevice is reached.
  EXPECT_EQ(privilege.OpenAuthorised("/dev/unknown").status, TElevationStatus::Failed);
  delete manager;
  delete block;
}

#include "DesktopBusTest.moc"
