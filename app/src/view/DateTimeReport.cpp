#include "app/view/DateTimeReport.h"

#include "engine/DateHelpers.h"

namespace view {

HXSIDateTime DateTimeOfJulianDay(double julianDay, float longitude) {
  HXSIDateTime dateTime{};
  engine::FromJulianDay(julianDay, dateTime.year, dateTime.month, dateTime.day, dateTime.hour, dateTime.min,
                dateTime.sec, longitude);
  return dateTime;
}

}  // namespace view
