#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/DisplayBytes.h"
#include "engine/Halton.h"

namespace engine {

namespace {

TEST(Halton, FirstPointsInBasesTwoAndThree) {
  struct Case {
    int32_t n;
    float x, y;
  };
  for (const Case& c :
       {Case{-3, 0, 0}, Case{0, 0, 0}, Case{1, 0.5f, 1 / 3.0f}, Case{2, 0.25f, 2 / 3.0f},
        Case{3, 0.75f, 1 / 9.0f}, Case{4, 0.125f, 4 / 9.0f}, Case{7, 0.875f, 5 / 9.0f}}) {
    const auto [x, y] = halton2D(c.n);
    EXPECT_FLOAT_EQ(x, c.x) << "n=" << c.n;
    EXPECT_FLOAT_EQ(y, c.y) << "n=" << c.n;
  }
}

// Single precision may round the largest indices up to 1, never beyond: the jitter stays
// within half a pixel.
TEST(Halton, StaysInsideTheUnitSquareForLargeIndices) {
  for (int32_t n : {1000, 65535, std::numeric_limits<int32_t>::max()}) {
    const auto [x, y] = halton2D(n);
    EXPECT_GE(x, 0.0f);
    EXPECT_LE(x, 1.0f);
    EXPECT_GE(y, 0.0f);
    EXPECT_LE(y, 1.0f);
  }
}

TEST(DisplayBytes, ExposureAndGamma) {
  struct Case {
    float exposure, gamma, linear;
    int expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c :
       {Case{1, 1, 0.5f, 127}, Case{2, 1, 0.6f, 255}, Case{1, 2.2f, 0.5f, 186},
        Case{1, 1.8f, 0.5f, 173}, Case{1, 1.8f, 0.18f, 98}, Case{1, 1, 7.0f, 255},
        Case{1, 1, -0.5f, 0}, Case{1, 1.8f, -0.5f, 0}, Case{1, 1, nan, 0}, Case{1, 1, 0.0f, 0}}) {
    EXPECT_EQ(ToDisplayByte(c.linear, c.exposure, 1.0f / c.gamma), c.expected)
        << c.exposure << " " << c.gamma << " " << c.linear;
  }
}

}  // namespace

}  // namespace engine
