// The tunable constants of the kit, read from "SilverLining.config" in its data folder. Every
// value has a built-in default, so a missing or partial file still gives a complete sky.
#pragma once

#include <cstdint>
#include <string>

namespace SilverLining {

struct KitSettings {
  // Everything the kit draws and every light colour it answers is multiplied by this: the
  // sky model's kcd/m^2 brought to the exposure a host renderer expects. With the engine's
  // defaults a white floor in the clear noon sun comes out near 90% of display white.
  double outputScale = 0.5;
  // Sunlight colour at the top of the atmosphere before the output scale: a colour c stands for
  // 3c klx, so this is the solar illuminance outside the air, 128 klx, over 3.
  double sunColorScale = 42.7;
  // How far the sky's chromaticities are stretched away from white (1: the model's own).
  double skyChroma = 1.4;
  // Radiance of the centre of the sun's disc in sky units (kcd/m^2); far below the real sun so
  // an environment map that contains the disc does not light the scene a second time.
  double sunDiscRadiance = 2000.0;
  double sunAngularRadius = 0.2666;  // degrees
  double limbDarkening = 0.6;        // linear limb-darkening coefficient
  // Moonlight relative to sunlight at full moon (kept far above nature's 2.5e-6 so that a
  // moonlit scene shows), and the radiance of the full moon's disc in sky units.
  double moonLightRatio = 0.01;
  // The moonlit sky relative to the daylit one at full moon: dark enough for the stars.
  double moonSkyRatio = 0.0005;
  double moonDiscRadiance = 3.0;
  double moonAngularRadius = 0.259;  // degrees
  // Radiance of the sky on a moonless night, in sky units.
  double nightGlow = 0.0005;
  // Stars: cells per cube-face side of the procedural star sphere, the share of cells holding
  // a star, the faintest and brightest magnitude, and the flux of a magnitude-0 star.
  int starCells = 160;
  double starFraction = 0.12;
  double starFaintest = 6.0;
  double starBrightest = -1.0;
  double starFluxMag0 = 2.0e-5;
  // Haze layer thickness in metres when the host gives a depth of 0.
  double hazeThickness = 40.0;
  // Ground albedo below the horizon.
  double groundAlbedo = 0.1;
  // Cloud fields: texels per side of a seeded layer's map, and the random seed.
  int cloudMapSize = 1024;
  uint32_t cloudSeed = 1977;
};

// Overwrites the settings named in the file ("name = value" lines, '#' starts a comment).
// Returns false when the file cannot be read; unknown names and bad values are skipped.
bool LoadKitSettings(const std::string& path, KitSettings& settings);

}  // namespace SilverLining
