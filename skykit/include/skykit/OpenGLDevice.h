// The engine's offscreen sky view: an OpenGL context of its own with a floating-point
// framebuffer, a camera looking along one yaw and pitch with a 90-degree field of view (one
// face of the sky cube), and the read-back of the drawn pixels. The engine sees only plain
// float blocks. One thread at a time, with the context made current on it.
#pragma once

#include <functional>
#include <memory>

namespace SilverLining {
class Atmosphere;
}
class HXBackground;

class OpenGLDevice {
 public:
  // The sky's faces are 2048 x 2048; tests draw smaller ones.
  OpenGLDevice();
  OpenGLDevice(int width, int height);
  virtual ~OpenGLDevice();
  OpenGLDevice(const OpenGLDevice&) = delete;
  OpenGLDevice& operator=(const OpenGLDevice&) = delete;

  // Not owned.
  void SetAtmosphere(SilverLining::Atmosphere* atmosphere);
  // Radians: yaw turns the camera about the vertical axis, counterclockwise seen from above;
  // pitch turns it up. Both 0 look along the kit's -Z axis.
  void SetYaw(float yaw);
  void SetPitch(float pitch);
  // The context is current on at most one thread: make it current before drawing and release
  // it before another thread takes it.
  void MakeContextCurrent();
  void ReleaseContext();
  void Draw();
  // A new block of width x height pixels of four floats (red, green, blue, alpha), top row
  // first.
  std::unique_ptr<float[]> GetBytes();
  // The whole sky drawn straight into an equirectangular panorama of width x height pixels,
  // every colour times `scale`, read into `pixels` (four floats each). Row 0, the first in
  // memory, looks straight down and the middle row at the horizon; column 0 looks toward the
  // host's +Y and a quarter of the width toward +X (host frame, Z up), the whole turned by
  // northAngle (radians) counterclockwise seen from above, as the cube faces turn. Drawn in
  // bands: false, with `pixels` incomplete, as soon as `keepGoing` answers false, or when the
  // OpenGL side cannot draw it (no context, no framebuffer of that size). Virtual: a caller
  // may be handed a view that draws in another way, or fails.
  virtual bool DrawPanorama(float* pixels, int width, int height, float northAngle, float scale,
                            const std::function<bool()>& keepGoing);

 private:
  std::unique_ptr<HXBackground> view_;
};
