#pragma once
// A treemap rectangle as the layout hands it out and the folder tree caches it: left, top,
// width and height in the treemap's pixels (single precision, fractional).

namespace quarnel::engine {

struct TTreemapRect {
  float left = 0, top = 0, width = 0, height = 0;
};

}  // namespace quarnel::engine
