#include "scene/Geometry.h"

#include <vector>

#include "core/DataArray.h"

namespace tracer {
namespace {
// A per-vertex array is used only when it matches the positions one to one.
const DataArray* perVertex(const Params& params, const char* name, OSPDataType type, uint32_t vertexCount) {
  const DataArray* data = params.getData(name);
  if (!data) return nullptr;
  if (data->elementType() != type || data->size() != vertexCount) {
    warn(std::string("mesh: '") + name + "' does not match vertex.position; ignored");
    return nullptr;
  }
  return data;
}

template <typename T>
SharedItems<T> perVertexItems(const Params& params, const char* name, OSPDataType type, uint32_t vertexCount) {
  const DataArray* data = perVertex(params, name, type, vertexCount);
  return data ? data->items<T>() : SharedItems<T>();
}

// Colours come as RGB or RGBA; shading reads RGBA, so RGB ones get a converted array.
SharedItems<vec4f> colorItems(const Params& params, uint32_t vertexCount) {
  const DataArray* colors = params.getData("vertex.color");
  if (!colors || colors->elementType() != OSP_VEC3F)
    return perVertexItems<vec4f>(params, "vertex.color", OSP_VEC4F, vertexCount);
  std::vector<vec4f> rgba;
  for (const vec3f& c : perVertexItems<vec3f>(params, "vertex.color", OSP_VEC3F, vertexCount))
    rgba.push_back({c.x, c.y, c.z, 1.f});
  return SharedItems<vec4f>::copyOf(rgba.data(), rgba.size());
}

// Out-of-range triangles stay in place as degenerate ones so that primitive indices still
// match the application's arrays (per-primitive materials, picking). Only then does the state
// need indices of its own.
SharedItems<vec3ui> checkedIndices(SharedItems<vec3ui> indices, uint32_t vertexCount) {
  const auto outOfRange = [vertexCount](const vec3ui& t) {
    return t.x >= vertexCount || t.y >= vertexCount || t.z >= vertexCount;
  };
  bool anyBad = false;
  for (const vec3ui& t : indices) anyBad = anyBad || outOfRange(t);
  if (!anyBad) return indices;
  warn("mesh: triangles with vertex indices out of range are ignored");
  std::vector<vec3ui> fixed(indices.begin(), indices.end());
  for (vec3ui& t : fixed)
    if (outOfRange(t)) t = {0, 0, 0};
  return SharedItems<vec3ui>::copyOf(fixed.data(), fixed.size());
}
}  // namespace

void Geometry::onCommit(const Params& params) {
  auto mesh = std::make_shared<MeshState>();
  if (const DataArray* positions = params.getData("vertex.position");
      positions && positions->elementType() == OSP_VEC3F && positions->size() < UINT32_MAX) {
    mesh->positions = positions->items<vec3f>();
  }
  mesh->vertexCount = uint32_t(mesh->positions.size());
  mesh->normals = perVertexItems<vec3f>(params, "vertex.normal", OSP_VEC3F, mesh->vertexCount);
  mesh->texcoords = perVertexItems<vec2f>(params, "vertex.texcoord", OSP_VEC2F, mesh->vertexCount);
  mesh->colors = colorItems(params, mesh->vertexCount);
  if (const DataArray* index = params.getData("index")) {
    if (index->elementType() == OSP_VEC3UI) {
      mesh->indices = checkedIndices(index->items<vec3ui>(), mesh->vertexCount);
    } else {
      warn("mesh: 'index' must be vec3ui; ignored");
    }
  }
  state_.set(std::move(mesh));
}

}  // namespace tracer
