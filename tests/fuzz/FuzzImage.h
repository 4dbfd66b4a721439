#pragma once
// A small real NTFS volume for the fuzz targets that open whole volumes and dumps: made once
// per process by mkntfs on a 2 MiB file (ntfs-3g's tool; the same that makes the test
// images), and the fuzz input laid over it as patches, so that mutations start from bytes a
// real formatter wrote instead of from noise.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/EngineError.h"
#include "engine/TNTFS_FILES.h"
#include "engine/UpcaseTable.h"
#include "platform/volume/TMemoryVolume.h"

namespace quarnel::fuzz {

inline const std::vector<uint8_t>& RealImage() {
  static const std::vector<uint8_t> image = [] {
    char path[] = "/tmp/quarnel-fuzz-image-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || ftruncate(fd, 2 << 20) != 0) std::abort();
    close(fd);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl("/usr/sbin/mkntfs", "mkntfs", "-F", "-f", "-q", "-s", "512", "-c", "512", "-p", "0", "-H", "0", "-S",
            "0", "-L", "fuzz", path, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.size() != (2u << 20)) {
      std::fprintf(stderr, "mkntfs could not make the fuzz image (install ntfs-3g)\n");
      std::abort();
    }
    return bytes;
  }();
  return image;
}

// Lays patches over bytes: each is a region byte (which part of the image: the first 64 KiB,
// where the boot sector and the table of a small volume lie, or anywhere), a 3-byte offset,
// a length byte and that many bytes. Returns the input left after the patches (none when
// they use it all).
inline void LayPatches(std::vector<uint8_t>& bytes, const uint8_t*& data, size_t& size, size_t maxPatches = 64) {
  for (size_t n = 0; n < maxPatches && size >= 5 && !bytes.empty(); ++n) {
    const uint32_t raw = data[1] | (data[2] << 8) | (uint32_t(data[3]) << 16);
    const size_t span = (data[0] & 1) ? bytes.size() : std::min<size_t>(bytes.size(), 64 * 1024);
    const size_t at = raw % span;
    size_t length = std::min<size_t>(data[4], size - 5);
    length = std::min(length, bytes.size() - at);
    std::memcpy(bytes.data() + at, data + 5, length);
    data += 5 + length;
    size -= 5 + length;
  }
}

// Opens a volume or dump reader over bytes and reads and rolls it up, on one thread; an
// error of the open or the read is an answer, not a finding. The engine's upper-case table
// is put back afterwards (each open may take the volume's own).
inline void ReadWhole(engine::TSourceKind kind, std::vector<uint8_t> bytes) {
  static const auto savedUpcase = engine::UpcaseTable;
  engine::TSourceDescriptor d;
  d.Kind = kind;
  d.Path = kind == engine::TSourceKind::Dump ? "fuzz.mft" : "fuzz.img";
  d.CaseInsensitive = true;
  try {
    engine::TNTFS_FILES r(d, std::make_unique<platform::TMemoryVolume>(std::move(bytes), d.Path));
    r.FMFTParseThreads = 0;
    r.ProcessMFTRecords(u"", u"", false, false, false);
    if (!r.WasError) r.CalculateDirSizes(true, false, true, false, false);
  } catch (const engine::EEngineError&) {
  }
  engine::UpcaseTable = savedUpcase;
}

}  // namespace quarnel::fuzz
