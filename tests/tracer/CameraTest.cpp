// Cameras: the screen window imageStart..imageEnd moves the image by sub-pixel amounts, and the
// frame buffer's row 0 is the bottom of the picture.
#include <gtest/gtest.h>

#include <cmath>

#include "tracer/testkit/TestScene.h"

using namespace tracer_test;

namespace {

constexpr int kSize = 8;

// Depth is finite where a camera ray hits the wall; the wall's edge sits at 4.6 pixels from
// the left (or the bottom) of an 8 x 8 image seen with 90 degrees at distance 1.
std::vector<float> depthImage(bool verticalEdge, float shiftX, float shiftY) {
  const float edge = 2.f * 4.6f / kSize - 1.f;
  const std::array<Vec3, 4> corners =
      verticalEdge ? std::array<Vec3, 4>{{{edge, -5, -1}, {5, -5, -1}, {5, 5, -1}, {edge, 5, -1}}}
                   : std::array<Vec3, 4>{{{-5, edge, -1}, {5, edge, -1}, {5, 5, -1}, {-5, 5, -1}}};
  Handle mesh(newQuad(corners, {0, 0, 1}));
  Handle instance(newInstance(mesh, nullptr));
  Handle world(newWorld({instance}, {}));
  Handle camera(newPerspective({0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 90.f, 1.f));
  ospSetVec2f(camera, "imageStart", shiftX / kSize, shiftY / kSize);
  ospSetVec2f(camera, "imageEnd", 1.f + shiftX / kSize, 1.f + shiftY / kSize);
  ospCommit(camera);
  Handle renderer(newRenderer(true));
  Handle fb(ospNewFrameBuffer(kSize, kSize, OSP_FB_RGBA32F, OSP_FB_COLOR | OSP_FB_DEPTH));
  ospRenderFrameBlocking(fb, renderer, camera, world);
  const float* depth = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_DEPTH));
  return std::vector<float>(depth, depth + kSize * kSize);
}

// First column (or row, counted from the bottom) whose pixels see the wall.
int firstCovered(const std::vector<float>& depth, bool columns) {
  for (int i = 0; i < kSize; ++i) {
    const float d = columns ? depth[3 * kSize + i] : depth[i * kSize + 3];
    if (std::isfinite(d)) return i;
  }
  return kSize;
}

}  // namespace

TEST(Camera, ImageWindowShiftsTheImageBySubPixelAmounts) {
  struct Case {
    bool verticalEdge;
    float shiftPixels;
    int firstCovered;
  };
  // Pixel centres sit at k + 0.5 + shift; the wall starts at 4.6.
  const Case cases[] = {
      {true, 0.f, 5},    {true, 0.15f, 4},  {true, 0.05f, 5}, {true, -0.3f, 5},
      {true, -0.75f, 5}, {true, -0.95f, 6}, {false, 0.f, 5},  {false, 0.15f, 4},
      {false, -0.95f, 6},
  };
  for (const Case& c : cases) {
    const auto depth = depthImage(c.verticalEdge, c.verticalEdge ? c.shiftPixels : 0.f,
                                  c.verticalEdge ? 0.f : c.shiftPixels);
    EXPECT_EQ(firstCovered(depth, c.verticalEdge), c.firstCovered)
        << (c.verticalEdge ? "x" : "y") << " shift " << c.shiftPixels;
  }
}

TEST(Camera, PanoramicCentreLooksAlongDirectionRightIsRightAndBottomRowDown) {
  // A floor 1 below the camera, a wall 2 ahead along -z and one 3 to the right at x = 3.
  Handle floor(newQuad({{{-50, -1, -50}, {50, -1, -50}, {50, -1, 50}, {-50, -1, 50}}}, {0, 1, 0}));
  Handle ahead(newQuad({{{-50, -50, -2}, {50, -50, -2}, {50, 50, -2}, {-50, 50, -2}}}, {0, 0, 1}));
  Handle right(newQuad({{{3, -50, -1.9f}, {3, -50, 50}, {3, 50, 50}, {3, 50, -1.9f}}}, {-1, 0, 0}));
  Handle instances[] = {Handle(newInstance(floor, nullptr)), Handle(newInstance(ahead, nullptr)),
                        Handle(newInstance(right, nullptr))};
  Handle world(newWorld({instances[0], instances[1], instances[2]}, {}));
  Handle camera(ospNewCamera("panoramic"));
  ospSetVec3f(camera, "direction", 0, 0, -1);
  ospSetVec3f(camera, "up", 0, 1, 0);
  ospCommit(camera);
  Handle renderer(newRenderer(true));
  const int w = 64, h = 32;
  Handle fb(ospNewFrameBuffer(w, h, OSP_FB_RGBA32F, OSP_FB_COLOR | OSP_FB_DEPTH));
  ospRenderFrameBlocking(fb, renderer, camera, world);
  const float* depth = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_DEPTH));
  // Pixel (32, 16) looks half a pixel (pi/64) right of and above the centre: the wall ahead.
  const float halfPixel = 3.14159265f / 64.f;
  EXPECT_NEAR(depth[16 * w + 32], 2.f / (std::cos(halfPixel) * std::cos(halfPixel)), 1e-3f);
  // Row 0 looks down to within half a pixel: the floor 1 below.
  EXPECT_NEAR(depth[0 * w + 10], 1.f / std::cos(halfPixel), 1e-3f);
  // The top row looks up into nothing.
  EXPECT_FALSE(std::isfinite(depth[(h - 1) * w + 10]));

  // Three quarters across looks 90 degrees to the right of "direction".
  OSPPickResult result{};
  ospPick(&result, fb, renderer, camera, world, 0.75f, 0.5f);
  ASSERT_TRUE(result.hasHit);
  EXPECT_NEAR(result.worldPosition[0], 3.f, 1e-4f);
  ospPick(&result, fb, renderer, camera, world, 0.25f, 0.5f);
  EXPECT_FALSE(result.hasHit);
}
