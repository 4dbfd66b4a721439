/*
 * Asks the desktop portal over D-Bus for the colour scheme and reduces the reply to a yes or no.
 * IsWindowsDarkMode tries one method name, then the other, and passes the first argument of a good
 * reply to ColorSchemeIsDark. A missing bus, an error reply or an empty one ends as false.
 */
#include "app/ui/DarkMode.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace quarnel::app {

namespace {

constexpr int kPortalTimeoutMs = 1000;

QDBusMessage AskPortal(const QDBusConnection& bus, const char* method) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Settings"), QString::fromLatin1(method));
  call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
  // Blocks the caller; the time limit applies to this one call, so a fallback call gets its own.
  return bus.call(call, QDBus::Block, kPortalTimeoutMs);
}

}  // namespace

bool ColorSchemeIsDark(const QVariant& reply) {
  QVariant v = reply;
  // An answer of variant(variant(1)) takes two rounds to reach 1. The bound stops the unwrapping
  // of a reply nested deeper than expected.
  for (int depth = 0; depth < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
    v = v.value<QDBusVariant>().variant();
  bool ok = false;
  const uint scheme = v.toUInt(&ok);
  // toUInt also converts the text "1", so strings are ruled out by type.
  return ok && v.metaType().id() != QMetaType::QString && scheme == 1;
}

bool IsWindowsDarkMode(const QDBusConnection& bus) {
  if (!bus.isConnected()) return false;
  // ReadOne is the current method; portals before 1.15 only know the older Read.
  QDBusMessage reply = AskPortal(bus, "ReadOne");
  if (reply.type() != QDBusMessage::ReplyMessage) reply = AskPortal(bus, "Read");
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         ColorSchemeIsDark(reply.arguments().first());
}

bool IsWindowsDarkMode() { return IsWindowsDarkMode(QDBusConnection::sessionBus()); }

}  // namespace quarnel::app
