// Sizes and classes of the OSPDataType element types.
#pragma once

#include <cstddef>

#include "tracer/osp.h"

namespace tracer {

// Bytes of one element, 0 for a type this library does not store.
size_t sizeOfType(OSPDataType type);
// Object handles: OSP_OBJECT and every specific object type.
bool isObjectType(OSPDataType type);

}  // namespace tracer
