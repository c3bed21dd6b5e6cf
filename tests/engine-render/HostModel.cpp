#include "HostModel.h"

#include <FreeImage.h>

#include <stdlib.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace engine {

namespace {

// Positions in the engine's material list; faces name their material by it.
enum MaterialIndex : uint32_t { Concrete, Plaster, Gold, Glass, Lamp, Checker };

// The host's vertex: position, normal, two uv pairs.
struct Vertex {
  Eigen::Vector3f position;
  Eigen::Vector3f normal;
  float uv[4];
};
static_assert(sizeof(Vertex) == 10 * sizeof(float));

// Four corners counter-clockwise seen from the side the face shows; uv run 0 to 1 from the
// first corner.
struct Quad {
  std::array<Eigen::Vector3f, 4> corners;
  uint32_t material;
};

// Column-major object-to-world matrix: a scale along each axis, then a translation.
std::array<float, 16> Placement(const Eigen::Vector3f& scale, const Eigen::Vector3f& translation) {
  return {scale.x(), 0, 0, 0, 0, scale.y(), 0, 0, 0, 0, scale.z(), 0,
          translation.x(), translation.y(), translation.z(), 1};
}

// A box standing on the object's origin: x and y from -0.5 to 0.5, z from 0 to 1. Placements
// scale it to size.
std::vector<Quad> UnitBox(uint32_t material) {
  const auto corner = [](int i) {
    return Eigen::Vector3f((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 1.0f : 0.0f);
  };
  const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<Quad> quads;
  for (const auto& side : sides)
    quads.push_back({{corner(side[0]), corner(side[1]), corner(side[2]), corner(side[3])}, material});
  return quads;
}

using Placements = std::vector<std::pair<std::array<float, 16>, uint64_t>>;

// StartMesh with the first placement, one face batch per quad (each batch's vertex indices count
// from its own first vertex, as the host sends them), EndMesh, then InstanciateMesh for each
// further placement.
void SendMesh(RaytraceImpl& engine, const std::vector<Quad>& quads, const Placements& placements) {
  const int32_t index = engine.StartMesh(placements.front().first.data(), placements.front().second);
  const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const Quad& quad : quads) {
    const Eigen::Vector3f normal =
        (quad.corners[1] - quad.corners[0]).cross(quad.corners[2] - quad.corners[0]).normalized();
    Vertex vertices[4];
    for (int i = 0; i < 4; ++i)
      vertices[i] = {quad.corners[i], normal, {uvs[i][0], uvs[i][1], uvs[i][0], uvs[i][1]}};
    // Each face carries its material index and a spare word the engine passes along.
    const uint32_t faces[10] = {0, 1, 2, quad.material, 0, 0, 2, 3, quad.material, 0};
    engine.AppendFaces(4, &vertices[0].position.x(), 2, faces);
  }
  engine.EndMesh();
  for (size_t p = 1; p < placements.size(); ++p)
    engine.InstanciateMesh(index, placements[p].first.data(), placements[p].second);
}

void SendMaterials(RaytraceImpl& engine, const std::string& texturePath) {
  struct Sent {
    MaterialIndex index;
    const char* name;
    Eigen::Vector3f colour;
    float diffuse, reflection, refractionIndex, opacity, luminance;
    const char* type;
    bool textured;
  };
  const Sent materials[] = {
      {Concrete, "Concrete", {0.5f, 0.5f, 0.5f}, 1, 0, 0, 1, 0, "", false},
      {Plaster, "Plaster", {0.8f, 0.8f, 0.8f}, 1, 0, 0, 1, 0, "", false},
      {Gold, "Gold", {0.9f, 0.7f, 0.3f}, 0, 0.8f, 0, 1, 0, "Metallic", false},
      {Glass, "Glass", {0.85f, 0.95f, 0.95f}, 0, 0.1f, 1.5f, 0.2f, 0, "", false},
      // Reflects nothing: whatever light it shows is its own glow.
      {Lamp, "Lamp", {1, 0.9f, 0.7f}, 0, 0, 0, 1, 25, "", false},
      {Checker, "Checker", {0.5f, 0.5f, 0.5f}, 1, 0, 0, 1, 0, "", true},
  };
  for (const Sent& m : materials) {
    const float* c = m.colour.data();
    engine.AppendMaterial(m.index, m.name, c, c, c, m.diffuse, 0, m.reflection, 0, m.refractionIndex,
                          0, m.opacity, m.textured, m.textured ? texturePath.c_str() : "", 0,
                          m.luminance, false, m.type, 1000 + m.index);
  }
}

void SendGeometry(RaytraceImpl& engine) {
  using yard::kTextureCentre, yard::kTextureHalfWidth;
  // The floor, 50 feet square, and the textured square lying on it, as one mesh.
  const float f = 600;
  const Eigen::Vector3f dx(kTextureHalfWidth, 0, 0), dy(0, kTextureHalfWidth, 0);
  SendMesh(engine,
           {{{{{-f, -f, 0}, {f, -f, 0}, {f, f, 0}, {-f, f, 0}}}, Concrete},
            {{kTextureCentre - dx - dy, kTextureCentre + dx - dy, kTextureCentre + dx + dy,
              kTextureCentre - dx + dy},
             Checker}},
           {{Placement({1, 1, 1}, {0, 0, 0}), 1}});

  // One plaster box, placed three times: the pillar and two crates far out in a corner.
  const float w = 2 * yard::kPillarHalfWidth;
  SendMesh(engine, UnitBox(Plaster),
           {{Placement({w, w, yard::kPillarHeight}, yard::kPillarBase), 2},
            {Placement({30, 30, 30}, {-270, 190, 0}), 3},
            {Placement({30, 30, 30}, {-270, 120, 0}), 4}});
  SendMesh(engine, UnitBox(Gold), {{Placement({40, 40, 40}, {260, 40, 0}), 5}});
  const float lamp = 2 * yard::kLampHalfWidth;
  SendMesh(engine, UnitBox(Lamp),
           {{Placement({lamp, lamp, yard::kLampTop.z()}, {yard::kLampTop.x(), yard::kLampTop.y(), 0}),
             6}});
  // A sheet of glass held 40 inches above the floor.
  SendMesh(engine, UnitBox(Glass), {{Placement({80, 60, 1}, {60, 180, 40}), 7}});
}

void SendLights(RaytraceImpl& engine) {
  const float warm[3] = {1.0f, 0.85f, 0.6f};
  const float omniPosition[3] = {-120, 200, 60};
  engine.AppendOmniLight(warm, omniPosition);
  const float white[3] = {1, 1, 1};
  const float down[3] = {0, 0, -1};
  engine.AppendSpotLight(white, yard::kSpotPosition.data(), down, yard::kSpotInnerAngle,
                         yard::kSpotOuterAngle);
}

}  // namespace

