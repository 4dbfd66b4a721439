// Opens a whole volume (boot sector, $MFT extents and pieces, attribute lists, $UpCase,
// $Bitmap) and reads it, over a real image with the fuzz bytes laid over it: nothing may read
// outside the volume, loop without end or fail other than with an error.

#include <cstdint>
#include <memory>

#include "tests/fuzz/FuzzImage.h"

using namespace quarnel::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes = quarnel::fuzz::RealImage();
  quarnel::fuzz::LayPatches(bytes, data, size);
  quarnel::fuzz::ReadWhole(TSourceKind::Volume, std::move(bytes));
  return 0;
}
