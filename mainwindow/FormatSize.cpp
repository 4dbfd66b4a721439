/*
 * Turns byte counts, attribute bits and text into what the views show or test, with no state kept
 * between calls. FormatSize picks a unit and leaves the scaling to InUnit, except for plain byte
 * counts, which it formats itself as integers. The other functions stand alone.
 */
#include "mainwindow/FormatSize.h"

#include <algorithm>

#include "mainwindow/Translate.h"

namespace quarnel::mainwindow {

namespace {

QString InUnit(uint64_t count, int shift, const char* unitName, int decimals, const QLocale& locale) {
  // Unsigned to double first, so counts of 2^63 and above stay positive.
  const double value = static_cast<double>(count) / static_cast<double>(uint64_t(1) << shift);
  return locale.toString(value, 'f', decimals) + u' ' + Translate(unitName);
}

}  // namespace

QString FormatSize(uint64_t count, TDisplayUnit unit, int decimals, const QLocale& locale) {
  decimals = std::clamp(decimals, 0, 4);
  const bool dynamic = unit == TDisplayUnit::Dynamic;
  // The tests run from the largest unit down, so a dynamic count stops at the first threshold it
  // reaches: 1536 fails 2^40, 2^30 and 2^20, passes 2^10 and shows as 1.5 KB with one decimal. A
  // fixed unit matches whatever the count.
  if ((dynamic && count >= (uint64_t(1) << 40)) || unit == TDisplayUnit::TB)
    return InUnit(count, 40, "TB", decimals, locale);
  if ((dynamic && count >= (uint64_t(1) << 30)) || unit == TDisplayUnit::GB)
    return InUnit(count, 30, "GB", decimals, locale);
  if ((dynamic && count >= (uint64_t(1) << 20)) || unit == TDisplayUnit::MB)
    return InUnit(count, 20, "MB", decimals, locale);
  if ((dynamic && count >= (uint64_t(1) << 10)) || unit == TDisplayUnit::KB)
    return InUnit(count, 10, "KB", decimals, locale);
  // Reached only for Bytes, or for Dynamic below 1024; zero carries no unit word in either case.
  if (count == 0) return QStringLiteral("0");
  // Integer formatting, so the exact count shows even above 2^53.
  const QString number = locale.toString(static_cast<qulonglong>(count));
  if (unit == TDisplayUnit::Bytes) return number;
  return number + u' ' + Translate("bytes");
}

QString GetAttributeLetters(uint32_t attributes) {
  struct Letter {
    uint32_t bit;
    char16_t letter;
  };
  static constexpr Letter letters[] = {{0x1, u'R'},  {0x2, u'H'},  {0x4, u'S'},
                                       {0x20, u'A'}, {0x40, u'D'}, {0x800, u'C'}};
  QString result;
  for (const auto& l : letters)
    if (attributes & l.bit) result += QChar(l.letter);
  return result;
}

bool IsValidExtension(QStringView extension) { return !extension.isEmpty() && extension.size() < 16; }

bool ContainsArabicScript(QStringView text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) || (u >= 0xFB50 && u <= 0xFC3F) ||
        (u >= 0xFE70 && u <= 0xFEFC))
      return true;
  }
  return false;
}

}  // namespace quarnel::mainwindow
