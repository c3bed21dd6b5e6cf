#include "skykit/AtmosphericConditions.h"

namespace SilverLining {

AtmosphericConditions::AtmosphericConditions() = default;
AtmosphericConditions::~AtmosphericConditions() = default;

void AtmosphericConditions::SetPrecipitation(int type, double rate, double nearClip, double farClip,
                                             bool userDefinedClip) {
  precipitation_ = {type, rate, nearClip, farClip, userDefinedClip};
}

void AtmosphericConditions::AddCloudLayer(CloudLayer* layer) {
  if (layer) cloudLayers_.emplace_back(layer);
}

void AtmosphericConditions::RemoveAllCloudLayers() { cloudLayers_.clear(); }

}  // namespace SilverLining
