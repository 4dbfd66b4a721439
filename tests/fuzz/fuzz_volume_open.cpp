// Opens a whole volume (boot sector, $MFT extents and pieces, attribute lists, $UpCase,
// $Bitmap) and reads it, over a real image with the fuzz bytes laid over it: nothing may read
// outside the volume, loop without end or fail other than with an error.

#include <cstdint>
#include <memory>

#include "engine/EngineError.h"
#include "engine/TNTFS_FILES.h"
#include "engine/UpcaseTable.h"
#include "platform/volume/TMemoryVolume.h"
#include "tests/fuzz/FuzzImage.h"

using namespace quarnel::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto savedUpcase = UpcaseTable;
  std::vector<uint8_t> bytes = quarnel::fuzz::RealImage();
  quarnel::fuzz::LayPatches(bytes, data, size);
  TSourceDescriptor d;
  d.Kind = TSourceKind::Volume;
  d.Path = "fuzz.img";
  d.CaseInsensitive = true;
  try {
    TNTFS_FILES r(d, std::make_unique<quarnel::platform::TMemoryVolume>(std::move(bytes), "fuzz.img"));
    r.FMFTParseThreads = 0;
    r.ProcessMFTRecords(u"", u"", false, false, false);
    if (!r.WasError) r.CalculateDirSizes(true, false, true, false, false);
  } catch (const EEngineError&) {
  }
  UpcaseTable = savedUpcase;  // each open may take the volume's own table
  return 0;
}
