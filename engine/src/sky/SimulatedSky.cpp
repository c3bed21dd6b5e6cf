// The simulated sky: the kit's atmosphere and the offscreen view. The engine's own functions
// draw six cube faces and resample them on the CPU; the rendering thread instead has the sky
// thread draw the panorama straight away (SkyUpdater).
#include <cmath>
#include <filesystem>

#include "engine/DateHelpers.h"
#include "engine/Resources.h"
#include "sky/Background.h"
#include "sky/SkyConditions.h"
#include "sky/SkyLock.h"
#include "sky/SkyUpdater.h"
#include "skykit/Atmosphere.h"
#include "skykit/OpenGLDevice.h"

namespace engine {

std::mutex l_mtxSilverLining;

namespace {

// Pitch and yaw of the cube faces for a north angle of 0, in the order of the sky faces:
// +Y, -X, -Y, +X, up, down in the host's frame.
struct FaceView {
  float pitch, yaw;
};
constexpr FaceView kFaces[6] = {{0.0f, 0.0f},      {0.0f, 1.570796f},       {0.0f, 3.141592f},
                                {0.0f, 4.712388f}, {1.570796f, 0.0f}, {-1.570796f, 0.0f}};

}  // namespace

void Background::InitOpenGL() {
  if (!openGLDevice_) openGLDevice_ = new OpenGLDevice(skyFaceWidth_, skyFaceHeight_);
}

void Background::DestroyOpenGL() {
  delete openGLDevice_;
  openGLDevice_ = nullptr;
}

void Background::Start() {
  std::lock_guard lock(l_mtxSilverLining);
  InitOpenGL();
  if (!atmosphere_) atmosphere_ = std::make_unique<SilverLining::Atmosphere>();
  // Without its data folder the kit draws from built-in defaults, so the result is not needed.
  const std::u8string resources = std::filesystem::path(GetSilverLiningResourcePath()).u8string();
  atmosphere_->Initialize(SilverLining::OPENGL, reinterpret_cast<const char*>(resources.c_str()), true, nullptr);
  SilverLining::Atmosphere::enableHDR = true;
  openGLDevice_->SetAtmosphere(atmosphere_.get());
  SetDefaultBackgroundParams();
  backgroundTextureNames_ = GetBackgroundTextureNames();
  // Until a sky is drawn, the sun light follows the kit's own default moment.
  skyLight_ = ReadSkyLight(atmosphere_.get());
  // The sky thread makes the context current for every drawing; a context may be current on
  // one thread only.
  openGLDevice_->ReleaseContext();
  skyUpdater_ = std::make_shared<SkyUpdater>(atmosphere_.get(), openGLDevice_);
  // A finished rendering waits for its new sky without looking for it.
  skyUpdater_->SetOnReady(wake_);
  skyUpdater_->Prepare();
}

void Background::Destroy() {
  backgroundImage_.reset();
  backgroundBuffer_.reset();
  for (auto& face : skyFaces_) face.reset();
  if (skyUpdater_) {
    // The sky thread may be drawing with them: it frees them once it has stopped, and closing
    // the window does not wait for that.
    SkyUpdater::Retire(std::move(skyUpdater_), atmosphere_.release(), openGLDevice_);
    openGLDevice_ = nullptr;
    return;
  }
  std::lock_guard lock(l_mtxSilverLining);
  // The kit frees its OpenGL objects with the atmosphere: the context must be current.
  if (openGLDevice_) openGLDevice_->MakeContextCurrent();
  atmosphere_.reset();
  DestroyOpenGL();
}

void Background::CreateSimulationBackgroundTexture() {
  backgroundImage_.reset();
  backgroundBuffer_.reset();
  UpdateBackground();
}

void Background::UpdateBackground() {
  std::lock_guard lock(l_mtxSilverLining);
  for (auto& face : skyFaces_) face.reset();
  const BackgroundSettings& queued = settings().background;
  if (!atmosphere_ || !openGLDevice_ || queued.type != BackgroundType_SimulatedSky) return;
  openGLDevice_->MakeContextCurrent();
  if (cloudsPreset_ != queued.simulationType) SetupClouds();
  UpdateBackgroundTime();
  // A positive north angle turns the whole sky counterclockwise seen from above.
  for (int face = 0; face < 6; ++face) {
    RenderElement(face, kFaces[face].pitch, kFaces[face].yaw - queued.sun.northAngle);
  }
  backgroundImageWidth_ = 4096;
  backgroundImageHeight_ = 2048;
  backgroundBuffer_ = CreateBackgroundPanoramicImage();
  openGLDevice_->ReleaseContext();
}

void Background::UpdateBackgroundTime() {
  if (!atmosphere_) return;
  SetSkyTime(*atmosphere_, settings().background.sun);
  skyLight_ = ReadSkyLight(atmosphere_.get());
}

void SetSkyTime(SilverLining::Atmosphere& atmosphere, const SunSettings& sun) {
  // Start from the kit's defaults and take only the values that make sense; the rest keep the
  // defaults.
  SilverLining::Location location;
  SilverLining::LocalTime time;
  if (std::fabs(sun.latitude) <= 90.0f) location.SetLatitude(sun.latitude);
  if (std::fabs(sun.longitude) <= 180.0f) location.SetLongitude(sun.longitude);

  // The clock fields come from the longitude's zone, while the kit reads them in the stored
  // zone: the two agree wherever the host's zone follows the longitude.
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  FromJulianDay(sun.julianDay, year, month, day, hour, minute, second, sun.longitude);
  if (year >= 1582) time.SetYear(year);
  if (month >= 1 && month <= 12) time.SetMonth(month);
  if (day >= 1 && day <= 31) time.SetDay(day);
  if (hour >= 0 && hour <= 23) time.SetHour(hour);
  if (minute >= 0 && minute <= 59) time.SetMinutes(minute);
  if (second >= 0 && second <= 59) time.SetSeconds(second);
  time.SetObservingDaylightSavingsTime(false);
  if (std::fabs(sun.timeZone) <= 12.0f) time.SetTimeZone(sun.timeZone);

  atmosphere.GetConditions()->SetTime(time);
  atmosphere.GetConditions()->SetLocation(location);
  atmosphere.UpdateEphemeris();
}

void Background::RenderElement(int face, float pitch, float yaw) {
  openGLDevice_->SetPitch(pitch);
  openGLDevice_->SetYaw(yaw);
  openGLDevice_->Draw();
  skyFaces_[face] = openGLDevice_->GetBytes();
}

// The sun light follows the kit in UpdateOsprayBackgroundTexture; nothing else to do here.
void Background::UpdateNaturalLight() {}

}  // namespace engine
