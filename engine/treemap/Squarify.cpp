#include "engine/treemap/Squarify.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace quarnel::engine {

namespace {

// The ratio of one rectangle of the row, as the growth rule counts it: the longer side over
// the shorter, nothing (0) when the shorter is a sliver or the ratio is not finite.
double Ratio(float thickness, float extent) {
  const float shorter = std::min(thickness, extent);
  if (!(shorter > 0.00001f)) return 0;
  const double r = double(std::max(thickness, extent)) / double(shorter);
  return std::isfinite(r) ? r : 0;
}

float Thickness(uint64_t rs, uint64_t sum, float depth) {
  return sum == 0 ? 0.0f : float(double(rs) / double(sum) * double(depth));
}

float Unit(float length, uint64_t rs) { return rs == 0 ? 0.0f : float(double(length) / double(rs)); }

float Extent(uint64_t size, float unit) { return float(double(size) * double(unit)); }

}  // namespace

void SquarifyLayout(std::span<const uint64_t> sizes, const TTreemapRect& free, TSquarifyResult& out) {
  const size_t n = sizes.size();
  out.Rects.assign(n, TTreemapRect{});
  out.Placed.assign(n, 0);
  out.HasRest = false;
  out.Rest = {};

  // Sums of the sizes from each index to the end; saturate rather than wrap.
  std::vector<uint64_t>& rest = out.Remaining;
  rest.assign(n + 1, 0);
  for (size_t i = n; i-- > 0;) {
    const uint64_t s = rest[i + 1] + sizes[i];
    rest[i] = s < rest[i + 1] ? UINT64_MAX : s;
  }

  std::multiset<uint64_t> ordered;
  TTreemapRect r = free;
  int row = 1;
  size_t a = 0;
  while (a < n) {
    if (a >= kMaxRowStartIndex) row = kMaxLayoutRows;
    if (row >= kMaxLayoutRows) {
      out.HasRest = true;
      out.Rest = r;
      return;
    }
    const uint64_t sum = rest[a];
    const bool column = r.width >= r.height;
    const float length = column ? r.height : r.width;
    const float depth = column ? r.width : r.height;

    // Grow the row. The ratio falls towards the thickness and rises beyond it, so the row's
    // worst is at its smallest or its largest extent; only rows with slivers below the
    // counting limit need a scan of all their members.
    uint64_t rs = 0, lo = UINT64_MAX, hi = 0;
    double prevWorst = 0;
    size_t end = a;  // one past the row
    bool slivers = false;
    for (size_t q = a; q < n; ++q) {
      const uint64_t s = sizes[q];
      const uint64_t nrs = rs + s < rs ? UINT64_MAX : rs + s;
      const uint64_t nlo = std::min(lo, s), nhi = std::max(hi, s);
      const float t = Thickness(nrs, sum, depth);
      const float u = Unit(length, nrs);
      double worst = std::max(Ratio(t, Extent(nlo, u)), Ratio(t, Extent(nhi, u)));
      if (!(Extent(nlo, u) > 0.00001f) && t > 0.00001f) {
        // The smallest member still counted, found in the row's sizes kept in order.
        if (!slivers) {
          slivers = true;
          ordered.clear();
          for (size_t i = a; i < q; ++i) ordered.insert(sizes[i]);
        }
        ordered.insert(s);
        const double guess = 0.00001 / double(u) * (1 - 1e-6);
        auto it = ordered.lower_bound(guess >= 1.8e19 ? UINT64_MAX : uint64_t(guess));
        while (it != ordered.end() && !(Extent(*it, u) > 0.00001f)) ++it;
        if (it != ordered.end()) worst = std::max(worst, Ratio(t, Extent(*it, u)));
      } else if (slivers) {
        ordered.insert(s);
      }
      worst = std::max(worst, 1.0);
      if (q > a && worst > prevWorst) break;
      prevWorst = worst;
      rs = nrs;
      lo = nlo;
      hi = nhi;
      end = q + 1;
    }

    const float thickness = Thickness(rs, sum, depth);
    const float unit = Unit(length, rs);
    float pos = column ? r.top : r.left;
    for (size_t i = a; i < end; ++i) {
      const float extent = Extent(sizes[i], unit);
      out.Rects[i] =
          column ? TTreemapRect{r.left, pos, thickness, extent} : TTreemapRect{pos, r.top, extent, thickness};
      out.Placed[i] = 1;
      pos = pos + extent;
    }

    // A row thinner than a quarter pixel still uses up a quarter, so the layout ends.
    const double step = std::max(double(thickness), 0.25);
    if (column) {
      r.left = float(double(r.left) + step);
      r.width = float(double(r.width) - step);
    } else {
      r.top = float(double(r.top) + step);
      r.height = float(double(r.height) - step);
    }
    a = end;
    if (!((column ? r.width : r.height) > 0.25f)) {
      for (size_t i = a; i < n; ++i) {
        out.Rects[i] = r;
        out.Placed[i] = 1;
      }
      return;
    }
    ++row;
  }
}

}  // namespace quarnel::engine
