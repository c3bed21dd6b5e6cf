// The texture lookup (materials' maps and the environment light's panorama share it) against
// a plain reference: floor, modulo wrap-around and the bilinear weights written out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "texture/Texture2D.h"

using namespace tracer;

namespace {

// A five by three image, so rows and columns wrap at different counts; texels are stored row by
// row.
constexpr int kWidth = 5, kHeight = 3;

// Floor, then a modulo made non-negative: i = -0.3, n = 5 gives floor -1, -1 % 5 = -1, then (-1 +
// 5) % 5 = 4, the last column.
int wrapped(double i, int n) { return int(((long long)std::floor(i) % n + n) % n); }

vec4f referenceLookup(const TextureLevel& level, vec2f uv, bool nearest) {
  const auto at = [&](double x, double y) {
    return level.texels[size_t(wrapped(y, kHeight)) * kWidth + size_t(wrapped(x, kWidth))];
  };
  // Coordinates in texel units; nearest reads the texel that contains them.
  const double fx = double(uv.x) * kWidth, fy = double(uv.y) * kHeight;
  if (nearest) return at(fx, fy);
  // Shifting by half a texel puts full weight on a texel at its centre: uv.x = 0.5 gives fx = 2.5,
  // x = 2, tx = 0, so only column 2 counts.
  const double x = fx - 0.5, y = fy - 0.5;
  const double tx = x - std::floor(x), ty = y - std::floor(y);
  vec4f sum;
  const double weights[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
  const vec4f corners[4] = {at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)};
  // Only x and y are summed, the two channels the test compares.
  for (int k = 0; k < 4; ++k) {
    sum.x += float(weights[k] * corners[k].x);
    sum.y += float(weights[k] * corners[k].y);
  }
  return sum;
}

TEST(TextureLookup, WrapsAndFiltersLikeTheReferenceInsideAndBeyondTheImage) {
  TextureLevel level;
  level.width = kWidth;
  level.height = kHeight;
  std::vector<vec4f> texels;
  // x holds the index and y i * i mod 7, so a texel read from the wrong place shows in both.
  for (int i = 0; i < kWidth * kHeight; ++i) texels.push_back({float(i), float(i * i % 7), 0, 1});
  level.own(texels);

  std::mt19937 rng(3);
  std::uniform_real_distribution<float> beyond(-2.f, 3.f), inside(0.f, 1.f);
  std::vector<vec2f> points = {{0, 0}, {1, 1}, {1, 0}, {0, 1}, {0.5f, 0.5f}, {-1, 2}};
  for (int i = 0; i < 2000; ++i) points.push_back({inside(rng), inside(rng)});
  // The wider range reaches past both edges, exercising wrap-around on each side.
  for (int i = 0; i < 2000; ++i) points.push_back({beyond(rng), beyond(rng)});
  for (const bool nearest : {false, true}) {
    for (const vec2f uv : points) {
      const vec4f got = level.sample(uv, nearest), expected = referenceLookup(level, uv, nearest);
      ASSERT_NEAR(got.x, expected.x, 2e-4f) << uv.x << ", " << uv.y << (nearest ? " nearest" : "");
      ASSERT_NEAR(got.y, expected.y, 2e-4f) << uv.x << ", " << uv.y << (nearest ? " nearest" : "");
    }
  }
  // A coordinate that is not a number (from a degenerate direction) reads the first texel.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(level.sample({nan, 0.5f}, false).x, 0.f);
  EXPECT_EQ(level.sample({0.5f, std::numeric_limits<float>::infinity()}, true).x, 0.f);
}

}  // namespace
