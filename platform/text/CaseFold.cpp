/*
 * Fills a table indexed by code unit, then reduces it to a search fold. BuildUpperCaseTable has to
 * run first, since FoldAccents works on the entries it finds: "é" becomes "É" in the first step
 * and "e" in the second.
 */
#include "platform/text/CaseFold.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <string_view>

namespace quarnel::platform {

namespace {

constexpr std::u16string_view kAccented =
    u"àáâãäçèéêëìíîïñòóôõöùúûüýÿÀÁÂÃÄÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝ";
constexpr std::u16string_view kBase = u"aaaaaceeeeiiiinooooouuuuyyaaaaaceeeeiiiinooooouuuuy";
// Letters pair up by position, so a letter added to one string needs its partner in the other.
static_assert(kAccented.size() == 51 && kBase.size() == 51);
constexpr bool AllInLatin1Letters() {
  for (char16_t c : kAccented)
    if (c < 0xC0 || c > 0xFF) return false;
  return true;
}
static_assert(AllInLatin1Letters());

}  // namespace

void BuildUpperCaseTable(TCaseTable& table) {
  // A fixed locale, so the table does not depend on the user's LC_CTYPE.
  locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  // A char16_t counter would wrap to 0 after 65535 and never end the loop.
  for (unsigned u = 0; u < table.size(); ++u) {
    char16_t up = static_cast<char16_t>(u);
    if (loc && (u < 0xD800 || u > 0xDFFF)) {
      const wint_t w = towupper_l(static_cast<wint_t>(u), loc);
      if (w <= 0xFFFF && (w < 0xD800 || w > 0xDFFF)) up = static_cast<char16_t>(w);
    } else if (!loc && u >= 'a' && u <= 'z') {
      up = static_cast<char16_t>(u - 32);
    }
    table[u] = up;
  }
  if (loc) freelocale(loc);
}

void FoldAccents(TCaseTable& table) {
  for (auto& entry : table) {
    // Every accented letter lies in U+00C0..U+00FF: the search is only for those.
    if (entry < 0xC0 || entry > 0xFF) continue;
    const auto pos = kAccented.find(entry);
    if (pos != std::u16string_view::npos) entry = kBase[pos];
  }
  // Runs last because the first step left capitals in these entries.
  for (char16_t c = 'a'; c <= 'z'; ++c) table[c] = c;
  for (char16_t c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<char16_t>(c + 32);
}

}  // namespace quarnel::platform
