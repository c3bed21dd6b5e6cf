// The sky kit's conditions for a preset and a moment, and the light it answers for them: the
// steps that both the engine's own sky functions and the sky thread take.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <functional>

#include "engine/EngineTypes.h"

namespace SilverLining {
class Atmosphere;
}

namespace engine {

// The sun or moon as the sun light takes it from the sky kit.
struct SkyLight {
  Eigen::Vector3f color = Eigen::Vector3f::Ones();        // largest component 1
  float intensity = 0.4f;                                 // before the physical light factor
  Eigen::Vector3f position = Eigen::Vector3f::UnitY();    // toward the body, path tracer frame
};

// No precipitation, wind or old layers; the haze; the cloud layers of the preset (none for an
// unknown one).
void SetUpCloudLayers(SilverLining::Atmosphere& atmosphere, int32_t preset);
// Seeds the preset's cloud maps ahead, into the maps the kit keeps, so that a later
// SetUpCloudLayers of the preset takes them instead of seeding anew; false once `keepGoing`
// answers false.
bool SeedPresetClouds(const SilverLining::Atmosphere& atmosphere, int32_t preset, const std::function<bool()>& keepGoing);
// The kit's time and place from the sun settings; out-of-range fields keep the kit's defaults.
// Then the ephemeris follows them.
void SetSkyTime(SilverLining::Atmosphere& atmosphere, const SunSettings& sun);
// The kit's current sun or moon as the sun light takes it. Without an atmosphere, a white sun
// overhead of the strength a kit colour of 1 would give.
SkyLight ReadSkyLight(const SilverLining::Atmosphere* atmosphere);

}  // namespace engine
