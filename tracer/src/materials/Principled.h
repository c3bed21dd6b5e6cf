// The "principled" material: a clear coat over a blend of metal and dielectric, the dielectric
// being a mix of glass ("transmission") and a glossy specular layer over a diffuse base.
// Every lobe's weight is what the layers above let through, so no combination reflects more
// than it receives. Glossy lobes are GGX microfacets (roughness 0: perfect mirrors and
// refractions); each lobe is importance sampled, chosen in proportion to its weight.
//
// Parameters: baseColor / map_baseColor (times the vertex colour), diffuse, specular, ior,
// roughness, metallic, transmission, transmissionColor / map_transmissionColor, thin, coat,
// coatColor, coatThickness, coatIor, coatRoughness, normal (scale of map_normal, a tangent-space
// map whose x and y slopes are stored around mid-grey), emissiveColor / map_emissiveColor and
// intensity.
#pragma once

#include "materials/Material.h"

namespace tracer {

std::shared_ptr<const Material> makePrincipled(const Params& params);

}  // namespace tracer
