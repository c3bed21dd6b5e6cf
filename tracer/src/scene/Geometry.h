// Geometry "mesh": triangles with optional per-vertex normals, texture coordinates and colours.
// Commit copies the arrays into an immutable state that the group's BVH and shading share.
#pragma once

#include <vector>

#include "core/Object.h"

namespace tracer {

struct MeshState {
  // Embree reads 16 bytes per vertex, so positions carry one spare element at the end.
  std::vector<vec3f> positions;
  uint32_t vertexCount = 0;
  std::vector<vec3f> normals;     // empty or vertexCount
  std::vector<vec2f> texcoords;   // empty or vertexCount
  std::vector<vec4f> colors;      // empty or vertexCount
  std::vector<vec3ui> indices;    // all in range: bad triangles are made degenerate

  bool hasVertexAttributes() const {
    return !normals.empty() || !texcoords.empty() || !colors.empty();
  }
};

class Geometry : public Object {
 public:
  Geometry() : Object(OSP_GEOMETRY, "mesh") {}
  std::shared_ptr<const MeshState> state() const { return state_.get(); }

 protected:
  void onCommit(const Params& params) override;

 private:
  Published<MeshState> state_;
};

}  // namespace tracer
