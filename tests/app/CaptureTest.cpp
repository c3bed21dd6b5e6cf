// Image capture and screen capture on the headless controller with scripted dialogs: what the
// panels offer and take back, the panorama camera, the sizes refused, the engine's size,
// camera and camera type around a capture, which frames end one, and the files written.
#include <FreeImage.h>

#include <array>
#include <cmath>
#include <fstream>
#include <optional>

#include "AppTestSupport.h"
#include "app/CaptureSettings.h"
#include "app/DefaultKeys.h"
#include "engine/Locks.h"
#include "tracer/inspect.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

// ---- decisions without a window ----

TEST(CaptureSettings, AllowedFileTypesFollowTheCaptureFormat) {
  struct Case {
    const char* uti;
    std::vector<std::string> extensions;
  };
  const Case cases[] = {{"public.jpeg", {"jpg", "jpeg"}},
                        {"com.microsoft.bmp", {"bmp"}},
                        {"public.png", {"png"}},
                        {"public.tiff", {"png"}},
                        {"", {"png"}}};
  for (const Case& c : cases) EXPECT_EQ(allowedFileTypesFor(c.uti).extensions, c.extensions) << c.uti;
}

TEST(CaptureSettings, TheChosenFormatsExtensionReplacesAnotherFormatsOrIsAppended) {
  struct Case {
    const char* chosen;
    const char* uti;
    const char* written;
  };
  const Case cases[] = {{"/t/view.png", "com.microsoft.bmp", "/t/view.bmp"},
                        {"/t/view.JPEG", "public.png", "/t/view.png"},
                        {"/t/view.jpeg", "public.jpeg", "/t/view.jpeg"},
                        {"/t/view", "public.jpeg", "/t/view.jpg"},
                        {"/t/view.v2", "public.png", "/t/view.v2.png"}};
  for (const Case& c : cases) EXPECT_EQ(captureFilePath(c.chosen, c.uti), c.written) << c.chosen;
}

