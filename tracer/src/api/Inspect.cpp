// Test-only read-back of committed parameters and data arrays.
#include "tracer/inspect.h"

#include <algorithm>

#include "core/DataArray.h"

namespace tracer::inspect {

std::string objectType(OSPObject object) { return object ? object->typeName() : std::string(); }

std::optional<Param> committedParam(OSPObject object, const char* name) {
  if (!object || !name) return std::nullopt;
  const Params params = object->committedParams();
  const tracer::Param* p = params.find(name);
  if (!p) return std::nullopt;
  Param out;
  out.type = p->type;
  out.bytes = p->bytes;
  out.object = p->object.get();
  return out;
}

std::vector<std::string> committedParamNames(OSPObject object) {
  std::vector<std::string> names;
  if (!object) return names;
  for (const auto& [name, param] : object->committedParams().items) names.push_back(name);
  return names;  // std::map keeps them sorted
}

DataView dataView(OSPData data) {
  DataView view;
  const auto* array = dynamic_cast<const DataArray*>(data);
  if (!array) return view;
  view.type = array->elementType();
  for (int d = 0; d < 3; ++d) view.numItems[d] = array->numItems(d);
  view.items = array->packedItems();
  return view;
}

int referenceCount(OSPObject object) { return object ? object->referenceCount() : 0; }

int liveObjectCount() { return liveObjects(); }

}  // namespace tracer::inspect
