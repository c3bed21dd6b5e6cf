// Optical constants the cloud drawing and the clouds' shadowing of the sun share.
#pragma once

namespace SilverLining {

// Extinction of cumulus per metre, and the longest stretch of a ray through a cumulus layer.
constexpr float kCumulusExtinction = 0.03f;
constexpr float kCumulusMaxMarch = 6000.0f;
// How opaque a cirrus sheet of full cover is.
constexpr float kCirrusOpacity = 0.8f;

}  // namespace SilverLining
