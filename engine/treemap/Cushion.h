#pragma once
// Cushion shading: every file of the treemap is painted as a pillow lit from the upper left,
// its height a sum of parabolic ridges, one per enclosing level. All arithmetic is single
// precision in a fixed order (the build has -ffp-contract=off), so a picture is the same bit
// for bit wherever it is drawn. Pure functions; any thread, on its own image.

#include <cstddef>
#include <cstdint>

#include "engine/treemap/TctRectangle.h"

namespace quarnel::engine {

// Height over a rectangle: QuadraticX x^2 + LinearX x + QuadraticY y^2 + LinearY y. All zero
// at the top of a drawing walk.
struct TCushionSurface {
  float LinearX = 0, QuadraticX = 0, LinearY = 0, QuadraticY = 0;
};

inline constexpr float kRidgeHeight = 0.18f;  // of the top level
inline constexpr float kRidgeDecay = 0.91f;   // per level down

// The light and its weights. The defaults are the normal look; Grey() the grey drawing's.
struct TCushionLight {
  float Lx = 0, Ly = 0, Lz = 0;  // unit vector towards the light
  float Is = 0.87f;              // diffuse weight
  float Ia = 0.13f;              // ambient light
  float GainNumerator = 0.88f;
  float GainDenominator = 0.6f;
  bool GradientEnabled = true;  // off: every pixel at the flat intensity
  bool FastDraw = true;         // every computed pixel is copied to its right neighbour
  // (-1, -1, 10) normalised, Is = 1 - Ia.
  static TCushionLight Normal();
  TCushionLight Grey() const;
};

inline constexpr float kEdgeDarkening = 0.8f;
inline constexpr float kFlatIntensity = 0.85f;

// A 24-bit image: three bytes per pixel, blue, green, red; rows Stride bytes apart. Not owned.
struct TBgrImage {
  uint8_t* Bits = nullptr;
  int Width = 0;
  int Height = 0;
  ptrdiff_t Stride = 0;
  uint8_t* Pixel(int x, int y) const { return Bits + y * Stride + ptrdiff_t(x) * 3; }
};

// Adds one ridge of height h over the rectangle: the parabola's slope is +4h at x1 and -4h
// at x2 (the same down y). A side that truncates to 0 pixels adds nothing.
void RidgeStep(TCushionSurface& s, float h, const TctRectangle& r);

// 1/sqrt(q) by the bit trick with one Newton step (0.99830717 for q = 1).
float FastInverseSqrt(float q);

// Paints the rectangle's pixels (columns Trunc(x1 + 0.5) to Trunc(x2 - 0.5), rows likewise)
// shaded in color (0x00BBGGRR); pixels outside the image are left alone.
void DrawCushion(const TBgrImage& image, const TctRectangle& r, const TCushionSurface& s, uint32_t color,
                 const TCushionLight& light);
// DrawCushion limited to the image rows rowBegin..rowEnd-1; each row is shaded the same
// whatever the limits, so bands drawn on several threads make the same picture.
void DrawCushionRows(const TBgrImage& image, const TctRectangle& r, const TCushionSurface& s, uint32_t color,
                     const TCushionLight& light, int rowBegin, int rowEnd);

}  // namespace quarnel::engine
