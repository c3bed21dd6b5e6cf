// A frame buffer runs its image operations in list order: two tone mappers whose curves do not
// commute give the colour of applying them one after the other, first to last, to the mean.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tracer/testkit/TestScene.h"
#include "imageops/ImageOperations.h"

using namespace tracer_test;

namespace {

constexpr int kPixels = FloorScene::kSize * FloorScene::kSize;

struct ToneMapper {
  tracer::imageops::ToneMapperParams params;
  Handle object;
};

ToneMapper makeToneMapper(float exposure, float contrast, bool acesColor) {
  ToneMapper t;
  t.params.exposure = exposure;
  t.params.contrast = contrast;
  t.params.acesColor = acesColor;
  t.object = Handle(ospNewImageOperation("tonemapper"));
  ospSetFloat(t.object, "exposure", exposure);
  ospSetFloat(t.object, "contrast", contrast);
  ospSetBool(t.object, "acesColor", acesColor);
  ospCommit(t.object);
  return t;
}

// The accumulated mean with the operations applied by hand, in the order given.
std::vector<float> toneMappedInOrder(const FloorScene& scene,
                                     const std::vector<const ToneMapper*>& order) {
  const float* accum = scene.map(OSP_FB_ACCUM);
  std::vector<float> color(accum, accum + 4 * kPixels);
  tracer::imageops::FrameView view;
  view.width = view.height = FloorScene::kSize;
  view.color = color.data();
  view.sampleCount = 1;
  for (const ToneMapper* t : order) tracer::imageops::applyToneMapper(t->params, view);
  return color;
}

float largestDifference(const float* a, const std::vector<float>& b) {
  float largest = 0.f;
  for (size_t i = 0; i < b.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

}  // namespace

TEST(ImageOperationOrder, ColourIsTheListAppliedFirstToLast) {
  const ToneMapper bright = makeToneMapper(4.f, 1.2f, true);
  const ToneMapper dim = makeToneMapper(0.5f, 2.5f, false);
  Handle sky(newUniformHdri(1.f));
  FloorScene scene(0.5f, {sky}, OSP_FB_COLOR | OSP_FB_ACCUM);

  const std::vector<std::vector<const ToneMapper*>> orders = {{&bright, &dim},
                                                                   {&dim, &bright}};
  for (const auto& order : orders) {
    const std::vector<OSPImageOperation> list = {order[0]->object, order[1]->object};
    setCopiedArray(scene.fb, "imageOperation", OSP_IMAGE_OPERATION, list, list.size());
    ospCommit(scene.fb);
    renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 2);
    const float* color = scene.map(OSP_FB_COLOR);

    const std::vector<float> inOrder = toneMappedInOrder(scene, order);
    const std::vector<float> reversed = toneMappedInOrder(scene, {order[1], order[0]});
    EXPECT_LT(largestDifference(color, inOrder), 1e-6f) << "first " << order[0]->params.exposure;
    // The two curves really do not commute, so the first check tells the orders apart.
    EXPECT_GT(largestDifference(color, reversed), 0.05f) << "first " << order[0]->params.exposure;
  }
}
