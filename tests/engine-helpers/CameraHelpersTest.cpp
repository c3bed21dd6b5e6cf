#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "engine/CameraHelpers.h"

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTolerance = 1e-5f;

void ExpectNear(const Eigen::Vector3f& expected, const Eigen::Vector3f& actual,
                float tolerance = kTolerance) {
  EXPECT_NEAR(expected.x(), actual.x(), tolerance);
  EXPECT_NEAR(expected.y(), actual.y(), tolerance);
  EXPECT_NEAR(expected.z(), actual.z(), tolerance);
}

TEST(AngleBetween, ZeroVectorIsAQuarterTurnFromAnything) {
  EXPECT_NEAR(AngleBetween(Eigen::Vector3f::Zero(), Eigen::Vector3f(3, -1, 2)), kPi / 2, 1e-6);
}

TEST(AngleBetween, ClampsSoParallelVectorsNeverGiveNaN) {
  const Eigen::Vector3f v(0.1f, 0.7f, 0.3f);
  EXPECT_EQ(AngleBetween(v, v * 3.0f), 0.0f);
  EXPECT_NEAR(AngleBetween(v, -v), kPi, 1e-3);
}

struct YawPitchCase {
  Eigen::Vector3f direction;
  float yaw;
  float pitch;
};

TEST(CalcYawPitch, AxisDirections) {
  const YawPitchCase cases[] = {
      {{-1, 0, 0}, 0, 0},       {{1, 0, 0}, kPi, 0},           {{0, -1, 0}, kPi / 2, 0},
      {{0, 1, 0}, -kPi / 2, 0}, {{0, 0, 1}, kPi / 2, kPi / 2}, {{0, 0, -1}, kPi / 2, -kPi / 2},
      {{-1, 0, 1}, 0, kPi / 4},
  };
  for (const auto& c : cases) {
    float yaw = 99, pitch = 99;
    CalcYawPitch(c.direction, yaw, pitch);
    EXPECT_NEAR(yaw, c.yaw, 1e-5) << c.direction.transpose();
    EXPECT_NEAR(pitch, c.pitch, 1e-5) << c.direction.transpose();
  }
}

TEST(CalcYawPitch, PlusXIsPositivePiNotNegative) {
  float yaw = 0, pitch = 0;
  CalcYawPitch(Eigen::Vector3f(1, 0, 0), yaw, pitch);
  EXPECT_GT(yaw, 3.0f);
}

TEST(CalcOrientation, IdentityLooksAlongMinusXWithZUp) {
  const Eigen::Quaternionf q = CalcOrientation(0.0f, 0.0f);
  EXPECT_EQ(q.coeffs(), Eigen::Quaternionf::Identity().coeffs());
  ExpectNear(Eigen::Vector3f(-1, 0, 0), CalcDirection(q));
  ExpectNear(Eigen::Vector3f(0, 0, 1), CalcUp(q));
}

TEST(CalcOrientation, DirectionAndUpFollowTheClosedForm) {
  for (float yaw : {-2.9f, -1.0f, 0.3f, 2.0f, 3.1f}) {
    for (float pitch : {-1.4f, -0.2f, 0.0f, 0.7f, 1.5f}) {
      const Eigen::Quaternionf q = CalcOrientation(yaw, pitch);
      const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch),
                  sp = std::sin(pitch);
      ExpectNear(Eigen::Vector3f(-cp * cy, -cp * sy, sp), CalcDirection(q));
      ExpectNear(Eigen::Vector3f(sp * cy, sp * sy, cp), CalcUp(q));
      // And the angles come back out of the orientation.
      float yawBack = 0, pitchBack = 0;
      CalcYawPitch(q, yawBack, pitchBack);
      EXPECT_NEAR(yawBack, yaw, 1e-4) << yaw << " " << pitch;
      EXPECT_NEAR(pitchBack, pitch, 1e-4) << yaw << " " << pitch;
    }
  }
}

TEST(CalcOrientation, FromDirectionLooksThatWay) {
  const Eigen::Vector3f directions[] = {{1, 2, 3}, {-4, 0.5f, -1}, {0, -1, 0.2f}};
  for (const auto& d : directions) {
    const Eigen::Quaternionf q = CalcOrientation(d);
    ExpectNear(d.normalized(), CalcDirection(q));
    EXPECT_NEAR(CalcUp(q).dot(CalcDirection(q)), 0.0f, kTolerance);
    EXPECT_GE(CalcUp(q).z(), 0.0f);  // never upside down
  }
}