CheckerTextureFile::CheckerTextureFile() {
  std::string pattern = std::filesystem::temp_directory_path() / "engine-render-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("could not make a scratch folder");
  folder_ = pattern;
  path_ = folder_ + "/checker.png";

  constexpr int kSize = 16;
  FIBITMAP* bitmap = FreeImage_Allocate(kSize, kSize, 24);
  if (!bitmap) throw std::runtime_error("could not allocate the texture");
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // FreeImage counts rows from the bottom of the picture.
      const bool lowerLeft = x < kSize / 2 && y < kSize / 2;
      RGBQUAD colour{};
      colour.rgbRed = lowerLeft ? 230 : 20;
      colour.rgbGreen = 20;
      colour.rgbBlue = lowerLeft ? 20 : 230;
      FreeImage_SetPixelColor(bitmap, x, y, &colour);
    }
  }
  const bool saved = FreeImage_Save(FIF_PNG, bitmap, path_.c_str(), PNG_DEFAULT);
  FreeImage_Unload(bitmap);
  if (!saved) throw std::runtime_error("could not write " + path_);
}

CheckerTextureFile::~CheckerTextureFile() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void SendYard(RaytraceImpl& engine, const std::string& texturePath, uint32_t width, uint32_t height) {
  SendMaterials(engine, texturePath);
  SendGeometry(engine);
  SendLights(engine);
  engine.SetBackgroundSettings(0.0f, 51.4769f, 0.0f, 2024, 6, 21, 9, 0, 0, 0.0f);
  const Eigen::Vector3f target = yard::kCameraPosition + 480 * yard::kCameraDirection;
  engine.SetCamera(yard::kCameraPosition.data(), yard::kCameraDirection.data(),
                   yard::kCameraUp.data(), yard::kCameraFov, target.data(), false, 0, 1);
  engine.SetImageSize(width, height);
  // The sun and sky dimmed to 0.4 of their default: the morning sun at full strength lights
  // the floor as brightly as the glowing box and the spot light do, as it would outdoors.
  engine.SetLightFactors({4, 1000, 10, 10});
}

}  // namespace engine
