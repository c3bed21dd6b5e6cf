// Library life and factories: what exists, what is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tracer/testkit/TestScene.h"
#include "tracer/inspect.h"

using namespace tracer_test;

// Initialises the library, makes a "default" device current and reads it back, then releases the
// test's reference to it; a known module loads, an unknown module name reports an error, and
// asking for a "gpu" device gives null.
TEST(Library, InitDeviceAndModules) {
  EXPECT_EQ(ospInit(), OSP_NO_ERROR);
  OSPDevice device = ospNewDevice("default");
  ASSERT_NE(device, nullptr);
  ospSetCurrentDevice(device);
  EXPECT_EQ(ospGetCurrentDevice(), device);
  ospDeviceRelease(device);
  EXPECT_EQ(ospLoadModule("denoiser"), OSP_NO_ERROR);
  EXPECT_NE(ospLoadModule("no_such_module"), OSP_NO_ERROR);
  EXPECT_EQ(ospNewDevice("gpu"), nullptr);
}

// Each case pairs a factory with a type name and whether that factory should make it; a refused
// name must give null rather than a placeholder object.
TEST(Library, FactoriesKnowTheirTypesAndRefuseOthers) {
  struct Case {
    // Every ospNew* factory used below fits this one pointer type, which takes only the type name.
    OSPObject (*make)(const char*);
    const char* type;
    bool exists;
  };
  const Case cases[] = {
      {ospNewCamera, "perspective", true},   {ospNewCamera, "panoramic", true},
      {ospNewCamera, "orthographic", false}, {ospNewGeometry, "mesh", true},
      {ospNewGeometry, "sphere", false},     {ospNewLight, "hdri", true},
      {ospNewLight, "distant", true},        {ospNewLight, "quad", false},
      {ospNewLight, "sphere", true},         {ospNewLight, "spot", true},
      {ospNewMaterial, "principled", true},  {ospNewMaterial, "obj2", false},
      {ospNewTexture, "texture2d", true},    {ospNewTexture, "volume", false},
      {ospNewRenderer, "pathtracer", true},  {ospNewRenderer, "scivis", false},
      {ospNewImageOperation, "tonemapper", true}, {ospNewImageOperation, "denoiser", true},
      {ospNewImageOperation, "blur", false},
  };
  // The live count taken before the loop must be unchanged after it: each Handle lets go of its
  // object at the end of its iteration, and a refused name must leave nothing behind.
  const int before = tracer::inspect::liveObjectCount();
  for (const Case& c : cases) {
    Handle object(c.make(c.type));
    EXPECT_EQ(object.get() != nullptr, c.exists) << c.type;
    if (c.exists) {
      // A made object reports exactly the type name it was asked for.
      EXPECT_EQ(tracer::inspect::objectType(object), c.type);
    }
  }
  EXPECT_EQ(tracer::inspect::liveObjectCount(), before);
}

// A zero width, a negative height, a size of 2^40 pixels (16 TiB at four floats each) and a buffer
// without a pixel format are all refused with null.
TEST(Library, RefusesUnusableFrameBuffers) {
  EXPECT_EQ(ospNewFrameBuffer(0, 10, OSP_FB_RGBA32F), nullptr);
  EXPECT_EQ(ospNewFrameBuffer(10, -1, OSP_FB_RGBA32F), nullptr);
  EXPECT_EQ(ospNewFrameBuffer(1 << 20, 1 << 20, OSP_FB_RGBA32F), nullptr);
  EXPECT_EQ(ospNewFrameBuffer(4, 4, OSP_FB_NONE), nullptr);
}

// Every channel of a new buffer, over more pixels than one of its fill tasks takes: nothing
// accumulated yet, and no depth.
TEST(Library, NewFrameBuffersAreBlankInEveryChannel) {
  constexpr int kWidth = 130, kHeight = 70;
  constexpr size_t kPixels = size_t(kWidth) * kHeight;
  constexpr uint32_t kAll =
      OSP_FB_COLOR | OSP_FB_DEPTH | OSP_FB_ACCUM | OSP_FB_VARIANCE | OSP_FB_NORMAL | OSP_FB_ALBEDO;
  Handle floats(ospNewFrameBuffer(kWidth, kHeight, OSP_FB_RGBA32F, kAll));
  struct Case {
    OSPFrameBufferChannel channel;
    size_t perPixel;
    float value;
  };
  // Depth starts at infinity, meaning no hit yet, and every other channel starts at zero; normal
  // and albedo hold three floats per pixel, the others four.
  for (const Case& c : {Case{OSP_FB_COLOR, 4, 0.f}, Case{OSP_FB_ACCUM, 4, 0.f}, Case{OSP_FB_VARIANCE, 4, 0.f},
                        Case{OSP_FB_DEPTH, 1, INFINITY}, Case{OSP_FB_NORMAL, 3, 0.f}, Case{OSP_FB_ALBEDO, 3, 0.f}}) {
    const auto* items = static_cast<const float*>(ospMapFrameBuffer(floats, c.channel));
    ASSERT_NE(items, nullptr) << "channel " << c.channel;
    size_t differing = 0;
    // Counting mismatches instead of asserting each item gives one failure line per channel rather
    // than thousands.
    for (size_t i = 0; i < kPixels * c.perPixel; ++i) differing += items[i] != c.value;
    EXPECT_EQ(differing, 0u) << "channel " << c.channel;
    ospUnmapFrameBuffer(items, floats);
  }
  // Memory just freed full of bright bytes, which the new buffer's colour will likely reuse.
  {
    // 4 x 9100 = 36400 bytes, the same size as the sRGBA colour buffer made next, so the allocator
    // may hand this block back to it.
    std::vector<uint8_t> bright(4 * kPixels, 0xff);
    const uint8_t* volatile seen = bright.data();  // the fill must happen
    (void)seen;
  }
  Handle bytes(ospNewFrameBuffer(kWidth, kHeight, OSP_FB_SRGBA, OSP_FB_COLOR));
  const auto* colour = static_cast<const uint8_t*>(ospMapFrameBuffer(bytes, OSP_FB_COLOR));
  ASSERT_NE(colour, nullptr);
  // Every byte, alpha included, must be zero.
  EXPECT_EQ(std::count(colour, colour + 4 * kPixels, 0), std::ptrdiff_t(4 * kPixels));
  ospUnmapFrameBuffer(colour, bytes);
}
