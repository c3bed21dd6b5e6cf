#include "HXIPC/HXProtocols.h"
#include "HXIPC/HXServerProtocolHandler.h"
#include "HXIPC/RecordCoding.h"
#include "LinkTestSupport.h"
#include "platform/SystemLog.h"

namespace hostlink {
namespace {

using testing::ServerThread;
using testing::TempDir;

// Records what reaches the application side, in a form the test can compare.
struct RecordingHandler : HXServerProtocolHandler {
  std::vector<std::string> calls;
  std::shared_ptr<Proxy> client;
  std::vector<uint32_t> faces;
  std::vector<float> vertices;
  std::array<float, 16> meshTransform{};
  std::optional<std::string> message = "unset";

  int32_t initRendererForClient(const std::string& model, std::shared_ptr<Proxy> proxy, uint32_t version) override {
    calls.push_back("init " + model + " " + std::to_string(version));
    client = std::move(proxy);
    return kHXHandshakeAccepted;
  }
  void prepareRendering(const std::string& model, signed char flag) override {
    calls.push_back("prepare " + model + " " + std::to_string(flag));
  }
  void setCamera(const std::string&, const HXSIVector3&, const HXSIVector3&, const HXSIVector3&, float fov,
                 const HXSIVector3& target, bool dof, float, float, bool) override {
    calls.push_back("camera " + std::to_string(fov) + " " + std::to_string(target.z) + " " + std::to_string(dof));
  }
  void appendMaterial(const std::string&, const HXSIMaterial& material, const std::string& name,
                      const std::string& texturePath, const std::string& type) override {
    calls.push_back("material " + name + "|" + texturePath + "|" + type + "|" + std::to_string(material.materialId));
  }
  void appendOmniLight(const std::string&, const HXSIVector3&, const HXSIVector3&) override { calls.push_back("omni"); }
  void appendSpotLight(const std::string&, const HXSIVector3&, const HXSIVector3&, float, float, float, float,
                       float) override {
    calls.push_back("spot");
  }
  void appendFaces(const std::string&, std::span<const uint32_t> f, uint32_t faceCount, std::span<const float> v,
                   uint32_t vertexCount) override {
    calls.push_back("faces " + std::to_string(faceCount) + " " + std::to_string(vertexCount));
    faces.assign(f.begin(), f.end());
    vertices.assign(v.begin(), v.end());
  }
  bool isCached(const std::string&, uint64_t id) override { return id == 7; }
  void instanciateMesh(const std::string&, uint64_t) override { calls.push_back("reinstance"); }
  void instanciateMesh(const std::string&, uint32_t, Transform, uint64_t) override { calls.push_back("instance"); }
  void instanciateBillboard(const std::string&, uint32_t, Transform) override { calls.push_back("billboard"); }
  void setModelName(const std::string&, const std::string& name) override { calls.push_back("name " + name); }
  int32_t startBillboard(const std::string&, Transform) override { return 3; }
  void endBillboard(const std::string&, const HXSIVector3&, const HXSIVector3&) override {}
  int32_t startMesh(const std::string&, Transform objToWorld, uint64_t) override {
    std::copy(objToWorld.begin(), objToWorld.end(), meshTransform.begin());
    return 5;
  }
  void endMesh(const std::string&) override { calls.push_back("end mesh"); }
  void setBackgroundSettings(const std::string&, const HXSIBackgroundSettings& sun) override {
    calls.push_back("sun " + std::to_string(sun.year));
  }
  void showMessage(const std::string&, const std::optional<std::string>& text) override { message = text; }
  void setProgress(const std::string&, double) override {}
  void quitApp(const std::optional<std::string>&) override { calls.push_back("quit"); }
  void showWindowForModel(const std::string& model) override { calls.push_back("show " + model); }
};

const Protocol& emptyClientProtocol() {
  static const Protocol protocol("EmptyClient", {});
  return protocol;
}

struct ServerExportFixture : ::testing::Test {
  TempDir dir;
  RecordingHandler handler;
  platform::SystemLogSink previous = platform::setSystemLogSink([](const std::string&) {});
  std::unique_ptr<ServerThread> server;
  std::shared_ptr<Connection> connection;
  std::shared_ptr<Proxy> root;
  void SetUp() override {
    server = std::make_unique<ServerThread>(dir.path, [this] { return exportHXServer(handler); });
    ServiceOptions options;
    options.directory = dir.path;
    connection = connectToService("test.service", options);
    root = connection->rootProxy();
  }
  void TearDown() override {
    server.reset();
    platform::setSystemLogSink(previous);
  }
  std::vector<std::string> calls() {
    return server->onServer([this] { return handler.calls; });
  }
};

TEST_F(ServerExportFixture, DecodedCallsReachTheHandler) {
  ObjectRef self = connection->exportObject(std::make_shared<ExportedObject>(emptyClientProtocol()));
  EXPECT_EQ(valueAs<int32_t>(root->call("model:initRendererForClient:version:", {std::string("M"), self, 2u}).result),
            kHXHandshakeAccepted);
  HXSIMaterial material{};
  material.materialId = 99;
  root->call("model:appendMaterial:name:texturePath:materialType:",
             {std::string("M"), encodeRecord(material), std::string("Brick"), Nil{}, std::string("Metallic")});
  HXSICamera camera{};
  root->call("model:setCamera:direction:up:fov:target:dof:apertureRadius:focusDistance:showProgress:",
             {std::string("M"), encodeRecord(camera.eye), encodeRecord(camera.direction), encodeRecord(camera.up), 0.5f,
              encodeRecord(HXSIVector3Make(0, 0, 12)), true, 0.0f, 1.0f, false});
  root->call("model:setBackgroundSettings:", {std::string("M"), encodeRecord(HXSIBackgroundSettings{0, 0, 0, 2030})});
  root->call("model:prepareRenderingWithModel:", {std::string("M"), static_cast<signed char>(0)});
  root->call("model:showMessage:", {std::string("M"), Nil{}});
  EXPECT_TRUE(valueAs<bool>(root->call("model:isCached:", {std::string("M"), uint64_t{7}}).result));
  EXPECT_FALSE(valueAs<bool>(root->call("model:isCached:", {std::string("M"), uint64_t{8}}).result));

  EXPECT_EQ(calls(), (std::vector<std::string>{"init M 2", "material Brick||Metallic|99",
                                              "camera 0.500000 12.000000 1", "sun 2030", "prepare M 0"}));
  EXPECT_TRUE(server->onServer([this] { return handler.client != nullptr; }));
  EXPECT_EQ(server->onServer([this] { return handler.message; }), std::nullopt);
}

TEST_F(ServerExportFixture, GeometryArrivesInPlaceAndMismatchedBlocksAreRefused) {
  std::array<float, 16> matrix{};
  for (size_t i = 0; i < 16; ++i) matrix[i] = float(i);
  EXPECT_EQ(valueAs<int32_t>(root->call("startMeshWithModel:objToWorld:rootInstanceId:",
                                        {std::string("M"), transformBlock(matrix), uint64_t{1}})
                                 .result),
            5);
  std::vector<float> vertices(30);
  for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = float(i) * 0.5f;
  std::vector<uint32_t> faces = {0, 1, 2, 4, 0};
  root->call("model:appendFaces:faceCount:vertices:vertexCount:",
             {std::string("M"), faceBlock(faces), 1u, vertexBlock(vertices), 3u});
  // A face count the block cannot hold, and a transform of the wrong size.
  EXPECT_THROW(root->call("model:appendFaces:faceCount:vertices:vertexCount:",
                          {std::string("M"), faceBlock(faces), 2u, vertexBlock(vertices), 3u}),
               LinkError);
  EXPECT_THROW(root->call("startBillboardWithModel:objToWorld:", {std::string("M"), vertexBlock(vertices)}), LinkError);

  EXPECT_EQ(calls(), (std::vector<std::string>{"faces 1 3"}));
  EXPECT_EQ(server->onServer([this] { return handler.faces; }), faces);
  EXPECT_EQ(server->onServer([this] { return handler.vertices; }), vertices);
  EXPECT_EQ(server->onServer([this] { return handler.meshTransform; }), matrix);
}

TEST_F(ServerExportFixture, ClientProtocolMessagesAreNotAnswered) {
  EXPECT_THROW(root->call("exposure"), LinkError);
  EXPECT_THROW(root->call("appClosed"), LinkError);
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace hostlink
