// The OpenGL entry points the kit and the offscreen view call, straight from the GL dispatch
// library (core and compatibility functions up to 4.5 are exported there).
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
