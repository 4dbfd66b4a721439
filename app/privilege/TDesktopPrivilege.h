#pragma once
// Authorised raw opens through UDisks2: Manager.ResolveDevice finds the device's block object,
// Block.OpenDevice("r") asks polkit (which asks the user) and hands back a read-only
// descriptor. Where UDisks2 is not on the system bus, the pkexec helper of the plain layer is
// used. GUI thread: the call waits (handling events) while the user answers the prompt.

#include <QDBusConnection>

#include "platform/privilege/TPrivilege.h"

namespace quarnel::app {

class TDesktopPrivilege : public platform::TLinuxPrivilege {
public:
  TDesktopPrivilege();  // the system bus
  explicit TDesktopPrivilege(const QDBusConnection& bus);

  platform::TDeviceOpenResult OpenAuthorised(const std::string& device) override;

  // UDisks2 alone; Unavailable when it is not there.
  platform::TDeviceOpenResult OpenThroughUDisks(const std::string& device);

private:
  QDBusConnection bus_;
};

}  // namespace quarnel::app
