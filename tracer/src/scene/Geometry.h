// Geometry "mesh": triangles with optional per-vertex normals, texture coordinates and colours.
// Commit takes the arrays into an immutable state that the group's BVH and shading share. An
// owned data array is held, not copied: the parameters, the state and Embree read one copy.
#pragma once

#include "core/Object.h"
#include "core/SharedItems.h"

namespace tracer {

struct MeshState {
  SharedItems<vec3f> positions;  // vertexCount, with the slack Embree reads past the end
  uint32_t vertexCount = 0;
  SharedItems<vec3f> normals;     // empty or vertexCount
  SharedItems<vec2f> texcoords;   // empty or vertexCount
  SharedItems<vec4f> colors;      // empty or vertexCount
  SharedItems<vec3ui> indices;    // all in range: bad triangles are made degenerate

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
