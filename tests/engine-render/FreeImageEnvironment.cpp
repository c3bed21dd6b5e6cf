// The application initialises the image library once when it starts; so does this program.
#include <gtest/gtest.h>

#include "engine/RaytraceImpl.h"

namespace engine {

namespace {

class FreeImageEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { RaytraceImpl::InitFreeImage(); }
  void TearDown() override { RaytraceImpl::QuitFreeImage(); }
};

[[maybe_unused]] const ::testing::Environment* const kRegistered =
    ::testing::AddGlobalTestEnvironment(new FreeImageEnvironment);

}  // namespace

}  // namespace engine
