#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/process/TNamedLock.h"

using quarnel::platform::TNamedLock;
namespace fs = std::filesystem;

namespace {

std::string MakeFolder() {
  char name[] = "/tmp/quarnel-lock-XXXXXX";
  return ::mkdtemp(name);
}

// Whether another open file description could take the lock exclusively right now.
bool FreeForExclusive(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace

TEST(NamedLock, InstancesShareItAndItIsHeldUntilReleased) {
  const std::string folder = MakeFolder();
  const std::string path = folder + "/QuarnelMutex";
  {
    TNamedLock first, second;
    ASSERT_TRUE(first.Acquire(folder, "QuarnelMutex"));
    EXPECT_TRUE(second.Acquire(folder, "QuarnelMutex"));  // a second instance runs as well
    EXPECT_FALSE(FreeForExclusive(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    first.Release();
    EXPECT_FALSE(FreeForExclusive(path));  // still held by the second
  }
  EXPECT_TRUE(FreeForExclusive(path));
  fs::remove_all(folder);
}

TEST(NamedLock, RefusesWhatItCannotTakeSafely) {
  const std::string folder = MakeFolder();
  TNamedLock lock;
  std::string why;
  EXPECT_FALSE(lock.Acquire("", "QuarnelMutex", &why));
  EXPECT_FALSE(why.empty());
  // Someone else's link in the runtime folder is not followed.
  fs::create_symlink(folder + "/elsewhere", folder + "/QuarnelMutex");
  EXPECT_FALSE(lock.Acquire(folder, "QuarnelMutex", &why));
  EXPECT_FALSE(fs::exists(folder + "/elsewhere"));
  EXPECT_FALSE(lock.Held());
  EXPECT_FALSE(lock.Acquire(folder + "/missing", "QuarnelMutex"));
  fs::remove_all(folder);
}
