// The kit's OpenGL side: compiled programs and uploaded cloud maps of one atmosphere. Made at
// the first draw, with the atmosphere's context current; every call needs that context current.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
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
  int pixelScale = 1;  // panorama pixels per drawn pixel, across and up: a reduced-size layer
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
  // A large panorama at a fraction of the cost. The dome and the clouds are smooth at the
  // scale of a pixel: they are drawn first, in bands, into a layer of their own reduced
  // `reduction` times (the clouds twice as much again); DrawPanoramaFromLayers then stretches
  // that over the panorama's rows in the scissor box and adds the sun, moon and stars drawn per
  // pixel under the clouds. The bound framebuffer, viewport and scissor are kept. False when
  // stopped by `keepGoing` between bands, or when a layer cannot be made.
  bool DrawPanoramaLayers(const SkyState& state, const SkyView& view,
                          const std::vector<std::unique_ptr<CloudLayer>>& layers, int reduction,
                          const std::function<bool()>& keepGoing);
  void DrawPanoramaFromLayers(const SkyState& state, const SkyView& view);
  // The rows [first, last) of the panorama that DrawPanoramaFromLayers draws per pixel; the
  // others are the sky layer stretched, which the caller may as well do itself from the layer
  // read back (four floats a pixel, bottom row first).
  std::vector<std::pair<int, int>> PanoramaDetailRows(const SkyState& state, const SkyView& view) const;
  bool ReadSkyLayer(std::vector<float>& texels, int& width, int& height) const;

 private:
  SkyRenderer() = default;
  // The layer's map as a texture: the one uploaded for the same map before, or a new one.
  GLuint CloudTexture(const CloudLayer& layer);
  // Keeps the textures of `layers`, and of the maps used most recently up to a bound: a sky
  // preset chosen again finds its textures there.
  void ForgetTexturesBeyondBound(const std::vector<std::unique_ptr<CloudLayer>>& layers);
  // Blends the layers' passes into the bound framebuffer; `ontoEmpty` gathers their coverage in
  // alpha (a transparent layer) instead of keeping the sky's opaque alpha.
  void BlendClouds(const SkyState& state, const SkyView& view,
                   const std::vector<std::unique_ptr<CloudLayer>>& layers, bool ontoEmpty);

  // The sky program's variants: which parts it draws is fixed when it is built.
  enum SkyVariant { kWhole, kWholeWithStars, kDomeOnly, kDiscsUnderClouds, kDiscsAndStarsUnderClouds, kSkyVariants };
  // Built at first use; 0 when it does not build.
  GLuint SkyProgram(SkyVariant variant);
  void DrawSkyPass(SkyVariant variant, const SkyState& state, const SkyView& view, const SkyDrawFlags& flags);

  // A reduced-size panorama drawn ahead of the full one.
  struct LayerTarget {
    int width = 0, height = 0;
    GLuint texture = 0, fbo = 0;
  };
  // Makes the target, or makes it again at a new size; false when it cannot be drawn into.
  static bool Prepare(LayerTarget& target, int width, int height);
  static void Release(LayerTarget& target);

  GLuint vertexArray_ = 0;
  GLuint detailNoise_ = 0;  // tiling 3-D value noise for cloud surfaces
  std::array<GLuint, kSkyVariants> skyPrograms_{};
  GLuint cumulusProgram_ = 0;
  GLuint cirrusProgram_ = 0;
  GLuint layerProgram_ = 0;
  struct UploadedMap {
    // Held, so that the map cannot go and another take its address while its texture is kept.
    std::shared_ptr<const CloudMap> map;
    GLuint texture;
    uint64_t lastUse;
  };
  std::vector<UploadedMap> maps_;
  uint64_t mapUses_ = 0;
  // The dome with its clouds, and the clouds alone (their coverage in alpha), of the panorama
  // last drawn in layers.
  LayerTarget skyLayer_, cloudLayer_;
};

}  // namespace SilverLining
