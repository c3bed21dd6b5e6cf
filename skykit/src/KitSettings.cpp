#include "skykit/KitSettings.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <string_view>

namespace SilverLining {
namespace {

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

template <typename T>
std::function<void(std::string_view)> Setter(T& field) {
  return [&field](std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) field = value;
  };
}

}  // namespace

bool LoadKitSettings(const std::string& path, KitSettings& s) {
  std::ifstream file(path);
  if (!file) return false;
  const std::map<std::string_view, std::function<void(std::string_view)>> setters = {
      {"output_scale", Setter(s.outputScale)},
      {"sun_color_scale", Setter(s.sunColorScale)},
      {"sky_chroma", Setter(s.skyChroma)},
      {"sun_disc_radiance", Setter(s.sunDiscRadiance)},
      {"sun_angular_radius", Setter(s.sunAngularRadius)},
      {"limb_darkening", Setter(s.limbDarkening)},
      {"moon_light_ratio", Setter(s.moonLightRatio)},
      {"moon_sky_ratio", Setter(s.moonSkyRatio)},
      {"moon_disc_radiance", Setter(s.moonDiscRadiance)},
      {"moon_angular_radius", Setter(s.moonAngularRadius)},
      {"night_glow", Setter(s.nightGlow)},
      {"star_cells", Setter(s.starCells)},
      {"star_fraction", Setter(s.starFraction)},
      {"star_faintest", Setter(s.starFaintest)},
      {"star_brightest", Setter(s.starBrightest)},
      {"star_flux_mag0", Setter(s.starFluxMag0)},
      {"haze_thickness", Setter(s.hazeThickness)},
      {"ground_albedo", Setter(s.groundAlbedo)},
      {"cloud_map_size", Setter(s.cloudMapSize)},
      {"cloud_seed", Setter(s.cloudSeed)},
  };
  std::string line;
  while (std::getline(file, line)) {
    std::string_view text(line);
    text = Trim(text.substr(0, text.find('#')));
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const auto it = setters.find(Trim(text.substr(0, equals)));
    if (it != setters.end()) it->second(Trim(text.substr(equals + 1)));
  }
  // A map must hold at least a few texels and stay within a sane memory budget.
  s.cloudMapSize = std::clamp(s.cloudMapSize, 16, 4096);
  s.starCells = std::clamp(s.starCells, 1, 4096);
  return true;
}

}  // namespace SilverLining
