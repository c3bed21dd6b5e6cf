// The host's sun settings: queued for the rendering thread like every other parameter.
#include "engine/DateHelpers.h"
#include "engine/Locks.h"
#include "engine/RaytraceImpl.h"

namespace engine {

void RaytraceImpl::SetBackgroundSettings(float northAngle, float latitude, float longitude,
                                         int32_t year, int32_t month, int32_t day, int32_t hour,
                                         int32_t minute, int32_t second, float timeZone) {
  // The date is local time at the site; its zone follows from the longitude, not from the
  // host's time zone, so that the sky and the clock shown agree wherever the model stands.
  const double julianDay = ToJulianDay(year, month, day, hour, minute, second, longitude);
  SetBackgroundSettings(SunSettings{northAngle, latitude, longitude, julianDay, timeZone});
}

void RaytraceImpl::SetBackgroundSettings(const SunSettings& settings) {
  {
    ChangeParamsGuard lock;
    queued_.background.sun = settings;
  }
  Wake();
}

SunSettings RaytraceImpl::GetBackgroundSettings() const { return queued_.background.sun; }

}  // namespace engine
