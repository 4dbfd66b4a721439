/*
 * Gets a read-only descriptor for a block device from UDisks2 over D-Bus, with the pkexec helper
 * as the fallback. OpenAuthorised calls OpenThroughUDisks, which makes two calls in order: one
 * turns the device path into a bus object, the other opens that object. The error name of a failed
 * call decides the status, and only Unavailable sends the request on to TLinuxPrivilege.
 */
#include "app/privilege/TDesktopPrivilege.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>

namespace quarnel::app {

namespace {

using platform::TDeviceOpenResult;
using platform::TElevationStatus;

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
// Long enough for a person to type a password.
constexpr int kAuthorisationTimeoutMs = 5 * 60 * 1000;

// A prefix test, because UDisks2 has longer names for the same refusal, such as
// NotAuthorizedDismissed for a closed prompt.
bool IsRefusal(const QString& errorName) {
  return errorName.startsWith(QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorized"));
}

// Unknown methods, objects and interfaces count as absent too: a service that lacks the call is no
// more use than none, so the fallback gets its turn.
bool IsAbsent(const QString& errorName) {
  return errorName == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
         errorName == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner") ||
         errorName == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod") ||
         errorName == QStringLiteral("org.freedesktop.DBus.Error.UnknownObject") ||
         errorName == QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface");
}

TDeviceOpenResult Failure(TElevationStatus status, const QString& message) {
  TDeviceOpenResult r;
  r.status = status;
  r.message = message.toStdString();
  return r;
}

}  // namespace

TDesktopPrivilege::TDesktopPrivilege() : bus_(QDBusConnection::systemBus()) {}
TDesktopPrivilege::TDesktopPrivilege(const QDBusConnection& bus) : bus_(bus) {}

TDeviceOpenResult TDesktopPrivilege::OpenThroughUDisks(const std::string& device) {
  if (!bus_.isConnected()) return Failure(TElevationStatus::Unavailable, QStringLiteral("no system bus"));

  QDBusMessage resolve = QDBusMessage::createMethodCall(
      kService, QStringLiteral("/org/freedesktop/UDisks2/Manager"),
      QStringLiteral("org.freedesktop.UDisks2.Manager"), QStringLiteral("ResolveDevice"));
  QVariantMap lookup;
  lookup.insert(QStringLiteral("path"), QString::fromStdString(device));
  resolve << lookup << QVariantMap();
  const QDBusMessage found = bus_.call(resolve, QDBus::Block, 5000);
  if (found.type() != QDBusMessage::ReplyMessage) {
    const QString name = found.errorName();
    return Failure(IsAbsent(name) ? TElevationStatus::Unavailable : TElevationStatus::Failed,
                   QStringLiteral("UDisks2: ") + found.errorMessage());
  }
  QList<QDBusObjectPath> objects;
  // The reply carries an array of object paths, which qdbus_cast unpacks. A reply without
  // arguments leaves the list empty and ends as Failed below.
  if (!found.arguments().isEmpty()) objects = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().first());
  if (objects.isEmpty())
    return Failure(TElevationStatus::Failed,
                   QStringLiteral("UDisks2 does not know ") + QString::fromStdString(device));

  QDBusMessage open = QDBusMessage::createMethodCall(kService, objects.first().path(),
                                                     QStringLiteral("org.freedesktop.UDisks2.Block"),
                                                     QStringLiteral("OpenDevice"));
  open << QStringLiteral("r") << QVariantMap();
  // The window keeps painting while polkit's agent asks the user.
  const QDBusMessage opened = bus_.call(open, QDBus::BlockWithGui, kAuthorisationTimeoutMs);
  if (opened.type() != QDBusMessage::ReplyMessage) {
    const QString name = opened.errorName();
    // A timeout carries neither kind of name, so it ends as Failed and starts no second prompt.
    const TElevationStatus status = IsRefusal(name)  ? TElevationStatus::Declined
                                    : IsAbsent(name) ? TElevationStatus::Unavailable
                                                     : TElevationStatus::Failed;
    return Failure(status, QStringLiteral("UDisks2: ") + opened.errorMessage());
  }
  // value(0) yields an empty variant when the reply has no argument, which gives an invalid
  // descriptor instead of an out-of-range access.
  const auto descriptor = opened.arguments().value(0).value<QDBusUnixFileDescriptor>();
  if (!descriptor.isValid())
    return Failure(TElevationStatus::Failed, QStringLiteral("UDisks2 sent no descriptor"));
  TDeviceOpenResult r;
  // The message owns its copy; ours must outlive it.
  r.fd = fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
  // On success the caller owns r.fd and has to close it. fcntl returns -1 on failure, which is
  // passed on as Failed with no message.
  r.status = r.fd >= 0 ? TElevationStatus::Granted : TElevationStatus::Failed;
  return r;
}

TDeviceOpenResult TDesktopPrivilege::OpenAuthorised(const std::string& device) {
  TDeviceOpenResult r = OpenThroughUDisks(device);
  // A refusal or a failure is final; falling back there could ask the user again right after they
  // said no.
  if (r.status != TElevationStatus::Unavailable) return r;
  return TLinuxPrivilege::OpenAuthorised(device);
}

}  // namespace quarnel::app
