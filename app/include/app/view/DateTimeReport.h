// The local date and time the view reports to the host after a date drag.
#pragma once

#include "hostlink/HXIPC.h"

namespace view {

// Local civil time at `longitude` (degrees, east positive), to the nearest second: the clock
// a drag lands on is reported as 03:00:00, not as the 02:59:59 that cutting the fraction
// would give.
HXSIDateTime DateTimeOfJulianDay(double julianDay, float longitude);

}  // namespace view
