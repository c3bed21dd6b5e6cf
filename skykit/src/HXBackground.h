// The offscreen view behind OpenGLDevice: an EGL context on Mesa's surfaceless platform (no
// display server needed), a framebuffer object with a 128-bit float colour renderbuffer and a
// 24-bit depth renderbuffer, and the camera set-up the sky kit draws with.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <EGL/egl.h>
#include <Eigen/Core>

#include "GL.h"

namespace SilverLining {
class Atmosphere;
}

class HXBackground {
 public:
  // Stores the size, yaw and pitch 0, then prepares the context and framebuffer.
  HXBackground(double width, double height);
  ~HXBackground();
  HXBackground(const HXBackground&) = delete;
  HXBackground& operator=(const HXBackground&) = delete;

  bool prepareOpenGLIfNecessary();
  // Creates the context, the renderbuffers and the framebuffer; false when the framebuffer is
  // incomplete (every later draw then reports it and draws nothing).
  bool prepareOpenGL();
  EGLContext openGLContext() const { return _openGLContext; }
  void makeContextCurrent();
  void releaseContext();

  // Draws one face of the sky into the framebuffer; the context must be current.
  void draw();
  // The framebuffer's pixels as four floats each, top row first.
  std::unique_ptr<float[]> getBytes();
  // The whole sky as one equirectangular panorama (see SilverLining::Atmosphere::
  // SetPanoramicView) drawn into a float target of its own, every colour times `scale`, and read
  // into `pixels`: four floats per pixel, bottom row (straight down) first. Drawn in bands;
  // false, with `pixels` incomplete, when `keepGoing` answers false before a band. Without an
  // atmosphere the panorama is the clear colour. The context must be current.
  bool drawPanorama(float* pixels, int width, int height, const Eigen::Matrix3d& panoramaToKit, double scale,
                    const std::function<bool()>& keepGoing);

  float yaw() const { return m_yaw; }
  void setYaw(float yaw) { m_yaw = yaw; }
  float pitch() const { return m_pitch; }
  void setPitch(float pitch) { m_pitch = pitch; }
  SilverLining::Atmosphere* atm() const { return m_atm; }
  void setAtm(SilverLining::Atmosphere* atmosphere) { m_atm = atmosphere; }

 private:
  EGLContext _openGLContext = EGL_NO_CONTEXT;
  double _size[2];
  float m_aspectRatio;
  float m_yaw = 0.0f;
  float m_pitch = 0.0f;
  SilverLining::Atmosphere* m_atm = nullptr;
  GLuint _fbo = 0;
  // Panorama targets, kept for the next drawing of the same size.
  struct PanoramaTarget {
    int width, height;
    GLuint texture, fbo;
  };
  const PanoramaTarget* panoramaTarget(int width, int height);
  // drawPanorama's bands: the whole sky drawn and read back, or (large panoramas) the kit's
  // layers, `reduction` times smaller, stretched on the CPU with only the rows that need it
  // drawn at full size.
  bool drawWholeBands(float* pixels, int width, int height, double scale, const std::function<bool()>& keepGoing);
  bool drawLayeredBands(float* pixels, int width, int height, int reduction, double scale,
                        const std::function<bool()>& keepGoing);
  std::vector<PanoramaTarget> _panoramaTargets;
};

// True when `needle` occurs in `haystack` (an empty needle never does).
bool containsSubstring(const char* haystack, const char* needle);
