/*
 * Checks that the default shell, device and dialog objects report failure, with an error text
 * where one is examined, and that a fake shell can be swapped in and out.
 */
#include <gtest/gtest.h>

#include "platform/devices/TPortableDevices.h"
#include "platform/dialogs/TFileDialogs.h"
#include "platform/shell/TShell.h"

using namespace quarnel::platform;

// Until their implementations come, the defaults say so on every call instead of doing nothing.
TEST(DesktopInterfaces, DefaultsNeverPretendToWork) {
  const auto open = Shell().Open("/home/ann/a.txt");
  EXPECT_FALSE(open.ok);
  EXPECT_NE(open.error.find("/home/ann/a.txt"), std::string::npos);
  EXPECT_FALSE(Shell().MoveToTrash("/x").ok);
  EXPECT_FALSE(Shell().DeletePermanently("/x", {"/"}).ok);

  std::string error;
  TUnavailablePortableDevices noDevices;
  EXPECT_FALSE(noDevices.Available());
  EXPECT_FALSE(noDevices.ListDevices(error));
  EXPECT_FALSE(error.empty());

  EXPECT_EQ(FileDialogs().ChooseFolder(u"Choose", "/").status, TDialogAnswer::TStatus::Unavailable);

  TFakeShell fake;
  SetShell(&fake);
  EXPECT_TRUE(Shell().ShowInFolder({"/a", "/b"}).ok);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"ShowInFolder /a /b"});
  // The fake is a local registered by address, so it has to be unregistered before the test
  // returns. Null brings back the failing default, as the next call shows.
  SetShell(nullptr);
  EXPECT_FALSE(Shell().Open("/a").ok);
}
