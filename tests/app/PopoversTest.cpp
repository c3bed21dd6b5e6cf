// The camera-settings and eye-height popovers, and the inch text of the eye-height field.
#include "AppTestSupport.h"
#include "app/panels/InchText.h"
#include "app/panels/ModelWindowPanels.h"

namespace apptest {
namespace {

// Worked cases: 999.96 rounds to 1000.0 before grouping, giving "1,000.0", and -0.04 rounds to
// "0.0" with no minus sign.
TEST(InchText, FormatsOneDecimalWithGroupingAndTheInchSign) {
  const std::pair<double, const char*> cases[] = {{0, "0.0\""},          {70, "70.0\""},       {0.5, "0.5\""},
                                                  {1234.56, "1,234.6\""}, {999.96, "1,000.0\""}, {-3, "-3.0\""},
                                                  {1234567, "1,234,567.0\""}, {-0.04, "0.0\""}};
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatInches(value), text) << value;
}

// Accepted forms are comma grouping, surrounding spaces, a leading sign or dot, and a trailing
// inch sign. Rejected are empty text, a lone inch sign, words, units, a second dot, exponents and
// a leading comma.
TEST(InchText, ParsesItsOwnFormatAndPlainNumbersOnly) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"70.0\"", 70.0}, {"1,234.5\"", 1234.5}, {" 62 ", 62.0}, {"-3", -3.0}, {".5\"", 0.5},
      {"", std::nullopt}, {"\"", std::nullopt}, {"abc", std::nullopt}, {"6 ft", std::nullopt},
      {"1.2.3", std::nullopt}, {"1e3", std::nullopt}, {",5", std::nullopt}};
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseInches(text), value) << text;
}

// Builds a host store client in the temporary folder and a controller over that client's document.
// The controller's document callback does nothing.
struct PopoverFixture : AppFixture {
  std::unique_ptr<StoreClient> client;
  std::shared_ptr<HalvixController> controller;
  void SetUp() override {
    AppFixture::SetUp();
    client = std::make_unique<StoreClient>(dir.path);
    controller = std::make_shared<HalvixController>(client->document(), services(), [](HXDocument&) {});
  }
  engine::RaytraceImpl& engine() { return *controller->renderer().renderer(); }
  // Reads a number from the host's store with -1 as the fallback, so a key that was never written
  // reads as -1.
  double stored(const char* key) {
    return client->withStore([&](auto& s) { return s.number(key, -1); });
  }
};

TEST_F(PopoverFixture, CameraSettingsShowTheQueuedLensInDegreesAndMillimetresAndSetItBack) {
  const float position[3] = {0, 0, 60}, direction[3] = {1, 0, 0}, up[3] = {0, 0, 1}, target[3] = {100, 0, 60};
  // Queues a field of view of 0.5 rad, depth of field on, an aperture radius of 0.004 and a focus
  // distance of 3.
  engine().SetCamera(position, direction, up, 0.5f, target, true, 0.004f, 3.0f);
  controller->showCameraSettingsPopover();
  CameraSettingsController& popover = *controller->panels().cameraSettingsPopover.controller;
  // 0.5 rad × 180/π = 28.6479°, and the aperture radius 0.004 is shown as 4.0 mm.
  EXPECT_NEAR(popover.fieldOfViewDegrees.get(), 28.6479, 1e-3);
  EXPECT_NEAR(popover.apertureMillimetres.get(), 4.0, 1e-4);
  EXPECT_TRUE(controller->renderer().dof);
  EXPECT_EQ(controller->renderer().cameraSettingsButtonTitle.get(), "FOV: 28.6  DOF: ON");

  // Setting the fields writes back to the queued camera: 90° becomes π/2 rad and 25 mm becomes
  // 0.025.
  popover.fieldOfViewDegrees = 90.0;
  popover.apertureMillimetres = 25.0;
  EXPECT_NEAR(engine().queuedCamera().fov, std::numbers::pi / 2, 1e-6);
  EXPECT_NEAR(engine().queuedCamera().apertureRadius, 0.025, 1e-7);
  EXPECT_EQ(engine().queuedCamera().position[2], 60.0f) << "the rest of the camera stays";
  EXPECT_NEAR(stored("fov"), std::numbers::pi / 2, 1e-6);
  controller->renderer().dof = false;
  EXPECT_FALSE(engine().queuedCamera().dof);
  EXPECT_EQ(controller->renderer().cameraSettingsButtonTitle.get(), "FOV: 90.0  DOF: OFF");

  // Opening again while shown does nothing; the user closing one drops both popovers.
  controller->showCameraSettingsPopover();
  // The same controller object is kept, not a fresh one.
  EXPECT_EQ(controller->panels().cameraSettingsPopover.controller.get(), &popover);
  controller->showEyeHeightPopover();
  controller->panels().eyeHeightPopover->close();
  EXPECT_FALSE(controller->panels().cameraSettingsPopover);
  EXPECT_FALSE(controller->panels().eyeHeightPopover);
}

// Opening the popover shows the camera; it must not queue it again: each queuing takes the
// direction through another normalisation, and a last-bit change restarts the rendering.
TEST_F(PopoverFixture, OpeningCameraSettingsLeavesTheQueuedCameraAsItIs) {
  // The direction is not of unit length and up is not perpendicular to it, so any re-queuing would
  // normalise them and change bits.
  const float position[3] = {0, 0, 60}, direction[3] = {1, 0, -0.1f}, up[3] = {0, 0.1f, 1}, target[3] = {100, 0, 60};
  engine().SetCamera(position, direction, up, 1.0f, target, false, 0, 1);
  const engine::Camera before = engine().queuedCamera();
  controller->showCameraSettingsPopover();
  EXPECT_TRUE(engine().queuedCamera() == before) << "the camera was queued again";
  // 1.0 rad is 57.2958°, shown to one decimal.
  EXPECT_EQ(controller->renderer().cameraSettingsButtonTitle.get(), "FOV: 57.3  DOF: OFF");
}

TEST_F(PopoverFixture, EyeHeightIsConstrainedAndStoredInTheHostsModel) {
  controller->renderer().eyeHeight = 62.0f;
  controller->showEyeHeightPopover();
  HalvixEyeHeightController& popover = *controller->panels().eyeHeightPopover.controller;
  EXPECT_EQ(popover.fieldText.get(), "62.0\"");
  EXPECT_EQ(popover.stepperValue.get(), 62.0);
  EXPECT_EQ(popover.stepperMaximum, kMaxEyeHeight);

  struct Case {
    const char* typed;
    float height;
    const char* shown;
  };
  // Text that fails to parse leaves the height unchanged and shows the previous value again. A
  // million is held at kMaxEyeHeight, shown as 600.0.
  const Case cases[] = {{"-3", 0.5f, "0.5\""},      {"0", 0.0f, "0.0\""},     {"1,000,000", kMaxEyeHeight, "600.0\""},
                        {"70.25\"", 70.25f, "70.2\""}, {"tall", 70.25f, "70.2\""}};  // halves round to even
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    popover.takeEyeHeightFromTextField(c.typed);
    EXPECT_EQ(controller->renderer().eyeHeight.get(), c.height);
    EXPECT_EQ(popover.fieldText.get(), c.shown);
  }
  // The store keeps the exact 70.25, not the 70.2 the field shows.
  EXPECT_EQ(stored("eyeHeight"), 70.25);
  popover.takeEyeHeightFromStepper(71.25);
  EXPECT_EQ(popover.stepperValue.get(), 71.25);
  EXPECT_EQ(controller->renderer().eyeHeight.get(), 71.25f);
}

}  // namespace
}  // namespace apptest
