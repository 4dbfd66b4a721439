/*
 * Draws the plain parts of the treemap picture, solid rectangles and folder outlines, and converts
 * coordinates to whole pixels. Both drawing routines clip to the image, FillImageRect once up
 * front and the outline pixel by pixel in PutPixel.
 */
#include "engine/treemap/TreemapWalk.h"

#include <algorithm>

namespace quarnel::engine {

int TruncPixel(double v) {
  // Not-a-number fails this comparison as well and gives 0. Stopping short of the int limits
  // leaves callers room to add a few pixels, as the label rectangles do.
  if (!(v > -2.0e9)) return v != v ? 0 : -2000000000;
  if (v >= 2.0e9) return 2000000000;
  return static_cast<int>(v);
}

namespace {

void PutPixel(const TBgrImage& image, int x, int y, uint32_t color, int rowBegin, int rowEnd) {
  if (x < 0 || y < std::max(rowBegin, 0) || x >= image.Width || y >= std::min(rowEnd, image.Height)) return;
  uint8_t* p = image.Pixel(x, y);
  p[0] = uint8_t(color >> 16);
  p[1] = uint8_t(color >> 8);
  p[2] = uint8_t(color);
}

}  // namespace

void FillImageRect(const TBgrImage& image, int x1, int y1, int x2, int y2, uint32_t color) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, image.Width);
  y2 = std::min(y2, image.Height);
  if (x1 >= x2 || y1 >= y2) return;
  const uint8_t b = uint8_t(color >> 16), g = uint8_t(color >> 8), r = uint8_t(color);
  for (int y = y1; y < y2; ++y) {
    uint8_t* p = image.Pixel(x1, y);
    for (int x = x1; x < x2; ++x, p += 3) {
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
}

void DrawFolderOutline(const TBgrImage& image, const TctRectangle& r) {
  DrawFolderOutlineRows(image, r, 0, image.Height);
}

void DrawFolderOutlineRows(const TBgrImage& image, const TctRectangle& r, int rowBegin, int rowEnd) {
  const int X1 = TruncPixel(r.x1), Y1 = TruncPixel(r.y1);
  // Rounding can make this sum differ from x2, so replacing it with x2 could move the edge by a
  // pixel.
  const int X2 = TruncPixel(r.x1 + (r.x2 - r.x1)), Y2 = TruncPixel(r.y1 + (r.y2 - r.y1));
  const int from = std::max(Y1, rowBegin - 1), to = std::min(Y2, rowEnd);
  for (int y = from; y < to; ++y) PutPixel(image, X1, y, kOutlineDark, rowBegin, rowEnd);
  for (int x = X1; x < X2; ++x) PutPixel(image, x, Y2, kOutlineDark, rowBegin, rowEnd);
  // Running from Y2 down to Y1 + 1 paints the bottom right corner light and leaves the top right
  // one to the top stroke.
  for (int y = std::min(Y2, rowEnd); y > std::max(Y1, rowBegin - 1); --y)
    PutPixel(image, X2, y, kOutlineLight, rowBegin, rowEnd);
  for (int x = X2; x > X1; --x) PutPixel(image, x, Y1, kOutlineLight, rowBegin, rowEnd);
}

}  // namespace quarnel::engine
