// GLSL sources of the kit: one full-screen triangle per pass, each fragment working out its
// view direction from the inverse view-projection.
#pragma once

namespace SilverLining::shaders {

extern const char* const kFullScreenVertex;
extern const char* const kSkyFragment;
extern const char* const kCumulusFragment;
extern const char* const kCirrusFragment;

}  // namespace SilverLining::shaders
