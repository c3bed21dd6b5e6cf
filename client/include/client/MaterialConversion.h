// A model file's material in the host's terms: a base colour or colour texture, opacity and
// refraction, a metal flag with a polished or glossy finish, and a glow.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "client/HostModel.h"

struct aiMaterial;

namespace hostclient {

// Turns a texture reference of the file into the path the renderer reads; empty when there
// is none to read.
using TextureResolver = std::function<std::string(const std::string& reference)>;

// The material in slot `slot` of the file. Physically based files (glTF, FBX PBR) give a metal
// whose metalness is a factor rather than a texture and which is not rough enough to look
// matte as a metal; an emissive colour of at least half brightness (with its strength, and its
// texture if any) makes the material glow in that colour.
HostMaterial convertMaterial(const aiMaterial& source, size_t slot, const TextureResolver& resolve);

}  // namespace hostclient
