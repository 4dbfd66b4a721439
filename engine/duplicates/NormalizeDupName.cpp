#include "engine/duplicates/NormalizeDupName.h"

#include <cstdint>

#include "platform/text/FoldTable.h"

namespace quarnel::engine {

namespace {

// Whether text is a decimal number above 0 that fits 31 bits (a longer run of digits is no
// number the copying programs write).
bool IsCopyNumber(std::u16string_view text) {
  if (text.empty()) return false;
  int64_t n = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    n = n * 10 + (c - u'0');
    if (n > INT32_MAX) return false;
  }
  return n > 0;
}

}  // namespace

void AppendNormalizedDupName(std::u16string_view name, std::u16string& out) {
  const size_t base = out.size();
  for (char16_t c : name) out.push_back(platform::FoldTable[c]);
  // A name whose only "." is its first character is all extension.
  const size_t dot = std::u16string_view(out).substr(base).rfind(u'.');
  const size_t stemEnd = dot == std::u16string_view::npos ? out.size() : base + dot;
  const std::u16string ext = out.substr(stemEnd);
  out.resize(stemEnd);

  std::u16string_view stem = std::u16string_view(out).substr(base);
  if (stem.size() > 3 && stem.back() == u')') {
    for (size_t open = stem.rfind(u" ("); open != std::u16string_view::npos;
         open = open == 0 ? std::u16string_view::npos : stem.rfind(u" (", open - 1)) {
      if (IsCopyNumber(stem.substr(open + 2, stem.size() - 1 - (open + 2)))) {
        out.resize(base + open);
        break;
      }
    }
  }
  stem = std::u16string_view(out).substr(base);
  // Compared folded: the stem already is, and the fold keeps these units.
  static constexpr std::u16string_view kCopy = u" - copy";
  if (stem.ends_with(kCopy)) out.resize(out.size() - kCopy.size());
  out += ext;
}

std::u16string NormalizeDupName(std::u16string_view name) {
  std::u16string out;
  out.reserve(name.size());
  AppendNormalizedDupName(name, out);
  return out;
}

}  // namespace quarnel::engine
