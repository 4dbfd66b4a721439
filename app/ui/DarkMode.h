#pragma once
// Whether the desktop asks for a dark look: the freedesktop portal's appearance setting
// "color-scheme" (1 = prefer dark). No portal, no answer or any other value means light.
// GUI thread; the call waits at most a second for the portal.

#include <QDBusConnection>
#include <QVariant>

namespace quarnel::app {

bool IsWindowsDarkMode();
bool IsWindowsDarkMode(const QDBusConnection& sessionBus);

// The portal's answer, which older portals wrap in one variant more than newer ones.
bool ColorSchemeIsDark(const QVariant& reply);

}  // namespace quarnel::app
