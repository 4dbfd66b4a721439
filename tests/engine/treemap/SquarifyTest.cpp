#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/treemap/Squarify.h"

using namespace quarnel::engine;

namespace {

void ExpectRect(const TTreemapRect& got, const TTreemapRect& want, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(got.left, want.left, 1e-4);
  EXPECT_NEAR(got.top, want.top, 1e-4);
  EXPECT_NEAR(got.width, want.width, 1e-4);
  EXPECT_NEAR(got.height, want.height, 1e-4);
}

TSquarifyResult Layout(const std::vector<uint64_t>& sizes, TTreemapRect free) {
  TSquarifyResult out;
  SquarifyLayout(sizes, free, out);
  return out;
}

}  // namespace

// Worked by hand: a column of the two 6s (the 4 would raise the worst ratio from 1.5 to 4),
// then a strip of 4 and 3 along the top of the higher-than-wide rest (the first 2 would raise
// 1.81 to 4.5), then columns of 2, of 2 and a strip of the 1.
TEST(SquarifyLayout, RowsOfTheWorkedExample) {
  const TSquarifyResult r = Layout({6, 6, 4, 3, 2, 2, 1}, {0, 0, 6, 4});
  const float h = 4.0f / 3.0f * 1.25f;  // 1.6667: what is left under the 4-and-3 strip
  const TTreemapRect want[] = {
      {0, 0, 3, 2},
      {0, 2, 3, 2},
      {3, 0, 12.0f / 7, 7.0f / 3},
      {3 + 12.0f / 7, 0, 9.0f / 7, 7.0f / 3},
      {3, 7.0f / 3, 1.2f, h},
      {4.2f, 7.0f / 3, 1.2f, h},
      {5.4f, 7.0f / 3, 0.6f, h},
  };
  ASSERT_EQ(r.Rects.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_TRUE(r.Placed[i]) << i;
    ExpectRect(r.Rects[i], want[i], std::to_string(i).c_str());
  }
}

TEST(SquarifyLayout, DegenerateInputs) {
  struct TCase {
    const char* name;
    std::vector<uint64_t> sizes;
    TTreemapRect free;
    std::vector<TTreemapRect> want;
  };
  const TCase cases[] = {
      {"nothing to place", {}, {0, 0, 10, 10}, {}},
      {"one file takes the whole rectangle", {5}, {2, 3, 7, 4}, {{2, 3, 7, 4}}},
      // Equal worst ratios keep growing the row: one column of two halves.
      {"a one-pixel rectangle", {1, 1}, {0, 0, 1, 1}, {{0, 0, 1, 0.5f}, {0, 0.5f, 1, 0.5f}}},
      // Sums that pass 2^64 saturate instead of wrapping round to small numbers.
      {"sizes near 2^63", {1ull << 63, 1ull << 63}, {0, 0, 4, 2}, {{0, 0, 2, 2}, {2, 0, 2, 2}}},
      // A row thinner than a quarter pixel still uses up a quarter of one.
      {"a sliver moves the rest a quarter",
       {1, 1000000},
       {0, 0, 10, 1},
       {{0, 0, 1e-5f, 1}, {0.25f, 0, 9.75f, 1}}},
      // Once the rest is a quarter pixel or less, every remaining child shares it.
      {"the last sliver is shared",
       {1000, 1, 1},
       {0, 0, 1, 1},
       {{0, 0, 0.998004f, 1}, {0.998004f, 0, 0.001996f, 1}, {0.998004f, 0, 0.001996f, 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TSquarifyResult r = Layout(c.sizes, c.free);
    ASSERT_EQ(r.Rects.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_TRUE(r.Placed[i]);
      ExpectRect(r.Rects[i], c.want[i], std::to_string(i).c_str());
    }
  }
}

TEST(SquarifyLayout, AllZeroSizesGiveEmptyRectanglesNotNaN) {
  const TSquarifyResult r = Layout({0, 0, 0}, {0, 0, 8, 8});
  for (const TTreemapRect& t : r.Rects) {
    EXPECT_TRUE(std::isfinite(t.left) && std::isfinite(t.top));
    EXPECT_EQ(t.width * t.height, 0.0f);
  }
}

// No row starts at index 50,000 or later: the files there that no earlier row took are left
// unplaced, and everything before them was placed.
TEST(SquarifyLayout, NoRowStartsPastFiftyThousand) {
  const std::vector<uint64_t> sizes(60000, 7);
  const TSquarifyResult r = Layout(sizes, {0, 0, 1000, 1000});
  size_t firstUnplaced = sizes.size();
  for (size_t i = 0; i < sizes.size(); ++i)
    if (!r.Placed[i]) {
      firstUnplaced = i;
      break;
    }
  EXPECT_GE(firstUnplaced, kMaxRowStartIndex);
  EXPECT_LT(firstUnplaced, sizes.size());
  for (size_t i = firstUnplaced; i < sizes.size(); ++i) ASSERT_FALSE(r.Placed[i]) << i;
  const TTreemapRect zero{};
  ExpectRect(r.Rects.back(), zero, "unplaced");
  // What the rows left is handed back for the unplaced files: the areas add up to the whole.
  ASSERT_TRUE(r.HasRest);
  double area = double(r.Rest.width) * double(r.Rest.height);
  for (size_t i = 0; i < firstUnplaced; ++i) area += double(r.Rects[i].width) * double(r.Rects[i].height);
  EXPECT_NEAR(area, 1000.0 * 1000.0, 1.0);
  EXPECT_NEAR(double(r.Rest.width) * double(r.Rest.height) / 1e6, double(sizes.size() - firstUnplaced) / 60000.0,
              1e-3);
}

// After 1000 rows the rest is left unplaced: thin strips of equal files in a long rectangle
// make one row each.
TEST(SquarifyLayout, StopsAfterAThousandRows) {
  const std::vector<uint64_t> sizes(1500, 1);
  const TSquarifyResult r = Layout(sizes, {0, 0, 15000, 10});
  size_t placed = 0;
  for (uint8_t p : r.Placed) placed += p;
  EXPECT_EQ(placed, size_t(kMaxLayoutRows - 1));
  EXPECT_TRUE(r.HasRest);
  EXPECT_GT(r.Rest.width, 0);
}

// A large folder of mixed sizes: every placed rectangle lies inside the free rectangle and
// the areas add up to it.
TEST(SquarifyLayout, ManyFilesFillTheRectangle) {
  std::vector<uint64_t> sizes;
  uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 20000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    sizes.push_back(1 + x % 100000);
  }
  std::sort(sizes.rbegin(), sizes.rend());
  const TTreemapRect free{4, 4, 1912, 1072};
  const TSquarifyResult r = Layout(sizes, free);
  double area = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    ASSERT_TRUE(r.Placed[i]) << i;
    const TTreemapRect& t = r.Rects[i];
    ASSERT_GE(t.left, free.left - 0.01f) << i;
    ASSERT_GE(t.top, free.top - 0.01f) << i;
    ASSERT_LE(t.left + t.width, free.left + free.width + 0.01f) << i;
    ASSERT_LE(t.top + t.height, free.top + free.height + 0.01f) << i;
    area += double(t.width) * t.height;
  }
  EXPECT_NEAR(area, double(free.width) * free.height, 0.001 * free.width * free.height);
}
