// The engine's background operations, each done by its background part.
#include "engine/RaytraceImpl.h"
#include "sky/Background.h"
#include "sky/SkyThread.h"

namespace engine {

void RaytraceImpl::InitBackground() { background_->Start(); }
void RaytraceImpl::FinishSkyThread() { SkyThread::Instance().Finish(); }
void RaytraceImpl::DestroyBackground() { background_->Destroy(); }
void RaytraceImpl::CreateSimulationBackgroundTexture() { background_->CreateSimulationBackgroundTexture(); }
void RaytraceImpl::UpdateBackground() { background_->UpdateBackground(); }
void RaytraceImpl::SetupClouds() { background_->SetupClouds(); }
void RaytraceImpl::CreateCloudLayer(int type, SilverLining::Atmosphere* atmosphere, double baseAltitude,
                                    double thickness, double length, double width, double density, bool infinite) {
  background_->CreateCloudLayer(type, atmosphere, baseAltitude, thickness, length, width, density, infinite);
}
void RaytraceImpl::UpdateBackgroundTime() { background_->UpdateBackgroundTime(); }
void RaytraceImpl::RenderElement(int face, float pitch, float yaw) { background_->RenderElement(face, pitch, yaw); }
std::unique_ptr<float[]> RaytraceImpl::CreateBackgroundPanoramicImage() {
  return background_->CreateBackgroundPanoramicImage();
}
void RaytraceImpl::SetDefaultBackgroundParams() { background_->SetDefaultBackgroundParams(); }
void RaytraceImpl::InitOpenGL() { background_->InitOpenGL(); }
void RaytraceImpl::DestroyOpenGL() { background_->DestroyOpenGL(); }
void RaytraceImpl::UpdateNaturalLight() { background_->UpdateNaturalLight(); }
Eigen::Vector3f RaytraceImpl::GetBackgroundColor(const Eigen::Vector3f& direction, bool rgbOrder) {
  return background_->GetBackgroundColor(direction, rgbOrder);
}
void RaytraceImpl::GetBackgroundColor(std::vector<Eigen::Vector3f>& colors) { background_->GetBackgroundColor(colors); }
void RaytraceImpl::LoadBackgroundTexture() { background_->LoadBackgroundTexture(); }
void RaytraceImpl::ApplyOffsetToTexture() { background_->ApplyOffsetToTexture(); }
void RaytraceImpl::UpdateOsprayBackgroundTexture() { background_->UpdateOsprayBackgroundTexture(); }
float RaytraceImpl::GetSunLightIntensity() { return background_->skyLight().intensity; }

const std::vector<std::wstring>& RaytraceImpl::backgroundTextureNames() const {
  return background_->backgroundTextureNames();
}
void RaytraceImpl::SetBackgroundTextureNames(std::vector<std::wstring> names) {
  background_->SetBackgroundTextureNames(std::move(names));
}
const std::map<BackgroundSimulationType, BackgroundSimulationParam>& RaytraceImpl::backgroundSimulationParams() const {
  return background_->backgroundSimulationParams();
}
int32_t RaytraceImpl::skyFaceWidth() const { return background_->skyFaceWidth(); }
int32_t RaytraceImpl::skyFaceHeight() const { return background_->skyFaceHeight(); }
void RaytraceImpl::SetSkyFaceSize(int32_t width, int32_t height) { background_->SetSkyFaceSize(width, height); }
OSPLight RaytraceImpl::sunLight() const { return background_->sunLight(); }
OSPLight RaytraceImpl::environmentLight() const { return background_->environmentLight(); }
OSPTexture RaytraceImpl::backgroundTexture() const { return background_->backgroundTexture(); }

}  // namespace engine
