// A source named by path that is no file (a named pipe, a socket, a device, a folder) is
// refused at once with a message saying what it is, by every reader that opens a file:
// none may wait on it.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/EngineError.h"
#include "engine/TNTFS_FILES.h"
#include "tests/platform/TempDir.h"

using namespace quarnel::engine;

namespace {

// The error the reader's constructor or read gives, or "" when it read.
std::string Failure(TSourceKind kind, const std::string& path) {
  TSourceDescriptor d;
  d.Kind = kind;
  d.Path = path;
  try {
    TNTFS_FILES r(d);
    r.FWalkMaxWorkers = 0;
    r.ProcessMFTRecords(u"", u"", false, false, false);
    if (r.WasError) return std::string(r.ErrorMEssage.begin(), r.ErrorMEssage.end());
    return "";
  } catch (const EEngineError& e) {
    return e.what();
  }
}

}  // namespace

TEST(SourceType, FilesThatAreNoFilesAreRefusedWithoutWaiting) {
  quarnel::test::TempDir t;
  const std::string fifo = (t / "pipe.csv"), fifoDump = (t / "pipe.mft");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(fifoDump.c_str(), 0600), 0);
  const std::string sock = (t / "sock.csv");
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string folderCsv = (t / "folder.csv");
  ASSERT_EQ(mkdir(folderCsv.c_str(), 0700), 0);
  struct Row {
    TSourceKind kind;
    std::string path;
    const char* says;
  };
  const Row rows[] = {
      {TSourceKind::Volume, fifoDump, "named pipe"},
      {TSourceKind::Dump, fifoDump, "named pipe"},
      {TSourceKind::Walk, fifo, "named pipe"},  // a CSV import by its name
      {TSourceKind::Walk, sock, "socket"},
      {TSourceKind::Dump, sock, "socket"},
      {TSourceKind::Volume, "/dev/null", "character device"},
      {TSourceKind::Walk, folderCsv, "folder"},
      {TSourceKind::Dump, (t / "missing.mft"), "No such file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const std::string error = Failure(row.kind, row.path);
    EXPECT_NE(error.find(row.says), std::string::npos) << error;
  }
  close(s);
}
