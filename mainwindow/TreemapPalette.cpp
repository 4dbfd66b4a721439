/*
 * Builds the default palette entry by entry from the engine's table; a luminance factor of zero or
 * less keeps the base colour unscaled.
 */
#include "mainwindow/TreemapPalette.h"

#include "mainwindow/ColorMath.h"

namespace quarnel::mainwindow {

engine::TTM_PALLETE DefaultTreemapPalette() {
  engine::TTM_PALLETE p{};
  for (size_t i = 0; i < p.size(); ++i) {
    const engine::TPaletteDefault& d = engine::kPaletteDefaults[i];
    p[i] = d.LuminanceFactor > 0 ? ScaleColorLuminance(d.Base, d.LuminanceFactor) : d.Base;
  }
  return p;
}

}  // namespace quarnel::mainwindow
