#include <gtest/gtest.h>

#include <cmath>

#include "presets/RotationalSpline.h"
#include "presets/SimpleSpline.h"

namespace {

using Eigen::Quaternionf;
using Eigen::Vector3f;

SimpleSpline Through(std::initializer_list<Vector3f> points) {
  SimpleSpline spline;
  for (const Vector3f& p : points) spline.addPoint(p);
  return spline;
}

// Tangent of segment i at its start, measured from the curve itself.
Vector3f StartTangent(const SimpleSpline& s, unsigned i) {
  const float h = 1e-3f;
  return (s.interpolate(i, h) - s.interpolate(i, 0.0f)) / h;
}
Vector3f EndTangent(const SimpleSpline& s, unsigned i) {
  const float h = 1e-3f;
  return (s.interpolate(i, 1.0f) - s.interpolate(i, 1.0f - h)) / h;
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance) {
  EXPECT_LE((expected - actual).norm(), tolerance)
      << "expected " << expected.transpose() << " got " << actual.transpose();
}

TEST(SimpleSpline, TwoPointsMakeAStraightEasedSegment) {
  const SimpleSpline s = Through({{0, 0, 0}, {8, 4, 0}});
  ExpectNear(Vector3f(4, 2, 0), s.interpolate(0u, 0.5f), 1e-6f);
  ExpectNear(0.203125f * Vector3f(8, 4, 0), s.interpolate(0u, 0.25f), 1e-6f);
  ExpectNear(Vector3f(4, 2, 0), s.interpolate(0.5f), 1e-6f);
}

TEST(SimpleSpline, PassesThroughItsPointsBitForBit) {
  const Vector3f points[] = {{0.1f, 0.2f, 0.3f}, {1.7f, -3.3f, 9.1f}, {4.4f, 4.4f, -0.7f}};
  const SimpleSpline s = Through({points[0], points[1], points[2]});
  EXPECT_EQ(s.interpolate(0u, 0.0f), points[0]);
  EXPECT_EQ(s.interpolate(0u, 1.0f), points[1]);
  EXPECT_EQ(s.interpolate(1u, 1.0f), points[2]);
  EXPECT_EQ(s.interpolate(2u, 0.37f), points[2]);  // from the last point: the last point
  EXPECT_EQ(s.interpolate(1.0f), points[2]);
  EXPECT_EQ(s.interpolate(0.0f), points[0]);
}

TEST(SimpleSpline, IsSmoothAcrossInteriorPoints) {
  const SimpleSpline s = Through({{0, 0, 0}, {10, 0, 0}, {10, 10, 5}, {0, 20, 0}});
  for (unsigned i = 0; i < 2; ++i) {
    ExpectNear(EndTangent(s, i), StartTangent(s, i + 1), 0.05f);
  }
  // Catmull-Rom: the tangent at an interior point is half the chord between its neighbours.
  ExpectNear(Vector3f(5, 5, 2.5f), StartTangent(s, 1), 0.05f);
}

TEST(SimpleSpline, ClosedCurveWrapsItsEndTangents) {
  const SimpleSpline closed = Through({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}});
  ExpectNear(Vector3f(0, -0.5f, 0), StartTangent(closed, 0), 5e-3f);
  ExpectNear(Vector3f(0.5f, 0.5f, 0), StartTangent(closed, 1), 5e-3f);
  ExpectNear(Vector3f(-0.5f, 0, 0), StartTangent(closed, 2), 5e-3f);
  ExpectNear(Vector3f(0, -0.5f, 0), EndTangent(closed, 2), 5e-3f);

  const SimpleSpline open = Through({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}});
  ExpectNear(Vector3f(0.5f, 0, 0), StartTangent(open, 0), 5e-3f);
  ExpectNear(Vector3f(-0.5f, -0.5f, 0.5f), EndTangent(open, 2), 5e-3f);
}

