/*
 * Converts packed colours to hue, luminance and saturation and back, and changes a colour's
 * brightness through luminance alone. The way in works in rounded integers and the way back in
 * doubles, so a round trip may shift a channel slightly. Both luminance routines run through the
 * two conversions and rely on the final channel clamp when luminance passes the scale.
 */
#include "mainwindow/ColorMath.h"

#include <algorithm>
#include <cmath>

namespace quarnel::mainwindow {

namespace {

constexpr int kHLSMax = 240;

// Channel value (on the 0..240 scale) of one third of the hue circle.
double HueToValue(double m1, double m2, double hue) {
  // Callers pass the hue plus or minus 80, so for a hue in 0..240 one wrap is enough.
  if (hue < 0) hue += kHLSMax;
  if (hue > kHLSMax) hue -= kHLSMax;
  if (hue < kHLSMax / 6.0) return m1 + (m2 - m1) * hue / (kHLSMax / 6.0);
  if (hue < kHLSMax / 2.0) return m2;
  if (hue < kHLSMax * 2.0 / 3.0) return m1 + (m2 - m1) * (kHLSMax * 2.0 / 3.0 - hue) / (kHLSMax / 6.0);
  return m1;
}

uint8_t ToChannel(double value240) {
  const double v = std::round(value240 * 255.0 / kHLSMax);
  return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

}  // namespace

THLS ColorToHLS(TColor color) {
  const int r = ColorRed(color), g = ColorGreen(color), b = ColorBlue(color);
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  THLS hls;
  hls.Luminance = ((mx + mn) * kHLSMax + 255) / 510;
  if (mx == mn) {
    hls.Hue = kHLSMax * 2 / 3;
    return hls;
  }
  const int delta = mx - mn, sum = mx + mn;
  // Unequal channels keep sum within 1..509, so neither divisor can be zero.
  if (hls.Luminance <= kHLSMax / 2)
    hls.Saturation = (delta * kHLSMax + sum / 2) / sum;
  else
    hls.Saturation = (delta * kHLSMax + (510 - sum) / 2) / (510 - sum);
  // Distance of each channel from the maximum, in sixths of the hue circle.
  const auto dist = [&](int c) { return ((mx - c) * (kHLSMax / 6) + delta / 2) / delta; };
  int hue;
  if (r == mx)
    hue = dist(b) - dist(g);
  else if (g == mx)
    hue = kHLSMax / 3 + dist(r) - dist(b);
  else
    hue = kHLSMax * 2 / 3 + dist(g) - dist(r);
  // Only the red branch can go below zero: magenta has dist(b) 0 and dist(g) 40, and the -40 wraps
  // to 200.
  if (hue < 0) hue += kHLSMax;
  if (hue > kHLSMax) hue -= kHLSMax;
  hls.Hue = hue;
  return hls;
}

TColor HLSToColor(const THLS& hls) {
  const double l = hls.Luminance, s = hls.Saturation, h = hls.Hue;
  if (hls.Saturation == 0) {
    const uint8_t grey = ToChannel(l);
    return RGBToColor(grey, grey, grey);
  }
  const double m2 = l <= kHLSMax / 2 ? l * (kHLSMax + s) / kHLSMax : l + s - l * s / kHLSMax;
  const double m1 = 2 * l - m2;
  return RGBToColor(ToChannel(HueToValue(m1, m2, h + kHLSMax / 3.0)), ToChannel(HueToValue(m1, m2, h)),
                    ToChannel(HueToValue(m1, m2, h - kHLSMax / 3.0)));
}

TColor LightenColor(TColor color) {
  THLS hls = ColorToHLS(color);
  // Pure red goes from luminance 120 to 150 and comes back as 255, 64, 64.
  hls.Luminance = std::min(static_cast<int>(hls.Luminance * 1.25), 255);
  return HLSToColor(hls);
}

TColor ScaleColorLuminance(TColor color, double factor) {
  THLS hls = ColorToHLS(color);
  const double scaled = hls.Luminance * factor;
  // Not a number or huge factors: the form's floating-point exceptions are masked, so the
  // arithmetic goes on; keep the integer conversion defined.
  int l = 0;
  // NaN fails the comparison and leaves 0; the cap keeps the cast within int.
  if (scaled > 0) l = scaled >= 1e6 ? 1000000 : static_cast<int>(scaled);
  hls.Luminance = l;
  return HLSToColor(hls);
}

}  // namespace quarnel::mainwindow
