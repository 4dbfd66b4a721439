// Feeds arbitrary text to the CSV/TSV import, then rolls the result up and builds every
// record's path: no field, quote or path shape may read outside the line or loop.

#include <cstdint>
#include <sstream>
#include <string>

#include "engine/TNTFS_FILES.h"

using namespace quarnel::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the separator and whether the result has file rows for the roll-up.
  const bool tsv = data[0] & 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto reader = TNTFS_FILES::CreateSlow(tsv ? u"fuzz.tsv" : u"fuzz.csv");
  std::istringstream in(text);
  bool hasFiles = false;
  int64_t line = 0;
  reader->ImportCSVStream(in, tsv, text.size(), hasFiles, line);
  reader->CalculateDirSizes(true, true, hasFiles, false, false);
  size_t total = 0;
  for (PMFT_RECORD r : reader->FFileList)
    if (r) total += GetRecordPath(*r).size();
  return total == size_t(-1);
}
