#include "scene/Geometry.h"

#include "core/DataArray.h"

namespace tracer {
namespace {
// A per-vertex array is used only when it matches the positions one to one.
template <typename T>
std::vector<T> perVertex(const Params& params, const char* name, OSPDataType type,
                         uint32_t vertexCount) {
  const DataArray* data = params.getData(name);
  if (!data) return {};
  if (data->elementType() != type || data->size() != vertexCount) {
    warn(std::string("mesh: '") + name + "' does not match vertex.position; ignored");
    return {};
  }
  return data->toVector<T>();
}
}  // namespace

void Geometry::onCommit(const Params& params) {
  auto mesh = std::make_shared<MeshState>();
  if (const DataArray* positions = params.getData("vertex.position");
      positions && positions->elementType() == OSP_VEC3F && positions->size() < UINT32_MAX) {
    mesh->positions = positions->toVector<vec3f>();
  }
  mesh->vertexCount = uint32_t(mesh->positions.size());
  mesh->positions.push_back({});
  mesh->normals = perVertex<vec3f>(params, "vertex.normal", OSP_VEC3F, mesh->vertexCount);
  mesh->texcoords = perVertex<vec2f>(params, "vertex.texcoord", OSP_VEC2F, mesh->vertexCount);
  if (const DataArray* colors = params.getData("vertex.color");
      colors && colors->elementType() == OSP_VEC3F) {
    for (const vec3f& c : perVertex<vec3f>(params, "vertex.color", OSP_VEC3F, mesh->vertexCount))
      mesh->colors.push_back({c.x, c.y, c.z, 1.f});
  } else {
    mesh->colors = perVertex<vec4f>(params, "vertex.color", OSP_VEC4F, mesh->vertexCount);
  }
  if (const DataArray* index = params.getData("index")) {
    if (index->elementType() == OSP_VEC3UI) {
      mesh->indices = index->toVector<vec3ui>();
    } else {
      warn("mesh: 'index' must be vec3ui; ignored");
    }
  }
  // Out-of-range triangles stay in place as degenerate ones so that primitive indices still
  // match the application's arrays (per-primitive materials, picking).
  bool anyBad = false;
  for (vec3ui& t : mesh->indices) {
    if (t.x >= mesh->vertexCount || t.y >= mesh->vertexCount || t.z >= mesh->vertexCount) {
      t = {0, 0, 0};
      anyBad = true;
    }
  }
  if (anyBad) warn("mesh: triangles with vertex indices out of range are ignored");
  state_.set(std::move(mesh));
}

}  // namespace tracer
