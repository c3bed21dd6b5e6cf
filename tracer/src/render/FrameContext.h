// Everything one frame reads, captured when the frame starts: the committed states of the
// camera, renderer, world and lights, and every material the world can reach resolved to its
// committed BSDF. Commits made while the frame runs touch none of it.
#pragma once

#include <vector>

#include "camera/Camera.h"
#include "render/Renderer.h"
#include "scene/World.h"

namespace tracer {

struct FrameContext {
  // False when there is nothing to render with (no committed camera).
  bool capture(const Renderer* renderer, const CameraObject* camera, const World* world);

  // Flat views of the world for the hot loop: no shared pointers to follow per hit.
  struct InstanceView {
    affine3f transform;
    affine3f normalTransform;
    uint32_t modelBase;  // world model slot of the group's geometry ID 0
    bool identity;       // the transform changes nothing: hits skip the normal transform

    vec3f normalToWorld(vec3f n) const { return identity ? n : normalTransform.xfmVector(n); }
  };
  struct ModelView {
    const ModelState* model;
    const MeshState* mesh;
    uint32_t materialBase;  // first of the model's materials in the frame's table
    bool plain;             // the mesh has no vertex attributes: a hit reads only its face
  };

  const Material& material(const ModelView& view, uint32_t primID) const {
    const uint32_t k = view.model->materialSlot(primID);
    if (k == ModelState::kNoMaterial) return *default_;
    if (view.model->rendererIndices) {
      return k < materials_.size() - rendererBase_ ? *materials_[rendererBase_ + k] : *default_;
    }
    return *materials_[view.materialBase + k];
  }

  // What the kernels trace. A world of one instance that leaves its group where it is traces
  // the group's BVH directly: Embree then skips the instance level on every ray, and hits
  // carry no instance ID (see instanceOf).
  RTCScene scene = nullptr;
  const InstanceView& instanceOf(uint32_t instID) const {
    return instances[instID == RTC_INVALID_GEOMETRY_ID ? 0 : instID];
  }

  std::vector<InstanceView> instances;  // by Embree instance ID
  std::vector<ModelView> models;        // by world model slot
  std::shared_ptr<const Camera> camera;
  std::shared_ptr<const RendererState> renderer;
  std::shared_ptr<const WorldState> world;
  std::vector<std::shared_ptr<const Light>> lights;
  bool backgroundHidden = false;  // a visible environment light covers the background colour
  // Shadow-ray mask bits of the models with a material that lets shadow rays through (thin
  // glass, transparent luminous panels); zero when no model has one.
  uint32_t seeThroughMask = 0;

 private:
  const Material* resolve(const MaterialObject* object);

  std::vector<std::shared_ptr<const Material>> keepAlive_;
  std::vector<const Material*> materials_;  // model materials, then the renderer's list
  uint32_t rendererBase_ = 0;
  const Material* default_ = nullptr;
};

}  // namespace tracer
