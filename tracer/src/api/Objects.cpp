// Object, parameter and data entry points of the C API.
#include <cstring>

#include "camera/Camera.h"
#include "core/DataArray.h"
#include "fb/ImageOperation.h"
#include "lights/Light.h"
#include "materials/Material.h"
#include "render/Renderer.h"
#include "scene/World.h"
#include "texture/Texture2D.h"

namespace {

// A new object of a type registered in T's table, or null with a warning.
template <typename T>
T* newTyped(const char* what, const char* type) {
  if (!type || !T::isType(type)) {
    tracer::warn(std::string(what) + ": unknown type '" + (type ? type : "") + "'");
    return nullptr;
  }
  return new T(type);
}

// Whether type names the one type a factory knows; warns when not.
bool isOnlyType(const char* what, const char* type, const char* known) {
  if (type && std::strcmp(type, known) == 0) return true;
  tracer::warn(std::string(what) + ": unknown type '" + (type ? type : "") + "'");
  return false;
}

}  // namespace

extern "C" {

void ospRetain(OSPObject object) {
  if (object) object->retain();
}

void ospRelease(OSPObject object) {
  if (object) object->release();
}

void ospCommit(OSPObject object) {
  if (object) object->commit();
}

void ospSetParam(OSPObject object, const char* name, OSPDataType type, const void* value) {
  if (object) object->setParam(name, type, value);
}

void ospRemoveParam(OSPObject object, const char* name) {
  if (object) object->removeParam(name);
}

OSPData ospNewSharedData(const void* sharedData, OSPDataType type, uint64_t numItems1,
                         int64_t byteStride1, uint64_t numItems2, int64_t byteStride2,
                         uint64_t numItems3, int64_t byteStride3, OSPDeleterCallback deleter,
                         const void* userData) {
  const uint64_t numItems[3] = {numItems1, numItems2, numItems3};
  const int64_t strides[3] = {byteStride1, byteStride2, byteStride3};
  return tracer::DataArray::createShared(sharedData, type, numItems, strides, deleter, userData);
}

OSPData ospNewData(OSPDataType type, uint64_t numItems1, uint64_t numItems2, uint64_t numItems3) {
  const uint64_t numItems[3] = {numItems1, numItems2, numItems3};
  return tracer::DataArray::createOwned(type, numItems);
}

void ospCopyData(OSPData source, OSPData destination, uint64_t destinationIndex1,
                 uint64_t destinationIndex2, uint64_t destinationIndex3) {
  auto* from = dynamic_cast<tracer::DataArray*>(source);
  auto* to = dynamic_cast<tracer::DataArray*>(destination);
  const uint64_t index[3] = {destinationIndex1, destinationIndex2, destinationIndex3};
  if (!from || !to || !to->copyFrom(*from, index))
    tracer::warn("ospCopyData: arrays missing, of different types, shared, or too small");
}

OSPCamera ospNewCamera(const char* type) {
  return newTyped<tracer::CameraObject>("ospNewCamera", type);
}

OSPGeometry ospNewGeometry(const char* type) {
  return isOnlyType("ospNewGeometry", type, "mesh") ? new tracer::Geometry() : nullptr;
}

OSPGeometricModel ospNewGeometricModel(OSPGeometry geometry) {
  return new tracer::GeometricModel(geometry);
}

OSPGroup ospNewGroup() { return new tracer::Group(); }

OSPInstance ospNewInstance(OSPGroup group) { return new tracer::Instance(group); }

OSPWorld ospNewWorld() { return new tracer::World(); }

OSPLight ospNewLight(const char* type) {
  return newTyped<tracer::LightObject>("ospNewLight", type);
}

OSPMaterial ospNewMaterial(const char* materialType) {
  return newTyped<tracer::MaterialObject>("ospNewMaterial", materialType);
}

OSPTexture ospNewTexture(const char* type) {
  return isOnlyType("ospNewTexture", type, "texture2d") ? new tracer::Texture2D() : nullptr;
}

OSPRenderer ospNewRenderer(const char* type) {
  return isOnlyType("ospNewRenderer", type, "pathtracer") ? new tracer::Renderer() : nullptr;
}

OSPImageOperation ospNewImageOperation(const char* type) {
  auto* op = type ? tracer::ImageOperation::create(type) : nullptr;
  if (!op) tracer::warn(std::string("ospNewImageOperation: unknown type '") + (type ? type : "") + "'");
  return op;
}

void ospSetString(OSPObject object, const char* name, const char* value) {
  if (value) ospSetParam(object, name, OSP_STRING, value);
}

void ospSetObject(OSPObject object, const char* name, OSPObject value) {
  ospSetParam(object, name, OSP_OBJECT, &value);
}

void ospSetBool(OSPObject object, const char* name, int value) {
  const unsigned char flag = value != 0;
  ospSetParam(object, name, OSP_BOOL, &flag);
}

void ospSetFloat(OSPObject object, const char* name, float value) {
  ospSetParam(object, name, OSP_FLOAT, &value);
}

void ospSetInt(OSPObject object, const char* name, int value) {
  ospSetParam(object, name, OSP_INT, &value);
}

void ospSetUInt(OSPObject object, const char* name, uint32_t value) {
  ospSetParam(object, name, OSP_UINT, &value);
}

void ospSetVec2f(OSPObject object, const char* name, float x, float y) {
  const float v[2] = {x, y};
  ospSetParam(object, name, OSP_VEC2F, v);
}

void ospSetVec3f(OSPObject object, const char* name, float x, float y, float z) {
  const float v[3] = {x, y, z};
  ospSetParam(object, name, OSP_VEC3F, v);
}

void ospSetVec4f(OSPObject object, const char* name, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  ospSetParam(object, name, OSP_VEC4F, v);
}

void ospSetVec3i(OSPObject object, const char* name, int x, int y, int z) {
  const int v[3] = {x, y, z};
  ospSetParam(object, name, OSP_VEC3I, v);
}

void ospSetObjectAsData(OSPObject object, const char* name, OSPDataType type, OSPObject value) {
  OSPData data = ospNewSharedData(&value, type, 1);
  if (!data) return;
  ospSetParam(object, name, OSP_DATA, &data);
  ospRelease(data);
}

}  // extern "C"
