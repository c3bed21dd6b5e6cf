// Library life and factories: what exists, what is refused.
#include <gtest/gtest.h>

#include "tracer/testkit/TestScene.h"
#include "tracer/inspect.h"

using namespace tracer_test;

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

TEST(Library, FactoriesKnowTheirTypesAndRefuseOthers) {
  struct Case {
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
  const int before = tracer::inspect::liveObjectCount();
  for (const Case& c : cases) {
    Handle object(c.make(c.type));
    EXPECT_EQ(object.get() != nullptr, c.exists) << c.type;
    if (c.exists) {
      EXPECT_EQ(tracer::inspect::objectType(object), c.type);
    }
  }
  EXPECT_EQ(tracer::inspect::liveObjectCount(), before);
}

TEST(Library, RefusesUnusableFrameBuffers) {
  EXPECT_EQ(ospNewFrameBuffer(0, 10, OSP_FB_RGBA32F), nullptr);
  EXPECT_EQ(ospNewFrameBuffer(10, -1, OSP_FB_RGBA32F), nullptr);
  EXPECT_EQ(ospNewFrameBuffer(1 << 20, 1 << 20, OSP_FB_RGBA32F), nullptr);
  EXPECT_EQ(ospNewFrameBuffer(4, 4, OSP_FB_NONE), nullptr);
}
