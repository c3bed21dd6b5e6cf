#include "hostlink/HXProtocols.h"
#include "hostlink/HXServerProtocolHandler.h"
#include "hostlink/RecordCoding.h"
#include "LinkTestSupport.h"
#include "platform/SystemLog.h"

#include <limits>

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
  HXSIMaterial material{};
  std::vector<double> progress;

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
    this->material = material;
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
  void endBillboard(const std::string&, const HXSIVector3&, const HXSIVector3&) override { calls.push_back("end billboard"); }
  int32_t startMesh(const std::string&, Transform objToWorld, uint64_t) override {
    std::copy(objToWorld.begin(), objToWorld.end(), meshTransform.begin());
    return 5;
  }
  void endMesh(const std::string&) override { calls.push_back("end mesh"); }
  void setBackgroundSettings(const std::string&, const HXSIBackgroundSettings& sun) override {
    calls.push_back("sun " + std::to_string(sun.year));
  }
  void showMessage(const std::string&, const std::optional<std::string>& text) override { message = text; }
  void setProgress(const std::string&, double percent) override { progress.push_back(percent); }
  void quitApp(const std::optional<std::string>&) override { calls.push_back("quit"); }
  void showWindowForModel(const std::string& model) override { calls.push_back("show " + model); }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const Protocol& emptyClientProtocol() {
  static const Protocol protocol("EmptyClient", {});
  return protocol;
}

