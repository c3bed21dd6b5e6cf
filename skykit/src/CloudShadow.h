// How much of the sun's or moon's direct light the cloud layers let through to the ground.
#pragma once

#include <Eigen/Core>

#include "skykit/CloudLayer.h"

namespace SilverLining {

// The share (0 to 1) of the light coming from `toLight` (a unit vector, +Y up) that one layer
// lets through to the ground around the observer: the transmittance along parallel rays
// through the layer's clouds, averaged over some five kilometres of ground, so that the light
// follows the cloud cover in the body's direction (a low sun crosses more clouds) rather than
// the one cloud that happens to stand before it, and stays steady while the body moves. 1 for a
// body below the horizon or an unseeded layer.
double CloudTransmittance(const CloudLayer& layer, const Eigen::Vector3d& toLight);

}  // namespace SilverLining
