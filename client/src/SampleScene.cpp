/*
 * Builds the built-in sample room. It holds four plain colour materials, an inward-facing room box
 * and three coloured boxes of growing height, one of which is placed twice. It also sets a lamp
 * near the ceiling, a sun setting and a camera. Sizes are in inches with Z up. Transforms are
 * column-major, with the translation in elements 12 to 14. importModel starts from this scene,
 * clears its materials, meshes and lights, and keeps the rest.
 */
#include "client/HostModel.h"

#include <cmath>

namespace hostclient {

// This is column-major: placedAt overwrites elements 12, 13 and 14 to move it.
std::array<float, 16> identityTransform() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

namespace {

// The colour goes into color2, with diffuse and opacity both 1; `id` becomes the material's
// materialId.
HostMaterial colour(const char* name, float r, float g, float b, uint64_t id) {
  HostMaterial material;
  material.name = name;
  material.record.index = -1;
  material.record.color2 = HXSIVector3Make(r, g, b);
  material.record.diffuse = 1;
  material.record.opacity = 1;
  material.record.materialId = id;
  return material;
}

// An axis-aligned box from `lo` to `hi` (inches), outward faces, one material slot.
void addBox(HostMesh& mesh, HXSIVector3 lo, HXSIVector3 hi, uint32_t material, bool inward = false) {
  // Row 0 is `lo` and row 1 is `hi`, picked per axis by the face's side or by the corner's 0/1
  // pattern.
  const float corner[2][3] = {{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
  // Each face: the axis it faces along, its side, and two in-plane axes.
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      // The two in-plane axes follow in cyclic order: axis 0 (X) gives u=Y and v=Z, and axis 2 (Z)
      // gives u=X and v=Y.
      int u = (axis + 1) % 3, v = (axis + 2) % 3;
      float normal[3] = {0, 0, 0};
      // `inward` reverses the normal so the room's faces point into the room.
      normal[axis] = (side ? 1.0f : -1.0f) * (inward ? -1.0f : 1.0f);
      auto base = mesh.vertexCount();
      // The corners go around the face as (u,v) = (lo,lo), (hi,lo), (hi,hi), (lo,hi), with texture
      // coordinates (0,0), (1,0), (1,1), (0,1). Both coordinate sets get the same values.
      for (int k = 0; k < 4; ++k) {
        float p[3];
        p[axis] = corner[side][axis];
        p[u] = corner[(k == 1 || k == 2) ? 1 : 0][u];
        p[v] = corner[(k >= 2) ? 1 : 0][v];
        float uv[2] = {float(k == 1 || k == 2), float(k >= 2)};
        mesh.vertices.insert(mesh.vertices.end(),
                             {p[0], p[1], p[2], normal[0], normal[1], normal[2], uv[0], uv[1], uv[0], uv[1]});
      }
      // Winding follows the normal: flip it for the faces that look the other way.
      bool flip = (side == 0) != inward;
      // The two triangles fan out from corner 0; swapping the last two corners reverses the
      // winding.
      uint32_t quad[2][3] = {{0, 1, 2}, {0, 2, 3}};
      for (auto& tri : quad) {
        if (flip) std::swap(tri[1], tri[2]);
        // `base` is the vertex count before this face's four vertices were added, so the indices
        // point at them. Each face is five words: three corners, the material slot and 0.
        mesh.faces.insert(mesh.faces.end(), {base + tri[0], base + tri[1], base + tri[2], material, 0});
      }
    }
  }
}

HostPlacement placedAt(float x, float y, float z, uint64_t id) {
  HostPlacement placement{identityTransform(), id};
  placement.objToWorld[12] = x, placement.objToWorld[13] = y, placement.objToWorld[14] = z;
  return placement;
}

}  // namespace

HostModel sampleScene() {
  HostModel model;
  model.name = "Sample room";
  model.materials = {colour("Walls", 0.8f, 0.8f, 0.75f, 1001), colour("Red", 0.8f, 0.1f, 0.1f, 1002),
                     colour("Green", 0.1f, 0.7f, 0.2f, 1003), colour("Blue", 0.1f, 0.2f, 0.8f, 1004)};

  HostMesh room;  // 20 x 16 x 10 feet, seen from inside
  // It uses material slot 0 and is seen from inside.
  addBox(room, HXSIVector3Make(-120, -96, 0), HXSIVector3Make(120, 96, 120), 0, true);
  room.placements.push_back(placedAt(0, 0, 0, 1));
  model.meshes.push_back(room);

  // One box mesh placed three times: the instances share the geometry.
  for (uint32_t slot = 1; slot <= 3; ++slot) {
    HostMesh box;
    // Box `slot` uses material `slot` and stands 24, 48 or 72 inches high. Its single placement is
    // at x = -60, 0 or 60, with ids 11, 12 and 13.
    addBox(box, HXSIVector3Make(-12, -12, 0), HXSIVector3Make(12, 12, 24.0f * slot), slot);
    box.placements.push_back(placedAt(-60.0f + 60.0f * float(slot - 1), 10, 0, 10 + slot));
    model.meshes.push_back(box);
  }
  // meshes[1] is the first box, so its geometry is also placed at (-60, -50) under id 20.
  model.meshes[1].placements.push_back(placedAt(-60, -50, 0, 20));

  HostLight lamp;
  lamp.color = HXSIVector3Make(1, 0.95f, 0.9f);
  lamp.position = HXSIVector3Make(0, 0, 110);
  model.lights.push_back(lamp);

  model.sun = {0, 35.68f, 139.69f, 2024, 6, 21, 12, 0, 0, 9};
  // The eye is inside the room, which spans -96 to 96 in Y. It looks along +Y, tilted slightly
  // down.
  model.camera.eye = HXSIVector3Make(0, -90, 60);
  model.camera.direction = HXSIVector3Make(0, 1, -0.2f);
  model.camera.up = HXSIVector3Make(0, 0, 1);
  // 60 degrees converted to radians, about 1.047.
  model.camera.fov = 60.0f * 3.14159265f / 180.0f;
  model.camera.target = HXSIVector3Make(0, 0, 30);
  return model;
}

}  // namespace hostclient
