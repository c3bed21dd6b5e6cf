// The sun settings reaching the kit's time and place: values out of range keep the kit's
// defaults, the others still apply.
#include <gtest/gtest.h>

#include <limits>

#include "engine/DateHelpers.h"
#include "engine/RaytraceImpl.h"
#include "sky/Background.h"
#include "skykit/Atmosphere.h"

namespace engine {

namespace {

struct Applied {
  SilverLining::LocalTime time;
  SilverLining::Location place;
};

Applied Apply(const SunSettings& settings) {
  RaytraceImpl engine;
  engine.background().UseAtmosphere(std::make_unique<SilverLining::Atmosphere>());
  engine.SetBackgroundSettings(settings);
  engine.UpdateBackgroundTime();
  const SilverLining::AtmosphericConditions* conditions = engine.background().atmosphere()->GetConditions();
  return {conditions->GetTime(), conditions->GetLocation()};
}

}  // namespace

TEST(SkyTimeTest, SunSettingsBecomeTheKitsLocalTimeAndPlace) {
  // Tokyo, 2023-01-01 19:00 local.
  const Applied a = Apply({0.0f, 35.68f, 139.69f, 2459945.91667, 9.0f});
  EXPECT_FLOAT_EQ(static_cast<float>(a.place.GetLatitude()), 35.68f);
  EXPECT_FLOAT_EQ(static_cast<float>(a.place.GetLongitude()), 139.69f);
  EXPECT_EQ(a.time.GetYear(), 2023);
  EXPECT_EQ(a.time.GetMonth(), 1);
  EXPECT_EQ(a.time.GetDay(), 1);
  EXPECT_EQ(a.time.GetHour(), 19);
  EXPECT_EQ(a.time.GetMinutes(), 0);
  EXPECT_EQ(a.time.GetTimeZone(), 9.0);
  EXPECT_FALSE(a.time.GetObservingDaylightSavingsTime());
}

TEST(SkyTimeTest, OutOfRangeFieldsKeepTheKitsDefaults) {
  const SilverLining::LocalTime defaultTime;
  const SilverLining::Location defaultPlace;
  const double jd = ToJulianDay(2024, 3, 20, 8, 30, 0, 139.69f);

  const Applied badLatitude = Apply({0.0f, 95.0f, 139.69f, jd, 9.0f});
  EXPECT_EQ(badLatitude.place.GetLatitude(), defaultPlace.GetLatitude());
  EXPECT_FLOAT_EQ(static_cast<float>(badLatitude.place.GetLongitude()), 139.69f);
  EXPECT_EQ(badLatitude.time.GetMonth(), 3);
  EXPECT_EQ(badLatitude.time.GetHour(), 8);

  const Applied badZone = Apply({0.0f, 35.68f, 139.69f, jd, 13.0f});
  EXPECT_EQ(badZone.time.GetTimeZone(), defaultTime.GetTimeZone());
  EXPECT_EQ(badZone.time.GetMinutes(), 30);

  const Applied badLongitude = Apply({0.0f, 35.68f, 200.0f, jd, 9.0f});
  EXPECT_EQ(badLongitude.place.GetLongitude(), defaultPlace.GetLongitude());

  // A date before the Gregorian calendar keeps the kit's year.
  const Applied early = Apply({0.0f, 35.68f, 139.69f, ToJulianDay(1500, 6, 1, 12, 0, 0, 139.69f), 9.0f});
  EXPECT_EQ(early.time.GetYear(), defaultTime.GetYear());

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Applied notANumber = Apply({0.0f, nan, 139.69f, jd, nan});
  EXPECT_EQ(notANumber.place.GetLatitude(), defaultPlace.GetLatitude());
  EXPECT_EQ(notANumber.time.GetTimeZone(), defaultTime.GetTimeZone());
}

}  // namespace engine
