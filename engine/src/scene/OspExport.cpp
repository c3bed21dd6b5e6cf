#include "OspExport.h"

namespace engine {

namespace {

void setCopy(OSPObject object, const char* name, const void* items, OSPDataType type,
             uint64_t count1, int64_t byteStride1, uint64_t count2) {
  if (count1 == 0 || count2 == 0) {
    ospRemoveParam(object, name);
    return;
  }
  // The shared array goes at the end of this call, before the caller's memory may change.
  const OspRef shared(ospNewSharedData(items, type, count1, byteStride1, count2));
  const OspRef copy(ospNewData(type, count1, count2));
  ospCopyData(shared, copy);
  const OSPData handle = copy.get();
  ospSetParam(object, name, OSP_DATA, &handle);
}

}  // namespace

void SetCopiedArray(OSPObject object, const char* name, const void* items, OSPDataType type,
                    uint64_t count1, uint64_t count2) {
  setCopy(object, name, items, type, count1, 0, count2);
}

void SetCopiedStridedArray(OSPObject object, const char* name, const void* items, OSPDataType type,
                           uint64_t count, int64_t byteStride) {
  setCopy(object, name, items, type, count, byteStride, 1);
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
