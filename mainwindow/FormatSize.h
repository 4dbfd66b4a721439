#pragma once
// Display texts shared by the views, the drive header and the exports: byte counts in the
// chosen unit, attribute letters, and the extension test of the type-name look-ups.
// Pure functions (Qt Core only); GUI thread or any thread that brings its own locale.

#include <QLocale>
#include <QString>
#include <QStringView>
#include <cstdint>

namespace quarnel::mainwindow {

// The display unit of sizes, chosen by the six Display actions. Units are powers of two.
enum class TDisplayUnit { Dynamic, Bytes, KB, MB, GB, TB };

// decimals: the TreeDecimals setting (0 to 4; other values are clamped). Numbers carry the
// locale's group and decimal separators; unit names go through the translation lookup.
// Bytes display is exact for every 64-bit count.
QString FormatSize(uint64_t count, TDisplayUnit unit, int decimals, const QLocale& locale = QLocale());

// "R", "H", "S", "A", "D", "C" for the bits 0x1, 0x2, 0x4, 0x20, 0x40, 0x800, in that order.
QString GetAttributeLetters(uint32_t attributes);

// Worth a shell look-up: 1 to 15 UTF-16 units.
bool IsValidExtension(QStringView extension);

// True when a code unit lies in an Arabic block or its presentation forms.
bool ContainsArabicScript(QStringView text);

}  // namespace quarnel::mainwindow
