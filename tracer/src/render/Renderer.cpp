/*
 * Builds a fresh RendererState from defaults on each commit, so any parameter left out reverts to
 * its default, and publishes it in one step.
 */
#include "render/Renderer.h"

#include "core/DataArray.h"

namespace tracer {

Renderer::Renderer() : Object(OSP_RENDERER, "pathtracer") {
  state_.set(std::make_shared<RendererState>());
}

void Renderer::onCommit(const Params& params) {
  auto state = std::make_shared<RendererState>();
  const RendererState defaults;
  state->lightSamples = params.getInt("lightSamples", defaults.lightSamples);
  // Negative values become 0. maxPathLength is held to 0..1000, so 5000 gives 1000.
  state->roulettePathLength =
      std::max(0, params.getInt("roulettePathLength", defaults.roulettePathLength));
  state->maxPathLength = std::clamp(params.getInt("maxPathLength", defaults.maxPathLength), 0, 1000);
  state->pixelFilter = params.getUInt("pixelFilter", defaults.pixelFilter);
  // A colour given as vec3f is opaque.
  state->backgroundColor = params.has("backgroundColor")
                               ? params.getVec4f("backgroundColor", {0, 0, 0, 1})
                               : defaults.backgroundColor;
  state->mipMapBias = params.getFloat("mipMapBias", defaults.mipMapBias);
  state->primaryOnly = params.getBool("primaryOnly", false);
  // Each element of an object array keeps its position, and any non-material becomes null, so uint
  // material indices still line up. A single material object gives a list of one.
  if (const DataArray* list = params.getData("material"); list && list->holdsObjects()) {
    state->materials.reserve(list->size());
    for (uint64_t i = 0; i < list->size(); ++i)
      state->materials.emplace_back(dynamic_cast<MaterialObject*>(list->objectAt(i)));
  } else if (auto* single = params.get<MaterialObject>("material")) {
    state->materials.emplace_back(single);
  }
  state_.set(std::move(state));
}

}  // namespace tracer
