// The civil date and clock time at which the sky is drawn, with the zone the clock runs in.
#pragma once

namespace SilverLining {

class LocalTime {
 public:
  void SetYear(int year) { year_ = year; }
  void SetMonth(int month) { month_ = month; }
  void SetDay(int day) { day_ = day; }
  void SetHour(int hour) { hour_ = hour; }
  void SetMinutes(int minutes) { minutes_ = minutes; }
  void SetSeconds(double seconds) { seconds_ = seconds; }
  // Hours east of Greenwich: Tokyo is +9, New York -5.
  void SetTimeZone(double hours) { timeZone_ = hours; }
  void SetObservingDaylightSavingsTime(bool observing) { daylightSaving_ = observing; }

  int GetYear() const { return year_; }
  int GetMonth() const { return month_; }
  int GetDay() const { return day_; }
  int GetHour() const { return hour_; }
  int GetMinutes() const { return minutes_; }
  double GetSeconds() const { return seconds_; }
  double GetTimeZone() const { return timeZone_; }
  bool GetObservingDaylightSavingsTime() const { return daylightSaving_; }

  // Julian day of this instant in universal time (the zone and daylight saving taken off).
  double GetJulianDate() const;

 private:
  // A midsummer noon at Greenwich: a bright, neutral sky until the host says otherwise.
  int year_ = 2024;
  int month_ = 6;
  int day_ = 21;
  int hour_ = 12;
  int minutes_ = 0;
  double seconds_ = 0.0;
  double timeZone_ = 0.0;
  bool daylightSaving_ = false;
};

}  // namespace SilverLining
