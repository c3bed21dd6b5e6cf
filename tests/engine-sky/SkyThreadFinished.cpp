// A test program that closes windows whose skies are still being drawn finishes the sky
// thread's work before it exits, as the application does.
#include <gtest/gtest.h>

#include "engine/RaytraceImpl.h"

namespace {

class SkyThreadFinished : public ::testing::Environment {
 public:
  void TearDown() override { engine::RaytraceImpl::FinishSkyThread(); }
};

const ::testing::Environment* const finished = ::testing::AddGlobalTestEnvironment(new SkyThreadFinished);

}  // namespace
