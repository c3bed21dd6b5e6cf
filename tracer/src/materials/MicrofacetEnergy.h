// What a single-scattering GGX lobe loses: light that meets a second microfacet is left out of
// its formula, two thirds of the light at roughness one. Materials give it back, either by a
// smooth lobe of their own for the light scattered more than once (after Kulla and Conty) or
// by scaling the lobe by the inverse of its directional albedo (after Turquin).
#pragma once

#include <array>

namespace tracer::microfacet {

// Directional albedo of the GGX reflection lobe with a Fresnel factor of one, seen from
// cosO above the surface at alpha; 1 for perfect mirrors. Read from a table built once.
float singleScatterAlbedo(float cosO, float alpha);
// Its cosine-weighted mean over all view directions.
float averageSingleScatterAlbedo(float alpha);

// The part of the light a rough thin sheet's single-scattering lobe passes to its far side,
// seen from cosO; the rest it reflects or loses between facets. One sheet's roughness and
// index make one table over the view angle, built when its material is.
class ThinSheetPass {
 public:
  ThinSheetPass() = default;  // a table of nothing: smooth sheets use their Fresnel factor
  ThinSheetPass(float alpha, float eta);
  // The table of (alpha, eta), built the first time it is asked for and kept: a table costs
  // some 2 ms, and the light factors commit every light-emitting material again on each move
  // of a slider, a frosted luminous panel among them. A scene has few pairs.
  static ThinSheetPass of(float alpha, float eta);
  float operator()(float cosO) const;

 private:
  static constexpr int kCosines = 32;
  std::array<float, kCosines> pass_{};
};

}  // namespace tracer::microfacet
