// The renderer bridge: frames turned into the window's images, status texts decoded, and the
// observed settings queued in the engine and written back to the host's model.
#include <cstring>

#include "AppTestSupport.h"
#include "app/RenderedImage.h"
#include "app/Utf32Text.h"

namespace apptest {
namespace {

// Two rows of two pixels as the engine publishes them: blue, green, red, alpha, bottom row
// first. Each pixel's bytes are distinct so a wrong row, column or channel shows.
constexpr uint8_t kPublished[16] = {
    1, 2, 3, 255, 4, 5, 6, 255,      // bottom row
    7, 8, 9, 255, 10, 11, 12, 255};  // top row
// The same bytes as a vector, so that they compare directly with a RenderedImage's pixels.
const std::vector<uint8_t> kPublishedBytes(std::begin(kPublished), std::end(kPublished));

// The frame is the published image copied as it stands, carrying its orders, so a toolkit or
// an image file turns it into what it needs in one pass.
TEST(RenderedImage, PublishedFrameIsCopiedWithItsChannelAndRowOrder) {
  // Width 2 and height 2, then the reset serial 7, which the copy carries unchanged. The channel
  // and row orders are recorded as published (BGRA, bottom row first) rather than converted.
  RenderedImage image = CopyPublishedImage(engine::PublishedImage{kPublished, 2, 2, 7});
  ASSERT_EQ(image.width, 2u);
  ASSERT_EQ(image.height, 2u);
  EXPECT_EQ(image.channels, platform::ChannelOrder::BGRA);
  EXPECT_EQ(image.rows, platform::RowOrder::BottomFirst);
  EXPECT_EQ(image.pixels, kPublishedBytes);
  EXPECT_EQ(image.resetSerial, 7u);
}

TEST(RenderedImage, NothingPublishedGivesAnEmptyImage) {
  EXPECT_TRUE(CopyPublishedImage(engine::PublishedImage{}).empty());
  // A pointer to pixels with a zero width still counts as nothing published, the same as a default
  // image: emptiness follows the size, not only a missing pointer.
  EXPECT_TRUE(CopyPublishedImage(engine::PublishedImage{kPublished, 0, 2}).empty());
}

// Each case is widened to a zero-terminated wchar_t string because Utf8FromUtf32 takes one, as the
// engine's messages are written. A lone surrogate and a code point above U+10FFFF each become
// U+FFFD (EF BF BD). Some literals are split before "e", because "\x9Fe" would read the e as a
// further hex digit.
TEST(Utf32Text, DecodesToUtf8) {
  struct Case {
    std::u32string text;
    std::string utf8;
  };
  const Case cases[] = {
      {U"Rendering in progress: 3 samples.", "Rendering in progress: 3 samples."},
      {U"Gr\u00fc\u00dfe", "Gr\xC3\xBC\xC3\x9F" "e"},
      {U"\u65e5\u672c", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {U"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u32string{U'a', char32_t{0xD800}, U'b'}, "a\xEF\xBF\xBD" "b"},  // a lone surrogate
      {std::u32string{char32_t{0x110000}}, "\xEF\xBF\xBD"},               // beyond Unicode
      {U"", ""},
  };
  for (const Case& c : cases) {
    std::vector<wchar_t> wide(c.text.begin(), c.text.end());
    wide.push_back(0);
    EXPECT_EQ(Utf8FromUtf32(wide.data()), c.utf8);
  }
}

// Records what the bridge hands to the window.
struct RecordingDelegate : HalvixRendererDelegate {
  struct Frame {
    RenderedImage image;
    bool done;
  };
  std::vector<Frame> frames;
  std::vector<float> progress;
  std::vector<std::string> messages;
  // Set on every frame, so a test can check which thread delivered the latest one.
  std::thread::id lastThread;
  // These checks run inside every frame callback: the info carries exactly three entries, with a
  // render time of 0.
  void rendererDidRenderImage(HalvixRenderer&, const RenderedImage& image, const RenderInfo& info, bool done) override {
    EXPECT_EQ(info.at(HalvixRenderInfoKey_RenderTime), 0);
    EXPECT_EQ(info.size(), 3u);
    frames.push_back({image, done});
    lastThread = std::this_thread::get_id();
  }
  void rendererUpdateProgress(HalvixRenderer&, float fraction) override { progress.push_back(fraction); }
  void rendererUpdateMessage(HalvixRenderer&, const std::string& message) override { messages.push_back(message); }
};

// The renderer's document talks to a store client on its own thread, and the delegate is set
// before anything is published or finished.
struct BridgeFixture : AppFixture {
  std::unique_ptr<StoreClient> client;
  std::shared_ptr<HalvixRenderer> renderer;
  RecordingDelegate delegate;
  engine::RaytraceImpl* engine = nullptr;

  void SetUp() override {
    AppFixture::SetUp();
    client = std::make_unique<StoreClient>(dir.path);
    renderer = HalvixRenderer::create(client->document());
    renderer->setDelegate(&delegate);
    engine = renderer->renderer();
  }
  // The renderer goes before the client because its document's proxy speaks over the client's
  // connection.
  void TearDown() override {
    renderer.reset();
    client.reset();
    AppFixture::TearDown();
  }
  // Publish takes ownership of a fresh buffer, so the pixels are copied. The size, width times
  // height times 4 bytes, is computed in size_t; a 2 x 2 image gives 16 bytes.
  void publish(const uint8_t* pixels, uint32_t width, uint32_t height) {
    auto bytes = std::make_unique<uint8_t[]>(size_t{width} * height * 4);
    std::memcpy(bytes.get(), pixels, size_t{width} * height * 4);
    engine->publisher().Publish(std::move(bytes), width, height, 0);
  }
  // What the rendering thread does for a shown pass, from another thread as it would.
  void finishFromRenderingThread(bool finished) {
    // Joining waits until Finish has run and posted its work, so the loop served next is sure to
    // find it.
    std::thread([this, finished] { engine->callbacks().Finish(finished); }).join();
  }
  // Read on the client's thread; a key never written reads as -999.
  double stored(const std::string& key) {
    return client->withStore([&](hostclient::SettingsStore& store) { return store.number(key, -999); });
  }
};

// Finish on another thread only posts the frame, and it reaches the delegate when the main loop is
// served.
TEST_F(BridgeFixture, FrameFromTheRenderingThreadReachesTheDelegateOnTheMainThread) {
  publish(kPublished, 2, 2);
  finishFromRenderingThread(false);
  ASSERT_TRUE(serveUntil([&] { return !delegate.frames.empty(); }));
  EXPECT_EQ(delegate.lastThread, std::this_thread::get_id());
  EXPECT_EQ(delegate.frames[0].image.pixels, kPublishedBytes);
  EXPECT_FALSE(delegate.frames[0].done);
  EXPECT_FALSE(delegate.frames[0].image.redrawn);
}

TEST_F(BridgeFixture, NoPublishedImageDeliversNothing) {
  finishFromRenderingThread(true);
  loop.servePending(0.05);
  EXPECT_TRUE(delegate.frames.empty());
}

// The mark is consumed by the first finished pass. The second Finish, with the same published
// image, delivers exactly one frame, marked done.
TEST_F(BridgeFixture, SkipMarkDropsOneFrameAndClearsItself) {
  publish(kPublished, 2, 2);
  renderer->setShouldSkipNextFrame(true);
  finishFromRenderingThread(false);
  loop.servePending(0.05);
  EXPECT_TRUE(delegate.frames.empty());
  EXPECT_FALSE(renderer->shouldSkipNextFrame());

  finishFromRenderingThread(true);
  ASSERT_TRUE(serveUntil([&] { return delegate.frames.size() == 1; }));
  EXPECT_TRUE(delegate.frames[0].done);
}

// Waiting for the second message is enough: the progress call came first from the same thread and
// arrives before the messages.
TEST_F(BridgeFixture, ProgressAndDecodedMessagesReachTheDelegateInOrder) {
  std::thread([&] {
    engine->callbacks().Progress(0.25f);
    engine->callbacks().Message(L"Rendering in progress: 1 samples.");
    engine->callbacks().Message(L"Rendering finished. Samples=2 Time=0.50s");
  }).join();
  ASSERT_TRUE(serveUntil([&] { return delegate.messages.size() == 2; }));
  EXPECT_EQ(delegate.progress, std::vector<float>{0.25f});
  EXPECT_EQ(delegate.messages[0], "Rendering in progress: 1 samples.");
  EXPECT_EQ(delegate.messages[1], "Rendering finished. Samples=2 Time=0.50s");
}

// No Finish is called: changing the exposure alone shows the published image again.
TEST_F(BridgeFixture, ExposureChangeShowsTheCurrentImageAgainAsDone) {
  publish(kPublished, 2, 2);
  renderer->exposure = 2.0f;
  ASSERT_TRUE(serveUntil([&] { return !delegate.frames.empty(); }));
  EXPECT_TRUE(delegate.frames[0].done);
  // Done as far as the window is concerned, but no finished rendering: a capture must not end on it.
  EXPECT_TRUE(delegate.frames[0].image.redrawn);
  EXPECT_EQ(engine->exposure(), 2.0f);
  EXPECT_EQ(stored("toneMap.0"), 2.0);
}

// Each assignment reaches the engine and the client's store before the next line runs. An ambient
// of 20 in the window is 1000 in both engine and store, and the eye height is checked only in the
// store.
TEST_F(BridgeFixture, SettingsAreQueuedInTheEngineAndWrittenToTheClient) {
  renderer->ambient = 20.0f;
  EXPECT_EQ(engine->lightFactors().ambient, 1000.0f);
  EXPECT_EQ(stored("lightFactors.1"), 1000.0);

  renderer->pointLightRadius = 3.0f;
  EXPECT_EQ(engine->pointLightRadius(), 3.0f);
  EXPECT_EQ(stored("pointLightRadius.0"), 3.0);

  renderer->physicalLightDiameter = 0.5f;
  EXPECT_EQ(engine->physicalLightDiameter(), 0.5f);
  EXPECT_EQ(stored("physicalLightDiameter.0"), 0.5);

  renderer->eyeHeight = 66.0f;
  EXPECT_EQ(stored("eyeHeight"), 66.0);
}

// Inside a take the engine gets each change at once, while writes to the client wait until the
// take ends. They are made only where the window's final values differ from what the client
// answered.
TEST_F(BridgeFixture, SettingsTakenFromTheClientReachTheEngineAtOnceAndTheClientOnceIfChanged) {
  const auto takeFactors = [&](HXSILightFactors answer) {
    renderer->takeClientSettings([&](HalvixRenderer::ClientSettings& answered) {
      answered.lightFactors = answer;
      renderer->physical = 5.0f;
      renderer->ambient = 20.0f;
      EXPECT_EQ(engine->lightFactors().ambient, 1000.0f);  // the engine does not wait
      renderer->artificial = 7.0f;
      renderer->lem = 8.0f;
    });
  };
  // The window sets exactly what the client answered, so nothing is written.
  takeFactors({5, 1000, 7, 8});
  EXPECT_TRUE(client->settingWrites().empty());
  EXPECT_EQ(engine->lightFactors(), (engine::LightFactors{5, 1000, 7, 8}));

  renderer->lem = 0.0f;  // outside a take: written at once
  EXPECT_EQ(stored("lightFactors.3"), 0.0);
  takeFactors({5, 1000, 7, 0});  // the client holds lem 0; the window ends on 8
  // One write comes from lem = 0 outside the take, and one from the second take ending on lem 8
  // against the client's 0.
  EXPECT_EQ(client->settingWrites(), (std::vector<std::string>{"setLightFactors:", "setLightFactors:"}));
  EXPECT_EQ(stored("lightFactors.3"), 8.0);
  EXPECT_EQ(stored("lightFactors.1"), 1000.0);

  // A take that fails on the way still writes what it changed, and holds nothing after it.
  EXPECT_THROW(renderer->takeClientSettings([&](HalvixRenderer::ClientSettings& answered) {
    answered.pointLightRadius = HXSIPointLightRadius{3};
    renderer->pointLightRadius = 3.0f;
    throw std::runtime_error("the window went away");
  }),
               std::runtime_error);
  // The radius changed before the throw is still written, and the eye height set afterwards is
  // written at once, so the take has ended.
  EXPECT_EQ(stored("pointLightRadius.0"), 3.0);
  renderer->eyeHeight = 66.0f;
  EXPECT_EQ(stored("eyeHeight"), 66.0);
}

// Setting only the field of view keeps the position and target queued by SetCamera. A field of
// view of 1 radian is titled as 57.3 degrees.
TEST_F(BridgeFixture, FieldOfViewKeepsTheRestOfTheQueuedCameraAndTitlesTheButton) {
  const float position[3] = {1, 2, 3}, direction[3] = {0, 1, 0}, up[3] = {0, 0, 1}, target[3] = {4, 5, 6};
  engine->SetCamera(position, direction, up, 0.5f, target, false, 0.0f, 1.0f);
  renderer->fov = 1.0f;
  EXPECT_EQ(engine->queuedCamera().fov, 1.0f);
  EXPECT_EQ(engine->queuedCamera().target[2], 6.0f);
  EXPECT_EQ(engine->queuedCamera().position[0], 1.0f);
  EXPECT_EQ(renderer->cameraSettingsButtonTitle.get(), "FOV: 57.3  DOF: OFF");
  EXPECT_FLOAT_EQ(static_cast<float>(stored("fov")), 1.0f);

  // Focus distance and depth of field likewise leave the queued field of view as it was.
  renderer->focusDistance = 7.0f;
  renderer->dof = true;
  EXPECT_TRUE(engine->queuedCamera().dof);
  EXPECT_EQ(engine->queuedCamera().focusDistance, 7.0f);
  EXPECT_EQ(engine->queuedCamera().fov, 1.0f);
  EXPECT_EQ(renderer->cameraSettingsButtonTitle.get(), "FOV: 57.3  DOF: ON");
}

// While unlinked, a camera report neither reaches the client nor marks a frame to skip. Once
// linked it does both.
TEST_F(BridgeFixture, CameraReportsGoToTheClientOnlyWhileLinked) {
  HXSICamera camera{};
  camera.fov = 0.7f;
  renderer->cameraChanged(camera);
  EXPECT_FALSE(renderer->shouldSkipNextFrame());
  EXPECT_FALSE(client->lastCamera().has_value());

  renderer->isCameraLinked = true;
  renderer->cameraChanged(camera);
  EXPECT_TRUE(renderer->shouldSkipNextFrame());
  ASSERT_TRUE(client->lastCamera().has_value());
  EXPECT_EQ(client->lastCamera()->fov, 0.7f);
}

// The frame posted before the window lets go keeps the renderer alive until the loop serves it.
// With the delegate cleared, that frame reaches no one.
TEST_F(BridgeFixture, LateFramesOutliveTheWindowsReferenceAndReachNoDelegate) {
  publish(kPublished, 2, 2);
  finishFromRenderingThread(false);
  renderer->setDelegate(nullptr);
  std::weak_ptr<HalvixRenderer> weak = renderer;
  renderer.reset();
  EXPECT_FALSE(weak.expired()) << "the posted frame keeps the renderer alive";
  loop.servePending(0.05);
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(delegate.frames.empty());
}

}  // namespace
}  // namespace apptest
