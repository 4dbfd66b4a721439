// The application lists and the launch of Open With, on a desktop of the test's own.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "commands/shell/TOpenWith.h"
#include "tests/commands/FakeDesktop.h"

namespace quarnel::commands {

TEST(OpenWith, TypesApplicationsDefaultFirstAndUnknownApplications) {
  if (DesktopDatabaseRead()) GTEST_SKIP() << "the desktop's folders were read before; run alone";
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const test::TFakeDesktop desktop(
      tmp.path(), {{"quarnel-alpha", "Alpha", "/bin/true %u"}, {"quarnel-beta", "Beta", "/bin/true %F"}},
      "quarnel-beta");
  const std::string file = tmp.filePath("a.qtest").toStdString();
  std::ofstream(file) << "x";
  EXPECT_EQ(ContentTypeOf(file), test::kFakeType);
  EXPECT_EQ(ContentTypeOfName(file), test::kFakeType);
  EXPECT_EQ(ContentTypeOf(tmp.path().toStdString()), "inode/directory");
  EXPECT_EQ(ContentTypeOf(tmp.filePath("gone.qtest").toStdString()), "");

  const std::vector<TOpenWithApp> apps = ApplicationsForType(test::kFakeType);
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0].id, "quarnel-beta.desktop");
  EXPECT_EQ(apps[0].name, "Beta");
  EXPECT_TRUE(apps[0].isDefault);
  EXPECT_EQ(apps[1].id, "quarnel-alpha.desktop");
  EXPECT_FALSE(apps[1].isDefault);
  EXPECT_TRUE(ApplicationsForType("").empty());

  const platform::TShellResult r = LaunchWith("quarnel-none.desktop", {file});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("quarnel-none.desktop"), std::string::npos) << r.error;
}

}  // namespace quarnel::commands
