// Mask bits that let shadow rays skip geometry. Every Embree geometry carries one of 32 bits,
// picked by its model, and every instance the bits of its group's models. A frame works out
// which bits hold a model with a see-through material: shadow rays ask the other bits, all
// opaque, whether anything blocks them, and only the rays they let pass follow the
// see-through bits surface by surface.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/GeometricModel.h"

namespace tracer {

inline uint32_t shadowMaskBit(const ModelState* model) {
  const uint64_t hash = uint64_t(reinterpret_cast<uintptr_t>(model)) * 0x9E3779B97F4A7C15ull;
  return 1u << (hash >> 59);
}

inline uint32_t shadowMaskOf(const std::vector<std::shared_ptr<const ModelState>>& models) {
  uint32_t mask = 0;
  for (const auto& model : models) mask |= shadowMaskBit(model.get());
  return mask;
}

}  // namespace tracer
