// quarnel-open-device DEVICE: run as root through pkexec, opens DEVICE read-only and hands the
// descriptor back over its standard output, which must be a Unix socket. It opens only block
// devices below /dev that hold an NTFS volume, and nothing is written anywhere.
//
// Exit codes: 0 handed over, 2 called wrongly, 3 not a block device, 4 no NTFS volume,
// 5 cannot open or hand over.

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

int main(int argc, char** argv) {
  struct stat st {};
  if (argc != 2 || argv[1][0] != '/' || fstat(STDOUT_FILENO, &st) != 0 || !S_ISSOCK(st.st_mode)) return 2;
  char real[PATH_MAX];
  if (!realpath(argv[1], real) || std::strncmp(real, "/dev/", 5) != 0) return 3;
  const int fd = open(real, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 5;
  if (fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) return 3;
  unsigned char boot[512];
  if (pread(fd, boot, sizeof boot, 0) != static_cast<ssize_t>(sizeof boot) ||
      std::memcmp(boot + 3, "NTFS    ", 8) != 0)
    return 4;

  char byte = 0;
  iovec iov{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  return sendmsg(STDOUT_FILENO, &msg, MSG_NOSIGNAL) == 1 ? 0 : 5;
}
