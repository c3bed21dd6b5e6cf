#include "OspExport.h"

namespace engine {

namespace {

OspRef copiedArray(const void* items, OSPDataType type, uint64_t count1, uint64_t count2) {
  const OspRef shared(ospNewSharedData(items, type, count1, 0, count2));
  OspRef copy(ospNewData(type, count1, count2));
  ospCopyData(shared, copy);
  return copy;  // the shared array goes here, before the caller's memory may change
}

}  // namespace

void SetCopiedArray(OSPObject object, const char* name, const void* items, OSPDataType type,
                    uint64_t count1, uint64_t count2) {
  if (count1 == 0 || count2 == 0) {
    ospRemoveParam(object, name);
    return;
  }
  const OspRef copy = copiedArray(items, type, count1, count2);
  const OSPData handle = copy.get();
  ospSetParam(object, name, OSP_DATA, &handle);
}

void SetObjectArray(OSPObject object, const char* name, OSPDataType type,
                    const std::vector<OspRef>& objects) {
  // OspRef is a bare handle in memory, so the list already is an array of handles.
  static_assert(sizeof(OspRef) == sizeof(OSPObject));
  SetCopiedArray(object, name, objects.data(), type, objects.size());
}

OspRef NewNeutralMaterial() {
  OspRef material(ospNewMaterial("principled"));
  ospCommit(material);
  return material;
}

}  // namespace engine
