#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "TestScenes.h"
#include "engine/CameraHelpers.h"
#include "engine/Locks.h"
#include "engine/RaytraceImpl.h"
#include "tracer/inspect.h"

namespace engine {

namespace inspect = tracer::inspect;

namespace {

using Vec3 = std::array<float, 3>;

int32_t ApplyQueued(RaytraceImpl& engine) {
  ChangeParamsGuard guard;
  return engine.UpdateParams();
}

template <typename T>
T Committed(OSPObject object, const char* name) {
  const auto param = inspect::committedParam(object, name);
  EXPECT_TRUE(param.has_value()) << name;
  return param ? param->as<T>() : T{};
}

void ExpectVec3(const Vec3& actual, const Vec3& expected, const char* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << what << "[" << i << "]";
}

class EngineParams : public ::testing::Test {
 protected:
  RaytraceImpl engine;
};

TEST_F(EngineParams, FirstUpdateAppliesEverythingAtTheDefaultSize) {
  EXPECT_EQ(engine.frameBuffer(), nullptr);
  EXPECT_EQ(ApplyQueued(engine), 2);
  EXPECT_NE(engine.frameBuffer(), nullptr);
  const RenderSettings& applied = engine.appliedSettings();
  EXPECT_EQ(applied.imageSize.width, 800u);
  EXPECT_EQ(applied.imageSize.height, 600u);
  EXPECT_FLOAT_EQ(Committed<float>(engine.camera(), "aspect"), 800.0f / 600.0f);
  EXPECT_EQ(applied.background.type, 0);
  EXPECT_TRUE(applied.lights.factors == engine.lightFactors());
  EXPECT_EQ(applied.termination.value, 30);
  EXPECT_EQ(ApplyQueued(engine), 0);
}

// Each change queued on a running engine, and what the next update must answer: 1 re-tones the
// accumulated image, 2 restarts accumulation, 0 leaves the rendering alone.
TEST_F(EngineParams, UpdateAnswersWhatTheQueuedChangeNeeds) {
  ApplyQueued(engine);
  const float position[3] = {1, 2, 3}, direction[3] = {0, 1, 0}, up[3] = {0, 0, 1};
  const float target[3] = {0, 0, 0};
  // (1, 2, 3) normalised and normalised again differ in a last bit.
  const float skewed[3] = {1, 2, 3};
  struct Case {
    const char* change;
    std::function<void()> queue;
    int32_t expected;
  };
  const Case cases[] = {
      {"nothing", [] {}, 0},
      {"exposure alone", [&] { engine.SetExposure(1.2f); }, 1},
      {"gamma alone", [&] { engine.SetGamma(2.2f); }, 1},
      {"exposure and camera",
       [&] {
         engine.SetExposure(0.8f);
         engine.SetCamera(position, direction, up, 0.9f, target, false, 0, 1);
       },
       2},
      {"the same camera again",
       [&] { engine.SetCamera(position, direction, up, 0.9f, target, false, 0, 1); }, 0},
      {"a camera whose direction normalises again to another last bit",
       [&] { engine.SetCamera(position, skewed, up, 0.9f, target, false, 0, 1); }, 2},
      {"that camera handed back as it was queued",
       [&] {
         const Camera queued = engine.queuedCamera();
         engine.SetCamera(queued.position, queued.direction, queued.up, queued.fov, queued.target,
                          queued.dof, queued.apertureRadius, queued.focusDistance);
       },
       0},
      {"image size", [&] { engine.SetImageSize(32, 24); }, 2},
      {"same image size", [&] { engine.SetImageSize(32, 24); }, 0},
      {"fast mode", [&] { engine.StartFastRendering(); }, 2},
      {"light factors",
       [&] {
         engine.SetLightFactors({5, 1000, 10, 10});
       },
       2},
      {"point-light radius", [&] { engine.SetPointLightRadius(0.05f); }, 2},
      {"physical-light diameter", [&] { engine.SetPhysicalLightDiameter(0.5f); }, 2},
      {"termination", [&] { engine.SetTerminationCriteria(TerminationCriteria_Time, 30); }, 2},
      {"julian day under the sky", [&] { engine.SetJulianDay(2460000.5); }, 2},
      {"background image", [&] { engine.SetBackgroundType(BackgroundType_Image); }, 2},
      {"background offset", [&] { engine.SetBackgroundOffset(90); }, 2},
      {"julian day under an image", [&] { engine.SetJulianDay(2460001.5); }, 0},
      {"reset request", [&] { engine.RequestReset(); }, 2},
      {"exposure NaN", [&] { engine.SetExposure(std::numeric_limits<float>::quiet_NaN()); }, 1},
      {"exposure still NaN", [] {}, 1},
  };
  for (const Case& c : cases) {
    c.queue();
    EXPECT_EQ(ApplyQueued(engine), c.expected) << c.change;
  }
}

TEST_F(EngineParams, SetCameraNormalisesDirectionAndUpUnlessZero) {
  struct Case {
    Vec3 given, stored;
  };
  const float position[3] = {0, 0, 0}, target[3] = {0, 0, 0};
  for (const Case& c : {Case{{0, 0, 0}, {0, 0, 0}}, Case{{0, 2, 0}, {0, 1, 0}},
                        Case{{3, 0, 4}, {0.6f, 0, 0.8f}}, Case{{-1e-3f, 0, 0}, {-1, 0, 0}}}) {
    engine.SetCamera(position, c.given.data(), c.given.data(), 1, target, false, 0, 1);
    ExpectVec3(std::to_array(engine.queuedCamera().direction), c.stored, "direction");
    ExpectVec3(std::to_array(engine.queuedCamera().up), c.stored, "up");
  }
}

TEST_F(EngineParams, CameraGoesToThePathTracerInMetresYUp) {
  const float position[3] = {100, 200, 300}, direction[3] = {0, 3, 4}, up[3] = {0, 0, 2};
  const float target[3] = {0, 0, 0};
  engine.SetImageSize(40, 20);
  engine.SetCamera(position, direction, up, 0.5f, target, true, 0.1f, 2.5f);
  ApplyQueued(engine);
  ExpectVec3(Committed<Vec3>(engine.camera(), "position"), {2.54f, 7.62f, -5.08f}, "position");
  ExpectVec3(Committed<Vec3>(engine.camera(), "direction"), {0, 0.8f, -0.6f}, "direction");
  ExpectVec3(Committed<Vec3>(engine.camera(), "up"), {0, 1, 0}, "up");
  EXPECT_FLOAT_EQ(Committed<float>(engine.camera(), "aspect"), 2.0f);
  EXPECT_FLOAT_EQ(Committed<float>(engine.camera(), "fovy"), ToDegree(0.5f));
  EXPECT_FLOAT_EQ(Committed<float>(engine.camera(), "apertureRadius"), 0.1f);
  EXPECT_FLOAT_EQ(Committed<float>(engine.camera(), "focusDistance"), 2.5f);

  engine.SetCamera(position, direction, up, 0.5f, target, false, 0.1f, 2.5f);
  EXPECT_EQ(ApplyQueued(engine), 2);
  EXPECT_FLOAT_EQ(Committed<float>(engine.camera(), "apertureRadius"), 0.0f);
}

TEST_F(EngineParams, ImageSizeStaysWithinOnePixelAndTheLargestSide) {
  engine.SetImageSize(0, 0);
  EXPECT_EQ(engine.imageWidth(), 1u);
  EXPECT_EQ(engine.imageHeight(), 1u);
  engine.SetImageSize(1u << 31, 7);
  EXPECT_EQ(engine.imageWidth(), 16384u);
  EXPECT_EQ(engine.imageHeight(), 7u);
}

TEST_F(EngineParams, ChangeCameraTypeResendsTheWholeCamera) {
  ApplyQueued(engine);
  engine.ChangeCameraType(L"panoramic");
  EXPECT_EQ(inspect::objectType(engine.camera()), "panoramic");
  EXPECT_EQ(ApplyQueued(engine), 2);
  EXPECT_TRUE(inspect::committedParam(engine.camera(), "position").has_value());
  EXPECT_TRUE(inspect::committedParam(engine.camera(), "fovy").has_value());
}

TEST_F(EngineParams, UnknownCameraTypeKeepsTheCamera) {
  ApplyQueued(engine);
  const OSPObject before = engine.camera();
  engine.ChangeCameraType(L"fish\u00E9ye");
  EXPECT_EQ(engine.camera(), before);
  EXPECT_EQ(ApplyQueued(engine), 0);
}

TEST_F(EngineParams, PathTracerObjectsAreMadeWithTheirSettings) {
  EXPECT_EQ(inspect::objectType(engine.renderer()), "pathtracer");
  EXPECT_EQ(Committed<int>(engine.renderer(), "lightSamples"), 5);
  EXPECT_EQ(Committed<int>(engine.renderer(), "roulettePathLength"), 5);
  EXPECT_EQ(Committed<uint32_t>(engine.renderer(), "pixelFilter"), 0u);
  EXPECT_EQ((Committed<std::array<float, 4>>(engine.renderer(), "backgroundColor")),
            (std::array<float, 4>{0, 0, 0, 1}));
  EXPECT_FLOAT_EQ(Committed<float>(engine.renderer(), "mipMapBias"), -1.0f);

  EXPECT_EQ(inspect::objectType(engine.toneMapper()), "tonemapper");
  struct Setting {
    const char* name;
    float value;
  };
  for (const Setting& s :
       {Setting{"exposure", 1.0f}, Setting{"contrast", 1.1759f}, Setting{"shoulder", 0.9746f},
        Setting{"midIn", 0.18f}, Setting{"midOut", 0.18f}, Setting{"hdrMax", 6.3704f}})
    EXPECT_FLOAT_EQ(Committed<float>(engine.toneMapper(), s.name), s.value) << s.name;
  EXPECT_FALSE(Committed<bool>(engine.toneMapper(), "acesColor"));

  EXPECT_EQ(inspect::objectType(engine.denoiser()), "denoiser");
  EXPECT_EQ(inspect::objectType(engine.environmentLight()), "hdri");
  EXPECT_TRUE(Committed<bool>(engine.environmentLight(), "visible"));
  EXPECT_FLOAT_EQ(Committed<float>(engine.environmentLight(), "intensity"), 1.0f);
  EXPECT_EQ(inspect::objectType(engine.sunLight()), "distant");
  EXPECT_TRUE(Committed<bool>(engine.sunLight(), "visible"));
  EXPECT_EQ(inspect::objectType(engine.camera()), "perspective");
}

TEST_F(EngineParams, BackgroundTextureFallsBackToTheFirstListedName) {
  engine.SetBackgroundTexture(L"Anything.hdr");
  EXPECT_EQ(engine.backgroundTextureName(), L"Anything.hdr");  // nothing listed to fall back on

  engine.SetBackgroundTextureNames({L"Dawn.hdr", L"Noon.hdr"});
  struct Case {
    const wchar_t* given;
    const wchar_t* queued;
    int32_t index;
  };
  for (const Case& c : {Case{L"Noon.hdr", L"Noon.hdr", 1}, Case{L"Dawn.hdr", L"Dawn.hdr", 0},
                        Case{L"noon.hdr", L"Dawn.hdr", -1}, Case{L"", L"Dawn.hdr", -1}}) {
    engine.SetBackgroundTexture(c.given);
    EXPECT_EQ(engine.backgroundTextureName(), c.queued) << c.given;
    EXPECT_EQ(engine.GetBackgroundTextureIndex(c.given), c.index) << c.given;
  }
}

TEST_F(EngineParams, BoundsCoverTheRawPositionsOnly) {
  BuildNegativeXTriangle(engine);
  PrepareWithoutSky(engine);
  EXPECT_EQ(std::to_array(engine.scene().boundsMin), (Vec3{-30, 1, 2}));
  EXPECT_EQ(std::to_array(engine.scene().boundsMax), (Vec3{-10, 5, 8}));
}

TEST_F(EngineParams, EmptySceneLeavesBoundsInsideOut) {
  PrepareWithoutSky(engine);
  const float largest = std::numeric_limits<float>::max();
  EXPECT_EQ(std::to_array(engine.scene().boundsMin), (Vec3{largest, largest, largest}));
  EXPECT_EQ(std::to_array(engine.scene().boundsMax), (Vec3{-largest, -largest, -largest}));
}

TEST_F(EngineParams, PickFindsTheFloorInTheLowerHalfOnly) {
  PickResult result;
  EXPECT_FALSE(engine.Pick(0.5f, 0.25f, result));  // no frame buffer yet

  BuildFloorScene(engine);
  QueueCameraAlongX(engine);
  engine.SetImageSize(32, 24);
  PrepareWithoutSky(engine);
  ApplyQueued(engine);

  // A quarter up from the bottom edge looks down at half the slope of the 45-degree edge: it
  // meets the floor 100 inches down 200 inches ahead, which in the path tracer's frame is
  // 5.08 m along +X and 2.54 m down -Y.
  ASSERT_TRUE(engine.Pick(0.5f, 0.25f, result));
  EXPECT_NEAR(result.worldPosition[0], 5.08f, 1e-3f);
  EXPECT_NEAR(result.worldPosition[1], -2.54f, 1e-3f);
  EXPECT_NEAR(result.worldPosition[2], 0.0f, 1e-3f);
  EXPECT_FALSE(engine.Pick(0.5f, 0.75f, result));
}

TEST(Engines, EachEngineReleasesEveryObjectItMade) {
  RaytraceImpl keeper;  // keeps the path tracer running, so its object count stays meaningful
  const int before = inspect::liveObjectCount();
  {
    auto first = std::make_unique<RaytraceImpl>();
    auto second = std::make_unique<RaytraceImpl>();
    BuildFloorScene(*second);
    PrepareWithoutSky(*second);
    ApplyQueued(*second);
    ApplyQueued(*first);
    first.reset();  // destroyed before the one made after it
  }
  EXPECT_EQ(inspect::liveObjectCount(), before);
}

}  // namespace

}  // namespace engine
