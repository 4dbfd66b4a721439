#pragma once
// The kernel's mount table (/proc/self/mountinfo), one entry per line:
//   id parent major:minor root mount-point options [optional fields] - fstype source super-options
// Fields escape blank, tab, newline and backslash as \ooo octal; they are decoded here.

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::platform {

struct TMountEntry {
  int mountId = 0;
  int parentId = 0;
  unsigned major = 0, minor = 0;
  std::string root;        // the folder of the file system shown at the mount point ("/" unless bound)
  std::string mountPoint;  // byte path
  std::string mountOptions;
  std::string fsType;
  std::string source;  // device path, share name or anything the file system reports
  std::string superOptions;
};

// Lines that do not have the fields above are skipped.
std::vector<TMountEntry> ParseMountInfo(std::string_view text);

std::string DecodeMountEscapes(std::string_view field);

}  // namespace quarnel::platform
