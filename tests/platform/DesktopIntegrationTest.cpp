// The file-manager integration in temporary XDG folders: what is written, what stays the
// user's, removing twice, and the Exec quoting of odd program paths.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/AtomicFile.h"
#include "platform/shell/TDesktopIntegration.h"

namespace quarnel::platform {

namespace {

namespace fs = std::filesystem;

bool HaveTool(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::string Read(const std::string& path) { return ReadWholeFile(path).value_or("<missing>"); }

class DesktopIntegration : public ::testing::Test {
protected:
  std::string root;
  TRegistryStore store;
  TDesktopIntegrationTarget target;
  std::vector<std::vector<std::string>> toolRuns;

  void SetUp() override {
    char pattern[] = "/tmp/quarnel-integration-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    store = TRegistryStore(root + "/user.store");
    target.ProgramPath = "/opt/quarnel/bin/quarnel";
    target.DataHome = root + "/data";
    target.ConfigHome = root + "/config";
    target.Store = &store;
    target.RunTool = [this](const std::vector<std::string>& argv) {
      toolRuns.push_back(argv);
      return true;
    };
  }
  void TearDown() override { fs::remove_all(root); }
  std::string Entry() const { return target.DataHome + "/applications/" + kDesktopEntryName; }
  std::string Package() const { return target.DataHome + "/mime/packages/quarnel-mft.xml"; }
  std::string MimeApps() const { return target.ConfigHome + "/mimeapps.list"; }
};

TEST_F(DesktopIntegration, RegisterWritesEntryPackageDefaultAndKeys) {
  std::vector<std::string> errors;
  ASSERT_TRUE(RegisterExplorerIntegration(true, target, &errors)) << (errors.empty() ? "" : errors[0]);
  const std::string entry = Read(Entry());
  EXPECT_NE(entry.find("Exec=\"/opt/quarnel/bin/quarnel\" %f\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=inode/directory;application/x-quarnel-mft;\n"), std::string::npos);
  EXPECT_NE(Read(Package()).find("<glob pattern=\"*.mft\"/>"), std::string::npos);
  EXPECT_EQ(Read(MimeApps()), "[Default Applications]\napplication/x-quarnel-mft=quarnel.desktop\n");
  EXPECT_EQ(store.ReadString(u"Software\\Classes\\Folder\\shell\\Quarnel", u"@"), u"Qu&arnel");
  EXPECT_EQ(store.ReadString(u"Software\\Classes\\directory\\Background\\shell\\Quarnel\\command", u"@"),
            u"\"/opt/quarnel/bin/quarnel\" \"%W\"");
  EXPECT_EQ(store.ReadString(u"Software\\Classes\\Drive\\shell\\Quarnel", u"Icon"),
            u"\"/opt/quarnel/bin/quarnel\", 0");
  EXPECT_EQ(store.ReadString(u"Software\\Classes\\.MFT", u"@"), u"QuarnelMFT");
  // The store was saved, and the desktop's caches were asked to read the new files.
  TRegistryStore again(root + "/user.store");
  ASSERT_TRUE(again.Load());
  EXPECT_TRUE(again.KeyExists(u"Software\\Classes\\QuarnelMFT\\shell\\open\\command"));
  ASSERT_EQ(toolRuns.size(), 2u);
  EXPECT_EQ(toolRuns[0], (std::vector<std::string>{"update-mime-database", target.DataHome + "/mime"}));

  // A second start finds everything in place and runs nothing again.
  toolRuns.clear();
  EXPECT_TRUE(RegisterExplorerIntegration(true, target));
  EXPECT_TRUE(toolRuns.empty());
}

// The user's own choices survive registering and removing: a caption, another class for
// ".MFT", another default application for the type, a desktop entry of the same name that is
// not ours.
TEST_F(DesktopIntegration, TheUsersChoicesStay) {
  store.WriteString(u"Software\\Classes\\Folder\\shell\\Quarnel", u"@", u"Scan with Q");
  store.WriteString(u"Software\\Classes\\.mft", u"@", u"OtherTool.Dump");
  fs::create_directories(target.ConfigHome);
  std::ofstream(MimeApps()) << "[Default Applications]\napplication/x-quarnel-mft=other.desktop\n";
  ASSERT_TRUE(RegisterExplorerIntegration(true, target));
  EXPECT_EQ(store.ReadString(u"Software\\Classes\\Folder\\shell\\Quarnel", u"@"), u"Scan with Q");
  EXPECT_EQ(store.ReadString(u"Software\\Classes\\.MFT", u"@"), u"OtherTool.Dump");
  EXPECT_EQ(Read(MimeApps()), "[Default Applications]\napplication/x-quarnel-mft=other.desktop\n");

  ASSERT_TRUE(RegisterExplorerIntegration(false, target));
  EXPECT_EQ(store.ReadString(u"Software\\Classes\\.MFT", u"@"), u"OtherTool.Dump");
  EXPECT_FALSE(store.KeyExists(u"Software\\Classes\\Folder\\shell\\Quarnel"));
  EXPECT_EQ(Read(MimeApps()), "[Default Applications]\napplication/x-quarnel-mft=other.desktop\n");

  // An entry named like ours but written by someone else is left alone.
  std::ofstream(Entry()) << "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n";
  ASSERT_TRUE(RegisterExplorerIntegration(false, target));
  EXPECT_NE(Read(Entry()).find("Name=Mine"), std::string::npos);
}

TEST_F(DesktopIntegration, RemovingTwiceSucceeds) {
  ASSERT_TRUE(RegisterExplorerIntegration(true, target));
  // Other defaults in the same list stay.
  std::ofstream(MimeApps(), std::ios::app) << "text/plain=gedit.desktop\n";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> errors;
    EXPECT_TRUE(RegisterExplorerIntegration(false, target, &errors)) << (errors.empty() ? "" : errors[0]);
    EXPECT_FALSE(fs::exists(Entry()));
    EXPECT_FALSE(fs::exists(Package()));
    EXPECT_FALSE(store.KeyExists(u"Software\\Classes\\QuarnelMFT"));
    EXPECT_FALSE(store.KeyExists(u"Software\\Classes\\.MFT"));
    EXPECT_EQ(Read(MimeApps()), "[Default Applications]\ntext/plain=gedit.desktop\n");
  }
  // Removing from a home that never had it writes nothing at all.
  TearDown();
  SetUp();
  EXPECT_TRUE(RegisterExplorerIntegration(false, target));
  EXPECT_FALSE(fs::exists(root + "/user.store"));
  EXPECT_FALSE(fs::exists(MimeApps()));
}

TEST_F(DesktopIntegration, AFolderThatCannotBeWrittenIsAFailure) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  fs::create_directories(target.DataHome);
  ::chmod(target.DataHome.c_str(), 0500);
  std::vector<std::string> errors;
  EXPECT_FALSE(RegisterExplorerIntegration(true, target, &errors));
  EXPECT_FALSE(errors.empty());
  ::chmod(target.DataHome.c_str(), 0700);
}

// The Exec argument by the Desktop Entry rules: quoted, the reserved characters escaped with a
// backslash inside the quotes, "%" doubled, then every backslash doubled for the key file.
TEST(DesktopExecArgument, QuotesAndEscapes) {
  const struct {
    std::string path, want;
  } cases[] = {
      {"/usr/bin/quarnel", "\"/usr/bin/quarnel\""},
      {"/opt/my apps/quarnel", "\"/opt/my apps/quarnel\""},
      {"/opt/say \"hi\"/q", "\"/opt/say \\\\\"hi\\\\\"/q\""},
      {"/opt/100%/q", "\"/opt/100%%/q\""},
      {"/opt/$HOME/q", "\"/opt/\\\\$HOME/q\""},
      {"/opt/back\\slash/q", "\"/opt/back\\\\\\\\slash/q\""},
      {"/opt/`tick`/q", "\"/opt/\\\\`tick\\\\`/q\""},
      {"/opt/it's/q", "\"/opt/it's/q\""},
      {"/opt/new\nline/q", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopExecArgument(c.path), c.want) << c.path;
}

// The written entry passes the desktop's own checker, with an awkward program path, and the
// shared MIME database takes the package.
TEST_F(DesktopIntegration, TheDesktopsToolsAcceptWhatIsWritten) {
  target.ProgramPath = "/opt/my $apps/100% \"q\"/quarnel";
  target.RunTool = CurrentDesktopIntegrationTarget(nullptr).RunTool;
  std::vector<std::string> errors;
  if (!HaveTool("update-mime-database")) GTEST_SKIP() << "update-mime-database is not installed";
  ASSERT_TRUE(RegisterExplorerIntegration(true, target, &errors)) << (errors.empty() ? "" : errors[0]);
  EXPECT_TRUE(fs::exists(target.DataHome + "/mime/globs2"));
  EXPECT_NE(Read(target.DataHome + "/mime/globs2").find("application/x-quarnel-mft:*.mft"), std::string::npos);
  if (HaveTool("desktop-file-validate")) {
    const std::string command = "desktop-file-validate '" + Entry() + "' 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    EXPECT_EQ(::pclose(p), 0) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
  }
}

}  // namespace

}  // namespace quarnel::platform
