#include "../link/LinkTestSupport.h"
#include "client/HostModel.h"

#include <fstream>

namespace hostclient {
namespace {

using hostlink::testing::TempDir;

// Applies a column-major 4x4 matrix to a point.
HXSIVector3 transformPoint(const std::array<float, 16>& m, float x, float y, float z) {
  return HXSIVector3Make(m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                         m[2] * x + m[6] * y + m[10] * z + m[14]);
}

TEST(ModelImport, ObjFileBecomesZUpInchesWithItsMaterial) {
  TempDir dir;
  std::ofstream(dir.path + "/tri.mtl") << "newmtl Brick\nKd 0.6 0.2 0.1\nd 1\nmap_Kd brick.png\n";
  std::ofstream(dir.path + "/tri.obj") << "mtllib tri.mtl\nusemtl Brick\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  HostModel model = importModel(dir.path + "/tri.obj");
  ASSERT_EQ(model.meshes.size(), 1u);
  const HostMesh& mesh = model.meshes[0];
  EXPECT_EQ(mesh.faceCount(), 1u);
  ASSERT_EQ(mesh.placements.size(), 1u);
  // The file's "up" (y, one metre) becomes the host's z in inches.
  const float* top = &mesh.vertices[size_t(mesh.faces[2]) * 10];
  HXSIVector3 placed = transformPoint(mesh.placements[0].objToWorld, top[0], top[1], top[2]);
  EXPECT_NEAR(placed.x, 0, 1e-4);
  EXPECT_NEAR(placed.y, 0, 1e-4);
  EXPECT_NEAR(placed.z, 39.37008f, 1e-3);

  auto brick = std::find_if(model.materials.begin(), model.materials.end(),
                            [](const HostMaterial& m) { return m.name == "Brick"; });
  ASSERT_NE(brick, model.materials.end());
  EXPECT_FLOAT_EQ(brick->record.color2.x, 0.6f);
  EXPECT_EQ(brick->texturePath, dir.path + "/brick.png");
  EXPECT_EQ(mesh.faces[3], static_cast<uint32_t>(brick - model.materials.begin()));
}

TEST(ModelImport, UnreadableFileIsAnError) {
  TempDir dir;
  EXPECT_THROW(importModel(dir.path + "/missing.obj"), std::runtime_error);
}

}  // namespace
}  // namespace hostclient
