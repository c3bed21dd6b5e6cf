// These tests close windows whose skies are still being drawn; the sky thread finishes that
// work before the test program exits, as the application has it do.
#include <gtest/gtest.h>

#include "engine/RaytraceImpl.h"

namespace {

class SkyThreadFinished : public ::testing::Environment {
 public:
  void TearDown() override { engine::RaytraceImpl::FinishSkyThread(); }
};

const ::testing::Environment* const finished = ::testing::AddGlobalTestEnvironment(new SkyThreadFinished);

}  // namespace
