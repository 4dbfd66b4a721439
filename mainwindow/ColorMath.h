#pragma once
// Colour values as the settings and the drawing code keep them: TColor is 0x00BBGGRR (blue in
// the high byte, red in the low byte), the form the stored palettes and the design colours
// use. QtColor.h converts to and from QColor; nothing else should pick the bytes apart.
//
// The HLS form is the one of the system colour dialog: hue, luminance and saturation each
// 0 to 240. Pure functions.

#include <cstdint>

namespace quarnel::mainwindow {

using TColor = uint32_t;

constexpr TColor RGBToColor(uint8_t r, uint8_t g, uint8_t b) {
  return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
constexpr uint8_t ColorRed(TColor c) { return uint8_t(c & 0xFF); }
constexpr uint8_t ColorGreen(TColor c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t ColorBlue(TColor c) { return uint8_t((c >> 16) & 0xFF); }

struct THLS {
  int Hue = 0;         // 0..240; 160 for greys, where it has no meaning
  int Luminance = 0;   // 0..240
  int Saturation = 0;  // 0..240
};

THLS ColorToHLS(TColor color);
// Luminance may exceed 240 (the lighten routines do that on purpose): every channel is
// clamped to 0..255 after rounding.
TColor HLSToColor(const THLS& hls);

// Luminance times 1.25, truncated, capped at 255.
TColor LightenColor(TColor color);
// Luminance times factor, truncated, raised to 0 when negative; no upper cap.
TColor ScaleColorLuminance(TColor color, double factor);

}  // namespace quarnel::mainwindow
