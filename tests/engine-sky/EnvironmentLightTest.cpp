// What the environment and sun lights carry after a background update, read back from the
// path tracer.
#include <gtest/gtest.h>

#include <cmath>

#include "engine-scene/ReadBack.h"
#include "engine/DateHelpers.h"
#include "engine/RaytraceImpl.h"
#include "sky/Background.h"
#include "skykit/Atmosphere.h"

namespace engine {

namespace {

OSPObject MapTexture(const RaytraceImpl& engine) { return ObjectParam(engine.environmentLight(), "map"); }

tracer::inspect::DataView MapData(const RaytraceImpl& engine) {
  return tracer::inspect::dataView(static_cast<OSPData>(ObjectParam(MapTexture(engine), "data")));
}

// An engine whose kit knows a moment, without drawing anything.
void UseSkyAt(RaytraceImpl& engine, float northAngle, float latitude, float longitude, int year, int month, int day,
              int hour) {
  engine.background().UseAtmosphere(std::make_unique<SilverLining::Atmosphere>());
  engine.SetBackgroundSettings(SunSettings{northAngle, latitude, longitude, ToJulianDay(year, month, day, hour, 0, 0, longitude),
                        std::round(longitude / 15.0f)});
  engine.UpdateBackgroundTime();
}

Eigen::Vector3f KitSunPosition(const RaytraceImpl& engine) {
  Eigen::Vector3f p;
  engine.background().atmosphere()->GetSunOrMoonPosition(&p.x(), &p.y(), &p.z());
  return p;
}

}  // namespace

TEST(EnvironmentLightTest, WithoutAMapTheEnvironmentIsNeutralAndTheSunDefault) {
  RaytraceImpl engine;
  engine.UpdateOsprayBackgroundTexture();
  EXPECT_EQ(ParamAs<uint32_t>(MapTexture(engine), "format"), 2u);
  EXPECT_EQ(ParamAs<uint32_t>(MapTexture(engine), "filter"), 0u);
  const tracer::inspect::DataView data = MapData(engine);
  EXPECT_EQ(data.type, OSP_VEC4F);
  const auto* texels = static_cast<const float*>(data.items);
  EXPECT_GT(texels[0], 0.0f);
  EXPECT_EQ(texels[0], texels[2]) << "grey";
  EXPECT_EQ(Vec3Param(engine.sunLight(), "color"), (Vec3{1, 1, 1}));
  EXPECT_FLOAT_EQ(FloatParam(engine.sunLight(), "intensity"), 0.4f);
  EXPECT_FLOAT_EQ(engine.GetSunLightIntensity(), 0.4f);
}

// The map is 128 MiB for a sky: the path tracer reads the engine's buffer in place, and keeps
// it for as long as its texture lives, whatever the engine does with its own reference.
TEST(EnvironmentLightTest, TheBufferGoesOverSharedAndStaysWhileThePathTracerHoldsIt) {
  RaytraceImpl engine;
  std::shared_ptr<float[]> buffer = std::make_unique<float[]>(3 * 2 * 4);
  for (int i = 0; i < 24; ++i) buffer[i] = static_cast<float>(i);
  const std::weak_ptr<float[]> handedOver = buffer;
  engine.background().SetBackgroundBuffer(std::move(buffer), 3, 2);
  engine.SetPhysicalLightDiameter(0.53f);
  engine.UpdateOsprayBackgroundTexture();
  const OSPObject firstTexture = MapTexture(engine);
  const tracer::inspect::DataView data = MapData(engine);
  EXPECT_EQ(data.numItems[0], 3u);
  EXPECT_EQ(data.numItems[1], 2u);
  EXPECT_EQ(static_cast<const float*>(data.items)[23], 23.0f);
  EXPECT_FLOAT_EQ(FloatParam(engine.sunLight(), "angularDiameter"), 0.53f);

  engine.background().SetBackgroundBuffer(nullptr, 3, 2);
  EXPECT_FALSE(handedOver.expired()) << "the path tracer still reads it";
  // A second update makes a new texture and lets the first one, and its buffer, go.
  engine.UpdateOsprayBackgroundTexture();
  EXPECT_NE(MapTexture(engine), firstTexture);
  EXPECT_TRUE(handedOver.expired());
}

TEST(EnvironmentLightTest, SunLightFollowsTheKitAndTurnsWithTheNorthAngle) {
  for (const float northAngle : {0.0f, 1.570796f, 3.0f}) {
    RaytraceImpl engine;
    // Greenwich, a summer afternoon: the sun in the south-west.
    UseSkyAt(engine, northAngle, 51.4769f, 0.0f, 2024, 6, 21, 15);
    engine.UpdateOsprayBackgroundTexture();
    Eigen::Vector3f kitColor;
    engine.background().atmosphere()->GetSunOrMoonColor(&kitColor.x(), &kitColor.y(), &kitColor.z());
    const float m = kitColor.maxCoeff();
    const Vec3 color = Vec3Param(engine.sunLight(), "color");
    EXPECT_FLOAT_EQ(std::max({color[0], color[1], color[2]}), 1.0f);
    EXPECT_NEAR(color[2], kitColor.z() / m, 1e-6);
    EXPECT_FLOAT_EQ(FloatParam(engine.sunLight(), "intensity"), 0.4f * m);
    EXPECT_FLOAT_EQ(engine.GetSunLightIntensity(), 0.4f * m);
    // From the sun toward the scene, turned counterclockwise (seen from above) by the angle.
    const Eigen::Vector3f toward = -KitSunPosition(engine);
    const float c = std::cos(northAngle), s = std::sin(northAngle);
    const Vec3 direction = Vec3Param(engine.sunLight(), "direction");
    EXPECT_NEAR(direction[0], toward.x() * c + toward.z() * s, 1e-5) << northAngle;
    EXPECT_NEAR(direction[1], toward.y(), 1e-6);
    EXPECT_NEAR(direction[2], -toward.x() * s + toward.z() * c, 1e-5) << northAngle;
  }
}

TEST(EnvironmentLightTest, NoSunAndNoMoonGiveABlackLightNotANumberlessOne) {
  RaytraceImpl engine;
  // Tokyo at midnight on the new moon of January 2024: both below the horizon.
  UseSkyAt(engine, 0.0f, 35.68f, 139.69f, 2024, 1, 11, 0);
  engine.UpdateOsprayBackgroundTexture();
  EXPECT_EQ(engine.GetSunLightIntensity(), 0.0f);
  const Vec3 color = Vec3Param(engine.sunLight(), "color");
  EXPECT_TRUE(std::isfinite(color[0]) && std::isfinite(color[1]) && std::isfinite(color[2]));
  EXPECT_EQ(FloatParam(engine.sunLight(), "intensity"), 0.0f);
}

}  // namespace engine
