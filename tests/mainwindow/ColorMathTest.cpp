/*
 * Checks the conversions between stored colours, QColor and hue, luminance and saturation, then
 * the lightening and scaling built on that scale. Known colours pin both directions exactly or
 * within one level, and a sweep over the colour cube bounds the error of a full round trip. The
 * luminance tests then rely on the same 0 to 240 scale, including clamping at both ends. The tests
 * share no state and need no application object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "QtPrinters.h"
#include "mainwindow/ColorMath.h"
#include "mainwindow/QtColor.h"

using namespace quarnel::mainwindow;

TEST(ColorMath, StoredColoursAreBlueGreenRed) {
  // The header's light blue as the settings write it.
  const TColor lightBlue = 0xEFE4DA;
  // The lowest byte is red: 0xEFE4DA splits into blue EF, green E4 and red DA.
  const QColor q = TColorToQColor(lightBlue);
  EXPECT_EQ(q.red(), 0xDA);
  EXPECT_EQ(q.green(), 0xE4);
  EXPECT_EQ(q.blue(), 0xEF);
  EXPECT_EQ(QColorToTColor(q), lightBlue);
  EXPECT_EQ(QColorToTColor(QColor(Qt::red)), 0x0000FFu);
  EXPECT_EQ(QColorToTColor(QColor(Qt::blue)), 0xFF0000u);
  EXPECT_EQ(TColorToQColor(0xFF000005), QColor(5, 0, 0));  // high byte ignored
  EXPECT_EQ(RGBToColor(1, 2, 3), 0x030201u);
}

TEST(ColorMath, HLSOfKnownColours) {
  // Hue, luminance and saturation run on a scale of 240, with red at 0, green at 80 and blue at
  // 160. Greys have no hue of their own and report 160. For DA E4 EF the extremes are 218 and 239,
  // so luminance is 457 * 240 / 510, about 215, and saturation is 21 * 240 / 53, about 95.
  struct Case {
    TColor color;
    THLS hls;
  } cases[] = {
      {RGBToColor(255, 0, 0), {0, 120, 240}},    {RGBToColor(0, 255, 0), {80, 120, 240}},
      {RGBToColor(0, 0, 255), {160, 120, 240}},  {RGBToColor(255, 255, 255), {160, 240, 0}},
      {RGBToColor(0, 0, 0), {160, 0, 0}},        {RGBToColor(128, 128, 128), {160, 120, 0}},
      {RGBToColor(255, 255, 0), {40, 120, 240}}, {RGBToColor(0xDA, 0xE4, 0xEF), {141, 215, 95}},
  };
  for (const auto& c : cases) {
    const THLS h = ColorToHLS(c.color);
    EXPECT_EQ(h.Hue, c.hls.Hue) << std::hex << c.color;
    EXPECT_EQ(h.Luminance, c.hls.Luminance) << std::hex << c.color;
    EXPECT_EQ(h.Saturation, c.hls.Saturation) << std::hex << c.color;
    // Primaries and greys come back exactly; others within the scale's rounding.
    const TColor back = HLSToColor(c.hls);
    EXPECT_LE(std::abs(ColorRed(back) - ColorRed(c.color)), 1) << std::hex << c.color;
    EXPECT_LE(std::abs(ColorGreen(back) - ColorGreen(c.color)), 1) << std::hex << c.color;
    EXPECT_LE(std::abs(ColorBlue(back) - ColorBlue(c.color)), 1) << std::hex << c.color;
    if (c.hls.Saturation == 0 || c.hls.Saturation == 240) {
      EXPECT_EQ(back, c.color) << std::hex << c.color;
    }
  }
}

TEST(ColorMath, RoundTripStaysCloseOverTheCube) {
  int worst = 0;
  // Steps of 15 reach 255 exactly, so black, white and the pure colours are among the samples. A
  // tolerance of 4 is needed because three values rounded to the coarser scale cannot tell all RGB
  // colours apart.
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 15)
      for (int b = 0; b < 256; b += 15) {
        const TColor c = RGBToColor(r, g, b);
        const TColor back = HLSToColor(ColorToHLS(c));
        worst = std::max({worst, std::abs(ColorRed(back) - r), std::abs(ColorGreen(back) - g),
                          std::abs(ColorBlue(back) - b)});
      }
  EXPECT_LE(worst, 4);
}

TEST(ColorMath, LuminanceOperations) {
  const TColor white = RGBToColor(255, 255, 255), black = 0, grey = RGBToColor(128, 128, 128);
  EXPECT_EQ(LightenColor(white), white);
  EXPECT_EQ(LightenColor(black), black);
  // Grey 120 * 1.25 = 150 on the 240 scale.
  EXPECT_EQ(LightenColor(grey), RGBToColor(159, 159, 159));
  // A light colour goes past 240 and clamps to white rather than wrapping.
  EXPECT_EQ(LightenColor(RGBToColor(230, 230, 230)), white);
  // The result is clamped to 0..240: grey at 120 times 2 is just white, and a negative factor
  // gives black. The clamp has to come before the conversion to an integer, since converting 1e300
  // or NaN is undefined in C++; NaN is pinned to black.
  EXPECT_EQ(ScaleColorLuminance(grey, 0.0), black);
  EXPECT_EQ(ScaleColorLuminance(grey, 2.0), white);
  EXPECT_EQ(ScaleColorLuminance(grey, -3.0), black);
  EXPECT_EQ(ScaleColorLuminance(white, 1.0), white);
  EXPECT_EQ(ScaleColorLuminance(grey, 1e300), white);
  EXPECT_EQ(ScaleColorLuminance(grey, std::numeric_limits<double>::quiet_NaN()), black);
  // Darkening keeps the hue: red stays red.
  const TColor darkRed = ScaleColorLuminance(RGBToColor(255, 0, 0), 0.5);
  // Luminance 120 * 0.5 is 60; at full saturation the red channel is 2 * 60 / 240 * 255 = 127.5,
  // rounded to 128.
  EXPECT_EQ(darkRed, RGBToColor(128, 0, 0));
  const TColor selection = ScaleColorLuminance(RGBToColor(0, 120, 215), 0.8);
  const THLS before = ColorToHLS(RGBToColor(0, 120, 215)), after = ColorToHLS(selection);
  EXPECT_NEAR(after.Hue, before.Hue, 1);
  // Luminance 101 * 0.8 truncates to 80. The margin of 1 covers measuring it again from a colour
  // already rounded to whole RGB levels.
  EXPECT_NEAR(after.Luminance, int(before.Luminance * 0.8), 1);
}
