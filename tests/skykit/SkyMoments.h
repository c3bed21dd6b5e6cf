// Places and moments the sky tests look at.
#pragma once

#include "skykit/Atmosphere.h"

inline SilverLining::LocalTime MakeTime(int year, int month, int day, int hour, int minute, double zone = 0.0) {
  SilverLining::LocalTime t;
  t.SetYear(year);
  t.SetMonth(month);
  t.SetDay(day);
  t.SetHour(hour);
  t.SetMinutes(minute);
  t.SetSeconds(0.0);
  t.SetTimeZone(zone);
  return t;
}

inline SilverLining::Location MakePlace(double latitude, double longitude) {
  SilverLining::Location l;
  l.SetLatitude(latitude);
  l.SetLongitude(longitude);
  return l;
}

inline void SetMoment(SilverLining::Atmosphere& atmosphere, const SilverLining::LocalTime& time,
                      const SilverLining::Location& place) {
  atmosphere.GetConditions()->SetTime(time);
  atmosphere.GetConditions()->SetLocation(place);
  atmosphere.UpdateEphemeris();
}
