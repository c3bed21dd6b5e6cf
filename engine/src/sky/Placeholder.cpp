// Stand-ins until the sky lands: the engine renders with no sky (nothing drawn, no environment
// texture) and a fixed daylight sun strength.
#include "engine/RaytraceImpl.h"

void RaytraceImpl::InitBackground() {}
void RaytraceImpl::DestroyBackground() {}
void RaytraceImpl::CreateSimulationBackgroundTexture() {}
void RaytraceImpl::LoadBackgroundTexture() {}
void RaytraceImpl::ApplyOffsetToTexture() {}
void RaytraceImpl::UpdateOsprayBackgroundTexture() {}
float RaytraceImpl::GetSunLightIntensity() { return 0.4f; }
