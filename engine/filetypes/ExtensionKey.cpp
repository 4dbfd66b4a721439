/*
 * Lower-cases names through one table that covers all 65536 UTF-16 units. BuildLowerTable fills it
 * from a fixed locale and LowerTable keeps it; the exported functions cut the name at its last dot
 * and look each unit up.
 */
#include "engine/filetypes/ExtensionKey.h"

#include <locale.h>

#include <array>
#include <clocale>
#include <cwctype>

namespace quarnel::engine {

namespace {

using TLowerTable = std::array<char16_t, 65536>;

TLowerTable BuildLowerTable() {
  TLowerTable table{};
  // A fixed locale, so keys do not depend on the user's LC_CTYPE.
  locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  for (unsigned u = 0; u < table.size(); ++u) {
    char16_t low = static_cast<char16_t>(u);
    if (loc && (u < 0xD800 || u > 0xDFFF)) {
      const wint_t w = towlower_l(static_cast<wint_t>(u), loc);
      // A surrogate half, or a result that needs two units, keeps its own value, so lengths stay
      // the same.
      if (w <= 0xFFFF && (w < 0xD800 || w > 0xDFFF)) low = static_cast<char16_t>(w);
    } else if (!loc && u >= 'A' && u <= 'Z') {
      low = static_cast<char16_t>(u + 32);
    }
    table[u] = low;
  }
  if (loc) freelocale(loc);
  return table;
}

const TLowerTable& LowerTable() {
  // Built on first use; the language lets one thread build it while others wait.
  static const TLowerTable table = BuildLowerTable();
  return table;
}

}  // namespace

std::u16string LowerCaseUnits(std::u16string_view text) {
  const TLowerTable& table = LowerTable();
  std::u16string out(text);
  for (char16_t& u : out) u = table[u];
  return out;
}

std::u16string LowerExtension(std::u16string_view name) {
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  return LowerCaseUnits(name.substr(dot));
}

std::u16string ExtensionKey(std::u16string_view name) {
  const size_t dot = name.rfind(u'.');
  // The dot counts: fourteen units after it still give a key, fifteen give none.
  if (dot == std::u16string_view::npos || name.size() - dot > kMaxExtKeyLength) return {};
  return LowerCaseUnits(name.substr(dot));
}

std::u16string_view ExtensionKeyInto(std::u16string_view name, char16_t* buffer) {
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos || name.size() - dot > kMaxExtKeyLength) return {};
  const TLowerTable& table = LowerTable();
  const size_t n = name.size() - dot;
  for (size_t i = 0; i < n; ++i) buffer[i] = table[name[dot + i]];
  return {buffer, n};
}

}  // namespace quarnel::engine
