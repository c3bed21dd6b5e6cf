// The kit's one object per sky: conditions, haze, the ephemeris that follows them, the camera
// to draw for, and the drawing of sky, sun, moon, stars and clouds into the current OpenGL
// framebuffer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "skykit/AtmosphericConditions.h"
#include "skykit/Ephemeris.h"
#include "skykit/KitSettings.h"

namespace SilverLining {

class SkyRenderer;
struct SkyView;

enum RendererType { OPENGL = 0 };

// Results of Initialize.
enum InitializeResult {
  E_NOERROR = 0,
  E_RESOURCES_PATH_INVALID = 1,
  E_CONFIGURATION_FILE_NOT_FOUND = 2,
  E_UNSUPPORTED_RENDERER = 3,
  E_LEFT_HANDED_UNSUPPORTED = 4,
};

struct Haze {
  Eigen::Vector3d color{0.8, 0.8, 0.8};
  double depth = 0.0;    // metres of haze above the ground; 0 takes the kit's default
  double density = 0.0;  // extinction per metre
};

class Atmosphere {
 public:
  // When false the drawn colours are clamped to 0..1; when true they are scene radiance.
  static bool enableHDR;

  Atmosphere();
  ~Atmosphere();
  Atmosphere(const Atmosphere&) = delete;
  Atmosphere& operator=(const Atmosphere&) = delete;

  // Reads the kit's data folder. The sky is drawn from built-in defaults whatever the result;
  // the result says what was missing. OpenGL objects are made at the first draw.
  int Initialize(int renderer, const char* resourcePath, bool rightHanded, void* environment);

  AtmosphericConditions* GetConditions() { return &conditions_; }
  const AtmosphericConditions& GetConditions() const { return conditions_; }
  const KitSettings& GetSettings() const { return settings_; }

  void SetHaze(double red, double green, double blue, double depth, double density);
  const Haze& GetHaze() const { return haze_; }
  double GetTurbidity() const;

  // Recomputes sun, moon and stars from the conditions' time and place.
  void UpdateEphemeris();
  const Ephemeris& GetEphemeris() const { return ephemeris_; }

  // Column-major 4x4 matrices as glGetDoublev returns them: world to eye, eye to clip.
  void SetCameraMatrix(const double* matrix);
  void SetProjectionMatrix(const double* matrix);
  const Eigen::Matrix4d& GetCameraMatrix() const { return camera_; }
  const Eigen::Matrix4d& GetProjectionMatrix() const { return projection_; }
  // Instead of the camera: the framebuffer, width x height pixels, is one equirectangular
  // panorama. Pixel (column c, row r) looks along azimuth 2 pi c / width, turning from the
  // panorama's forward axis toward its right axis, at elevation (r - height / 2) / (height / 2)
  // x pi / 2 (row 0 straight down); panoramaToKit turns (right, forward, up) into the kit's
  // frame. SetCameraMatrix goes back to the camera.
  void SetPanoramicView(int width, int height, const Eigen::Matrix3d& panoramaToKit);
  // Every colour drawn is multiplied by this (1 unless set); the light colours answered are not.
  void SetDrawScale(double scale);

  // Fills the bound framebuffer with the sky dome, and with stars and the sun and moon discs
  // when asked. The eye sits at the origin of the kit's frame (+Y up, -Z north, +X east);
  // skyBoxDimension is unused because the dome is drawn at infinity.
  bool DrawSky(bool drawSky, bool geocentric, double skyBoxDimension, bool drawStars, bool clearDepth,
               bool drawSunAndMoon);
  // Blends the cloud layers over what DrawSky drew, farthest first. Precipitation is off in
  // this kit; the flag is accepted and ignored.
  bool DrawObjects(bool drawClouds, bool drawPrecipitation, bool sortByDistance, double timeStep);
  // A large panorama at a fraction of the cost: the dome and the clouds, which are smooth at the
  // scale of a pixel, drawn first in bands into layers of the kit's own, `reduction` times
  // smaller across and up (the clouds twice that); false when `keepGoing` stops it between
  // bands. Then each DrawPanoramaFromLayers fills the bound framebuffer's rows in its scissor
  // box at the panoramic view's full size: the layers stretched over it, the sun, moon and stars
  // drawn per pixel under the clouds. Both need SetPanoramicView; the bound framebuffer,
  // viewport and scissor are kept.
  bool DrawPanoramaLayers(int reduction, const std::function<bool()>& keepGoing);
  bool DrawPanoramaFromLayers();
  // Outside the rows PanoramaDetailRows names ([first, last) pairs: the sun's and moon's, by
  // night the sky's upper half), DrawPanoramaFromLayers only stretches the layer, which
  // ReadPanoramaLayer hands back (four floats a pixel, bottom row first, `reduction` times
  // smaller): a caller may stretch it faster itself.
  std::vector<std::pair<int, int>> PanoramaDetailRows() const;
  bool ReadPanoramaLayer(std::vector<float>& texels, int& width, int& height) const;

  // Unit direction toward the sun while it is up, else toward the moon, in the kit's frame.
  void GetSunOrMoonPosition(float* x, float* y, float* z) const;
  // Colour and strength of that body's light at the ground, reddened by the air it crosses and
  // dimmed by the clouds in its way (CloudTransmittance).
  void GetSunOrMoonColor(float* r, float* g, float* b) const;
  // The share (0 to 1) of the light from a direction (unit, kit frame) that the cloud layers
  // let through to the ground around the observer: 1 under a clear sky, near 0 under a closed
  // deck. It follows the cloud cover in that direction, averaged over some five kilometres of
  // ground.
  double CloudTransmittance(const Eigen::Vector3d& toLight) const;
  bool IsSunUp() const;

  // Light from the sun and from the moon above the clouds (zero when the body is down): what
  // lights the clouds themselves.
  Eigen::Vector3d SunLight() const;
  Eigen::Vector3d MoonLight() const;

 private:
  KitSettings settings_;
  AtmosphericConditions conditions_;
  Haze haze_;
  Ephemeris ephemeris_;
  SkyView View() const;

  Eigen::Matrix4d camera_ = Eigen::Matrix4d::Identity();
  Eigen::Matrix4d projection_ = Eigen::Matrix4d::Identity();
  bool panoramic_ = false;
  int panoramaWidth_ = 1, panoramaHeight_ = 1;
  Eigen::Matrix3d panoramaToKit_ = Eigen::Matrix3d::Identity();
  double drawScale_ = 1.0;
  std::unique_ptr<SkyRenderer> renderer_;
};

}  // namespace SilverLining
