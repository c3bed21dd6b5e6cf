// The kit's OpenGL side: compiled programs and uploaded cloud maps of one atmosphere. Made at
// the first draw, with the atmosphere's context current; every call needs that context current.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "GL.h"
#include "SkyState.h"
#include "skykit/CloudLayer.h"

namespace SilverLining {

struct SkyDrawFlags {
  bool sky = true;
  bool stars = true;
  bool sunAndMoon = true;
  bool clearDepth = true;
};

// What a drawing looks through: the camera and projection matrices, or an equirectangular
// panorama covering the framebuffer; and what the drawn colours become.
struct SkyView {
  Eigen::Matrix4d camera = Eigen::Matrix4d::Identity();
  Eigen::Matrix4d projection = Eigen::Matrix4d::Identity();
  bool panoramic = false;
  int panoramaWidth = 1, panoramaHeight = 1;
  Eigen::Matrix3d panoramaToKit = Eigen::Matrix3d::Identity();  // (right, forward, up) to kit
  bool hdr = false;          // unclamped colours
  double outputScale = 1.0;  // every drawn colour times this
};

class SkyRenderer {
 public:
  // Null when the programs do not build (the reason is printed).
  static std::unique_ptr<SkyRenderer> Create();
  ~SkyRenderer();
  SkyRenderer(const SkyRenderer&) = delete;
  SkyRenderer& operator=(const SkyRenderer&) = delete;

  void DrawSky(const SkyState& state, const SkyView& view, const SkyDrawFlags& flags);
  void DrawClouds(const SkyState& state, const SkyView& view, const std::vector<std::unique_ptr<CloudLayer>>& layers);

 private:
  SkyRenderer() = default;
  // The layer's map as a texture, uploaded again when the layer was re-seeded.
  GLuint CloudTexture(const CloudLayer& layer);
  void ForgetTexturesExcept(const std::vector<std::unique_ptr<CloudLayer>>& layers);

  GLuint vertexArray_ = 0;
  GLuint detailNoise_ = 0;  // tiling 3-D value noise for cloud surfaces
  GLuint skyProgram_ = 0;
  GLuint cumulusProgram_ = 0;
  GLuint cirrusProgram_ = 0;
  struct UploadedMap {
    uint64_t layerId;
    uint64_t generation;
    GLuint texture;
  };
  std::vector<UploadedMap> maps_;
};

}  // namespace SilverLining
