// Where on Earth the observer stands.
#pragma once

namespace SilverLining {

class Location {
 public:
  // Degrees, north positive.
  void SetLatitude(double degrees) { latitude_ = degrees; }
  // Degrees, east positive.
  void SetLongitude(double degrees) { longitude_ = degrees; }
  // Metres above sea level.
  void SetAltitude(double metres) { altitude_ = metres; }

  double GetLatitude() const { return latitude_; }
  double GetLongitude() const { return longitude_; }
  double GetAltitude() const { return altitude_; }

 private:
  // The Royal Observatory, Greenwich.
  double latitude_ = 51.4769;
  double longitude_ = 0.0;
  double altitude_ = 0.0;
};

}  // namespace SilverLining
