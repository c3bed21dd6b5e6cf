#include "skykit/OpenGLDevice.h"

#include <cmath>

#include "HXBackground.h"

OpenGLDevice::OpenGLDevice() : OpenGLDevice(2048, 2048) {}
OpenGLDevice::OpenGLDevice(int width, int height) : view_(std::make_unique<HXBackground>(width, height)) {}
OpenGLDevice::~OpenGLDevice() = default;

void OpenGLDevice::SetAtmosphere(SilverLining::Atmosphere* atmosphere) { view_->setAtm(atmosphere); }
// The view turns the scene the opposite way round, which turns the camera the given way.
void OpenGLDevice::SetYaw(float yaw) { view_->setYaw(-yaw); }
void OpenGLDevice::SetPitch(float pitch) { view_->setPitch(-pitch); }
void OpenGLDevice::MakeContextCurrent() { view_->makeContextCurrent(); }
void OpenGLDevice::ReleaseContext() { view_->releaseContext(); }
void OpenGLDevice::Draw() { view_->draw(); }
std::unique_ptr<float[]> OpenGLDevice::GetBytes() { return view_->getBytes(); }

bool OpenGLDevice::DrawPanorama(float* pixels, int width, int height, float northAngle, float scale,
                                const std::function<bool()>& keepGoing) {
  // Host (x, y, z), Z up, is the kit's (x, z, -y); the north angle then turns the sky about the
  // kit's vertical by -northAngle, as the faces' yaw does.
  Eigen::Matrix3d hostToKit;
  hostToKit << 1, 0, 0, 0, 0, 1, 0, -1, 0;
  const double c = std::cos(northAngle), s = std::sin(northAngle);
  Eigen::Matrix3d turn;
  turn << c, 0, -s, 0, 1, 0, s, 0, c;
  return view_->drawPanorama(pixels, width, height, turn * hostToKit, scale, keepGoing);
}
