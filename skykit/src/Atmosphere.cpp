#include "skykit/Atmosphere.h"

#include <algorithm>
#include <cmath>

#include "CloudShadow.h"
#include "SkyRenderer.h"
#include "SkyState.h"

namespace SilverLining {
namespace {

// How much of a body's disc still shows as it sets (its centre at the altitude given).
double DiscAboveHorizon(double altitudeDegrees, double angularRadiusDegrees) {
  return std::clamp((altitudeDegrees + angularRadiusDegrees) / (2.0 * angularRadiusDegrees), 0.0, 1.0);
}

}  // namespace

bool Atmosphere::enableHDR = false;

Atmosphere::Atmosphere() { UpdateEphemeris(); }
Atmosphere::~Atmosphere() = default;

int Atmosphere::Initialize(int renderer, const char* resourcePath, bool rightHanded, void* /*environment*/) {
  if (renderer != OPENGL) return E_UNSUPPORTED_RENDERER;
  if (!rightHanded) return E_LEFT_HANDED_UNSUPPORTED;
  if (!resourcePath || !*resourcePath) return E_RESOURCES_PATH_INVALID;
  const std::string path = std::string(resourcePath) + "/SilverLining.config";
  return LoadKitSettings(path, settings_) ? E_NOERROR : E_CONFIGURATION_FILE_NOT_FOUND;
}

void Atmosphere::SetHaze(double red, double green, double blue, double depth, double density) {
  haze_.color = {red, green, blue};
  haze_.depth = std::max(depth, 0.0);
  haze_.density = std::max(density, 0.0);
}

double Atmosphere::GetTurbidity() const { return TurbidityFromHazeDensity(haze_.density); }

void Atmosphere::UpdateEphemeris() { ephemeris_.Update(conditions_.GetTime(), conditions_.GetLocation()); }

void Atmosphere::SetCameraMatrix(const double* m) {
  camera_ = Eigen::Map<const Eigen::Matrix4d>(m);
  panoramic_ = false;
}
void Atmosphere::SetProjectionMatrix(const double* m) { projection_ = Eigen::Map<const Eigen::Matrix4d>(m); }

void Atmosphere::SetPanoramicView(int width, int height, const Eigen::Matrix3d& panoramaToKit) {
  panoramic_ = true;
  panoramaWidth_ = std::max(width, 1);
  panoramaHeight_ = std::max(height, 1);
  panoramaToKit_ = panoramaToKit;
}

void Atmosphere::SetDrawScale(double scale) { drawScale_ = scale; }

SkyView Atmosphere::View() const {
  SkyView view;
  view.camera = camera_;
  view.projection = projection_;
  view.panoramic = panoramic_;
  view.panoramaWidth = panoramaWidth_;
  view.panoramaHeight = panoramaHeight_;
  view.panoramaToKit = panoramaToKit_;
  view.hdr = enableHDR;
  view.outputScale = drawScale_;
  return view;
}

bool Atmosphere::IsSunUp() const { return ephemeris_.GetSunHorizonCoordinates().altitude > 0.0; }

Eigen::Vector3d Atmosphere::SunLight() const {
  const double altitude = ephemeris_.GetSunHorizonCoordinates().altitude;
  return settings_.outputScale * settings_.sunColorScale * DiscAboveHorizon(altitude, settings_.sunAngularRadius) *
         AtmosphericTransmittance(altitude, GetTurbidity());
}

Eigen::Vector3d Atmosphere::MoonLight() const {
  const double altitude = ephemeris_.GetMoonHorizonCoordinates().altitude;
  return settings_.outputScale * settings_.sunColorScale * settings_.moonLightRatio *
         ephemeris_.GetMoonIlluminatedFraction() *
         DiscAboveHorizon(altitude, settings_.moonAngularRadius) *
         AtmosphericTransmittance(altitude, GetTurbidity());
}

void Atmosphere::GetSunOrMoonPosition(float* x, float* y, float* z) const {
  const Eigen::Vector3d d = IsSunUp() ? ephemeris_.GetSunPositionHorizon() : ephemeris_.GetMoonPositionHorizon();
  *x = static_cast<float>(d.x());
  *y = static_cast<float>(d.y());
  *z = static_cast<float>(d.z());
}

double Atmosphere::CloudTransmittance(const Eigen::Vector3d& toLight) const {
  double transmittance = 1.0;
  for (const auto& layer : conditions_.GetCloudLayers()) transmittance *= SilverLining::CloudTransmittance(*layer, toLight);
  return transmittance;
}

void Atmosphere::GetSunOrMoonColor(float* r, float* g, float* b) const {
  const bool sunUp = IsSunUp();
  const Eigen::Vector3d toLight = sunUp ? ephemeris_.GetSunPositionHorizon() : ephemeris_.GetMoonPositionHorizon();
  const Eigen::Vector3d c = (sunUp ? SunLight() : MoonLight()) * CloudTransmittance(toLight);
  *r = static_cast<float>(c.x());
  *g = static_cast<float>(c.y());
  *b = static_cast<float>(c.z());
}

bool Atmosphere::DrawSky(bool drawSky, bool /*geocentric*/, double /*skyBoxDimension*/, bool drawStars,
                         bool clearDepth, bool drawSunAndMoon) {
  if (!renderer_) renderer_ = SkyRenderer::Create();
  if (!renderer_) return false;
  renderer_->DrawSky(ComputeSkyState(*this), View(), {drawSky, drawStars, drawSunAndMoon, clearDepth});
  return true;
}

bool Atmosphere::DrawObjects(bool drawClouds, bool /*drawPrecipitation*/, bool /*sortByDistance*/,
                             double /*timeStep*/) {
  if (!drawClouds || conditions_.GetCloudLayers().empty()) return true;
  if (!renderer_) renderer_ = SkyRenderer::Create();
  if (!renderer_) return false;
  renderer_->DrawClouds(ComputeSkyState(*this), View(), conditions_.GetCloudLayers());
  return true;
}

bool Atmosphere::DrawPanoramaLayers(int reduction, const std::function<bool()>& keepGoing) {
  if (!renderer_) renderer_ = SkyRenderer::Create();
  if (!renderer_) return false;
  return renderer_->DrawPanoramaLayers(ComputeSkyState(*this), View(), conditions_.GetCloudLayers(),
                                       std::max(reduction, 1), keepGoing);
}

bool Atmosphere::DrawPanoramaFromLayers() {
  if (!renderer_) return false;
  renderer_->DrawPanoramaFromLayers(ComputeSkyState(*this), View());
  return true;
}

std::vector<std::pair<int, int>> Atmosphere::PanoramaDetailRows() const {
  if (!renderer_) return {};
  return renderer_->PanoramaDetailRows(ComputeSkyState(*this), View());
}

bool Atmosphere::ReadPanoramaLayer(std::vector<float>& texels, int& width, int& height) const {
  return renderer_ && renderer_->ReadSkyLayer(texels, width, height);
}

}  // namespace SilverLining
