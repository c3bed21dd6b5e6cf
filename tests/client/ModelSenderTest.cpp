#include "../hostlink/LinkTestSupport.h"
#include "FakeServer.h"
#include "client/ModelSender.h"
#include "platform/SystemLog.h"

#include <algorithm>

namespace hostclient {
namespace {

using hostlink::testing::ServerThread;
using hostlink::testing::TempDir;

struct SenderFixture : ::testing::Test {
  TempDir dir;
  testing::FakeServer fake;
  platform::SystemLogSink previous = platform::setSystemLogSink([](const std::string&) {});
  void TearDown() override { platform::setSystemLogSink(previous); }
  std::shared_ptr<hostlink::Connection> connect() {
    hostlink::ServiceOptions options;
    options.directory = dir.path;
    return hostlink::connectToService("test.service", options);
  }
};

// The triangles of a mesh as full vertex records, in face order.
std::vector<std::array<float, 30>> trianglesOf(const HostMesh& mesh) {
  std::vector<std::array<float, 30>> out;
  for (size_t f = 0; f < mesh.faceCount(); ++f) {
    std::array<float, 30> triangle{};
    for (int corner = 0; corner < 3; ++corner)
      std::copy_n(&mesh.vertices[size_t(mesh.faces[f * 5 + corner]) * 10], 10, &triangle[corner * 10]);
    out.push_back(triangle);
  }
  return out;
}

TEST_F(SenderFixture, FirstLoadGoesOutInTheOrderTheApplicationNeeds) {
  ServerThread server(dir.path, [&] { return fake.object(); });
  auto connection = connect();
  HXServerProxy proxy(connection->rootProxy());
  HostModel model = sampleScene();
  sendModel(proxy, "guid-1", model, false);

  auto selectors = server.onServer([&] { return fake.selectors; });
  auto position = [&](const std::string& selector) {
    return std::find(selectors.begin(), selectors.end(), selector) - selectors.begin();
  };
  auto count = [&](const std::string& selector) { return std::count(selectors.begin(), selectors.end(), selector); };
  EXPECT_EQ(count("model:appendMaterial:name:texturePath:materialType:"), 4);
  EXPECT_EQ(count("startMeshWithModel:objToWorld:rootInstanceId:"), 4);
  EXPECT_EQ(count("endMeshWithModel:"), 4);
  EXPECT_EQ(count("model:instanciateMesh:objToWorld:rootInstanceId:"), 1);
  EXPECT_EQ(count("model:appendOmniLightWithColor:position:"), 1);
  EXPECT_EQ(count("model:isCached:"), 0);
  // Sun settings before the camera, the window before rendering is prepared, which comes last.
  EXPECT_LT(position("model:appendMaterial:name:texturePath:materialType:"),
            position("startMeshWithModel:objToWorld:rootInstanceId:"));
  EXPECT_LT(position("model:setBackgroundSettings:"),
            position("model:setCamera:direction:up:fov:target:dof:apertureRadius:focusDistance:showProgress:"));
  EXPECT_LT(position("showWindowForModel:"), position("model:prepareRenderingWithModel:"));
  EXPECT_EQ(selectors.back(), "model:prepareRenderingWithModel:");

  auto meshes = server.onServer([&] { return fake.meshes; });
  ASSERT_EQ(meshes.size(), model.meshes.size());
  for (size_t i = 0; i < meshes.size(); ++i) {
    EXPECT_EQ(meshes[i].triangles, trianglesOf(model.meshes[i]));
    EXPECT_EQ(meshes[i].rootInstanceId, model.meshes[i].placements[0].rootInstanceId);
    EXPECT_EQ(meshes[i].objToWorld, model.meshes[i].placements[0].objToWorld);
  }
}

TEST_F(SenderFixture, FaceBatchesCarryOnlyTheirOwnVerticesAndRebuildTheMesh) {
  ServerThread server(dir.path, [&] { return fake.object(); });
  auto connection = connect();
  HXServerProxy proxy(connection->rootProxy());
  // A strip whose later faces reuse early vertices, so batches must remap and repeat them.
  HostMesh mesh;
  for (int i = 0; i < 40; ++i)
    mesh.vertices.insert(mesh.vertices.end(), {float(i), float(i * 2), 0, 0, 0, 1, 0, 0, 0, 0});
  for (uint32_t f = 0; f < 38; ++f) mesh.faces.insert(mesh.faces.end(), {f, f + 1, (f * 7) % 40, f % 3, 0});
  proxy.startMesh("guid-1", identityTransform(), 77);
  sendFaceBatches(proxy, "guid-1", mesh, 5);
  auto meshes = server.onServer([&] { return fake.meshes; });
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].batches, 8u);  // 38 faces, 5 a batch
  EXPECT_EQ(meshes[0].triangles, trianglesOf(mesh));
  EXPECT_EQ(meshes[0].materialSlots[4], 1u);
}

TEST_F(SenderFixture, ReloadPlacesCachedGeometryAgainByIdentifier) {
  ServerThread server(dir.path, [&] {
    fake.cached = {1, 11, 12};  // the room and two boxes survive; the third box does not
    return fake.object();
  });
  auto connection = connect();
  HXServerProxy proxy(connection->rootProxy());
  sendModel(proxy, "guid-1", sampleScene(), true);
  auto selectors = server.onServer([&] { return fake.selectors; });
  EXPECT_EQ(server.onServer([&] { return fake.reinstanced; }), (std::vector<uint64_t>{1, 11, 20, 12}));
  EXPECT_EQ(std::count(selectors.begin(), selectors.end(), "startMeshWithModel:objToWorld:rootInstanceId:"), 1);
  EXPECT_EQ(std::count(selectors.begin(), selectors.end(), "showWindowForModel:"), 0);
  EXPECT_EQ(selectors.back(), "model:prepareRenderingWithModel:");
}

}  // namespace
}  // namespace hostclient