TEST(RemoveRoll, KeepsDirectionAndStraightensUp) {
  const Eigen::Quaternionf level = CalcOrientation(0.8f, 0.3f);
  const Eigen::Vector3f direction = CalcDirection(level);
  const Eigen::Quaternionf rolled = Eigen::AngleAxisf(0.6f, direction) * level;
  ASSERT_GT((CalcUp(rolled) - CalcUp(level)).norm(), 0.1f);  // the fixture does roll

  const Eigen::Quaternionf unrolled = RemoveRoll(rolled);
  ExpectNear(direction, CalcDirection(unrolled));
  ExpectNear(CalcUp(level), CalcUp(unrolled));
}

TEST(ToDegree, UsesTheEnginesPi) {
  EXPECT_EQ(ToDegree(3.141592f), 180.0f);
  EXPECT_EQ(ToDegree(0.0f), 0.0f);
  EXPECT_NEAR(ToDegree(-kPi / 2), -90.0f, 1e-4);
}

TEST(FrameSwap, ZUpToYUpAndBackIsExact) {
  const Eigen::Vector3f zUp(1.5f, -2.25f, 3.125f);
  EXPECT_EQ(ZuToYu(zUp), Eigen::Vector3f(1.5f, 3.125f, 2.25f));
  EXPECT_EQ(YuToZu(Eigen::Vector3f(1.5f, 3.125f, 2.25f)), zUp);
  const Eigen::Vector3f odd(1e-30f, 7e20f, -0.1f);
  EXPECT_EQ(YuToZu(ZuToYu(odd)), odd);
  EXPECT_EQ(ZuToYu(YuToZu(odd)), odd);
}

class ScreenToWorld : public ::testing::Test {
 protected:
  // Looking along -X with Z up: right is +Y.
  const Eigen::Vector2i size{400, 200};
  const Eigen::Vector3f position{10, 20, 30};
  const Eigen::Vector3f direction{-2, 0, 0};  // unnormalised on purpose
  const Eigen::Vector3f up{0, 0, 5};
  const float fovy = 2.0f * std::atan(0.5f);  // tan(fovy / 2) = 0.5
  const Eigen::Vector3f forward{-1, 0, 0};
  const Eigen::Vector3f right{0, 1, 0};
  const Eigen::Vector3f upward{0, 0, 1};
};

TEST_F(ScreenToWorld, CornersAndCentre) {
  const float t = 0.5f, aspect = 2.0f;
  struct Case {
    Eigen::Vector2i pixel;
    Eigen::Vector3f expected;
  };
  const Case cases[] = {
      {{200, 100}, position + forward},
      {{0, 0}, position + forward - t * aspect * right - t * upward},
      {{400, 200}, position + forward + t * aspect * right + t * upward},
      {{400, 100}, position + forward + t * aspect * right},
  };
  for (const auto& c : cases) {
    ExpectNear(c.expected, ConvScreenToWorldPos(c.pixel, size, position, direction, up, fovy));
  }
}

TEST_F(ScreenToWorld, PixelStepMatchesNeighbouringPixelsScaledByDistance) {
  Eigen::Vector3f dx, dy;
  GetPixelDeltaOfWorld(1.0f, dx, dy, size, direction, up, fovy);
  const Eigen::Vector3f here = ConvScreenToWorldPos({120, 80}, size, position, direction, up, fovy);
  ExpectNear(ConvScreenToWorldPos({121, 80}, size, position, direction, up, fovy) - here, dx);
  ExpectNear(ConvScreenToWorldPos({120, 81}, size, position, direction, up, fovy) - here, dy);

  Eigen::Vector3f farDx, farDy;
  GetPixelDeltaOfWorld(25.0f, farDx, farDy, size, direction, up, fovy);
  ExpectNear(25.0f * dx, farDx);
  ExpectNear(Eigen::Vector3f(0, 0, 25.0f * 2 * 0.5f / 200), farDy);
}

TEST(GetGuidName, FormatIsUppercaseHexEightFourFourFourTwelve) {
  const std::string guid = GetGuidName();
  ASSERT_EQ(guid.size(), 36u);
  for (size_t i = 0; i < guid.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(guid[i], '-') << guid;
    } else {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(guid[i])) ||
                  (guid[i] >= 'A' && guid[i] <= 'F'))
          << guid;
    }
  }
}

TEST(GetGuidName, ManyCallsNeverRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(GetGuidName());
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(GetTime, IsTheWallClockInSeconds) {
  const double now = GetTime();
  EXPECT_GT(now, 1.6e9);  // after 2020
  EXPECT_LT(now, 4.1e9);  // before 2100
  EXPECT_GE(GetTime(), now);
}

}  // namespace

}  // namespace engine
