/*
 * Pins cushion shading to exact float bits and pixel bytes, so a small change in the arithmetic
 * fails here. Tests build a surface by running RidgeStep once per nesting level, outermost first,
 * or leave it level, then shade it into a TBitmap with DrawCushion and read the pixels back. Light
 * settings come from TCushionLight::Normal(), adjusted per test. Guard bytes in the bitmap show
 * where nothing was drawn.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "engine/treemap/Cushion.h"

using namespace quarnel::engine;

namespace {

// Untouched() relies on no drawn pixel having 165 in all three channels; one that did would pass
// as never written.
constexpr uint8_t kGuard = 0xA5;

// Comparing patterns also tells 0.0 from -0.0, which a plain float comparison treats as equal.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// A bitmap with two guard bytes at the end of every row, to see writes past the right edge.
struct TBitmap {
  int W, H;
  std::vector<uint8_t> bytes;
  TBitmap(int w, int h) : W(w), H(h), bytes(size_t(w * 3 + 2) * size_t(h), kGuard) {}
  // The view points into bytes, so it must not outlive the bitmap. The last value is the row pitch
  // in bytes: 3 pixels wide gives 11.
  TBgrImage Image() { return {bytes.data(), W, H, W * 3 + 2}; }
  std::array<uint8_t, 3> Px(int x, int y) {
    const uint8_t* p = Image().Pixel(x, y);
    return {p[0], p[1], p[2]};
  }
  bool Untouched(int x, int y) { return Px(x, y) == std::array<uint8_t, 3>{kGuard, kGuard, kGuard}; }
};

using TPx = std::array<uint8_t, 3>;  // blue, green, red

TEST(CushionLight, ConstantsAreTheSinglesOfTheirValues) {
  const TCushionLight l = TCushionLight::Normal();
  // The light direction is (-1, -1, 10) scaled to length 1: 1/sqrt(102) is 0.0990. It comes from
  // the upper left, so slopes facing that way are brighter.
  EXPECT_EQ(Bits(l.Lx), 0xBDCAC83Fu);
  EXPECT_EQ(Bits(l.Ly), 0xBDCAC83Fu);
  EXPECT_EQ(Bits(l.Lz), 0x3F7D7A4Fu);
  EXPECT_EQ(Bits(l.Is), 0x3F5EB852u);
  EXPECT_EQ(Bits(l.Ia), 0x3E051EB8u);
  // One step below the single nearest to 22/15, so folding the quotient into that constant would
  // fail.
  EXPECT_EQ(Bits(l.GainNumerator / l.GainDenominator), 0x3FBBBBBBu);
  EXPECT_EQ(Bits(kRidgeHeight), 0x3E3851ECu);
  EXPECT_EQ(Bits(kRidgeDecay), 0x3F68F5C3u);
  EXPECT_EQ(FastInverseSqrt(1.0f), 0.99830717f);
  const TCushionLight g = l.Grey();
  EXPECT_EQ(g.Ia, 0.0f);
  EXPECT_EQ(g.Is, 1.0f);
  EXPECT_EQ(g.GainNumerator / g.GainDenominator, 1.0f);
  EXPECT_EQ(g.Lx, l.Lx);
}

TEST(RidgeStep, AddsAParabolaPerSideAndSkipsSidesUnderOnePixel) {
  TCushionSurface s;
  RidgeStep(s, kRidgeHeight, {0, 4, 0, 3});
  // Each side adds 4h(a+b)/(b-a) to the linear term and takes 4h/(b-a) from the quadratic one.
  // With h = 0.18, x from 0 to 4 gives 0.72 and -0.18; y from 0 to 3 gives 0.72 and -0.24.
  EXPECT_EQ(Bits(s.LinearX), 0x3F3851ECu);
  EXPECT_EQ(Bits(s.QuadraticX), 0xBE3851ECu);
  EXPECT_EQ(Bits(s.LinearY), 0x3F3851ECu);
  EXPECT_EQ(Bits(s.QuadraticY), 0xBE75C290u);
  // A nested level adds on top, with the decayed height.
  RidgeStep(s, kRidgeHeight * kRidgeDecay, {1, 4, 0, 3});
  EXPECT_EQ(Bits(s.LinearX), 0x3FE7EF9Fu);
  EXPECT_EQ(Bits(s.QuadraticX), 0xBECBFB16u);
  EXPECT_EQ(Bits(s.LinearY), 0x3FB0068Eu);
  EXPECT_EQ(Bits(s.QuadraticY), 0xBEEAB368u);

  TCushionSurface thin;
  // The width of 0.9 adds nothing in x, while the height of 2 still adds its parabola: the sides
  // are judged separately.
  RidgeStep(thin, kRidgeHeight, {2.0f, 2.9f, 0, 2});
  EXPECT_EQ(thin.LinearX, 0.0f);
  EXPECT_EQ(thin.QuadraticX, 0.0f);
  EXPECT_NE(thin.QuadraticY, 0.0f);
}

TEST(DrawCushion, LevelPixelByColourGradientAndGreyLight) {
  const TCushionLight normal = TCushionLight::Normal();
  TCushionLight flat = normal;
  flat.GradientEnabled = false;
  const struct {
    uint32_t color;
    TCushionLight light;
    TPx want;
  } cases[] = {
      {0x484848, normal, {104, 104, 104}},
      {0x1272DC, normal, {26, 165, 255}},  // red limited to 255
      {0x484848, flat, {91, 91, 91}},
      {0xE0E0E0, normal.Grey(), {221, 221, 221}},
  };
  for (const auto& c : cases) {
    TBitmap b(1, 1);
    DrawCushion(b.Image(), {0, 1, 0, 1}, {}, c.color, c.light);
    EXPECT_EQ(b.Px(0, 0), c.want) << std::hex << c.color;
  }
}

TEST(DrawCushion, GreySurfaceFacingAwayFromTheLightGoesBlack) {
  TBitmap b(1, 1);
  TCushionSurface steep;
  steep.LinearX = -100;  // nx = 100: the surface tilts away from the light on the left
  // The cosine is about (-9.9 + 0.99) / 100, below zero. Grey light has no ambient part to lift
  // it, so the result must stop at 0 and not wrap to a bright byte.
  DrawCushion(b.Image(), {0, 1, 0, 1}, steep, 0xE0E0E0, TCushionLight::Normal().Grey());
  EXPECT_EQ(b.Px(0, 0), (TPx{0, 0, 0}));
}

TEST(DrawCushion, RidgedRectangleBitForBit) {
  TCushionSurface s;
  RidgeStep(s, kRidgeHeight, {0, 4, 0, 3});
  RidgeStep(s, kRidgeHeight * kRidgeDecay, {1, 4, 0, 3});
  TCushionLight light = TCushionLight::Normal();
  light.FastDraw = false;
  TBitmap b(4, 3);
  DrawCushion(b.Image(), {1, 4, 0, 3}, s, 0x1272DC, light);
  // Slopes are taken at pixel centres: the first pixel uses x = 1.5, y = 0.5, where the surface
  // rises by about 0.617 and 0.917. That gives light of about 0.80, hence green 114 * 0.80 *
  // 1.4667 = 133.
  const TPx want[3][3] = {
      {{21, 133, 255}, {21, 134, 255}, {16, 107, 206}},
      {{23, 151, 255}, {25, 160, 255}, {18, 114, 221}},
      {{18, 115, 222}, {18, 115, 222}, {14, 91, 176}},
  };
  for (int y = 0; y < 3; ++y) {
    EXPECT_TRUE(b.Untouched(0, y)) << y;
    for (int x = 1; x < 4; ++x) EXPECT_EQ(b.Px(x, y), want[y][x - 1]) << x << "," << y;
  }
}

TEST(DrawCushion, FastDrawCopiesEveryComputedPixelButTheLast) {
  TCushionSurface s;
  RidgeStep(s, kRidgeHeight, {0, 10, 0, 1});
  TCushionLight exact = TCushionLight::Normal();
  exact.FastDraw = false;
  TBitmap slow(10, 1), fast(10, 1);
  DrawCushion(slow.Image(), {0, 10, 0, 1}, s, 0x484848, exact);
  DrawCushion(fast.Image(), {0, 10, 0, 1}, s, 0x484848, TCushionLight::Normal());
  const uint8_t row[10] = {94, 99, 102, 104, 104, 103, 100, 96, 90, 85};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(slow.Px(x, 0)[0], row[x]) << x;
  // Even columns are computed and odd ones repeat their left neighbour, except column 9, which is
  // last and gets its own value.
  for (int x : {0, 2, 4, 6, 8, 9}) EXPECT_EQ(fast.Px(x, 0), slow.Px(x, 0)) << x;
  for (int x : {1, 3, 5, 7}) EXPECT_EQ(fast.Px(x, 0), slow.Px(x - 1, 0)) << x;

  // One and two pixels wide: every pixel is computed.
  for (int w : {1, 2}) {
    TBitmap a(w, 1), c(w, 1);
    TCushionSurface sw;
    RidgeStep(sw, kRidgeHeight, {0, float(w), 0, 1});
    DrawCushion(a.Image(), {0, float(w), 0, 1}, sw, 0x484848, exact);
    DrawCushion(c.Image(), {0, float(w), 0, 1}, sw, 0x484848, TCushionLight::Normal());
    EXPECT_EQ(a.bytes, c.bytes) << w;
  }
}

TEST(DrawCushion, DarkerEdgeOnlyFromSixPixelsEachWay) {
  const TCushionLight light = TCushionLight::Normal();
  const TPx level{104, 104, 104}, edge{86, 86, 86};
  const struct {
    int w, h;
    bool darker;
  } cases[] = {{5, 9, false}, {9, 5, false}, {6, 6, true}, {7, 12, true}};
  for (const auto& c : cases) {
    TBitmap b(c.w, c.h);
    DrawCushion(b.Image(), {0, float(c.w), 0, float(c.h)}, {}, 0x484848, light);
    const TPx rim = c.darker ? edge : level;
    EXPECT_EQ(b.Px(0, 0), level) << c.w << "x" << c.h;
    // Only the right column and bottom row darken; the top left corner stays level. Both sides
    // must reach six pixels, so 5x9 and 9x5 have no edge.
    EXPECT_EQ(b.Px(c.w - 1, 0), rim) << c.w << "x" << c.h;
    EXPECT_EQ(b.Px(0, c.h - 1), rim) << c.w << "x" << c.h;
    EXPECT_EQ(b.Px(c.w - 2, c.h - 2), level) << c.w << "x" << c.h;
  }
}

TEST(DrawCushion, WritesOnlyInsideTheImage) {
  const TCushionLight light = TCushionLight::Normal();
  TBitmap b(3, 2);
  // This rectangle is large enough for a darker edge, but that edge lies on its own border,
  // outside the image. Clipping must not move it onto the last visible column or row.
  DrawCushion(b.Image(), {-4, 9, -3, 7}, {}, 0x484848, light);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.Px(x, y), (TPx{104, 104, 104})) << x << "," << y;
  // The row guards stay.
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(b.bytes[size_t(y) * 11 + 9], kGuard);
    EXPECT_EQ(b.bytes[size_t(y) * 11 + 10], kGuard);
  }
  // Nothing at all for a rectangle beside the image, an empty one or one without a number.
  TBitmap c(3, 2);
  const std::vector<uint8_t> before = c.bytes;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // In order: right of the image, above it, too narrow to cover a pixel column, NaN, and below the
  // image with x bounds far beyond the range of an int.
  for (TctRectangle r : {TctRectangle{3, 8, 0, 2}, TctRectangle{0, 3, -5, -1}, TctRectangle{1, 1.2f, 0, 2},
                         TctRectangle{nan, 2, 0, 2}, TctRectangle{-1e30f, 1e30f, 5, 6}}) {
    DrawCushion(c.Image(), r, {}, 0x484848, light);
    EXPECT_EQ(c.bytes, before) << r.x1 << " " << r.x2 << " " << r.y1 << " " << r.y2;
  }
}

// A cushion drawn in bands of rows, in any order, is the cushion drawn whole: the threads
// that shade a treemap each take a band.
TEST(DrawCushion, RowBandsMakeTheSamePicture) {
  TCushionSurface s;
  const TctRectangle r{-3.4f, 21.6f, 0.6f, 17.2f};
  RidgeStep(s, 0.18f, r);
  RidgeStep(s, 0.18f * 0.91f, {1, 13, 2, 9});
  for (const TCushionLight& light : {TCushionLight::Normal(), TCushionLight::Normal().Grey()}) {
    TBitmap whole(20, 16), banded(20, 16);
    DrawCushion(whole.Image(), r, s, 0x1272DC, light);
    // The conditional chain pairs each begin with its exclusive end, and an unlisted begin falls
    // through to 16, so change both together. The bands must cover rows 0 to 15 once each.
    for (int begin : {11, 0, 5, 3, 15})  // bands 0-3, 3-5, 5-11, 11-15, 15-16
      DrawCushionRows(banded.Image(), r, s, 0x1272DC, light, begin,
                      begin == 0 ? 3 : begin == 3 ? 5 : begin == 5 ? 11 : begin == 11 ? 15 : 16);
    EXPECT_EQ(banded.bytes, whole.bytes);
  }
}

}  // namespace
