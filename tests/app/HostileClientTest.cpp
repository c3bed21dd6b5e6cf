// Clients that misbehave, driven through the real link from their own threads as a host's
// plug-in runs in another process: none of them may crash, freeze or poison the application.
#include "../hostlink/AllocationLimit.h"
#include "../support/HeldDecodes.h"
#include "AppTestSupport.h"
#include "app/DefaultKeys.h"
#include "client/HXServerProxy.h"
#include "client/HostModel.h"
#include "client/ModelSender.h"
#include "platform/ImageFile.h"
#include "tracer/inspect.h"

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

// Raises a flag however the test ends, so that a peer waiting for it can finish and be joined.
struct SetOnExit {
  std::atomic<bool>& flag;
  ~SetOnExit() { flag = true; }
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
  engine::RaytraceImpl* engine(const std::string& guid) {
    auto window = server().controllerFor(guid);
    return window ? window->renderer().renderer() : nullptr;
  }
  // Sends the sample model as "model" (raising `sent`), then stays connected until `done`.
  Peer samplePeer(std::atomic<bool>& sent, std::atomic<bool>& done) {
    return Peer(options, [&](hostclient::HXServerProxy& server, hostlink::Connection& connection, platform::MainLoop& loop) {
      server.initRendererForClient("model", connection.exportObject(mute()), 2);
      hostclient::sendModel(server, "model", hostclient::sampleScene(), false);
      sent = true;
      while (!done) loop.servePending(0.01);
    });
  }
  std::vector<std::string> materialNames(const std::string& guid) {
    std::vector<std::string> names;
    for (const engine::Material& material : engine(guid)->scene().materials) names.push_back(material.name);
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
  SetOnExit release(closed);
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
}

TEST_F(HostileClientFixture, ASilentClientIsCutOffWhileTheOthersAreServed) {
  // Short, yet long enough for a healthy client on a busy machine.
  constexpr double kReplyTimeout = 2.0;
  defaults->setDouble(HalvixDefaultKey_ClientReplyTimeout, kReplyTimeout);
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
  SetOnExit finish(finished);
  struct Release {
    std::promise<void>& promise;
    ~Release() { promise.set_value(); }
  } unblock{release};

  // One reply timeout for the silent client, then the first frames of two windows. Both
  // windows' first skies are drawn on the process's one sky thread, so on a loaded machine
  // the two come one after the other and take far longer than on a quiet one. The
  // bound allows for that, yet stays short of the link's default reply timeout: an application
  // that ignored the configured one would still be waiting on the silent client.
  const double bound = 0.75 * hostlink::Limits{}.replyTimeoutSeconds;
  EXPECT_TRUE(serveUntil([&] {
    auto silentWindow = server().controllerFor("silent");
    return windows.size() == 2 && !windows[0]->images.empty() && !windows[1]->images.empty() && silentWindow &&
           silentWindow->statusMessage.get().find("The modelling program is no longer connected.") != std::string::npos;
  }, bound)) << "both windows render, and the silent client's one says its host is gone";
  auto healthyWindow = server().controllerFor("healthy");
  EXPECT_TRUE(healthyWindow && healthyWindow->renderer().document().isConnected());
  // The healthy client may still be in a call to the application: it is served until it is
  // done, or joining it would wait out its own reply timeout.
  finished = true;
  EXPECT_TRUE(serveUntil([&] { return healthy.done(); }, bound));
  EXPECT_EQ(healthy.failure(), "");
  for (const char* guid : {"silent", "healthy"})
    if (auto window = server().controllerFor(guid)) window->windowWillClose();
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
  const engine::Camera& camera = engine("model")->queuedCamera();
  EXPECT_TRUE(std::isfinite(camera.position[0]) && std::isfinite(camera.fov));
  const engine::SunSettings sun = engine("model")->GetBackgroundSettings();
  EXPECT_TRUE(std::isfinite(sun.latitude));
  EXPECT_GT(server().controllerFor("model")->dateTime.get().year, 0);
  const std::string& shown = server().controllerFor("model")->modelName.get();
  EXPECT_LE(shown.size(), 260u);
  EXPECT_EQ(shown.substr(0, 256), longName.substr(0, 256));
  server().controllerFor("model")->windowWillClose();
}

TEST_F(HostileClientFixture, ARenderingThreadOutOfMemoryTellsTheWindowAndCarriesOn) {
  launch();
  std::atomic<bool> sent = false, done = false;
  Peer client = samplePeer(sent, done);
  SetOnExit release(done);
  ASSERT_TRUE(serveUntil([&] { return sent.load() && !windows.empty() && !windows[0]->images.empty(); }));
  auto window = server().controllerFor("model");
  {
    // A window far larger than memory allows: its frame buffer cannot be made.
    hostlink::testing::AllocationCeiling ceiling(16u << 20);
    windows[0]->resize({4000, 3000});
    window->didEndAnimation();  // takes the view's size
    EXPECT_TRUE(serveUntil([&] {
      return window->statusMessage.get() == "Rendering stopped: not enough memory for the image. A smaller window may help.";
    })) << window->statusMessage.get();
  }
  // Back at a size that fits, the window renders again.
  windows[0]->resize(kViewSize);
  window->didEndAnimation();
  const size_t before = windows[0]->images.size();
  EXPECT_TRUE(serveUntil([&] { return windows[0]->images.size() > before; }));
  window->windowWillClose();
}

TEST_F(HostileClientFixture, AModelWhoseBvhDoesNotFitInMemoryTellsTheWindowAndRendersOnceItFits) {
  launch();
  struct EmbreeMemoryLimit {
    EmbreeMemoryLimit() { tracer::inspect::limitEmbreeMemory(0); }
    ~EmbreeMemoryLimit() { tracer::inspect::limitEmbreeMemory(std::nullopt); }
  };
  auto limit = std::make_optional<EmbreeMemoryLimit>();
  std::atomic<bool> sent = false, done = false;
  Peer client = samplePeer(sent, done);
  SetOnExit release(done);
  ASSERT_TRUE(serveUntil([&] {
    auto window = server().controllerFor("model");
    // A smaller window would not help here.
    return window && window->statusMessage.get() == "Rendering stopped: not enough memory to build the model's scene.";
  })) << (server().controllerFor("model") ? server().controllerFor("model")->statusMessage.get() : "");
  EXPECT_TRUE(windows[0]->images.empty()) << "a frame of a scene that was never built";
  // Memory freed elsewhere: the window's next attempt builds the scene.
  limit.reset();
  EXPECT_TRUE(serveUntil([&] { return !windows[0]->images.empty(); }));
  server().controllerFor("model")->windowWillClose();
}

// A JPEG of a few hundred bytes whose header claims 16384 x 8192 pixels.
std::filesystem::path writeDecompressionBomb(const std::filesystem::path& folder) {
  const std::vector<uint8_t> pixels(8 * 8 * 4, 128);
  const std::filesystem::path file = folder / "bomb.jpg";
  platform::writeImageFile(file, "public.jpeg", {pixels.data(), 8, 8, platform::ChannelOrder::RGBA,
                                                 platform::RowOrder::TopFirst});
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t frame = bytes.find("\xFF\xC0");
  EXPECT_NE(frame, std::string::npos);
  const char size[4] = {char(8192 >> 8), char(8192 & 0xFF), char(16384 >> 8), char(16384 & 0xFF)};
  bytes.replace(frame + 5, 4, size, 4);  // height, then width, big-endian
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

// A PNG of `side` x `side` pixels of one grey.
std::filesystem::path writeTexture(const std::filesystem::path& file, uint32_t side = 4) {
  const std::vector<uint8_t> pixels(size_t{side} * side * 4, 200);
  platform::writeImageFile(file, "public.png", {pixels.data(), side, side, platform::ChannelOrder::RGBA,
                                                platform::RowOrder::TopFirst});
  return file;
}

TEST_F(HostileClientFixture, TexturesAreCheckedBeforeDecodingAndDecodedOncePerFile) {
  launch();
  const std::filesystem::path bomb = writeDecompressionBomb(dir.path);
  const std::filesystem::path wood = writeTexture(dir.path / "wood.png");
  // Relative to this process's folder the file is there, but the client's folder is not ours.
  const std::string relative = std::filesystem::relative(wood).string();
  std::atomic<bool> sent = false, checked = false;
  Peer client(options, [&](hostclient::HXServerProxy& server, hostlink::Connection& connection, platform::MainLoop& loop) {
    server.initRendererForClient("model", connection.exportObject(mute()), 2);
    for (const std::string& path : {bomb.string(), wood.string(), wood.string(), relative})
      server.appendMaterial("model", plainMaterial(), "M", path, "");
    sent = true;
    while (!checked) loop.servePending(0.01);  // the model goes with its client
  });
  ASSERT_TRUE(serveUntil([&] { return sent.load(); }));
  SetOnExit release(checked);
  ASSERT_NE(engine("model"), nullptr);
  // Nothing renders yet, so the textures may be attached here once decoded.
  engine("model")->scene().textures.awaitDecodes();
  engine("model")->scene().AttachArrivedTextures();
  const std::vector<engine::Material>& materials = engine("model")->scene().materials;
  ASSERT_EQ(materials.size(), 4u);
  EXPECT_FALSE(materials[0].hasTexture);
  EXPECT_TRUE(logged("Texture \"" + bomb.string() + "\" left out: 16384 x 8192 pixels exceed the budget of a texture."));
  ASSERT_TRUE(materials[1].hasTexture && materials[2].hasTexture);
  EXPECT_EQ(materials[1].texture.surfaces[0].pixels, materials[2].texture.surfaces[0].pixels)
      << "the same file was decoded twice";
  EXPECT_FALSE(materials[3].hasTexture);
  EXPECT_TRUE(logged("Texture \"" + relative + "\" left out: not an absolute path."));
}

// ---- textures decoded while the model arrives ----------------------------------------------

// Sends one material per name, all with the texture `file`, as model `guid`; raises `sent` and
// stays connected until `done`.
Peer texturedPeer(const hostlink::ServiceOptions& options, const std::string& guid, const std::filesystem::path& file,
                  std::vector<std::string> names, std::atomic<bool>& sent, std::atomic<bool>& done) {
  return Peer(options, [=, &sent, &done](hostclient::HXServerProxy& server, hostlink::Connection& connection,
                                         platform::MainLoop& loop) {
    server.initRendererForClient(guid, connection.exportObject(mute()), 2);
    for (const std::string& name : names) server.appendMaterial(guid, plainMaterial(), name, file.string(), "");
    sent = true;
    while (!done) loop.servePending(0.01);
  });
}

TEST_F(HostileClientFixture, AMaterialCallReturnsWhileItsTextureDecodesAndTheFileIsDecodedOnce) {
  launch();
  testsupport::HeldDecodes held;
  const std::filesystem::path wood = writeTexture(dir.path / "wood.png");
  std::atomic<bool> sent = false, checked = false;
  Peer client = texturedPeer(options, "model", wood, {"Floor", "Table"}, sent, checked);
  SetOnExit release(checked);
  ASSERT_TRUE(serveUntil([&] { return sent.load(); }));
  EXPECT_TRUE(held.awaitHeld(wood.string())) << "the material calls waited for the decode";
  engine::Scene& scene = engine("model")->scene();
  ASSERT_EQ(scene.materials.size(), 2u);
  for (const engine::Material& material : scene.materials)
    EXPECT_TRUE(material.hasTexture && material.texture.surfaces.empty()) << "its base colour until the texture is there";

  held.release();
  scene.textures.awaitDecodes();
  scene.AttachArrivedTextures();
  ASSERT_EQ(scene.materials[0].texture.surfaces.size(), 1u);
  ASSERT_EQ(scene.materials[1].texture.surfaces.size(), 1u);
  EXPECT_EQ(scene.materials[0].texture.surfaces[0].pixels, scene.materials[1].texture.surfaces[0].pixels);
  EXPECT_EQ(held.decodesOf(wood.string()), 1) << "the second material decoded the file again";
}

TEST_F(HostileClientFixture, AConnectionThatDropsDuringADecodeTakesTheDecodeAlong) {
  launch();
  testsupport::HeldDecodes held;
  const std::filesystem::path wood = writeTexture(dir.path / "wood.png");
  std::atomic<bool> heldBeforeTheDrop = false;
  Peer dying(options, [&](hostclient::HXServerProxy& server, hostlink::Connection& connection, platform::MainLoop&) {
    server.initRendererForClient("room", connection.exportObject(mute()), 2);
    server.appendMaterial("room", plainMaterial(), "Wood", wood.string(), "");
    // The call has returned, yet its decode may not have begun: one whose model is gone by then
    // is rightly skipped, and there would be no decode to drop. So the host dies mid-decode.
    heldBeforeTheDrop = held.awaitHeld(wood.string());
    connection.invalidate("the host crashed");
  });
  ASSERT_TRUE(serveUntil([&] { return dying.done() && !server().controllerFor("room"); }));
  EXPECT_TRUE(heldBeforeTheDrop) << "no decode ran beside the returned material call";
  // The decode ends after its model: its result goes nowhere (the sanitizer run sees a use
  // after free or a leak here), and it is no failure to report.
  held.release();
  engine::TextureCache::finishAllDecodes();
  EXPECT_FALSE(logged("Texture \"" + wood.string() + "\" left out: it could not be decoded."));

  // The next client's model decodes the file for itself.
  std::atomic<bool> sent = false, checked = false;
  Peer next = texturedPeer(options, "room", wood, {"Wood"}, sent, checked);
  SetOnExit release(checked);
  ASSERT_TRUE(serveUntil([&] { return sent.load(); }));
  engine::Scene& scene = engine("room")->scene();
  scene.textures.awaitDecodes();
  scene.AttachArrivedTextures();
  ASSERT_EQ(scene.materials.size(), 1u);
  EXPECT_EQ(scene.materials[0].texture.surfaces.size(), 1u);
  EXPECT_EQ(held.decodesOf(wood.string()), 2);
}

TEST_F(HostileClientFixture, ATextureThatFailsToDecodeLeavesTheBaseColourAndIsLoggedOnce) {
  launch();
  // Its header is whole, so it passes the size check; its pixels are not there.
  const std::filesystem::path broken = writeTexture(dir.path / "broken.png", 64);
  std::string bytes;
  {
    std::ifstream in(broken, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(broken, std::ios::binary) << bytes.substr(0, 33) << std::string(200, '\x5a');
  std::atomic<bool> sent = false, checked = false;
  Peer client = texturedPeer(options, "model", broken, {"Floor", "Table"}, sent, checked);
  SetOnExit release(checked);
  ASSERT_TRUE(serveUntil([&] { return sent.load(); }));
  engine::Scene& scene = engine("model")->scene();
  scene.textures.awaitDecodes();
  scene.AttachArrivedTextures();
  for (const engine::Material& material : scene.materials) EXPECT_FALSE(material.hasTexture);
  const std::string line = "Texture \"" + broken.string() + "\" left out: it could not be decoded.";
  std::lock_guard lock(logMutex);
  EXPECT_EQ(std::count(logLines.begin(), logLines.end(), line), 1);
}

}  // namespace
}  // namespace apptest
