/*
 * Shades rectangles of a 24-bit image as pillows. RidgeStep adds a parabola per axis to the
 * surface's coefficients, so it runs for the enclosing levels before the surface is drawn.
 * DrawCushion hands the whole image height to DrawCushionRows, which turns the surface's slopes
 * into a normal, lights it and writes the bytes.
 */
#include "engine/treemap/Cushion.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quarnel::engine {

namespace {

// Trunc toward zero, saturated far beyond any image so later arithmetic cannot overflow.
int64_t TruncToInt(double v) {
  constexpr double kLimit = 4.0e18;
  if (v >= kLimit) return int64_t(kLimit);
  if (v <= -kLimit) return -int64_t(kLimit);
  return static_cast<int64_t>(v);
}

// Trunc(k * I) limited to 0..255; not-a-number gives 0.
uint8_t Channel(uint8_t k, float intensity) {
  const float v = float(k) * intensity;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

}  // namespace

TCushionLight TCushionLight::Normal() {
  TCushionLight l;
  // Divided in double and rounded once, so the vector is the nearest single to the true one.
  const double len = std::sqrt(102.0);
  l.Lx = float(-1.0 / len);
  l.Ly = float(-1.0 / len);
  l.Lz = float(10.0 / len);
  l.Is = 1.0f - l.Ia;
  return l;
}

// With no ambient part and both weight and gain at 1, the intensity equals c, so a channel k
// becomes Trunc(k * c).
TCushionLight TCushionLight::Grey() const {
  TCushionLight l = *this;
  l.Ia = 0.0f;
  l.GainNumerator = 1.0f;
  l.GainDenominator = 1.0f;
  l.Is = 1.0f;
  return l;
}

void RidgeStep(TCushionSurface& s, float h, const TctRectangle& r) {
  if (TruncToInt(double(r.x2 - r.x1)) != 0) {
    // For h = 0.18 over 0..100, g is 0.0072: LinearX grows by 0.72 and QuadraticX falls by 0.0072,
    // so the added slope 0.72 - 0.0144 x is zero at 50.
    const float g = h * 4.0f / (r.x2 - r.x1);
    s.LinearX = s.LinearX + g * (r.x2 + r.x1);
    s.QuadraticX = s.QuadraticX - g;
  }
  if (TruncToInt(double(r.y2 - r.y1)) != 0) {
    const float g = h * 4.0f / (r.y2 - r.y1);
    s.LinearY = s.LinearY + g * (r.y2 + r.y1);
    s.QuadraticY = s.QuadraticY - g;
  }
}

float FastInverseSqrt(float q) {
  // The shift halves the exponent and the subtraction negates it, giving a first guess of about
  // 0.9662 for q = 1. The caller's q is 1 plus two squares, so it is not zero or negative.
  const uint32_t i = 0x5F3759DFu - (std::bit_cast<uint32_t>(q) >> 1);
  const double y0 = double(std::bit_cast<float>(i));
  return float(y0 * (1.5 - double(q) * 0.5 * y0 * y0));
}

void DrawCushion(const TBgrImage& image, const TctRectangle& r, const TCushionSurface& s, uint32_t color,
                 const TCushionLight& light) {
  DrawCushionRows(image, r, s, color, light, 0, image.Height);
}

void DrawCushionRows(const TBgrImage& image, const TctRectangle& r, const TCushionSurface& s, uint32_t color,
                     const TCushionLight& light, int rowBegin, int rowEnd) {
  if (!std::isfinite(r.x1) || !std::isfinite(r.x2) || !std::isfinite(r.y1) || !std::isfinite(r.y2)) return;
  // Edges 10 and 20 give columns 10 to 19; a neighbour whose x1 is 20 starts at column 20, so the
  // two do not overlap.
  const int64_t xs = TruncToInt(double(r.x1) + 0.5);
  const int64_t xe = TruncToInt(double(r.x2) - 0.5);
  const int64_t ys = TruncToInt(double(r.y1) + 0.5);
  const int64_t ye = TruncToInt(double(r.y2) - 0.5);
  if (xs > xe || ys > ye || !image.Bits) return;
  // Rows and columns beyond the image are never written, and need not be computed either.
  const int64_t yFirst = std::max<int64_t>(ys, std::max(rowBegin, 0));
  const int64_t yLast = std::min<int64_t>(ye, int64_t(std::min(rowEnd, image.Height)) - 1);
  const int64_t xLast = std::min<int64_t>(xe, int64_t(image.Width) - 1);

  const uint8_t red = color & 0xFF, green = (color >> 8) & 0xFF, blue = (color >> 16) & 0xFF;
  const float gain = light.GainNumerator / light.GainDenominator;
  // Differences above 4 mean at least 6 rows and 6 columns; smaller cushions keep their edges
  // undimmed.
  const float e = (ye - ys > 4 && xe - xs > 4) ? kEdgeDarkening : 1.0f;

  for (int64_t y = yFirst; y <= yLast; ++y) {
    // The normal is the negated slopes at the pixel's centre with z = 1; the row's share is
    // computed once here.
    const float ny = float(-(2.0 * double(s.QuadraticY) * (double(y) + 0.5) + double(s.LinearY)));
    const float E = ny * ny + 1.0f;
    const float Fy = ny * light.Ly + light.Lz;
    uint8_t* row = image.Bits + y * image.Stride;
    // Columns left of the image are skipped in the same pairing the fast copy uses, so a
    // clipped rectangle shows the pixels an unclipped one would.
    int64_t x = xs;
    // From xs = -5 this starts at -1, which is still a computed column, and its copy lands in
    // column 0.
    if (x < 0) x += (-x / 2) * 2;
    while (x <= xLast) {
      float c;
      if (light.GradientEnabled) {
        const float nx = float(-(2.0 * double(s.QuadraticX) * (double(x) + 0.5) + double(s.LinearX)));
        const float q = nx * nx + E;
        const float rs = FastInverseSqrt(q);
        c = (nx * light.Lx + Fy) * rs;
        if (c > 1.0f) c = 1.0f;
      } else {
        c = kFlatIntensity;
      }
      if (x == xe || y == ye) c = c * e;
      const float I = (light.Is * c + light.Ia) * gain;
      const uint8_t b = Channel(blue, I), g = Channel(green, I), rd = Channel(red, I);
      if (x >= 0) {
        uint8_t* p = row + x * 3;
        p[0] = b;
        p[1] = g;
        p[2] = rd;
      }
      ++x;
      // Column xe is left out of the copying, so it is computed itself and gets its own edge
      // darkening.
      if (light.FastDraw && x < xe) {
        if (x >= 0 && x <= xLast) {
          uint8_t* p = row + x * 3;
          p[0] = b;
          p[1] = g;
          p[2] = rd;
        }
        ++x;
      }
    }
  }
}

}  // namespace quarnel::engine