struct ServerExportFixture : ::testing::Test {
  TempDir dir;
  RecordingHandler handler;
  std::vector<std::string> logged;  // server thread
  platform::SystemLogSink previous =
      platform::setSystemLogSink([this](const std::string& line) { logged.push_back(line); });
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

// A camera, sun, light, placement or billboard with a number that is not finite (or a date
// off the calendar) would poison the renderer; the call is ignored, as a gated call is.
TEST_F(ServerExportFixture, UnusableNumbersNeverReachTheHandler) {
  const std::string m = "M";
  std::array<float, 16> placement{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  placement[12] = kInf;
  const std::string camera = "model:setCamera:direction:up:fov:target:dof:apertureRadius:focusDistance:showProgress:";
  const HXSIVector3 fine{0, 1, 0}, bad{0, kNaN, 0};
  auto cameraArgs = [&](HXSIVector3 eye, HXSIVector3 direction, float fov, float focus) {
    return std::vector<Value>{m, encodeRecord(eye), encodeRecord(direction), encodeRecord(fine), fov,
                              encodeRecord(fine), false, 0.0f, focus, false};
  };
  struct Case {
    std::string selector;
    std::vector<Value> args;
  };
  const Case cases[] = {
      {camera, cameraArgs(bad, fine, 0.5f, 1.0f)},
      {camera, cameraArgs(fine, HXSIVector3{kInf, 0, 0}, 0.5f, 1.0f)},
      {camera, cameraArgs(fine, fine, kNaN, 1.0f)},
      {camera, cameraArgs(fine, fine, 0.5f, -kInf)},
      {"model:setBackgroundSettings:", {m, encodeRecord(HXSIBackgroundSettings{0, kNaN, 11, 2024, 6, 21, 9, 0, 0, 1})}},
      {"model:setBackgroundSettings:", {m, encodeRecord(HXSIBackgroundSettings{0, 48, kNaN, 2024, 6, 21, 9, 0, 0, 1})}},
      {"model:setBackgroundSettings:", {m, encodeRecord(HXSIBackgroundSettings{0, 48, 11, 2147483647, 6, 21, 9, 0, 0, 1})}},
      {"model:setBackgroundSettings:", {m, encodeRecord(HXSIBackgroundSettings{0, 48, 11, 2024, 6, 21, 900000, 0, 0, 1})}},
      {"model:setBackgroundSettings:", {m, encodeRecord(HXSIBackgroundSettings{kInf, 48, 11, 2024, 6, 21, 9, 0, 0, 1})}},
      {"model:appendOmniLightWithColor:position:", {m, encodeRecord(fine), encodeRecord(bad)}},
      {"model:appendSpotLightWithColor:position:directionX:directionY:directionZ:innerConeAngle:outerConeAngle:",
       {m, encodeRecord(fine), encodeRecord(fine), 0.0f, 0.0f, -1.0f, 0.3f, kNaN}},
      {"model:instanciateMesh:objToWorld:rootInstanceId:", {m, 0u, transformBlock(placement), uint64_t{1}}},
      {"model:instanciateBillboard:objToWorld:", {m, 0u, transformBlock(placement)}},
      {"model:endBillboardOrigin:direction:", {m, encodeRecord(bad), encodeRecord(fine)}},
      {"model:setProgress:", {m, std::numeric_limits<double>::quiet_NaN()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    EXPECT_NO_THROW(root->call(c.selector, c.args));
  }
  EXPECT_EQ(valueAs<int32_t>(root->call("startMeshWithModel:objToWorld:rootInstanceId:",
                                        {m, transformBlock(placement), uint64_t{1}}).result), -1);
  EXPECT_EQ(valueAs<int32_t>(root->call("startBillboardWithModel:objToWorld:", {m, transformBlock(placement)}).result), -1);
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(server->onServer([this] { return handler.progress.empty(); }));

  // The same values within range do pass, so the refusals above are the numbers' doing.
  root->call(camera, cameraArgs(fine, fine, 0.5f, 1.0f));
  root->call("model:setBackgroundSettings:", {m, encodeRecord(HXSIBackgroundSettings{0, 48, 11, 2024, 6, 21, 9, 0, 0, 1})});
  EXPECT_EQ(calls(), (std::vector<std::string>{"camera 0.500000 0.000000 0", "sun 2024"}));

  // One log line per kind of refusal and connection, however often the client repeats it.
  root->call(camera, cameraArgs(bad, fine, 0.5f, 1.0f));
  auto lines = server->onServer([this] { return logged; });
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("Ignored model:setCamera") == 0; }),
            1);
}

// A material keeps its slot, and a vertex its place, with neutral values in place of the
// unusable ones.
TEST_F(ServerExportFixture, UnusableMaterialAndVertexValuesAreReplaced) {
  HXSIMaterial material{};
  material.color2 = {0.5f, kNaN, 0.25f};
  material.opacity = kInf;
  material.luminance = -kInf;
  material.diffuse = 0.75f;
  material.materialId = 3;
  root->call("model:appendMaterial:name:texturePath:materialType:",
             {std::string("M"), encodeRecord(material), std::string("Odd"), Nil{}, Nil{}});
  const HXSIMaterial got = server->onServer([this] { return handler.material; });
  EXPECT_EQ(got.color2, HXSIVector3Make(0.5f, 0, 0.25f));
  EXPECT_EQ(got.opacity, 1.0f);
  EXPECT_EQ(got.luminance, 0.0f);
  EXPECT_EQ(got.diffuse, 0.75f);
  EXPECT_EQ(got.materialId, 3u);

  std::vector<float> vertices(30, 1.0f);
  vertices[0] = kNaN;
  vertices[13] = kInf;
  vertices[29] = -kInf;
  root->call("model:appendFaces:faceCount:vertices:vertexCount:",
             {std::string("M"), faceBlock(std::vector<uint32_t>{0, 1, 2, 0, 0}), 1u, vertexBlock(vertices), 3u});
  std::vector<float> expected(30, 1.0f);
  expected[0] = expected[13] = expected[29] = 0.0f;
  EXPECT_EQ(server->onServer([this] { return handler.vertices; }), expected);
}

TEST_F(ServerExportFixture, ClientProtocolMessagesAreNotAnswered) {
  EXPECT_THROW(root->call("exposure"), LinkError);
  EXPECT_THROW(root->call("appClosed"), LinkError);
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace hostlink
