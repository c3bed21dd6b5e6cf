// Parameters take effect at commit; removed ones fall back to their defaults there.
#include <gtest/gtest.h>

#include "tracer/testkit/TestScene.h"
#include "tracer/inspect.h"

using namespace tracer_test;
using tracer::inspect::committedParam;

TEST(Params, ReadBackShowsOnlyCommittedValues) {
  Handle renderer(ospNewRenderer("pathtracer"));
  ospSetInt(renderer, "lightSamples", 5);
  ospSetVec4f(renderer, "backgroundColor", 0.f, 0.f, 0.f, 1.f);
  ospSetString(renderer, "name", "main");
  // A value that has only been set is pending, so before the first commit the read-back finds
  // nothing.
  EXPECT_FALSE(committedParam(renderer, "lightSamples"));
  ospCommit(renderer);

  const auto samples = committedParam(renderer, "lightSamples");
  ASSERT_TRUE(samples);
  EXPECT_EQ(samples->type, OSP_INT);
  EXPECT_EQ(samples->as<int>(), 5);
  EXPECT_EQ(committedParam(renderer, "name")->asString(), "main");
  EXPECT_EQ(committedParam(renderer, "backgroundColor")->type, OSP_VEC4F);
  // The names come back in alphabetical order, not in the order they were set (lightSamples was
  // set first).
  EXPECT_EQ(tracer::inspect::committedParamNames(renderer),
            (std::vector<std::string>{"backgroundColor", "lightSamples", "name"}));

  ospSetInt(renderer, "lightSamples", 7);  // not yet committed
  EXPECT_EQ(committedParam(renderer, "lightSamples")->as<int>(), 5);
  // The removal follows a still-pending set of 7, so at the next commit both the pending 7 and the
  // committed 5 go.
  ospRemoveParam(renderer, "lightSamples");
  ospCommit(renderer);
  EXPECT_FALSE(committedParam(renderer, "lightSamples"));
  // The parameters left alone stay, through that commit and through one with no change.
  for (int commit = 0; commit < 2; ++commit) {
    EXPECT_EQ(tracer::inspect::committedParamNames(renderer), (std::vector<std::string>{"backgroundColor", "name"}));
    ospCommit(renderer);
  }
  // Setting a removed name again and committing brings it back under its old name.
  ospSetInt(renderer, "lightSamples", 3);
  ospCommit(renderer);
  EXPECT_EQ(tracer::inspect::committedParamNames(renderer),
            (std::vector<std::string>{"backgroundColor", "lightSamples", "name"}));
}

TEST(Params, BoolAndObjectParametersReadBack) {
  Handle light(ospNewLight("distant"));
  Handle material(newDiffuse(1, 1, 1));
  ospSetBool(light, "visible", 256);  // any non-zero value is true
  ospSetObject(light, "attached", material);
  ospCommit(light);
  EXPECT_TRUE(committedParam(light, "visible")->as<bool>());
  // The committed object reads back as the very handle that was set.
  EXPECT_EQ(committedParam(light, "attached")->object, material.get());
}

// A removed parameter must stop affecting rendering after the next commit.
TEST(Params, RemovedBackgroundColourFallsBackToDefault) {
  Handle camera(newPerspective({0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 60.f, 1.f));
  Handle world(newWorld({}, {}));
  Handle renderer(newRenderer());
  Handle fb(ospNewFrameBuffer(2, 2, OSP_FB_RGBA32F, OSP_FB_COLOR));

  ospSetVec4f(renderer, "backgroundColor", 0.25f, 0.5f, 0.75f, 1.f);
  ospCommit(renderer);
  ospRenderFrameBlocking(fb, renderer, camera, world);
  const float* color = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_COLOR));
  EXPECT_FLOAT_EQ(color[0], 0.25f);
  EXPECT_FLOAT_EQ(color[2], 0.75f);

  ospRemoveParam(renderer, "backgroundColor");
  // The removal is still pending, so this render uses the committed colour. The next check reads
  // it through the pointer mapped before.
  ospRenderFrameBlocking(fb, renderer, camera, world);
  EXPECT_FLOAT_EQ(color[0], 0.25f);  // not committed yet: still the old colour
  ospCommit(renderer);
  ospRenderFrameBlocking(fb, renderer, camera, world);
  // The buffer is mapped again to read the frame rendered after the commit.
  color = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_COLOR));
  // With the parameter gone, the background falls back to zero in red and alpha, unlike the 0.25
  // and 1 set earlier.
  EXPECT_FLOAT_EQ(color[0], 0.f);
  EXPECT_FLOAT_EQ(color[3], 0.f);
}
