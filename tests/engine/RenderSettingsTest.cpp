// The queued and applied settings snapshots: which group a change belongs to, what counts as
// changed, and how a group is applied again when something outside the settings asks for it.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "TestScenes.h"
#include "engine/Locks.h"
#include "engine/RaytraceImpl.h"
#include "engine/RenderSettings.h"
#include "tracer/inspect.h"

namespace engine {
namespace {

int32_t ApplyQueued(RaytraceImpl& engine) {
  ChangeParamsGuard guard;
  return engine.UpdateParams();
}

TEST(RenderSettings, EachValueBelongsToItsGroup) {
  struct Case {
    const char* value;
    std::function<void(RenderSettings&)> change;
    SettingsGroup group;
  };
  const Case cases[] = {
      {"height", [](RenderSettings& s) { s.imageSize.height = 7; }, SettingsGroup::ImageSize},
      {"fast mode", [](RenderSettings& s) { s.fastRendering = true; }, SettingsGroup::FastRendering},
      {"focus distance", [](RenderSettings& s) { s.camera.focusDistance = 2; }, SettingsGroup::Camera},
      {"julian day", [](RenderSettings& s) { s.background.sun.julianDay += 1; }, SettingsGroup::Background},
      {"texture name", [](RenderSettings& s) { s.background.textureName = L"Sea.hdr"; }, SettingsGroup::Background},
      {"offset", [](RenderSettings& s) { s.background.offset = 90; }, SettingsGroup::Background},
      {"lem factor", [](RenderSettings& s) { s.lights.factors.lem = 2; }, SettingsGroup::Lights},
      {"sun diameter", [](RenderSettings& s) { s.lights.physicalLightDiameter = 0.5f; }, SettingsGroup::Lights},
      {"termination value", [](RenderSettings& s) { s.termination.value = 5; }, SettingsGroup::Termination},
      {"gamma", [](RenderSettings& s) { s.tone.gamma = 2.2f; }, SettingsGroup::Tone},
  };
  for (const Case& c : cases) {
    RenderSettings queued;
    c.change(queued);
    const SettingsGroups changed = ChangedGroups(queued, RenderSettings{});
    for (int g = 0; g < static_cast<int>(SettingsGroup::Count); ++g) {
      const auto group = static_cast<SettingsGroup>(g);
      EXPECT_EQ(changed.Has(group), group == c.group) << c.value << ", group " << g;
    }
  }
}

TEST(RenderSettings, AppliedSnapshotIsStaleUntilTakenAndAfterInvalidation) {
  const RenderSettings queued;
  AppliedSettings applied;
  EXPECT_TRUE(applied.Compare(queued).Has(SettingsGroup::Tone)) << "nothing applied yet";
  applied.Take(queued);
  EXPECT_TRUE(applied.Compare(queued).Empty());

  applied.Invalidate(SettingsGroup::Lights);
  const SettingsGroups changed = applied.Compare(queued);
  EXPECT_TRUE(changed.Has(SettingsGroup::Lights)) << "equal values, yet to be applied again";
  EXPECT_FALSE(changed.Has(SettingsGroup::Camera));

  applied.InvalidateAll();
  EXPECT_TRUE(applied.Compare(queued).Has(SettingsGroup::Camera));
  applied.Take(queued);

  RenderSettings broken = queued;
  broken.tone.exposure = std::numeric_limits<float>::quiet_NaN();
  applied.Take(broken);
  EXPECT_TRUE(applied.Compare(broken).Has(SettingsGroup::Tone)) << "a NaN is never taken as applied";
}

class SettingsUpdate : public ::testing::Test {
 protected:
  SettingsUpdate() {
    QueueCameraAlongX(engine);
    engine.SetImageSize(32, 24);
  }
  RaytraceImpl engine;
};

// A change undone before the next pass is no change: nothing restarts, nothing reloads.
TEST_F(SettingsUpdate, ChangeUndoneBeforeThePassIsNotApplied) {
  ApplyQueued(engine);
  const float position[3] = {5, 0, 0}, direction[3] = {1, 0, 0}, up[3] = {0, 0, 1}, target[3] = {0, 0, 0};
  const Camera before = engine.queuedCamera();
  const OSPObject environment = engine.backgroundTexture();
  struct Case {
    const char* change;
    std::function<void()> changeAndBack;
  };
  const Case cases[] = {
      {"exposure", [&] { engine.SetExposure(3.0f); engine.SetExposure(1.0f); }},
      {"camera",
       [&] {
         engine.SetCamera(position, direction, up, 1.0f, target, false, 0, 1);
         engine.SetCamera(before.position, before.direction, before.up, before.fov, before.target, before.dof,
                          before.apertureRadius, before.focusDistance);
       }},
      {"background image",
       [&] {
         engine.SetBackgroundType(BackgroundType_Image);
         engine.SetBackgroundType(BackgroundType_SimulatedSky);
       }},
      {"fast mode", [&] { engine.StartFastRendering(); engine.EndFastRendering(); }},
  };
  for (const Case& c : cases) {
    c.changeAndBack();
    EXPECT_EQ(ApplyQueued(engine), 0) << c.change;
  }
  EXPECT_EQ(engine.backgroundTexture(), environment) << "the environment was made again";
}

// A rebuilt model comes with its materials as exported, without the light factors: resuming
// has the factors applied to it again although none of them changed.
TEST_F(SettingsUpdate, ResumeAppliesTheLightFactorsToTheRebuiltModel) {
  const auto glowIntensity = [this] {
    const auto param = tracer::inspect::committedParam(engine.scene().ospMaterials.at(0), "intensity");
    return param ? param->as<float>() : -1.0f;
  };
  BuildFloorScene(engine);
  PrepareWithoutSky(engine);
  engine.SetLightFactors({10, 1000, 10, 3});
  ApplyQueued(engine);
  const float applied = glowIntensity();

  engine.PauseRendering();
  engine.scene().ClearModelData();
  BuildFloorScene(engine);
  PrepareWithoutSky(engine);
  ASSERT_NE(glowIntensity(), applied) << "the export alone already scales by the factor";
  engine.ResumeRendering();
  EXPECT_EQ(ApplyQueued(engine), 2);
  EXPECT_FLOAT_EQ(glowIntensity(), applied);
}

}  // namespace
}  // namespace engine
