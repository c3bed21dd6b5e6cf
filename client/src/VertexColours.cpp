#include "client/VertexColours.h"

#include <algorithm>
#include <cmath>

namespace hostclient {
namespace {

// The renderer's largest texture, texels a side.
constexpr unsigned kLargestSide = 8192;
// Where a host mesh vertex's first texture coordinates lie among its floats.
constexpr size_t kVertexFloats = HostMesh::kVertexFloats, kTextureCoordinates = 6;

float clamped(float value) { return value > 0 ? std::min(value, 1.0f) : 0.0f; }

// The renderer decodes a colour texture from sRGB: a texel holds the sRGB encoding of the
// linear colour wanted.
uint8_t srgbByte(float linear) {
  const float c = clamped(linear);
  const float encoded = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
  return static_cast<uint8_t>(std::lround(encoded * 255));
}

aiTexel texel(const aiColor3D& c) { return {srgbByte(c.b), srgbByte(c.g), srgbByte(c.r), 255}; }

aiColor3D linear(const aiColor4D& c) { return {clamped(c.r), clamped(c.g), clamped(c.b)}; }

// The cell's fourth texel for corners a (at the right angle), b and c, as it would be unclamped.
aiColor3D fourth(const aiColor3D& a, const aiColor3D& b, const aiColor3D& c) {
  return {b.r + c.r - a.r, b.g + c.g - a.g, b.b + c.b - a.b};
}

// How far a colour lies outside 0..1, summed over its channels.
float overflow(const aiColor3D& c) {
  float sum = 0;
  for (float channel : {c.r, c.g, c.b}) sum += std::max({0.0f, -channel, channel - 1});
  return sum;
}

}  // namespace

std::optional<aiColor3D> uniformColour(std::span<const aiColor4D> colours) {
  if (colours.empty()) return std::nullopt;
  const aiColor3D first = linear(colours.front());
  for (const aiColor4D& colour : colours) {
    const aiColor3D c = linear(colour);
    if (std::max({std::fabs(c.r - first.r), std::fabs(c.g - first.g), std::fabs(c.b - first.b)}) > 0.5f / 255)
      return std::nullopt;
  }
  return first;
}

std::optional<ColourCells> colourCells(const HostMesh& mesh, std::span<const aiColor4D> colours, uint32_t material) {
  const size_t triangles = mesh.faceCount();
  if (triangles == 0) return std::nullopt;
  // Cells in rows about as long as the texture is high.
  const auto columns = static_cast<size_t>(std::ceil(std::sqrt(double(triangles))));
  const size_t rows = (triangles + columns - 1) / columns;
  if (2 * columns > kLargestSide || 2 * rows > kLargestSide) return std::nullopt;
  ColourCells cells;
  cells.width = static_cast<unsigned>(2 * columns);
  cells.height = static_cast<unsigned>(2 * rows);
  cells.texels.assign(size_t(cells.width) * cells.height, aiTexel{0, 0, 0, 255});
  cells.mesh.placements = mesh.placements;
  cells.mesh.vertices.reserve(triangles * 3 * kVertexFloats);
  cells.mesh.faces.reserve(triangles * 5);

  // Texel (x, y), y counted from the bottom row, where texture coordinate v = 0 lies.
  const auto put = [&](size_t x, size_t y, const aiColor3D& colour) {
    cells.texels[(cells.height - 1 - y) * cells.width + x] = texel(colour);
  };
  for (size_t t = 0; t < triangles; ++t) {
    const uint32_t* original = &mesh.faces[t * 5];
    // Bilinear filtering over the cell's lower left half is a + u (b - a) + v (c - a) +
    // u v (d - b - c + a): with d = b + c - a the blend is the one across the triangle. A texel
    // holds no colour beyond 0..1, so the corner at the right angle is the one that keeps d
    // nearest that range (only corners of strongly different hues leave it, and the blend
    // then strays by at most a quarter of the excess, in the middle of the long edge).
    uint32_t face[3];
    aiColor3D corner[3];
    float least = INFINITY;
    for (int turn = 0; turn < 3; ++turn) {
      const uint32_t turned[3] = {original[turn], original[(turn + 1) % 3], original[(turn + 2) % 3]};
      const aiColor3D a = linear(colours[turned[0]]), b = linear(colours[turned[1]]), c = linear(colours[turned[2]]);
      const float excess = overflow(fourth(a, b, c));
      if (excess >= least) continue;
      least = excess;
      std::copy(turned, turned + 3, face);
      corner[0] = a, corner[1] = b, corner[2] = c;
    }
    const size_t x = 2 * (t % columns), y = 2 * (t / columns);
    put(x, y, corner[0]);
    put(x + 1, y, corner[1]);
    put(x, y + 1, corner[2]);
    put(x + 1, y + 1, fourth(corner[0], corner[1], corner[2]));

    const float corners[3][2] = {{float(x) + 0.5f, float(y) + 0.5f},
                                 {float(x) + 1.5f, float(y) + 0.5f},
                                 {float(x) + 0.5f, float(y) + 1.5f}};
    const auto first = static_cast<uint32_t>(cells.mesh.vertexCount());
    for (int k = 0; k < 3; ++k) {
      const float* source = &mesh.vertices[size_t(face[k]) * kVertexFloats];
      cells.mesh.vertices.insert(cells.mesh.vertices.end(), source, source + kVertexFloats);
      float* coordinates = &cells.mesh.vertices[cells.mesh.vertices.size() - kVertexFloats + kTextureCoordinates];
      coordinates[0] = corners[k][0] / float(cells.width);
      coordinates[1] = corners[k][1] / float(cells.height);
    }
    cells.mesh.faces.insert(cells.mesh.faces.end(), {first, first + 1, first + 2, material, original[4]});
  }
  return cells;
}

}  // namespace hostclient
