// The server object: the handshake, calls resolved through the model's window, the gates of
// blocked input and of the camera link, and a model sent over the link by the sample client.
#include "AppTestSupport.h"
#include "client/HXServerProxy.h"
#include "client/ModelSender.h"
#include "client/HostModel.h"

namespace apptest {
namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const HXSIVector3 kOrigin{0, 0, 0}, kAhead{0, 1, 0}, kUp{0, 0, 1};

struct ServerFixture : AppFixture {
  int lastWindowClosed = 0;
  std::unique_ptr<HXServerObject> server;

  void SetUp() override {
    AppFixture::SetUp();
    server = std::make_unique<HXServerObject>(services(), HXServerObject::ApplicationHooks{
                                                              {}, {}, [this] { ++lastWindowClosed; }});
  }
  void TearDown() override {
    server.reset();
    AppFixture::TearDown();
  }
  HalvixController& open(const std::string& guid) {
    EXPECT_EQ(server->initRendererForClient(guid, nullptr, 2), 1);
    return *server->controllerFor(guid);
  }
  engine::RaytraceImpl& engine(const std::string& guid) { return *server->controllerFor(guid)->renderer().renderer(); }
  void sendCamera(const std::string& guid, float fov) {
    server->setCamera(guid, kOrigin, kAhead, kUp, fov, kAhead, false, 0, 1, false);
  }
};

TEST_F(ServerFixture, HandshakeAnswersByVersion) {
  struct Case {
    uint32_t version;
    int32_t answer;
    size_t windows;
  };
  const Case cases[] = {{1, 4, 0}, {0, 4, 0}, {3, 5, 0}, {2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(server->initRendererForClient("model", nullptr, c.version), c.answer);
    EXPECT_EQ(server->windowCount(), c.windows);
  }
}

TEST_F(ServerFixture, RepeatedHandshakeKeepsTheWindowAndLogsBothLines) {
  HalvixController& first = open("model");
  EXPECT_EQ(server->initRendererForClient("model", nullptr, 2), 1);
  EXPECT_EQ(server->controllerFor("model").get(), &first);
  EXPECT_TRUE(logged("Error: There's already a document for that model."));
  EXPECT_TRUE(logged("Error: There's already a window controller for that model."));
}

TEST_F(ServerFixture, CallsForAModelWithoutAWindowHaveNoEffect) {
  open("model");
  std::span<const float, 16> transform(kIdentity);
  EXPECT_EQ(server->startMesh("other", transform, 1), -1);
  EXPECT_EQ(server->startBillboard("other", transform), -1);
  EXPECT_FALSE(server->isCached("other", 1));
  server->appendOmniLight("other", kAhead, kOrigin);
  sendCamera("other", 0.5f);
  server->prepareRendering("other", 0);
  server->showWindowForModel("other");
  EXPECT_TRUE(engine("model").scene().lights.empty());
  EXPECT_TRUE(windows.empty());

  // A closed model's calls have no effect either, and its GUID can register again.
  server->closeDocument(server->controllerFor("model")->renderer().document());
  EXPECT_EQ(lastWindowClosed, 1);
  EXPECT_EQ(server->startMesh("model", transform, 1), -1);
  EXPECT_EQ(server->initRendererForClient("model", nullptr, 2), 1);
  EXPECT_EQ(server->windowCount(), 1u);
}

TEST_F(ServerFixture, ModelCallsBuildTheEnginesScene) {
  open("model");
  HXSIMaterial material{};
  material.index = -1;
  material.color2 = {0.8f, 0.2f, 0.2f};
  material.opacity = 1;
  material.materialId = 7;
  server->appendMaterial("model", material, "Brick", "", "");
  const float vertices[3 * 10] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 10, 0, 0, 0, 0, 1, 1, 0, 0, 0,
                                  0, 10, 0, 0, 0, 1, 0, 1, 0, 0};
  const uint32_t faces[5] = {0, 1, 2, 0, 0};
  EXPECT_EQ(server->startMesh("model", std::span<const float, 16>(kIdentity), 42), 0);
  server->appendFaces("model", faces, 1, vertices, 3);
  server->endMesh("model");
  server->appendSpotLight("model", {1, 1, 1}, {0, 0, 50}, 0, 0, -1, 0.3f, 0.5f);
  server->setModelName("model", "Courtyard");

  engine::RaytraceImpl& e = engine("model");
  ASSERT_EQ(e.scene().materials.size(), 1u);
  ASSERT_EQ(e.scene().meshes.size(), 1u);
  EXPECT_EQ(e.scene().meshes[0]->rawIndices.size(), 3u);
  EXPECT_EQ(e.scene().lights.size(), 1u);
  EXPECT_EQ(server->controllerFor("model")->modelName.get(), "Courtyard");
}

TEST_F(ServerFixture, BlockedInputIgnoresOnlyTheGatedCalls) {
  HalvixController& window = open("model");
  window.blockSUInput = true;
  std::span<const float, 16> transform(kIdentity);
  EXPECT_EQ(server->startMesh("model", transform, 1), -1);
  EXPECT_EQ(server->startBillboard("model", transform), -1);
  server->appendOmniLight("model", kAhead, kOrigin);
  sendCamera("model", 0.5f);
  HXSIMaterial material{};
  material.index = -1;
  server->appendMaterial("model", material, "Glass", "", "");
  server->setModelName("model", "Still here");
  server->setProgress("model", 40);

  engine::RaytraceImpl& e = engine("model");
  EXPECT_TRUE(e.scene().meshes.empty());
  EXPECT_TRUE(e.scene().lights.empty());
  EXPECT_EQ(e.queuedCamera().fov, 0.0f);
  EXPECT_TRUE(window.isFirstDoRendering) << "a blocked camera does not pass the first load";
  EXPECT_EQ(e.scene().materials.size(), 1u);
  EXPECT_EQ(window.modelName.get(), "Still here");
  EXPECT_EQ(window.progress.get(), 40.0);
}

TEST_F(ServerFixture, CameraLinkFirstLoadAndSkipMarks) {
  HalvixController& window = open("model");
  engine::RaytraceImpl& e = engine("model");
  HXSIBackgroundSettings sun{0, 48, 11, 2024, 6, 21, 9, 0, 0, 1};
  server->setBackgroundSettings("model", sun);
  EXPECT_EQ(e.sunSettings().latitude, 48.0f) << "the first sun settings pass with the link off";
  EXPECT_EQ(window.dateTime.get(), (ModelDateTime{2024, 6, 21, 9, 0, 0}));

  sendCamera("model", 0.5f);
  EXPECT_EQ(e.queuedCamera().fov, 0.5f) << "so does the first camera";
  EXPECT_FALSE(window.isFirstDoRendering);

  sendCamera("model", 0.6f);
  sun.latitude = 20;
  server->setBackgroundSettings("model", sun);
  EXPECT_EQ(e.queuedCamera().fov, 0.5f) << "later ones wait for the link";
  EXPECT_EQ(e.sunSettings().latitude, 48.0f);

  window.toggleCameraLink();
  window.renderer().setShouldSkipNextFrame(true);
  sendCamera("model", 0.7f);
  EXPECT_EQ(e.queuedCamera().fov, 0.5f) << "the echo of our own camera is dropped";
  EXPECT_FALSE(window.renderer().shouldSkipNextFrame());
  sendCamera("model", 0.8f);
  EXPECT_EQ(e.queuedCamera().fov, 0.8f);
  EXPECT_FALSE(e.queuedCamera().dof);
}

// A model call whose engine waits for the parameter lock serves the loop meanwhile, and what
// it serves may drop the model (its window closed, its client gone): the engine and its
// window's controller must last until the call has returned, and go then.
TEST_F(ServerFixture, AModelDroppedWhileItsCallWaitsForTheLockGoesOnceTheCallHasReturned) {
  open("model");
  std::weak_ptr<HalvixController> window = server->controllerFor("model");
  bool dropped = false, aliveWhileWaiting = false;
  loop.post([&] {
    server->closeDocument(window.lock()->renderer().document());
    dropped = true;
    aliveWhileWaiting = !window.expired();
  });
  ParameterLockHeldUntilServed held(loop);
  server->setBackgroundSettings("model", {0, 48, 11, 2024, 6, 21, 9, 0, 0, 1});
  ASSERT_TRUE(dropped) << "the call did not wait for the lock";
  EXPECT_TRUE(aliveWhileWaiting) << "the engine went under the waiting call";
  EXPECT_TRUE(window.expired()) << "the dropped model's window stays";
  EXPECT_EQ(server->windowCount(), 0u);
}

TEST_F(ServerFixture, ModelBuildingWhileRenderingIsRefused) {
  HalvixController& window = open("model");
  server->showWindowForModel("model");
  server->prepareRendering("model", 0);
  ASSERT_TRUE(engine("model").renderThread().joinable());
  EXPECT_EQ(server->startMesh("model", std::span<const float, 16>(kIdentity), 1), -1);
  server->appendOmniLight("model", kAhead, kOrigin);
  EXPECT_TRUE(engine("model").scene().lights.empty());
  window.windowWillClose();
  EXPECT_EQ(server->windowCount(), 0u);
}

TEST_F(ServerFixture, TwoModelsRenderInTwoWindowsAtOnce) {
  for (const char* guid : {"first", "second"}) {
    open(guid);
    server->showWindowForModel(guid);
    server->prepareRendering(guid, 0);
  }
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_TRUE(serveUntil([&] { return !windows[0]->images.empty() && !windows[1]->images.empty(); }));
  server->controllerFor("first")->windowWillClose();
  EXPECT_EQ(lastWindowClosed, 0);
  EXPECT_NE(server->controllerFor("second"), nullptr);
  server->controllerFor("second")->windowWillClose();
  EXPECT_EQ(lastWindowClosed, 1);
}

// The whole first load over the link, as the host's plug-in sends it from another thread.
TEST_F(ServerFixture, SampleModelSentOverTheLinkIsRendered) {
  AppDelegate app(*defaults, services(), {});
  hostlink::ServiceOptions options;
  options.directory = dir.path;
  app.applicationDidFinishLaunching(loop, options);

  std::atomic<int32_t> answer = 0;
  std::atomic<bool> sent = false;
  std::thread host([&] {
    platform::PlainMainLoop hostLoop;
    auto connection = hostlink::connectToService(hostlink::HXServiceName(getuid()), options);
    connection->attach(hostLoop);
    hostclient::SettingsStore store(dir.path / "store");
    hostclient::HostClient client(store, {});
    hostclient::HXServerProxy server(connection->rootProxy());
    answer = server.initRendererForClient("sample", connection->exportObject(client.object()), 2);
    hostclient::sendModel(server, "sample", hostclient::sampleScene(), false);
    sent = true;
    while (connection->isValid() && !client.appClosed()) hostLoop.servePending(0.05);
  });
  ASSERT_TRUE(serveUntil([&] { return sent.load(); }));
  EXPECT_EQ(answer, 1);
  auto window = app.serverObject().controllerFor("sample");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->renderer().renderer()->scene().meshes.empty());
  EXPECT_TRUE(serveUntil([&] { return windows.size() == 1 && !windows[0]->images.empty(); }));
  window->windowWillClose();
  host.join();
}

}  // namespace
}  // namespace apptest
