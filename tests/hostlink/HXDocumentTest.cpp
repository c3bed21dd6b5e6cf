#include "hostlink/HXProtocols.h"
#include "hostlink/RecordCoding.h"
#include "LinkTestSupport.h"
#include "hostlink/HXDocument.h"
#include "platform/SystemLog.h"

#include <atomic>
#include <limits>

namespace hostlink {
namespace {

using testing::ServerThread;
using testing::TempDir;

// A client whose every message raises, as a host plug-in with a bug would.
std::shared_ptr<ExportedObject> raisingClient() {
  auto object = std::make_shared<ExportedObject>(HXClientProtocol());
  for (const auto& method : HXClientProtocol().methods())
    object->on(method.selector, [](Invocation&) -> Value { throw std::runtime_error("host plug-in failed"); });
  return object;
}

// A client that answers a few messages with stored values and counts what it receives.
struct CountingClient {
  std::atomic<int> calls = 0;
  std::shared_ptr<ExportedObject> object() {
    auto o = std::make_shared<ExportedObject>(HXClientProtocol());
    auto count = [this] { ++calls; };
    o->on("exposure", [count](Invocation&) -> Value {
      count();
      return 2.5f;
    });
    o->on("getLightFactors:", [count](Invocation& call) -> Value {
      count();
      call.setOut(0, encodeRecord(HXSILightFactors{10, 1000, 10, 10}));
      return Void{};
    });
    o->on("getBackgroundType:", [count](Invocation& call) -> Value {
      count();
      call.setOut(0, int32_t{1});
      return Void{};
    });
    o->on("requestCamera:", [count](Invocation& call) -> Value {
      count();
      HXSICamera camera{};
      camera.fov = 0.9f;
      call.setOut(0, encodeRecord(camera));
      return true;
    });
    o->on("presetOrder", [count](Invocation&) -> Value {
      count();
      return Nil{};  // a model without presets
    });
    o->on("sceneData", [count](Invocation&) -> Value {
      count();
      HXScene view;
      view.name = "Porch";
      return Bytes::owning(HXSceneArchive({view}));
    });
    o->on("saveBuffer:withName:", [count](Invocation&) -> Value {
      count();
      return Void{};
    });
    return o;
  }
};

struct DocumentFixture : ::testing::Test {
  TempDir dir;
  platform::SystemLogSink previous = platform::setSystemLogSink([](const std::string&) {});
  void TearDown() override { platform::setSystemLogSink(previous); }
  std::shared_ptr<Connection> connect() {
    ServiceOptions options;
    options.directory = dir.path;
    return connectToService("test.service", options);
  }
};

TEST_F(DocumentFixture, AnswersOfTheClientAreForwarded) {
  CountingClient client;
  ServerThread host(dir.path, [&] { return client.object(); });
  HXDocument document(connect()->rootProxy(), "model-1");
  EXPECT_TRUE(document.isConnected());
  EXPECT_EQ(document.exposure(), 2.5f);
  HXSILightFactors factors{-1, -1, -1, -1};
  document.getLightFactors(&factors);
  EXPECT_EQ(factors.ambient, 1000);
  EXPECT_EQ(document.backgroundType(), 1);
  HXSICamera camera{};
  EXPECT_TRUE(document.requestCamera(&camera));
  EXPECT_EQ(camera.fov, 0.9f);
  EXPECT_EQ(document.presetOrder(), std::nullopt);
  auto scenes = document.scenes();
  ASSERT_TRUE(scenes);
  ASSERT_EQ(scenes->size(), 1u);
  EXPECT_EQ((*scenes)[0].name, "Porch");
}

TEST_F(DocumentFixture, FailedCallsAnswerTheirFallBacks) {
  ServerThread host(dir.path, raisingClient);
  HXDocument document(connect()->rootProxy(), "model-1");
  EXPECT_EQ(document.exposure(), 1.0f);
  EXPECT_EQ(document.gamma(), 1.0f);
  EXPECT_EQ(document.eyeHeight(), 70.0f);
  EXPECT_EQ(document.fov(), 60.0f);
  EXPECT_EQ(document.backgroundType(), 0);
  EXPECT_EQ(document.backgroundSimulationType(), 0);
  EXPECT_EQ(document.backgroundTexture(), std::nullopt);
  EXPECT_EQ(document.backgroundTextureOffset(), 0);
  EXPECT_EQ(document.presetOrder(), std::nullopt);
  EXPECT_EQ(document.loadBufferWithName("preset_X"), std::nullopt);
  EXPECT_EQ(document.scenes(), std::nullopt);

  HXSIToneMapParams toneMap{-1, -1};
  document.getToneMapParams(&toneMap);
  EXPECT_EQ(toneMap.exposure, -1);
  HXSICamera camera{};
  camera.fov = 0.25f;
  EXPECT_FALSE(document.requestCamera(&camera));
  EXPECT_EQ(camera.fov, 0.25f);
  HXSIBackgroundSettings sun{};
  sun.year = 1999;
  EXPECT_FALSE(document.requestBackgroundSettings(&sun));
  EXPECT_EQ(sun.year, 1999);

  // Notices and setters fail silently, and a raising client is still a connected one.
  EXPECT_NO_THROW(document.setFov(1.0f));
  EXPECT_NO_THROW(document.saveBuffer(std::vector<uint8_t>{1, 2, 3}, "preset_X"));
  EXPECT_NO_THROW(document.appClosed());
  EXPECT_TRUE(document.isConnected());
}

// A client answering numbers that are not finite: each such answer counts as a failed call,
// so a NaN never reaches the window's camera, sun or settings.
std::shared_ptr<ExportedObject> unusableNumbersClient() {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  auto o = std::make_shared<ExportedObject>(HXClientProtocol());
  o->on("exposure", [](Invocation&) -> Value { return kNaN; });
  o->on("eyeHeight", [](Invocation&) -> Value { return std::numeric_limits<float>::infinity(); });
  o->on("getLightFactors:", [](Invocation& call) -> Value {
    call.setOut(0, encodeRecord(HXSILightFactors{10, kNaN, 10, 10}));
    return Void{};
  });
  o->on("requestCamera:", [](Invocation& call) -> Value {
    HXSICamera camera{};
    camera.eye.x = kNaN;
    camera.fov = 0.9f;
    call.setOut(0, encodeRecord(camera));
    return true;
  });
  o->on("requestBackgroundSettings:", [](Invocation& call) -> Value {
    call.setOut(0, encodeRecord(HXSIBackgroundSettings{0, kNaN, 11, 2024, 6, 21, 9, 0, 0, 1}));
    return true;
  });
  o->on("sceneData", [](Invocation&) -> Value {
    HXScene porch, broken;
    porch.name = "Porch";
    broken.name = "Broken";
    broken.direction.y = kNaN;
    return Bytes::owning(HXSceneArchive({porch, broken}));
  });
  return o;
}

TEST_F(DocumentFixture, UnusableNumbersInAnswersCountAsFailedCalls) {
  ServerThread host(dir.path, unusableNumbersClient);
  HXDocument document(connect()->rootProxy(), "model-1");
  EXPECT_EQ(document.exposure(), 1.0f);
  EXPECT_EQ(document.eyeHeight(), 70.0f);
  HXSILightFactors factors{-1, -1, -1, -1};
  document.getLightFactors(&factors);
  EXPECT_EQ(factors.physical, -1);
  HXSICamera camera{};
  camera.fov = 0.25f;
  EXPECT_FALSE(document.requestCamera(&camera));
  EXPECT_EQ(camera.fov, 0.25f);
  HXSIBackgroundSettings sun{};
  sun.latitude = 48;
  EXPECT_FALSE(document.requestBackgroundSettings(&sun));
  EXPECT_EQ(sun.latitude, 48);
  auto scenes = document.scenes();
  ASSERT_TRUE(scenes);
  ASSERT_EQ(scenes->size(), 1u);
  EXPECT_EQ((*scenes)[0].name, "Porch");
}

TEST_F(DocumentFixture, AfterTheConnectionDiedNothingIsSentAndQueriesAnswerZero) {
  CountingClient client;
  ServerThread host(dir.path, [&] { return client.object(); });
  HXDocument document(connect()->rootProxy(), "model-1");
  ASSERT_EQ(document.exposure(), 2.5f);
  int before = client.calls.load();
  document.connectionDidDie();
  EXPECT_FALSE(document.isConnected());
  EXPECT_EQ(document.exposure(), 0.0f);
  EXPECT_EQ(document.backgroundType(), 0);
  EXPECT_EQ(document.scenes(), std::nullopt);
  HXSILightFactors factors{-1, 2, 3, 4};
  document.getLightFactors(&factors);
  EXPECT_EQ(factors.physical, -1);
  document.saveBuffer(std::vector<uint8_t>{9}, "preset_Y");
  EXPECT_EQ(client.calls.load(), before);
}

TEST_F(DocumentFixture, DeathOfTheClientsConnectionDropsTheClient) {
  auto host = std::make_unique<ServerThread>(dir.path, raisingClient);
  auto connection = connect();
  HXDocument document(connection->rootProxy(), "model-1");
  host.reset();  // the host quits: its end of the link closes
  connection->serveReady();  // what the main loop does when the descriptor reports the hang-up
  EXPECT_FALSE(document.isConnected());
  EXPECT_EQ(document.gamma(), 0.0f);
}

}  // namespace
}  // namespace hostlink
