// GLSL sources of the kit (without their version line): one full-screen triangle per pass,
// each fragment working out its view direction from the inverse view-projection or the
// panorama's mapping.
#pragma once

namespace SilverLining::shaders {

extern const char* const kFullScreenVertex;
extern const char* const kSkyFragment;
extern const char* const kCumulusFragment;
extern const char* const kCirrusFragment;
extern const char* const kLayerFragment;

}  // namespace SilverLining::shaders
