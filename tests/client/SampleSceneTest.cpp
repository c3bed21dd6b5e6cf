#include "client/HostModel.h"

#include <gtest/gtest.h>

namespace hostclient {
namespace {

// Every triangle winds counter-clockwise around the normal its vertices carry, and refers to
// vertices and material slots that exist: what the renderer relies on.
TEST(SampleScene, TrianglesWindAroundTheirNormalsAndReferToWhatExists) {
  HostModel model = sampleScene();
  ASSERT_FALSE(model.meshes.empty());
  for (const HostMesh& mesh : model.meshes) {
    ASSERT_GT(mesh.faceCount(), 0u);
    EXPECT_FALSE(mesh.placements.empty());
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
      const uint32_t* face = &mesh.faces[f * 5];
      ASSERT_LT(face[3], model.materials.size());
      const float* p[3];
      for (int corner = 0; corner < 3; ++corner) {
        ASSERT_LT(face[corner], mesh.vertexCount());
        p[corner] = &mesh.vertices[size_t(face[corner]) * 10];
      }
      float e1[3], e2[3];
      for (int k = 0; k < 3; ++k) e1[k] = p[1][k] - p[0][k], e2[k] = p[2][k] - p[0][k];
      float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      float facing = cross[0] * p[0][3] + cross[1] * p[0][4] + cross[2] * p[0][5];
      EXPECT_GT(facing, 0) << "face " << f;
    }
  }
}

TEST(SampleScene, PlacementIdentifiersAreUnique) {
  HostModel model = sampleScene();
  std::vector<uint64_t> ids;
  for (const auto& mesh : model.meshes)
    for (const auto& placement : mesh.placements) ids.push_back(placement.rootInstanceId);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

}  // namespace
}  // namespace hostclient
