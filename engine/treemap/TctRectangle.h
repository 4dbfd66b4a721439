#pragma once
// A rectangle of the treemap drawing in image pixels: x1..x2 across, y1..y2 down, as
// single-precision values (the drawing walk divides them fractionally).

namespace quarnel::engine {

struct TctRectangle {
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

}  // namespace quarnel::engine
