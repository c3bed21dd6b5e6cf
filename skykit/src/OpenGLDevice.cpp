#include "skykit/OpenGLDevice.h"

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
