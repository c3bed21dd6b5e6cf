// The sky kit's conditions for a preset and a moment, and the light it answers for them: the
// steps that both the engine's own sky functions and the sky thread take.
#pragma once

#include <cstdint>

#include "engine/EngineTypes.h"
#include "engine/RaytraceImpl.h"

namespace SilverLining {
class Atmosphere;
}

namespace engine {

// No precipitation, wind or old layers; the haze; the cloud layers of the preset (none for an
// unknown one).
void SetUpCloudLayers(SilverLining::Atmosphere& atmosphere, int32_t preset);
// The kit's time and place from the sun settings; out-of-range fields keep the kit's defaults.
// Then the ephemeris follows them.
void SetSkyTime(SilverLining::Atmosphere& atmosphere, const SunSettings& sun);
// The kit's current sun or moon as the sun light takes it. Without an atmosphere, a white sun
// overhead of the strength a kit colour of 1 would give.
SkyLight ReadSkyLight(const SilverLining::Atmosphere* atmosphere);

}  // namespace engine
