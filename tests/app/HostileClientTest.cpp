// Clients that misbehave, driven through the real link from their own threads as a host's
// plug-in runs in another process: none of them may crash, freeze or poison the application.
#include "AppTestSupport.h"
#include "app/DefaultKeys.h"
#include "client/HXServerProxy.h"
#include "client/HostModel.h"
#include "client/ModelSender.h"

#include <limits>

namespace apptest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One host plug-in: its own thread, loop and connection to the application's service. The
// script runs on that thread with the server proxy and the connection.
class Peer {
 public:
  using Script = std::function<void(hostclient::HXServerProxy&, hostlink::Connection&, platform::MainLoop&)>;
  Peer(const hostlink::ServiceOptions& options, Script script) {
    thread_ = std::thread([this, options, script] {
      platform::PlainMainLoop loop;
      try {
        auto connection = hostlink::connectToService(hostlink::HXServiceName(getuid()), options);
        connection->attach(loop);
        hostclient::HXServerProxy server(connection->rootProxy());
        script(server, *connection, loop);
      } catch (const std::exception& e) {
        failure_ = e.what();
      }
      done_ = true;
    });
  }
  ~Peer() { join(); }
  bool done() const { return done_; }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  std::string failure() {
    join();
    return failure_;
  }

 private:
  std::thread thread_;
  std::atomic<bool> done_ = false;
  std::string failure_;
};

// A client object for the handshake that answers nothing of the client protocol itself.
std::shared_ptr<hostlink::ExportedObject> mute() {
  return std::make_shared<hostlink::ExportedObject>(hostlink::HXClientProtocol());
}

struct HostileClientFixture : AppFixture {
  int lastWindowClosed = 0;
  std::unique_ptr<AppDelegate> app;
  hostlink::ServiceOptions options;

  void launch() {
    app = std::make_unique<AppDelegate>(*defaults, services(),
                                        HXServerObject::ApplicationHooks{{}, {}, [this] { ++lastWindowClosed; }});
    options.directory = dir.path;
    app->applicationDidFinishLaunching(loop, options);
  }
  void TearDown() override {
    app.reset();
    AppFixture::TearDown();
  }
  HXServerObject& server() { return app->serverObject(); }
  RaytraceImpl* engine(const std::string& guid) {
    auto window = server().controllerFor(guid);
    return window ? window->renderer().renderer() : nullptr;
  }
  std::vector<std::string> materialNames(const std::string& guid) {
    std::vector<std::string> names;
    for (const Material& material : engine(guid)->scene.materials) names.push_back(material.name);
    return names;
  }
};

HXSIMaterial plainMaterial() {
  HXSIMaterial material{};
  material.index = -1;
  material.opacity = 1;
  return material;
}

TEST_F(HostileClientFixture, AClientThatDiesBeforeItsWindowOpensTakesItsModelAlong) {
  launch();
  Peer dying(options, [](hostclient::HXServerProxy& server, hostlink::Connection& connection, platform::MainLoop&) {
    server.initRendererForClient("room", connection.exportObject(mute()), 2);
    server.appendMaterial("room", plainMaterial(), "Dead client's", "", "");
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    server.startMesh("room", std::span<const float, 16>(identity), 1);
    connection.invalidate("the host crashed");
  });
  ASSERT_TRUE(serveUntil([&] { return dying.done() && server().windowCount() == 0; }));
  EXPECT_EQ(dying.failure(), "");
  EXPECT_EQ(lastWindowClosed, 0) << "no window had opened, so none closed";

  std::atomic<bool> sent = false, closed = false;
  Peer next(options, [&](hostclient::HXServerProxy& server, hostlink::Connection& connection, platform::MainLoop& loop) {
    EXPECT_EQ(server.initRendererForClient("room", connection.exportObject(mute()), 2), 1);
    server.appendMaterial("room", plainMaterial(), "Next client's", "", "");
    server.showWindowForModel("room");
    sent = true;
    while (!closed) loop.servePending(0.01);
  });
  ASSERT_TRUE(serveUntil([&] { return sent.load(); }));
  EXPECT_FALSE(logged("Error: There's already a document for that model."));
  EXPECT_EQ(materialNames("room"), std::vector<std::string>{"Next client's"});

  // Another connection cannot add to a model it did not register.
  Peer intruder(options, [](hostclient::HXServerProxy& server, hostlink::Connection&, platform::MainLoop&) {
    server.appendMaterial("room", plainMaterial(), "Intruder's", "", "");
  });
  ASSERT_TRUE(serveUntil([&] { return intruder.done(); }));
  EXPECT_EQ(intruder.failure(), "");
  EXPECT_EQ(materialNames("room"), std::vector<std::string>{"Next client's"});

  // With the dead client's model gone, closing the one window is closing the last one.
  server().controllerFor("room")->windowWillClose();
  EXPECT_EQ(lastWindowClosed, 1);
  closed = true;
}

