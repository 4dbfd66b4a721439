// Translation catalogues come from disk: any bytes must either load or be refused, never read
// outside the buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/catalogue/TMoCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto catalogue = quarnel::platform::TMoCatalogue::Parse(
      std::string_view(reinterpret_cast<const char*>(data), size), error);
  if (catalogue) {
    volatile size_t n = catalogue->Size();
    (void)n;
    (void)catalogue->Find("File");
  }
  return 0;
}
