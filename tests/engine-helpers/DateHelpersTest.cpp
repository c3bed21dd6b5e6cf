#include <gtest/gtest.h>

#include <cstdint>

#include "engine/DateHelpers.h"

namespace engine {

namespace {

TEST(ZoneOfLongitude, WholeHoursRoundHalfAwayFromZero) {
  const struct {
    double longitude;
    double zone;
  } cases[] = {{7.4, 0},  {7.5, 1},    {-7.5, -1},  {-0.0, 0}, {0.0, 0},
               {180, 12}, {-180, -12}, {139.69, 9}, {-75, -5}, {22.4, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(ZoneOfLongitude(c.longitude, ZoneMode_WholeHours), c.zone) << c.longitude;
  }
  EXPECT_DOUBLE_EQ(ZoneOfLongitude(-22.5, 0), -1.5);
}

TEST(JD, KnownDates) {
  const struct {
    double year, month, day, hour, longitude;
    double expected;
  } cases[] = {
      {2000, 1, 1, 12.0, 0.0, 2451545.0},   // J2000.0
      {1582, 10, 15, 0.0, 0.0, 2299160.5},  // first Gregorian day
      {1582, 10, 4, 12.0, 0.0, 2299160.0},  // the last Julian-calendar day, the day before the switch
      {2024, 2, 29, 0.0, 0.0, 2460369.5},   // leap day
      {2024, 3, 1, 0.0, 0.0, 2460370.5},
      {2000, 1, 1, 21.0, 135.0, 2451545.0},              // 21:00 at zone +9 is noon UT
      {2000, 1, 1, 5.0, 135.0, 2451544.5 - 4.0 / 24.0},  // 05:00 at zone +9 is still 1999 UT
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(JD(c.year, c.month, c.day, c.hour, ZoneMode_WholeHours, c.longitude),
                     c.expected)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(Calendar, J2000IsNoonOnNewYearsDay) {
  double year = 0, month = 0, day = 0, hour = 0;
  Calendar(2451545.0, &year, &month, &day, &hour, ZoneMode_WholeHours, 0.0);
  EXPECT_EQ(year, 2000);
  EXPECT_EQ(month, 1);
  EXPECT_EQ(day, 1);
  EXPECT_EQ(hour, 12.0);
}

TEST(ToJulianDay, TokyoEveningIsMorningUniversalTime) {
  EXPECT_NEAR(ToJulianDay(2023, 1, 1, 19, 0, 0, 139.69f), 2459945.0 + 11.0 / 12.0, 1e-9);
  int32_t y, mo, d, h, mi, s;
  FromJulianDay(2459945.91667, y, mo, d, h, mi, s, 139.69f);
  EXPECT_EQ((std::array<int32_t, 6>{y, mo, d, h, mi, s}),
            (std::array<int32_t, 6>{2023, 1, 1, 19, 0, 0}));
}

struct LocalTime {
  int32_t year, month, day, hour, minute, second;
  float longitude;
};

std::array<int32_t, 6> Fields(const LocalTime& t) {
  return {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

std::array<int32_t, 6> RoundTrip(const LocalTime& t) {
  const double jd = ToJulianDay(t.year, t.month, t.day, t.hour, t.minute, t.second, t.longitude);
  std::array<int32_t, 6> back{};
  FromJulianDay(jd, back[0], back[1], back[2], back[3], back[4], back[5], t.longitude);
  return back;
}

TEST(JulianDayRoundTrip, ReturnsTheSameFieldsAcrossMonthYearAndZoneEdges) {
  const LocalTime cases[] = {
      {2023, 12, 31, 23, 59, 59, -75.0f},  // UT already in the next year
      {2024, 1, 1, 0, 0, 0, 139.69f},      // UT still in the previous year
      {2024, 2, 29, 23, 59, 59, 0.0f},     // leap day's last second
      {2023, 2, 28, 23, 30, 0, 179.9f},    // zone +12
      {2023, 3, 1, 0, 0, 1, -179.9f},      // zone -12
      {2023, 4, 30, 10, 0, 0, 7.5f},       // whole hours that truncation used to lose
      {2023, 6, 30, 9, 0, 0, -0.0f},
      {1000, 6, 15, 12, 0, 0, 0.0f},  // Julian calendar side of the switch
      {1582, 10, 4, 12, 0, 0, 0.0f},  // the last day before the switch, and the first after
      {1582, 10, 15, 12, 0, 0, 0.0f},
      {1582, 9, 28, 12, 0, 0, 0.0f},
      {1900, 2, 28, 12, 0, 0, 0.0f},  // 1900 is no leap year
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundTrip(c), Fields(c))
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
        << c.second << " @ " << c.longitude;
  }
}

TEST(JulianDayRoundTrip, EverySecondOfANewYearsEveComesBack) {
  // Truncating the seconds lost one second in about half of these.
  int failures = 0;
  for (int32_t second = 0; second < 86400; ++second) {
    const LocalTime t{2023, 12, 31, second / 3600, second / 60 % 60, second % 60, 139.69f};
    if (RoundTrip(t) != Fields(t)) ++failures;
  }
  EXPECT_EQ(failures, 0);
}

TEST(FromJulianDay, NonFiniteInputGivesFieldsWithoutUndefinedNarrowing) {
  int32_t y = 7, mo = 7, d = 7, h = 7, mi = 7, s = 7;
  FromJulianDay(std::numeric_limits<double>::quiet_NaN(), y, mo, d, h, mi, s, 0.0f);
  EXPECT_EQ((std::array<int32_t, 6>{y, mo, d, h, mi, s}), (std::array<int32_t, 6>{}));
}

TEST(InterpolateJulianDay, StepsTheDayAndSweepsTheTimeOfDay) {
  EXPECT_DOUBLE_EQ(InterpolateJulianDay(2459945.9, 2459946.1, 0.5), 2459946.5);
  const double a = 2459945.25, b = 2459950.75;
  EXPECT_DOUBLE_EQ(InterpolateJulianDay(a, b, 0.0), a);
  EXPECT_DOUBLE_EQ(InterpolateJulianDay(a, b, 1.0), b);
  // Halfway: day 2459947.5 rounds to 2459948, time of day halfway between 0.25 and 0.75.
  EXPECT_DOUBLE_EQ(InterpolateJulianDay(a, b, 0.5), 2459948.5);
}

}  // namespace

}  // namespace engine