TEST_F(HostileClientFixture, ASilentClientIsCutOffWhileTheOthersAreServed) {
  defaults->setDouble(HalvixDefaultKey_ClientReplyTimeout, 0.5);
  launch();
  // This client's plug-in hangs when its window, just opened, asks for the stored settings.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto hanging = std::make_shared<hostlink::ExportedObject>(hostlink::HXClientProtocol());
  hanging->on("getToneMapParams:", [released](hostlink::Invocation&) -> hostlink::Value {
    released.wait();
    return hostlink::Void{};
  });
  std::atomic<bool> finished = false;
  auto sendAndRender = [&finished](const std::string& guid, std::shared_ptr<hostlink::ExportedObject> client) {
    return [&finished, guid, client](hostclient::HXServerProxy& server, hostlink::Connection& connection,
                                     platform::MainLoop& loop) {
      server.initRendererForClient(guid, connection.exportObject(client), 2);
      hostclient::sendModel(server, guid, hostclient::sampleScene(), false);
      while (!finished && connection.isValid()) loop.servePending(0.01);
    };
  };
  Peer silent(options, sendAndRender("silent", hanging));
  hostclient::SettingsStore store(dir.path / "store");
  hostclient::HostClient healthyClient(store, {});
  Peer healthy(options, sendAndRender("healthy", healthyClient.object()));

  EXPECT_TRUE(serveUntil([&] {
    auto silentWindow = server().controllerFor("silent");
    return windows.size() == 2 && !windows[0]->images.empty() && !windows[1]->images.empty() && silentWindow &&
           silentWindow->statusMessage.get().find("The modelling program is no longer connected.") != std::string::npos;
  })) << "both windows render, and the silent client's one says its host is gone";
  EXPECT_TRUE(server().controllerFor("healthy")->renderer().document().isConnected());
  release.set_value();
  finished = true;
  EXPECT_EQ(healthy.failure(), "");
  for (const char* guid : {"silent", "healthy"}) server().controllerFor(guid)->windowWillClose();
}

TEST_F(HostileClientFixture, UnusableNumbersFromTheLinkLeaveTheWindowRendering) {
  launch();
  std::atomic<bool> sent = false;
  const std::string longName(100000, 'n');
  Peer hostile(options, [&](hostclient::HXServerProxy& server, hostlink::Connection& connection, platform::MainLoop&) {
    server.initRendererForClient("model", connection.exportObject(mute()), 2);
    hostclient::HostModel model = hostclient::sampleScene();
    model.camera.eye.x = kNaN;  // the first camera of the load
    model.camera.fov = std::numeric_limits<float>::infinity();
    model.sun.latitude = kNaN;
    model.sun.year = std::numeric_limits<int32_t>::max();
    model.name = longName;
    hostclient::sendModel(server, "model", model, false);
    sent = true;
  });
  ASSERT_TRUE(serveUntil([&] { return sent.load(); }));
  ASSERT_TRUE(serveUntil([&] { return !windows.empty() && windows[0]->images.size() >= 2; }));
  EXPECT_EQ(hostile.failure(), "");
  const Camera& camera = engine("model")->queuedCamera;
  EXPECT_TRUE(std::isfinite(camera.position[0]) && std::isfinite(camera.fov));
  const SunSettings sun = engine("model")->GetBackgroundSettings();
  EXPECT_TRUE(std::isfinite(sun.latitude));
  EXPECT_GT(server().controllerFor("model")->dateTime.get().year, 0);
  const std::string& shown = server().controllerFor("model")->modelName.get();
  EXPECT_LE(shown.size(), 260u);
  EXPECT_EQ(shown.substr(0, 256), longName.substr(0, 256));
  server().controllerFor("model")->windowWillClose();
}

}  // namespace
}  // namespace apptest
