// Colours per vertex as the host carries them: one colour as the material's, varying colours
// as a texture whose bilinear filtering, as the renderer samples it, blends them across each
// triangle as the colours per vertex do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "client/VertexColours.h"

namespace hostclient {
namespace {

float srgbToLinear(uint8_t byte) {
  const float c = float(byte) / 255;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The renderer's lookup: texel centres at half-integers, v = 0 at the bottom row, texels
// decoded from sRGB before they are blended.
aiColor3D sampleBilinear(const ColourCells& cells, float u, float v) {
  const float x = u * float(cells.width) - 0.5f, y = v * float(cells.height) - 0.5f;
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const float tx = x - float(x0), ty = y - float(y0);
  aiColor3D sum(0, 0, 0);
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      const int column = (x0 + dx + int(cells.width)) % int(cells.width);
      const int rowFromBottom = (y0 + dy + int(cells.height)) % int(cells.height);
      const aiTexel& t = cells.texels[size_t(int(cells.height) - 1 - rowFromBottom) * cells.width + size_t(column)];
      const float weight = (dx ? tx : 1 - tx) * (dy ? ty : 1 - ty);
      sum = sum + aiColor3D(srgbToLinear(t.r), srgbToLinear(t.g), srgbToLinear(t.b)) * weight;
    }
  }
  return sum;
}

// Two triangles of a quad sharing an edge, each vertex with the 10 floats of a host mesh.
HostMesh quad() {
  HostMesh mesh;
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& c : corners) mesh.vertices.insert(mesh.vertices.end(), {c[0], c[1], 0, 0, 0, 1, 0, 0, 0, 0});
  mesh.faces = {0, 1, 2, 7, 0, 0, 2, 3, 7, 0};
  mesh.placements.push_back({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 42});
  return mesh;
}

TEST(VertexColours, OneColourThroughoutIsTheMaterialsColour) {
  const std::vector<aiColor4D> same(5, aiColor4D(0.2f, 0.4f, 0.6f, 1));
  const auto colour = uniformColour(same);
  ASSERT_TRUE(colour);
  EXPECT_FLOAT_EQ(colour->g, 0.4f);
  std::vector<aiColor4D> varied = same;
  varied[3].b = 0.61f;
  EXPECT_FALSE(uniformColour(varied));
  EXPECT_FALSE(uniformColour({}));
}

TEST(VertexColours, CellsBlendTheCornerColoursAcrossEachTriangle) {
  const HostMesh mesh = quad();
  // A red corner first, at whose right angle the cell's fourth texel would need a red below 0:
  // another corner takes the right angle.
  const std::vector<aiColor4D> colours = {{0.9f, 0.2f, 0.2f, 1}, {0.5f, 0.4f, 0.3f, 1},
                                          {0.3f, 0.3f, 0.5f, 1}, {0.4f, 0.35f, 0.4f, 1}};
  const auto cells = colourCells(mesh, colours, 3);
  ASSERT_TRUE(cells);
  ASSERT_EQ(cells->texels.size(), size_t(cells->width) * cells->height);
  ASSERT_EQ(cells->mesh.vertexCount(), 6u);
  ASSERT_EQ(cells->mesh.faceCount(), 2u);
  EXPECT_EQ(cells->mesh.placements.at(0).rootInstanceId, 42u);

  for (uint32_t f = 0; f < 2; ++f) {
    const uint32_t* face = &cells->mesh.faces[f * 5];
    EXPECT_EQ(face[3], 3u);
    // The same corners in the same turn, perhaps starting at another one.
    uint32_t original[3];
    for (int k = 0; k < 3; ++k) {
      const float* at = &cells->mesh.vertices[face[k] * 10];
      for (uint32_t i = 0; i < 4; ++i)
        if (mesh.vertices[i * 10] == at[0] && mesh.vertices[i * 10 + 1] == at[1]) original[k] = i;
    }
    const uint32_t* before = &mesh.faces[f * 5];
    const int turn = int(std::find(before, before + 3, original[0]) - before);
    ASSERT_LT(turn, 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(original[k], before[(turn + k) % 3]) << "face " << f;
    // Across the triangle, the colour sampled where its texture coordinates point is the
    // blend of its corners' colours.
    for (const auto& weights :
         {std::array<float, 3>{1, 0, 0}, {0, 0, 1}, {1 / 3.f, 1 / 3.f, 1 / 3.f}, {0.1f, 0.6f, 0.3f}, {0.5f, 0.5f, 0}}) {
      float u = 0, v = 0;
      aiColor3D expected(0, 0, 0);
      for (int k = 0; k < 3; ++k) {
        u += weights[k] * cells->mesh.vertices[face[k] * 10 + 6];
        v += weights[k] * cells->mesh.vertices[face[k] * 10 + 7];
        const aiColor4D& c = colours[original[k]];
        expected = expected + aiColor3D(c.r, c.g, c.b) * weights[k];
      }
      const aiColor3D sampled = sampleBilinear(*cells, u, v);
      EXPECT_NEAR(sampled.r, expected.r, 0.02f) << "face " << f << " at " << weights[1] << ", " << weights[2];
      EXPECT_NEAR(sampled.g, expected.g, 0.02f) << "face " << f << " at " << weights[1] << ", " << weights[2];
      EXPECT_NEAR(sampled.b, expected.b, 0.02f) << "face " << f << " at " << weights[1] << ", " << weights[2];
    }
  }
}

}  // namespace
}  // namespace hostclient
