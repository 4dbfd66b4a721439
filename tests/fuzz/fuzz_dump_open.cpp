// Opens and reads a dump: the trailer (both forms, or none), the body, and whatever the file
// really is (an image picked as a dump, a file that is neither). The input either is the
// file, or is laid over a real dump as patches and may cut it short.

#include <cstdint>
#include <memory>
#include <sstream>

#include "platform/volume/TMemoryVolume.h"
#include "tests/fuzz/FuzzImage.h"

using namespace quarnel::engine;

namespace {

const std::vector<uint8_t>& RealDump() {
  static const std::vector<uint8_t> dump = [] {
    TSourceDescriptor d;
    d.Kind = TSourceKind::Volume;
    d.Path = "fuzz.img";
    TNTFS_FILES writer(d, std::make_unique<quarnel::platform::TMemoryVolume>(quarnel::fuzz::RealImage()));
    std::ostringstream out;
    if (!writer.SaveFileToStream(*writer.GetMFTRecord(), out, true).empty()) std::abort();
    const std::string s = out.str();
    return std::vector<uint8_t>(s.begin(), s.end());
  }();
  return dump;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t mode = data[0];
  const size_t cut = data[1] | (data[2] << 8);
  data += 3;
  size -= 3;
  std::vector<uint8_t> bytes;
  if (mode & 1) {
    bytes.assign(data, data + size);
  } else {
    bytes = RealDump();
    // Patches anywhere, the trailer included.
    const uint8_t* p = data;
    size_t left = size;
    quarnel::fuzz::LayPatches(bytes, p, left);
    if (mode & 2) bytes.resize(std::min(bytes.size(), cut * 64));
  }
  quarnel::fuzz::ReadWhole(TSourceKind::Dump, std::move(bytes));
  return 0;
}
