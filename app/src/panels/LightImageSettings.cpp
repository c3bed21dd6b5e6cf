#include "app/panels/LightImageSettings.h"

#include <cmath>

namespace {

constexpr const char* kClassName = "LightImageSettings";

// The archive keys in the record's order; encoding and decoding walk the same list.
template <class Settings, class Visit>
void floatFields(Settings& s, Visit&& visit) {
  visit(s.physical, "physical"), visit(s.ambient, "ambient"), visit(s.artificial, "artificial");
  visit(s.lem, "lem"), visit(s.pointLightRadius, "pointLightRadius");
  visit(s.physicalLightDiameter, "physicalLightDiameter"), visit(s.exposure, "exposure"), visit(s.gamma, "gamma");
}

}  // namespace

void LightImageSettings::encodeWithCoder(hostlink::KeyedEncoder& coder) const {
  coder.encodeObject(name, "name");
  floatFields(*this, [&](float value, const char* key) { coder.encodeFloat(value, key); });
}

LightImageSettings LightImageSettings::initWithCoder(const hostlink::KeyedDecoder& coder) {
  LightImageSettings settings;
  settings.name = coder.decodeString("name").value_or("");
  floatFields(settings, [&](float& field, const char* key) {
    field = coder.decodeFloat(key);
    // Applied as it stands to the engine and the host's model.
    if (!std::isfinite(field)) throw hostlink::ArchiveError(std::string("\"") + key + "\" is not a finite number");
  });
  return settings;
}

std::vector<uint8_t> LightImageSettingsArchive(const std::vector<LightImageSettings>& sets) {
  return hostlink::archiveArray(kClassName, sets.size(),
                                [&](size_t index, hostlink::KeyedEncoder& coder) { sets[index].encodeWithCoder(coder); });
}

std::vector<LightImageSettings> LightImageSettingsUnarchive(std::span<const uint8_t> archive) {
  std::vector<LightImageSettings> sets;
  hostlink::unarchiveArray(archive, kClassName, [&](const hostlink::KeyedDecoder& coder) {
    sets.push_back(LightImageSettings::initWithCoder(coder));
  });
  return sets;
}
