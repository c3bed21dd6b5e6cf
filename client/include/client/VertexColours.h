// A mesh's colours per vertex (a scan's, a painted model's) in a form the host carries: its
// material has one colour or one texture, and its vertices no colour. One colour throughout
// is the material's colour. Colours that vary become a texture in which every triangle has a
// cell of 2 x 2 texels of its own: its corners sit on the centres of three of them, and the
// fourth holds what makes the renderer's bilinear filtering blend the three colours across
// the triangle exactly as a colour per vertex blends.
#pragma once

#include <assimp/types.h>
#include <assimp/texture.h>

#include <optional>
#include <span>
#include <vector>

#include "client/HostModel.h"

namespace hostclient {

// The one colour of `colours` (within an 8-bit step), if they hold only one.
std::optional<aiColor3D> uniformColour(std::span<const aiColor4D> colours);

struct ColourCells {
  HostMesh mesh;                   // a vertex of its own for every corner, on its cell's texels
  unsigned width = 0, height = 0;  // texels
  std::vector<aiTexel> texels;     // the first row at the top, as Assimp's textures hold them
};

// `colours`: one for each vertex of `mesh`, linear as the host's material colours are; every
// triangle of `mesh` passes to `material`. Nothing when the cells would not fit the largest
// texture the renderer takes (8192 texels a side).
std::optional<ColourCells> colourCells(const HostMesh& mesh, std::span<const aiColor4D> colours, uint32_t material);

}  // namespace hostclient
