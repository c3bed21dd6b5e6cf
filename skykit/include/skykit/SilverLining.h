// The sky kit in one include.
#pragma once

#include "skykit/Atmosphere.h"
#include "skykit/AtmosphericConditions.h"
#include "skykit/CloudLayer.h"
#include "skykit/Ephemeris.h"
#include "skykit/KitSettings.h"
#include "skykit/LocalTime.h"
#include "skykit/Location.h"
#include "skykit/SkyModel.h"
