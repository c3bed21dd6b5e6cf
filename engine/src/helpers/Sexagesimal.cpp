#include <cmath>

#include "engine/DateHelpers.h"

namespace engine {

namespace {

// Packed values are decimal digits in a binary double: 12.3045 is really 12.30449999...
// Reading the digits through a rounded integer of ten-thousandths keeps 45 from becoming 44.
constexpr double kDigitTolerance = 1e-9;
constexpr double kSecondTolerance = 1e-6;

double Signed(double sign, double magnitude) { return sign < 0.0 ? -magnitude : magnitude; }

// |packed| = units.MMSS... -> units + MM / 60 + SS.s / 3600.
double UnpackSexagesimal(double packed) {
  const double magnitude = std::fabs(packed);
  const double units = std::floor(magnitude + kDigitTolerance);
  const double minutesAndSeconds = (magnitude - units) * 100.0;
  const double minutes = std::floor(minutesAndSeconds + kDigitTolerance);
  const double seconds = (minutesAndSeconds - minutes) * 100.0;
  return Signed(packed, units + minutes / 60.0 + seconds / 3600.0);
}

double PackSexagesimal(double value) {
  const double magnitude = std::fabs(value);
  double units = std::floor(magnitude);
  const double totalMinutes = (magnitude - units) * 60.0;
  double minutes = std::floor(totalMinutes);
  double seconds = (totalMinutes - minutes) * 60.0;
  // 59.9999999 seconds is a full minute that lost its last bits on the way.
  if (seconds >= 60.0 - kSecondTolerance) {
    seconds = 0.0;
    minutes += 1.0;
  }
  if (minutes >= 60.0) {
    minutes -= 60.0;
    units += 1.0;
  }
  return Signed(value, units + minutes / 100.0 + seconds / 10000.0);
}

double RoundHalfUp(double x, double scale) {
  return Signed(x, std::floor(std::fabs(x) * scale + 0.5) / scale);
}

}  // namespace

void DateToYMD(double packed, double& year, double& month, double& day) {
  const double digits = std::floor(std::fabs(packed) * 10000.0 + 0.5);
  year = Signed(packed, std::floor(digits / 10000.0));
  month = std::fmod(std::floor(digits / 100.0), 100.0);
  day = std::fmod(digits, 100.0);
}

double HMSToHour(double packed) { return UnpackSexagesimal(packed); }

double HMSToDeg(double packed) { return UnpackSexagesimal(packed) * 15.0; }

double DMSToDeg(double packed) { return UnpackSexagesimal(packed); }

double DegToHMS(double degrees) { return PackSexagesimal(degrees / 15.0); }

double DegToDMS(double degrees) { return PackSexagesimal(degrees); }

double Digit2(double x) { return RoundHalfUp(x, 100.0); }

double Digit3(double x) { return RoundHalfUp(x, 1000.0); }

}  // namespace engine
