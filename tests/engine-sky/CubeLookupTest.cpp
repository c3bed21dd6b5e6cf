// The cube lookup and the panorama's directions, on synthetic faces whose pixels say where
// they are.
#include <gtest/gtest.h>

#include "engine/RaytraceImpl.h"
#include "sky/Background.h"

namespace engine {

namespace {

constexpr int kSize = 5;

// Red = face, green = row, blue = column.
void FillFaces(RaytraceImpl& engine) {
  engine.SetSkyFaceSize(kSize, kSize);
  for (int face = 0; face < 6; ++face) {
    auto pixels = std::make_unique<float[]>(kSize * kSize * 4);
    for (int row = 0; row < kSize; ++row) {
      for (int column = 0; column < kSize; ++column) {
        float* p = pixels.get() + (row * kSize + column) * 4;
        p[0] = static_cast<float>(face);
        p[1] = static_cast<float>(row);
        p[2] = static_cast<float>(column);
        p[3] = 1.0f;
      }
    }
    engine.background().SetSkyFace(face, std::move(pixels));
  }
}

}  // namespace

TEST(CubeLookupTest, DirectionsLandOnTheirFaceRowAndColumn) {
  RaytraceImpl engine;
  FillFaces(engine);
  struct Case {
    Eigen::Vector3f direction;
    int face, row, column;
  };
  // The centre of a 5-pixel face is row 2, column 2; u = 1 is the last column.
  for (const Case& c : {Case{{0, 1, 0}, 0, 2, 2}, Case{{-1, 0, 0}, 1, 2, 2}, Case{{0, -1, 0}, 2, 2, 2},
                        Case{{1, 0, 0}, 3, 2, 2}, Case{{0, 0, 1}, 4, 2, 2}, Case{{0, 0, -1}, 5, 2, 2},
                        // Ties: y wins over x, z over either.
                        Case{{1, 1, 0}, 0, 2, 4}, Case{{1, 0, 1}, 4, 2, 4}, Case{{0, 1, 1}, 4, 4, 2},
                        // Up on face 0 is toward the top row; east on face 0 is to the right.
                        Case{{0, 1, 0.9f}, 0, 0, 2}, Case{{0.9f, 1, 0}, 0, 2, 3},
                        // Looking up, the top of the face is south (-Y).
                        Case{{0, -0.9f, 1}, 4, 0, 2}}) {
    const Eigen::Vector3f rgb = engine.GetBackgroundColor(c.direction, true);
    EXPECT_EQ(rgb, Eigen::Vector3f(static_cast<float>(c.face), static_cast<float>(c.row), static_cast<float>(c.column)))
        << c.direction.transpose();
    const Eigen::Vector3f bgr = engine.GetBackgroundColor(c.direction, false);
    EXPECT_EQ(bgr, Eigen::Vector3f(rgb.z(), rgb.y(), rgb.x()));
  }
}

TEST(CubeLookupTest, MissingFacesAndDegenerateDirectionsGiveBlack) {
  RaytraceImpl engine;
  FillFaces(engine);
  EXPECT_EQ(engine.GetBackgroundColor({0, 0, 0}, true), Eigen::Vector3f::Zero());
  engine.background().SetSkyFace(4, nullptr);
  EXPECT_EQ(engine.GetBackgroundColor({0, 0, 1}, true), Eigen::Vector3f::Zero());
}

TEST(CubeLookupTest, PanoramaRowsAndColumnsLookTheDocumentedWays) {
  RaytraceImpl engine;
  FillFaces(engine);
  const std::unique_ptr<float[]> panorama = engine.CreateBackgroundPanoramicImage();
  auto pixel = [&](int row, int column) {
    const float* p = panorama.get() + (static_cast<size_t>(row) * 4096 + column) * 4;
    return Eigen::Vector4f(p[0], p[1], p[2], p[3]);
  };
  struct Case {
    int row, column, face;
  };
  // Row 1024 is the horizon: column 0 +Y, 1024 +X, 2048 -Y, 3072 -X. Row 0 looks down.
  for (const Case& c : {Case{1024, 0, 0}, Case{1024, 1024, 3}, Case{1024, 2048, 2}, Case{1024, 3072, 1},
                        Case{0, 0, 5}, Case{2047, 0, 4}}) {
    const Eigen::Vector4f p = pixel(c.row, c.column);
    EXPECT_FLOAT_EQ(p[0] * 75.0f, static_cast<float>(c.face)) << c.row << "," << c.column;
    EXPECT_FLOAT_EQ(p[3], 1.0f);
  }
  // The horizon straight ahead is the centre pixel of face 0, divided by 75.
  EXPECT_FLOAT_EQ(pixel(1024, 0)[1] * 75.0f, 2.0f);
  EXPECT_FLOAT_EQ(pixel(1024, 0)[2] * 75.0f, 2.0f);
}

}  // namespace engine
