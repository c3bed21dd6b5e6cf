// The yard rendered by one engine from start to finish, then looked at where the camera set-up
// says each thing must show: the exposure of the whole image, the glowing box, the spot light's
// pool, the pillar's shadow in the sun and the colour texture.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "HostModel.h"
#include "YardRender.h"
#include "engine/CameraHelpers.h"
#include "engine/Locks.h"
#include "tracer/inspect.h"

namespace engine {

namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
constexpr int kSamples = 16;

class RenderedYardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    texture_ = std::make_unique<CheckerTextureFile>();
    render_ = std::make_unique<YardRender>(texture_->Path(), kWidth, kHeight, kSamples);
    render_->Start();
    finished_ = render_->WaitFinished(1, std::chrono::seconds(120));
    image_ = render_->FinishedImage();
    // Where the sky put the sun, read from the light the frame was rendered with.
    ChangeParamsGuard guard;
    if (auto direction = tracer::inspect::committedParam(render_->Engine().sunLight(), "direction")) {
      const auto d = direction->as<std::array<float, 3>>();
      sunTravel_ = YuToZu(Eigen::Vector3f(d[0], d[1], d[2])).normalized();
    }
  }
  static void TearDownTestSuite() {
    render_.reset();
    texture_.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(finished_) << "the engine reported no finished rendering";
    ASSERT_EQ(image_.width, kWidth);
    ASSERT_EQ(image_.height, kHeight);
    ASSERT_EQ(image_.pixels.size(), size_t{kWidth} * kHeight * 4);
  }

  static Eigen::Vector2i Pixel(const Eigen::Vector3f& host) { return PixelOf(host, kWidth, kHeight); }

  // The floor point where the shadow of the pillar's axis at `height` falls.
  static Eigen::Vector3f ShadowOfPillarAxis(float height) {
    const Eigen::Vector3f axisPoint = yard::kPillarBase + Eigen::Vector3f(0, 0, height);
    return axisPoint + sunTravel_ * (height / -sunTravel_.z());
  }

  static inline std::unique_ptr<CheckerTextureFile> texture_;
  static inline std::unique_ptr<YardRender> render_;
  static inline bool finished_ = false;
  static inline CopiedImage image_;
  static inline Eigen::Vector3f sunTravel_ = Eigen::Vector3f::Zero();  // host frame, unit
};

TEST_F(RenderedYardTest, ImageIsNeitherBlackNorBlownOut) {
  ExpectExposedSensibly(image_);
  // The first pass, every tenth and the last are shown before the finish.
  EXPECT_EQ(render_->PublishedPasses(), 3);
}

TEST_F(RenderedYardTest, GlowingBoxOutshinesTheFloorAroundIt) {
  const float lamp = image_.PatchLuminance(Pixel(yard::kLampTop), 0);
  // Floor to the sun's side of the lamp, out of its shadow.
  const Eigen::Vector3f beside = yard::kLampTop - Eigen::Vector3f(0, 0, yard::kLampTop.z());
  for (const Eigen::Vector3f& offset : {Eigen::Vector3f(70, 0, 0), Eigen::Vector3f(0, -70, 0)}) {
    const float floor = image_.PatchLuminance(Pixel(beside + offset));
    EXPECT_GT(lamp, 1.3f * floor) << "floor at offset " << offset.transpose();
  }
}

TEST_F(RenderedYardTest, SpotLightPoolIsBrighterThanTheFloorOutsideIt) {
  const Eigen::Vector3f centre(yard::kSpotPosition.x(), yard::kSpotPosition.y(), 0);
  const float pool = image_.PatchLuminance(Pixel(centre));
  // Outside the outer cone, at the same distance from the camera's axis as far as possible.
  for (const Eigen::Vector3f& offset : {Eigen::Vector3f(-80, 0, 0), Eigen::Vector3f(0, 80, 0)}) {
    const float outside = image_.PatchLuminance(Pixel(centre + offset));
    EXPECT_GT(pool, 1.3f * outside) << "floor at offset " << offset.transpose();
  }
}

TEST_F(RenderedYardTest, PillarInTheSunCastsAShadowAwayFromTheSun) {
  // The shadow must be long enough to lie clear of the pillar as the camera sees it, and short
  // enough to stay within the yard's clear floor.
  const float elevation = std::asin(-sunTravel_.z());
  ASSERT_GT(elevation, 0.5f) << "sun too low for this yard, or its direction was not read back";
  ASSERT_LT(elevation, 1.2f) << "sun too high for this yard";

  for (float height : {0.6f * yard::kPillarHeight, 0.85f * yard::kPillarHeight}) {
    const Eigen::Vector3f shaded = ShadowOfPillarAxis(height);
    // The same distance from the pillar on its sunny side.
    const Eigen::Vector3f sunny = 2 * yard::kPillarBase - shaded;
    ASSERT_LT((shaded - yard::kPillarBase).norm(), yard::kClearRadius);
    const float inShadow = image_.PatchLuminance(Pixel(shaded), 0);
    const float inSun = image_.PatchLuminance(Pixel(sunny), 0);
    EXPECT_LT(inShadow, 0.8f * inSun) << "shadow of the axis at height " << height;
  }
}

// The glass sheet (opacity 0.2) lets most of the sun through: the floor in its shadow stays
// nearly as bright as open floor, where an opaque sheet would leave only the sky's light.
TEST_F(RenderedYardTest, FloorUnderTheGlassSheetStillGetsTheSun) {
  const Eigen::Vector3f underGlass(0, 200, 0), open(0, 100, 0);
  // The sheet spans x 20..100 and y 150..210 at 40 inches: the sun must put its shadow on the
  // point, which the camera sees past the sheet's edge.
  const Eigen::Vector3f throughSheet = underGlass - sunTravel_ * (40.5f / -sunTravel_.z());
  ASSERT_GT(throughSheet.x(), 20.f) << "the sun's direction was not read back, or moved";
  ASSERT_LT(throughSheet.x(), 100.f);
  ASSERT_GT(throughSheet.y(), 150.f);
  ASSERT_LT(throughSheet.y(), 210.f);
  const float shaded = image_.PatchLuminance(Pixel(underGlass), 0);
  const float lit = image_.PatchLuminance(Pixel(open), 0);
  EXPECT_GT(shaded, 0.8f * lit);
}

TEST_F(RenderedYardTest, TextureShowsItsRedQuarterAtTheLowerLeftOfItsUvSquare) {
  const float quarter = yard::kTextureHalfWidth / 2;
  const Eigen::Vector3f red = image_.PatchRgb(Pixel(yard::kTextureCentre + Eigen::Vector3f(-quarter, -quarter, 0)));
  EXPECT_GT(red.x(), 1.5f * red.z()) << "lower-left quarter " << red.transpose();
  for (const Eigen::Vector3f& offset :
       {Eigen::Vector3f(quarter, -quarter, 0), Eigen::Vector3f(-quarter, quarter, 0), Eigen::Vector3f(quarter, quarter, 0)}) {
    const Eigen::Vector3f blue = image_.PatchRgb(Pixel(yard::kTextureCentre + offset));
    EXPECT_GT(blue.z(), 1.5f * blue.x()) << "quarter at " << offset.transpose() << ": " << blue.transpose();
  }
}

}  // namespace

}  // namespace engine
