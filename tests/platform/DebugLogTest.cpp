/*
 * Checks the debug log through the files and flags it leaves behind. The fixture points
 * XDG_CONFIG_HOME at a path of its own for each process and test, and only then initialises the
 * log. Each test switches logging itself, and the teardown turns it off before deleting the
 * folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/DebugLog.h"

using namespace quarnel::platform;
namespace fs = std::filesystem;

namespace {

struct DebugLogFixture : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("quarnel-log-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    DebugLogInitialize();
  }
  void TearDown() override {
    SetDebugEnabled(false);
    fs::remove_all(dir);
  }
};

}  // namespace

TEST_F(DebugLogFixture, OffWritesNothing) {
  SetDebugEnabled(false);
  DebugLog("ignored");
  // SetUp removed the folder, so its absence shows that a call with the log off does not even
  // create directories.
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(DebugLogFixture, LinesInCallOrderWithStampAndLevel) {
  SetDebugEnabled(true);
  DebugLog("first");
  DebugLog(u"zweite Zeile: Größe", 0);
  const std::string name = DebugLogFileName();
  EXPECT_EQ(fs::path(name).parent_path(), dir / "Quarnel3" / "DebugLogs");
  EXPECT_TRUE(fs::path(name).filename().string().starts_with("quarnellog"));
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  // "yyyymmdd hhnnss L0 message" CR LF, Windows-1252.
  ASSERT_GE(text.size(), 16u);
  EXPECT_EQ(text.substr(8, 1), " ");
  // The stamp fills offsets 0 to 14, with its inner blank at 8, so the level starts right after it
  // at 15.
  EXPECT_EQ(text.substr(15, 4), " L0 ");
  EXPECT_NE(text.find("first\r\n"), std::string::npos);
  // The literal is split because the hex escape would otherwise take in the following "e".
  EXPECT_NE(text.find("zweite Zeile: Gr\xF6\xDF" "e\r\n"), std::string::npos);
  EXPECT_LT(text.find("first"), text.find("zweite"));
}

TEST_F(DebugLogFixture, FailingWriteTurnsTheLogOffWithoutRaising) {
  // A file where the folder should be: the log cannot be created.
  fs::create_directories(dir / "Quarnel3");
  std::ofstream(dir / "Quarnel3" / "DebugLogs") << "x";
  DebugLogInitialize();
  SetDebugEnabled(true);
  EXPECT_NO_THROW(DebugLog("lost"));
  EXPECT_FALSE(DebugEnabled());
}
