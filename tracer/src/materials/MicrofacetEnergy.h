// What a single-scattering GGX lobe loses: light that meets a second microfacet is left out of
// its formula, two thirds of the light at roughness one. Materials give it back, either by a
// smooth lobe of their own for the light scattered more than once (after Kulla and Conty) or
// by scaling the lobe by the inverse of its directional albedo (after Turquin).
#pragma once

namespace tracer::microfacet {

// Directional albedo of the GGX reflection lobe with a Fresnel factor of one, seen from
// cosO above the surface at alpha; 1 for perfect mirrors. Read from a table built once.
float singleScatterAlbedo(float cosO, float alpha);
// Its cosine-weighted mean over all view directions.
float averageSingleScatterAlbedo(float alpha);

}  // namespace tracer::microfacet
