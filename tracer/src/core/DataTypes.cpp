#include "core/DataTypes.h"

#include <cstdint>

namespace tracer {

bool isObjectType(OSPDataType type) {
  return type == OSP_DEVICE || (type >= OSP_OBJECT && type <= OSP_WORLD);
}

size_t sizeOfType(OSPDataType type) {
  if (isObjectType(type)) return sizeof(OSPObject);
  switch (type) {
    case OSP_VOID_PTR: return sizeof(void*);
    case OSP_BOOL: return 1;
    case OSP_CHAR:
    case OSP_UCHAR: return 1;
    case OSP_VEC2UC: return 2;
    case OSP_VEC3UC: return 3;
    case OSP_VEC4UC: return 4;
    case OSP_INT:
    case OSP_UINT:
    case OSP_FLOAT: return 4;
    case OSP_VEC2I:
    case OSP_VEC2UI:
    case OSP_VEC2F: return 8;
    case OSP_VEC3I:
    case OSP_VEC3UI:
    case OSP_VEC3F: return 12;
    case OSP_VEC4I:
    case OSP_VEC4UI:
    case OSP_VEC4F: return 16;
    case OSP_LONG:
    case OSP_ULONG:
    case OSP_DOUBLE: return 8;
    case OSP_BOX1F: return 8;
    case OSP_LINEAR3F: return 36;
    case OSP_AFFINE3F: return 48;
    default: return 0;
  }
}

}  // namespace tracer