TEST(CaptureSettings, PanoramaLooksTheOtherWayLevelWithZUp) {
  struct Case {
    std::array<float, 3> direction, up, expected;
  };
  const float h = std::sqrt(0.5f);
  const Case cases[] = {
      {{1, 1, -0.2f}, {0, 0, 1}, {-h, -h, 0}},
      {{0, 1, 0}, {0, 0, 1}, {0, -1, 0}},
      {{-3, 0, 5}, {1, 0, 1}, {1, 0, 0}},
      // Straight down: the picture's top, which the up vector points to, decides.
      {{0, 0, -1}, {0, 1, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction[0] << " " << c.direction[1] << " " << c.direction[2]);
    engine::Camera queued;
    std::copy_n(c.direction.begin(), 3, queued.direction);
    std::copy_n(c.up.begin(), 3, queued.up);
    queued.position[2] = 60;
    queued.target[0] = 7;
    queued.fov = 0.8f;
    queued.dof = true;
    queued.apertureRadius = 0.1f;
    queued.focusDistance = 3;
    const engine::Camera panorama = panoramaCamera(queued);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(panorama.direction[i], c.expected[i], 1e-5f) << i;
    EXPECT_EQ(std::vector<float>(panorama.up, panorama.up + 3), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(panorama.position[2], 60);
    EXPECT_EQ(panorama.target[0], 7);
    EXPECT_EQ(std::make_tuple(panorama.fov, panorama.dof, panorama.apertureRadius, panorama.focusDistance),
              std::make_tuple(0.8f, true, 0.1f, 3.0f));
  }
}

TEST(CaptureSettings, SizesWhoseFrameBuffersWouldNotFitAreRefused) {
  struct Case {
    int64_t width, height;
    const char* advice;  // nothing when the size is taken
  };
  const Case cases[] = {{640, 480, nullptr},
                        {8192, 4096, nullptr},
                        {1, 16384, nullptr},
                        {16384, 16384, "Choose a smaller size."},
                        {8193, 4096, "Choose a smaller size."},
                        {16385, 1, "Choose a smaller size."},
                        {0, 480, "Choose a larger size."},
                        {640, -1, "Choose a larger size."},
                        {0, 20000, "Choose another size."}};
  for (const Case& c : cases) {
    const auto problem = captureSizeProblem(c.width, c.height);
    EXPECT_EQ(problem.has_value(), c.advice != nullptr) << c.width << " x " << c.height;
    if (!problem) continue;
    EXPECT_NE(problem->find("33554432 pixels"), std::string::npos) << *problem;
    EXPECT_TRUE(problem->ends_with(c.advice)) << *problem;
  }
}

TEST(CaptureSettings, FieldsHoldWholePixelCountsOnly) {
  EXPECT_EQ(pixelCountOf("640"), 640);
  EXPECT_EQ(pixelCountOf(" 12 "), 12);
  for (const char* text : {"", "-5", "12px", "1.5", "99999999999999999999"}) EXPECT_FALSE(pixelCountOf(text)) << text;
}

// ---- the controller ----

// A frame as the bridge hands it over: blue, green, red, alpha, bottom row first.
RenderedImage frameOf(uint32_t width, uint32_t height, uint32_t resetSerial, uint8_t blue, bool redrawn = false) {
  RenderedImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(size_t{width} * height * 4, 255);
  for (size_t i = 0; i < image.pixels.size(); i += 4) image.pixels[i] = blue;
  image.resetSerial = resetSerial;
  image.redrawn = redrawn;
  return image;
}

struct ReadBack {
  unsigned width = 0, height = 0;
  RGBQUAD bottomLeft{}, topLeft{};
};
std::optional<ReadBack> readImage(const fs::path& path) {
  const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
  if (format == FIF_UNKNOWN) return std::nullopt;
  FIBITMAP* bitmap = FreeImage_Load(format, path.c_str(), 0);
  if (!bitmap) return std::nullopt;
  ReadBack image{FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap)};
  FreeImage_GetPixelColor(bitmap, 0, 0, &image.bottomLeft);
  FreeImage_GetPixelColor(bitmap, 0, image.height - 1, &image.topLeft);
  FreeImage_Unload(bitmap);
  return image;
}

struct CaptureFixture : AppFixture {
  std::shared_ptr<HalvixController> controller;
  engine::RaytraceImpl* engine = nullptr;
  const float position[3] = {10, 20, 60}, direction[3] = {1, 1, -0.2f}, up[3] = {0, 0, 1}, target[3] = {5, 5, 5};

  void SetUp() override {
    AppFixture::SetUp();
    controller = std::make_shared<HalvixController>(std::make_shared<HXDocument>(nullptr, "model"), services(),
                                                    [](HXDocument&) {});
    useTinySky(*controller);
    controller->showWindow();
    controller->modelName = "Yard";
    engine = controller->renderer().renderer();
    engine->SetCamera(position, direction, up, 0.9f, target, true, 0.05f, 120);
  }
  void TearDown() override {
    if (controller->renderer().renderer()) controller->windowWillClose();
    controller.reset();
    AppFixture::TearDown();
  }
  FakeWindow& window() { return *windows.back(); }

  // The user confirms the capture panel with these settings.
  void answerCapture(const fs::path& path, size_t sizeMode, const std::string& width = "640",
                     const std::string& height = "480", const std::string& panoramaWidth = "4096", size_t format = 0) {
    platform::SavePanelResult result{path, 0, captureAccessory(*defaults)};
    result.accessory[CaptureAccessory_Size].selected = sizeMode;
    result.accessory[CaptureAccessory_Width].text = width;
    result.accessory[CaptureAccessory_Height].text = height;
    result.accessory[CaptureAccessory_PanoramaWidth].text = panoramaWidth;
    result.accessory[CaptureAccessory_Format].selected = format;
    dialogs.answerSavePanel(result);
  }
  // Frames handed in by the test; no rendering thread runs.
  void startHandFedCapture(const fs::path& path, size_t sizeMode, const std::string& width = "40",
                           const std::string& height = "30") {
    controller->hasRenderedFrame = true;
    answerCapture(path, sizeMode, width, height, "64");
    controller->captureImage();
    ASSERT_TRUE(controller->isCapturingImage);
  }
  void deliver(const RenderedImage& image, bool done) {
    controller->rendererDidRenderImage(controller->renderer(), image, {}, done);
  }
  bool isPanoramic() { return tracer::inspect::objectType(engine->camera()) == "panoramic"; }
  void expectCameraAsBefore() {
    const engine::Camera& queued = engine->queuedCamera();
    EXPECT_EQ(std::vector<float>(queued.position, queued.position + 3), std::vector<float>(position, position + 3));
    EXPECT_NEAR(queued.direction[0], 0.70014f, 1e-4f);
    EXPECT_NEAR(queued.direction[2], -0.14003f, 1e-4f);
    EXPECT_EQ(queued.up[2], 1.0f);
    EXPECT_EQ(queued.target[0], 5.0f);
    EXPECT_EQ(std::make_tuple(queued.fov, queued.dof, queued.apertureRadius, queued.focusDistance),
              std::make_tuple(0.9f, true, 0.05f, 120.0f));
    EXPECT_FALSE(isPanoramic());
    EXPECT_EQ(std::make_pair(engine->imageWidth(), engine->imageHeight()),
              std::make_pair(kViewSize.width, kViewSize.height));
  }
};

TEST_F(CaptureFixture, PanelOffersTheSettingsAndTheTextsAndTakesBackWhatTheUserChose) {
  defaults->setString(HalvixDefaultKey_ImageCaptureFormat, "public.jpeg");
  defaults->setInteger(HalvixDefaultKey_ImageCaptureSize, 2);
  controller->hasRenderedFrame = true;
  answerCapture(dir.path / "shot", 1, "320", "200", "5000", 2);
  controller->captureImage();

  ASSERT_EQ(dialogs.savePanels().size(), 1u);
  const platform::SavePanelRequest& panel = dialogs.savePanels()[0];
  EXPECT_EQ(panel.title, "Capture an image");
  EXPECT_EQ(panel.proposedName, "Yard");
  ASSERT_EQ(panel.allowedTypes.size(), 1u);
  EXPECT_EQ(panel.allowedTypes[0].extensions, (std::vector<std::string>{"jpg", "jpeg"}));
  EXPECT_EQ(panel.accessory[CaptureAccessory_Size].selected, 2u);
  EXPECT_EQ(panel.accessory[CaptureAccessory_Width].text, "640");
  // Each size field takes input only while the size it serves is chosen.
  for (const auto& [field, size] : {std::pair{CaptureAccessory_Width, CaptureSize_WidthAndHeight},
                                    std::pair{CaptureAccessory_Height, CaptureSize_WidthAndHeight},
                                    std::pair{CaptureAccessory_PanoramaWidth, CaptureSize_Panorama}}) {
    ASSERT_TRUE(panel.accessory[field].enabledWhile) << "field " << field;
    EXPECT_EQ(panel.accessory[field].enabledWhile->control, CaptureAccessory_Size);
    EXPECT_EQ(panel.accessory[field].enabledWhile->item, size);
  }
  EXPECT_FALSE(panel.accessory[CaptureAccessory_Format].enabledWhile);
  EXPECT_EQ(panel.accessory[CaptureAccessory_Format].items, (std::vector<std::string>{"PNG", "JPEG", "BMP"}));
  EXPECT_EQ(panel.accessory[CaptureAccessory_Format].selected, 1u);
  // Picking a format in the panel makes its file types the allowed ones while it is up.
  ASSERT_TRUE(panel.typeChoice);
  EXPECT_EQ(panel.typeChoice->control, CaptureAccessory_Format);
  std::vector<std::vector<std::string>> choiceExtensions;
  for (const platform::FileType& type : panel.typeChoice->types) choiceExtensions.push_back(type.extensions);
  EXPECT_EQ(choiceExtensions, (std::vector<std::vector<std::string>>{{"png"}, {"jpg", "jpeg"}, {"bmp"}}));

  // BMP chosen in the panel: the file gets its extension and format.
  EXPECT_EQ(defaults->stringForKey(HalvixDefaultKey_ImageCaptureFormat), "com.microsoft.bmp");
  EXPECT_EQ(defaults->integerForKey(HalvixDefaultKey_ImageCaptureSize), 1);
  EXPECT_EQ(defaults->integerForKey(HalvixDefaultKey_ImageCaptureWidth), 320);
  EXPECT_EQ(defaults->integerForKey(HalvixDefaultKey_ImageCaptureHeight), 200);
  EXPECT_EQ(defaults->integerForKey(HalvixDefaultKey_PanoramaImageCaptureWidth), 5000);
  EXPECT_EQ(defaults->integerForKey(HalvixDefaultKey_PanoramaImageCaptureHeight), 2500);
  EXPECT_EQ(controller->imageCaptureStatus.get(), "Rendering...");
  deliver(frameOf(320, 200, engine->resetSerial(), 9), true);
  EXPECT_EQ(controller->imageCaptureStatus.get(), "Writing file...");
  ASSERT_TRUE(serveUntil([&] { return !controller->isCapturingImage; }));
  const auto written = readImage(dir.path / "shot.bmp");
  ASSERT_TRUE(written);
  EXPECT_EQ(std::make_pair(written->width, written->height), std::make_pair(320u, 200u));
}

TEST_F(CaptureFixture, PanoramaWidthSetsHalfOfItAsHeightFromTwoOn) {
  struct Case {
    const char* text;
    int64_t height;
  };
  const Case cases[] = {{"5000", 2500}, {"1", 2500}, {"3", 1}, {"", 1}, {"-8", 1}};
  for (const Case& c : cases) {
    controller->onPanoramaImageWidthText(c.text);
    EXPECT_EQ(defaults->integerForKey(HalvixDefaultKey_PanoramaImageCaptureHeight), c.height) << c.text;
  }
}

TEST_F(CaptureFixture, ViewSizeModeQueuesNoSizeAndHoldsEverythingThatWouldChangeIt) {
  controller->renderer().setShouldSkipNextFrame(true);
  startHandFedCapture(dir.path / "view.png", 0);
  EXPECT_EQ(std::make_pair(engine->imageWidth(), engine->imageHeight()), std::make_pair(kViewSize.width, kViewSize.height));
  EXPECT_FALSE(isPanoramic());
  EXPECT_TRUE(controller->blockSUInput);
  EXPECT_FALSE(controller->isUserInteractionEnabled);
  EXPECT_TRUE(window().captureSheet);
  EXPECT_EQ(window().navigationStops, 1);
  EXPECT_FALSE(controller->renderer().shouldSkipNextFrame()) << "the skip mark would drop the finished frame";
  EXPECT_FALSE(engine->fastRendering());
  // A statistics switch lays the window out anew, but must not resize the capture.
  window().resize({20, 10});
  controller->prepareRendering(false);  // hasPreparedRendering, so the defaults are heard
  ASSERT_TRUE(controller->hasPreparedRendering());
  defaults->setBool("ShowStatistics", false);
  EXPECT_EQ(engine->imageWidth(), kViewSize.width);
  controller->cancelImageCapture();
  // The capture's end takes the view's new size.
  EXPECT_EQ(std::make_pair(engine->imageWidth(), engine->imageHeight()), std::make_pair(20u, 10u));
  EXPECT_TRUE(controller->isUserInteractionEnabled);
}

TEST_F(CaptureFixture, OnlyTheFinishedFrameOfTheCapturesOwnResetEndsIt) {
  const size_t shownBefore = window().images.size();
  startHandFedCapture(dir.path / "shot.png", 1);
  const uint32_t serial = engine->resetSerial();
  EXPECT_EQ(std::make_pair(engine->imageWidth(), engine->imageHeight()), std::make_pair(40u, 30u));

  deliver(frameOf(kViewSize.width, kViewSize.height, serial - 1, 1), true);  // the view's, old size
  deliver(frameOf(40, 30, serial, 2, true), true);                            // an exposure redraw
  engine->ReportProgress(0.5f);
  deliver(frameOf(40, 30, serial, 3), false);
  loop.servePending(0.05);
  EXPECT_TRUE(controller->isCapturingImage);
  EXPECT_EQ(controller->imageCaptureProgress.get(), 50.0);
  EXPECT_FALSE(fs::exists(dir.path / "shot.png"));
  EXPECT_EQ(window().images.size(), shownBefore) << "the view keeps its last image";

  deliver(frameOf(40, 30, serial, 200), true);
  EXPECT_EQ(controller->imageCaptureProgress.get(), 100.0);
  ASSERT_TRUE(serveUntil([&] { return !controller->isCapturingImage; }));
  const auto written = readImage(dir.path / "shot.png");
  ASSERT_TRUE(written);
  EXPECT_EQ(std::make_pair(written->width, written->height), std::make_pair(40u, 30u));
  EXPECT_EQ(written->bottomLeft.rgbBlue, 200) << "the finished frame, not an earlier one";
  EXPECT_FALSE(controller->blockSUInput);
  EXPECT_FALSE(window().captureSheet);
  expectCameraAsBefore();
  EXPECT_TRUE(dialogs.alerts().empty());
}

// The capture sheet lays the window out anew, and the resize reaches the view while the capture
// still queues its settings: each engine call waiting for the parameter lock serves the main loop.
// The view takes a resize only while the user may navigate; a finished frame of the view served
// then is not the capture's.
TEST_F(CaptureFixture, WorkServedWhileTheCaptureQueuesItsSettingsNeitherResizesNorEndsIt) {
  std::optional<ParameterLockHeldUntilServed> holder;
  bool resizeServed = false, viewTookTheResize = false;
  controller->isUserInteractionEnabled = true;  // a window that renders takes navigation
  window().onBeginCaptureSheet = [&] {
    // The next engine call finds the lock held and serves the loop: the holder lets go, and the
    // resize and a finished frame of the view arrive.
    holder.emplace(loop);
    loop.post([&] {
      resizeServed = true;
      if (controller->isUserInteractionEnabled) {  // as the view decides
        viewTookTheResize = true;
        engine->SetImageSize(kViewSize.width, kViewSize.height);
      }
      deliver(frameOf(kViewSize.width, kViewSize.height, engine->resetSerial(), 1), true);
    });
  };
  startHandFedCapture(dir.path / "pano.png", 2);
  holder.reset();
  ASSERT_TRUE(resizeServed) << "the lock wait served nothing: the test no longer covers the race";
  EXPECT_FALSE(viewTookTheResize);
  EXPECT_EQ(std::make_pair(engine->imageWidth(), engine->imageHeight()), std::make_pair(64u, 32u));
  loop.servePending(0.05);
  EXPECT_TRUE(controller->isCapturingImage) << "a frame of the view ended the capture";

  deliver(frameOf(64, 32, engine->resetSerial(), 200), true);
  ASSERT_TRUE(serveUntil([&] { return !controller->isCapturingImage; }));
  const auto written = readImage(dir.path / "pano.png");
  ASSERT_TRUE(written);
  EXPECT_EQ(std::make_pair(written->width, written->height), std::make_pair(64u, 32u));
  EXPECT_EQ(written->bottomLeft.rgbBlue, 200);
}

// As the capture script does: the next capture starts from the main loop as soon as the last
// one is announced over, and the last one's setters, waiting for the parameter lock, serve the loop.
TEST_F(CaptureFixture, ACaptureStartedWhenTheLastOneEndsKeepsItsOwnSettings) {
  startHandFedCapture(dir.path / "still.png", 1);
  std::optional<ParameterLockHeldUntilServed> holder;
  bool ended = false;
  const auto observation = controller->isCapturingImage.subscribe([&](bool capturing) {
    if (capturing || ended) return;
    ended = true;
    answerCapture(dir.path / "pano.png", 2, "40", "30", "64");
    holder.emplace(loop);
    loop.post([&] { controller->captureImage(); });
  });
  deliver(frameOf(40, 30, engine->resetSerial(), 5), true);
  ASSERT_TRUE(serveUntil([&] { return ended && controller->isCapturingImage; }));
  holder.reset();
  EXPECT_TRUE(fs::exists(dir.path / "still.png"));
  EXPECT_TRUE(isPanoramic());
  EXPECT_EQ(std::make_pair(engine->imageWidth(), engine->imageHeight()), std::make_pair(64u, 32u));
}

TEST_F(CaptureFixture, PanoramaRendersTheTurnedLevelCameraAndPutsTheViewBack) {
  startHandFedCapture(dir.path / "pano.png", 2);
  EXPECT_TRUE(isPanoramic());
  EXPECT_EQ(std::make_pair(engine->imageWidth(), engine->imageHeight()), std::make_pair(64u, 32u));
  const engine::Camera& queued = engine->queuedCamera();
  EXPECT_NEAR(queued.direction[0], -0.7071f, 1e-4f);
  EXPECT_NEAR(queued.direction[1], -0.7071f, 1e-4f);
  EXPECT_EQ(queued.direction[2], 0.0f);
  EXPECT_EQ(std::vector<float>(queued.up, queued.up + 3), (std::vector<float>{0, 0, 1}));
  deliver(frameOf(64, 32, engine->resetSerial(), 5), true);
  ASSERT_TRUE(serveUntil([&] { return !controller->isCapturingImage; }));
  expectCameraAsBefore();
}

TEST_F(CaptureFixture, CancelWritesNothingAndAllowsANewCaptureAtOnce) {
  startHandFedCapture(dir.path / "cancelled.png", 2);
  deliver(frameOf(64, 32, engine->resetSerial(), 5), true);
  controller->cancelImageCapture();  // after the frame came, before its save ran
  loop.servePending(0.05);
  EXPECT_FALSE(fs::exists(dir.path / "cancelled.png"));
  EXPECT_FALSE(fs::exists(dir.path / "cancelled.png.partial"));
  EXPECT_FALSE(controller->blockSUInput);
  expectCameraAsBefore();

  startHandFedCapture(dir.path / "again.png", 1);
  deliver(frameOf(40, 30, engine->resetSerial(), 5), true);
  ASSERT_TRUE(serveUntil([&] { return !controller->isCapturingImage; }));
  EXPECT_TRUE(readImage(dir.path / "again.png"));
}

TEST_F(CaptureFixture, FailedWriteAlertsKeepsWhatWasThereAndPutsTheViewBack) {
  // A folder where the file would go: confirmed as a replacement, then the write fails.
  fs::create_directory(dir.path / "shot.png");
  std::ofstream(dir.path / "shot.png" / "inside") << "kept";
  dialogs.answerAlert(platform::AlertResponse::OK);  // replace it
  startHandFedCapture(dir.path / "shot", 1);
  dialogs.answerAlert(platform::AlertResponse::OK);
  deliver(frameOf(40, 30, engine->resetSerial(), 5), true);
  ASSERT_TRUE(serveUntil([&] { return !controller->isCapturingImage; }));
  ASSERT_EQ(dialogs.alerts().size(), 2u);
  EXPECT_EQ(dialogs.alerts()[1].message, "There was an error saving the image.");
  EXPECT_EQ(dialogs.alerts()[1].buttons, platform::AlertButtons::OK);
  EXPECT_TRUE(fs::exists(dir.path / "shot.png" / "inside"));
  EXPECT_FALSE(fs::exists(dir.path / "shot.png.partial"));
  expectCameraAsBefore();
}

TEST_F(CaptureFixture, RefusedWhileAnimatingRunningOrTooLarge) {
  controller->hasRenderedFrame = true;
  dialogs.answerAlert(platform::AlertResponse::OK);
  dialogs.answerAlert(platform::AlertResponse::OK);
  controller->willStartAnimation();
  controller->captureImage();
  ASSERT_EQ(dialogs.alerts().size(), 1u);
  EXPECT_EQ(dialogs.alerts()[0].message, "An image cannot be captured while a camera animation plays.");
  controller->didEndAnimation();

  answerCapture(dir.path / "huge", 1, "16384", "16384");
  controller->captureImage();
  ASSERT_EQ(dialogs.alerts().size(), 2u);
  EXPECT_EQ(dialogs.alerts()[1].message, "The image cannot be captured at this size.");
  EXPECT_NE(dialogs.alerts()[1].informativeText.find("16384 x 16384"), std::string::npos);
  EXPECT_FALSE(controller->isCapturingImage);
  EXPECT_EQ(engine->imageWidth(), kViewSize.width);

  startHandFedCapture(dir.path / "shot.png", 1);
  controller->captureImage();
  EXPECT_TRUE(logged("Ignored a request to capture an image while another capture runs."));
  EXPECT_EQ(dialogs.savePanels().size(), 2u) << "no panel for the refused request";
  EXPECT_EQ(dialogs.unexpectedCalls(), 0u);
}

TEST_F(CaptureFixture, CaptureWithTheRenderingThreadEndsOnItsOwnFinishedFrame) {
  controller->prepareRendering(false);
  ASSERT_TRUE(serveUntil([&] { return controller->hasRenderedFrame.get(); }));
  answerCapture(dir.path / "rendered.png", 1, "48", "36");
  // Counted as the end is announced: the view's frames may follow within the same turn of the
  // loop, all of them on a loaded machine, where the rendering thread may be done by then.
  size_t shownAtTheEnd = 0;
  const auto ending = controller->isCapturingImage.subscribe([&](bool capturing) {
    if (!capturing) shownAtTheEnd = window().images.size();
  });
  controller->captureImage();
  ASSERT_TRUE(controller->isCapturingImage);
  ASSERT_TRUE(serveUntil([&] { return !controller->isCapturingImage; }));
  const auto written = readImage(dir.path / "rendered.png");
  ASSERT_TRUE(written);
  EXPECT_EQ(std::make_pair(written->width, written->height), std::make_pair(48u, 36u));
  // The view renders again at its own size.
  ASSERT_TRUE(serveUntil([&] { return window().images.size() > shownAtTheEnd; }));
  EXPECT_EQ(window().images.back().width, kViewSize.width);
}

// After a capture the view shows its own rendering again: a frame of an older accumulation
// that comes after the end (the view's size under the panorama's camera, rendered while the
// view's settings went back one by one) is not shown.
TEST_F(CaptureFixture, AFrameRenderedBeforeTheViewsRestartIsNotShownAfterTheCapture) {
  startHandFedCapture(dir.path / "pano.png", 2);
  const uint32_t captureSerial = engine->resetSerial();
  deliver(frameOf(64, 32, captureSerial, 1), true);
  ASSERT_TRUE(serveUntil([&] { return !controller->isCapturingImage; }));
  const size_t shownAtTheEnd = window().images.size();

  deliver(frameOf(kViewSize.width, kViewSize.height, captureSerial, 2), false);
  EXPECT_EQ(window().images.size(), shownAtTheEnd);
  deliver(frameOf(kViewSize.width, kViewSize.height, engine->resetSerial(), 3), false);
  ASSERT_EQ(window().images.size(), shownAtTheEnd + 1);
  EXPECT_EQ(window().images.back().pixels[0], 3);
}

// Once a capture has ended, the view shows only its own rendering from then on. Passes the
// engine rendered while the view's settings went back one by one (the view's size under the
// panorama's camera, say) are of neither, and must not flash up after the capture.
TEST_F(CaptureFixture, AfterACaptureTheViewShowsNoFrameOfTheSettingsGoingBack) {
  controller->prepareRendering(false);
  ASSERT_TRUE(serveUntil([&] { return controller->hasRenderedFrame.get(); }));
  for (const size_t sizeMode : {size_t{1}, size_t{2}}) {
    SCOPED_TRACE(sizeMode);
    answerCapture(dir.path / ("capture" + std::to_string(sizeMode) + ".png"), sizeMode, "48", "36", "64");
    size_t shownAtTheEnd = 0;
    uint32_t viewSerial = 0;
    const auto ending = controller->isCapturingImage.subscribe([&](bool capturing) {
      if (capturing) return;
      shownAtTheEnd = window().images.size();
      viewSerial = engine->resetSerial();
    });
    controller->captureImage();
    ASSERT_TRUE(controller->isCapturingImage);
    ASSERT_TRUE(serveUntil([&] { return !controller->isCapturingImage; }));
    // Frames come in the order they were rendered: once one of the view's own is shown, every
    // frame rendered before it has been shown too.
    ASSERT_TRUE(serveUntil([&] {
      return window().images.size() > shownAtTheEnd && window().images.back().resetSerial >= viewSerial;
    }));
    for (size_t i = shownAtTheEnd; i < window().images.size(); ++i) {
      const RenderedImage& shown = window().images[i];
      EXPECT_GE(shown.resetSerial, viewSerial) << "frame " << i - shownAtTheEnd << " after the end, "
                                               << shown.width << " x " << shown.height;
    }
  }
}

// ---- screen capture ----

// The engine's 4 x 2 image: blue, green, red, alpha, bottom row first; every pixel distinct.
constexpr uint8_t kPublished[32] = {1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255, 10, 11, 12, 255,   // bottom
                                    13, 14, 15, 255, 16, 17, 18, 255, 19, 20, 21, 255, 22, 23, 24, 255};  // top

TEST_F(CaptureFixture, ScreenCaptureWritesThePublishedFrameUprightInTheChosenFormat) {
  controller->screenCapture();
  EXPECT_TRUE(dialogs.savePanels().empty()) << "nothing published yet: nothing to save";
  auto published = std::make_unique<uint8_t[]>(sizeof kPublished);
  std::copy_n(kPublished, sizeof kPublished, published.get());
  engine->publisher().Publish(std::move(published), 4, 2, 0);
  defaults->setString(HalvixDefaultKey_ScreenCaptureFormat, "bmp");
  dialogs.answerSavePanel(platform::SavePanelResult{dir.path / "screen", 0});
  controller->screenCapture();
  ASSERT_EQ(dialogs.savePanels().size(), 1u);
  const platform::SavePanelRequest& panel = dialogs.savePanels()[0];
  EXPECT_EQ(panel.title, "Screen Capture");
  EXPECT_EQ(panel.proposedName, "Yard");
  ASSERT_EQ(panel.allowedTypes.size(), 3u);
  EXPECT_EQ(panel.allowedTypes[panel.selectedType].title, "bmp");
  EXPECT_EQ(defaults->stringForKey(HalvixDefaultKey_ScreenCaptureFormat), "png");

  FIBITMAP* bitmap = FreeImage_Load(FIF_PNG, (dir.path / "screen.png").c_str(), 0);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(bitmap), 4u);
  EXPECT_EQ(FreeImage_GetHeight(bitmap), 2u);
  // FreeImage counts rows from the bottom: its row 0 is the file's last row.
  for (unsigned y = 0; y < 2; ++y) {
    for (unsigned x = 0; x < 4; ++x) {
      RGBQUAD pixel;
      FreeImage_GetPixelColor(bitmap, x, y, &pixel);
      const uint8_t* engineByte = &kPublished[(y * 4 + x) * 4];
      EXPECT_EQ(std::make_tuple(pixel.rgbRed, pixel.rgbGreen, pixel.rgbBlue),
                std::make_tuple(engineByte[2], engineByte[1], engineByte[0]))
          << x << ", " << y;
    }
  }
  FreeImage_Unload(bitmap);
}

TEST_F(CaptureFixture, UnknownExtensionIsLoggedAndWritesNothing) {
  const platform::PixelBuffer pixels{kPublished, 4, 2, platform::ChannelOrder::BGRA, platform::RowOrder::BottomFirst};
  EXPECT_EQ(controller->createImageFromByteArray(pixels, dir.path / "frame.tga"), platform::ImageWriteStatus::UnknownType);
  EXPECT_TRUE(logged("Unsupported file format."));
  EXPECT_FALSE(fs::exists(dir.path / "frame.tga"));
  EXPECT_EQ(controller->createImageFromByteArray(pixels, dir.path / "frame.JPG"), platform::ImageWriteStatus::Written);
  EXPECT_EQ(FreeImage_GetFileType((dir.path / "frame.JPG").c_str(), 0), FIF_JPEG);
}

}  // namespace
}  // namespace apptest