TEST(SimpleSpline, AddingOneByOneEqualsRecalculatingOnce) {
  const Vector3f points[] = {{0, 0, 0}, {3, 1, 0}, {5, 5, 2}, {1, 7, 1}, {-2, 3, 0}};
  SimpleSpline incremental;
  SimpleSpline batch;
  batch.setAutoCalculate(false);
  for (const Vector3f& p : points) {
    incremental.addPoint(p);
    batch.addPoint(p);
  }
  batch.recalcTangents();
  for (float t : {0.1f, 0.33f, 0.5f, 0.71f, 0.95f}) {
    EXPECT_EQ(incremental.interpolate(t), batch.interpolate(t)) << t;
  }
}

TEST(SimpleSpline, UpdatingAPointMovesTheCurve) {
  SimpleSpline s = Through({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  s.updatePoint(1, Vector3f(1, 3, 0));
  EXPECT_EQ(s.interpolate(0u, 1.0f), Vector3f(1, 3, 0));
  EXPECT_GT(s.interpolate(0u, 0.5f).y(), 1.0f);
}

TEST(SimpleSpline, CountWrapsAt65536AndEmptyCurveIsSafe) {
  SimpleSpline s;
  EXPECT_EQ(s.interpolate(0.5f), Vector3f::Zero());
  s.setAutoCalculate(false);
  for (int i = 0; i < 65536; ++i) s.addPoint(Vector3f(static_cast<float>(i), 0, 0));
  EXPECT_EQ(s.getNumPoints(), 0);
  s.clear();
  s.addPoint(Vector3f(1, 2, 3));
  EXPECT_EQ(s.getNumPoints(), 1);
  EXPECT_EQ(s.interpolate(0.7f), Vector3f(1, 2, 3));
}

TEST(RotationalSpline, LogAndExpOfTheIdentity) {
  const Quaternionf log = RotationalSpline::Log(Quaternionf::Identity());
  EXPECT_EQ(log.coeffs(), Eigen::Vector4f::Zero());
  const Quaternionf exp = RotationalSpline::Exp(Quaternionf(0, 0, 0, 0));
  EXPECT_EQ(exp.coeffs(), Quaternionf::Identity().coeffs());
  const Quaternionf q(Eigen::AngleAxisf(1.2f, Vector3f(1, 2, 2).normalized()));
  EXPECT_TRUE(RotationalSpline::Exp(RotationalSpline::Log(q)).coeffs().isApprox(q.coeffs(), 1e-5f));
}

TEST(RotationalSpline, PassesThroughItsOrientations) {
  RotationalSpline s;
  const Quaternionf a(Eigen::AngleAxisf(0.3f, Vector3f::UnitZ()));
  const Quaternionf b(Eigen::AngleAxisf(1.1f, Vector3f::UnitY()));
  const Quaternionf c(Eigen::AngleAxisf(-0.7f, Vector3f::UnitX()));
  s.addPoint(a);
  s.addPoint(b);
  s.addPoint(c);
  EXPECT_EQ(s.getNumPoints(), 3);
  EXPECT_EQ(s.getPoint(1).coeffs(), b.coeffs());
  EXPECT_EQ(s.interpolate(0u, 0.0f, true).coeffs(), a.coeffs());
  EXPECT_EQ(s.interpolate(0u, 1.0f, true).coeffs(), b.coeffs());
  EXPECT_EQ(s.interpolate(1.0f, true).coeffs(), c.coeffs());
  // In between it stays a rotation and moves continuously.
  Quaternionf previous = a;
  for (int k = 1; k <= 40; ++k) {
    const Quaternionf q = s.interpolate(k / 40.0f, true);
    EXPECT_NEAR(q.norm(), 1.0f, 1e-4f);
    EXPECT_LT(q.angularDistance(previous), 0.15f) << k;
    previous = q;
  }
}

TEST(RotationalSpline, TakesTheShortWayEvenWhenSignsDiffer) {
  RotationalSpline s;
  const Quaternionf start = Quaternionf::Identity();
  const Quaternionf end(Eigen::AngleAxisf(0.4f, Vector3f::UnitZ()));
  s.addPoint(start);
  s.addPoint(Quaternionf(-end.coeffs()));  // the same rotation, other sign
  const Quaternionf half = s.interpolate(0u, 0.5f, true);
  EXPECT_LT(half.angularDistance(Quaternionf(Eigen::AngleAxisf(0.2f, Vector3f::UnitZ()))), 1e-3f);
}

}  // namespace
