/*
 * Holds the shared folding table and the comparisons that go through it. The table is first built
 * during static initialisation, and later replacements are prepared in a local copy and assigned
 * whole. Comparisons read it without a lock, so no replacement may overlap them.
 */
#include "engine/UpcaseTable.h"

#include <fstream>
#include <vector>

namespace quarnel::engine {

platform::TCaseTable UpcaseTable = [] {
  platform::TCaseTable t;
  platform::BuildUpperCaseTable(t);
  platform::FoldAccents(t);
  return t;
}();

void InitializeUpcaseTable(const std::string& programFolder) {
  std::ifstream in(programFolder + "/upcase.dat", std::ios::binary | std::ios::ate);
  // The stream was opened at its end, so tellg() gives the file's size; a wrong size or failed
  // read falls through to the built table.
  if (in && in.tellg() == std::streamoff(131072)) {
    std::vector<uint8_t> bytes(131072);
    in.seekg(0);
    if (in.read(reinterpret_cast<char*>(bytes.data()), bytes.size()) && ReplaceUpcaseTable(bytes)) return;
  }
  platform::TCaseTable t;
  platform::BuildUpperCaseTable(t);
  platform::FoldAccents(t);
  UpcaseTable = t;
}

bool ReplaceUpcaseTable(std::span<const uint8_t> bytes) {
  if (bytes.size() < 131072) return false;
  platform::TCaseTable t;
  // The low byte comes first: 0x41, 0x00 gives 0x0041.
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  platform::FoldAccents(t);
  UpcaseTable = t;
  return true;
}

int UpcaseCompare(const char16_t* a, const char16_t* b) {
  if (!a) return b ? -1 : 0;
  if (!b) return 1;
  for (;; ++a, ++b) {
    const int d = int(UpcaseTable[*a]) - int(UpcaseTable[*b]);
    if (d != 0) return d;
    if (*a == 0) return 0;
  }
}

int UpcaseCompare(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int d = int(UpcaseTable[a[i]]) - int(UpcaseTable[b[i]]);
    if (d != 0) return d;
  }
  // The shorter name meets its terminating 0 first.
  if (a.size() == b.size()) return 0;
  // With "c" folded to "C" (67), "ab" against "abc" gives -67.
  return a.size() < b.size() ? -int(UpcaseTable[b[n]]) : int(UpcaseTable[a[n]]);
}

void UpcaseString(std::u16string& s) {
  for (auto& u : s) u = UpcaseTable[u];
}

}  // namespace quarnel::engine
