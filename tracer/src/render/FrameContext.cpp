/*
 * Captures a frame's inputs into a FrameContext. capture() takes the committed camera, renderer
 * and world, collects the lights and flat instance views, and lays out every model's materials in
 * one table. Each model gets a contiguous range starting at its materialBase, and the renderer's
 * list follows. Last, it marks the models whose materials let shadow rays through.
 */
#include "render/FrameContext.h"

#include <algorithm>

#include "scene/ShadowMask.h"

namespace tracer {
namespace {

// Compares each component exactly with a default-constructed affine3f, so a transform with any
// rounding error counts as not identity.
bool isIdentity(const affine3f& m) {
  const affine3f identity;
  const auto same = [](vec3f a, vec3f b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  return same(m.vx, identity.vx) && same(m.vy, identity.vy) && same(m.vz, identity.vz) &&
         same(m.p, identity.p);
}

}  // namespace

// Missing or uncommitted objects share the default material; committed states stay in keepAlive_
// so the raw pointers last the frame.
const Material* FrameContext::resolve(const MaterialObject* object) {
  auto state = object ? object->state() : nullptr;
  if (!state) return default_;
  keepAlive_.push_back(state);
  return state.get();
}

bool FrameContext::capture(const Renderer* rendererObject, const CameraObject* cameraObject,
                           const World* worldObject) {
  camera = cameraObject ? cameraObject->state() : nullptr;
  if (!camera) return false;
  renderer = rendererObject ? rendererObject->state() : std::make_shared<RendererState>();
  world = worldObject ? worldObject->state() : nullptr;
  if (!world) world = std::make_shared<WorldState>();
  // resolve() below falls back on default_, so default_ is set first.
  auto fallback = defaultMaterial();
  keepAlive_.push_back(fallback);
  default_ = fallback.get();

  for (const auto& light : world->lights) {
    if (auto state = light->state()) {
      backgroundHidden = backgroundHidden || (state->visible && state->surroundsScene);
      lights.push_back(std::move(state));
    }
  }
  instances.reserve(world->instances.size());
  for (const auto& entry : world->instances)
    instances.push_back({entry.state->transform, entry.state->normalTransform, entry.modelBase,
                         isIdentity(entry.state->transform)});
  // A one-instance world with an identity transform traces its group directly; instanceOf maps the
  // absent instance ID to entry 0.
  scene = world->scene();  // throws std::bad_alloc while it cannot be built
  if (world->instances.size() == 1 && isIdentity(world->instances[0].state->transform))
    scene = world->instances[0].state->group->scene();
  models.reserve(world->models.size());
  for (const ModelState* model : world->models) {
    models.push_back({model, model->mesh.get(), uint32_t(materials_.size()),
                      !model->mesh->hasVertexAttributes()});
    for (const auto& object : model->materials) materials_.push_back(resolve(object.get()));
  }
  rendererBase_ = uint32_t(materials_.size());
  for (const auto& object : renderer->materials) materials_.push_back(resolve(object.get()));

  const auto anySeeThrough = [this](uint32_t first, uint32_t end) {
    return std::any_of(materials_.begin() + first, materials_.begin() + end,
                       [](const Material* m) { return m->transmitsStraight(); });
  };
  const bool rendererListSeeThrough = anySeeThrough(rendererBase_, uint32_t(materials_.size()));
  for (size_t slot = 0; slot < models.size(); ++slot) {
    const ModelView& view = models[slot];
    // Each model's range ends where the next begins: models of 2 and 3 materials span [0,2) and
    // [2,5), and the last model's range ends at rendererBase_.
    const uint32_t end = slot + 1 < models.size() ? models[slot + 1].materialBase : rendererBase_;
    const bool seeThrough = view.model->rendererIndices ? rendererListSeeThrough
                                                        : anySeeThrough(view.materialBase, end);
    if (seeThrough) seeThroughMask |= shadowMaskBit(view.model);
  }
  return true;
}

}  // namespace tracer
