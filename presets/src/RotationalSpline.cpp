#include "presets/RotationalSpline.h"

#include <algorithm>
#include <cmath>

namespace {

// Below this sine the angle is too small to divide by; the vector part is then used as is.
constexpr float kSmallSine = 0.001f;

Eigen::Quaternionf Inverse(const Eigen::Quaternionf& q) {
  const float lengthSquared = q.squaredNorm();
  if (!(lengthSquared > 0.0f)) return Eigen::Quaternionf(0, 0, 0, 0);
  const Eigen::Quaternionf conjugate = q.conjugate();
  return Eigen::Quaternionf(conjugate.coeffs() / lengthSquared);
}

// Approximately equal, relative to the smaller of the two.
bool NearlyEqual(const Eigen::Quaternionf& a, const Eigen::Quaternionf& b) {
  const float tolerance = 1e-5f;
  return (a.coeffs() - b.coeffs()).squaredNorm() <=
         tolerance * tolerance * std::min(a.squaredNorm(), b.squaredNorm());
}

}  // namespace

void RotationalSpline::addPoint(const Eigen::Quaternionf& orientation) {
  points.push_back(orientation);
  if (autoCalculate) recalcTangents();
}

void RotationalSpline::updatePoint(unsigned short index, const Eigen::Quaternionf& orientation) {
  points[index] = orientation;
  if (autoCalculate) recalcTangents();
}

void RotationalSpline::recalcTangents() {
  const size_t n = points.size();
  if (n < 2) return;
  const bool closed = NearlyEqual(points.front(), points.back());
  tangents.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Eigen::Quaternionf& p = points[i];
    const Eigen::Quaternionf inverse = Inverse(p);
    const Eigen::Quaternionf& next = i == n - 1 ? (closed ? points[1] : p) : points[i + 1];
    const Eigen::Quaternionf& previous = i == 0 ? (closed ? points[n - 2] : p) : points[i - 1];
    const Eigen::Quaternionf logSum(Log(inverse * next).coeffs() +
                                    Log(inverse * previous).coeffs());
    const Eigen::Quaternionf scaled(0.0f, -0.25f * logSum.x(), -0.25f * logSum.y(),
                                    -0.25f * logSum.z());
    tangents[i] = p * Exp(scaled);
  }
}

Eigen::Quaternionf RotationalSpline::interpolate(unsigned int fromIndex, float t, bool) const {
  if (fromIndex + 1 == points.size()) return points[fromIndex];
  if (t == 0.0f) return points[fromIndex];
  if (t == 1.0f) return points[fromIndex + 1];
  const Eigen::Quaternionf outer = points[fromIndex].slerp(t, points[fromIndex + 1]);
  const Eigen::Quaternionf inner = tangents[fromIndex].slerp(t, tangents[fromIndex + 1]);
  return outer.slerp((t + t) * (1.0f - t), inner);
}

Eigen::Quaternionf RotationalSpline::interpolate(float t, bool useShortestPath) const {
  if (points.empty()) return Eigen::Quaternionf::Identity();
  const float segment = static_cast<float>(points.size() - 1) * t;
  if (!(segment > 0.0f)) return points.front();
  if (segment >= static_cast<float>(points.size() - 1)) return points.back();
  const auto index = static_cast<unsigned int>(segment);
  return interpolate(index, segment - static_cast<float>(index), useShortestPath);
}

Eigen::Quaternionf RotationalSpline::Log(const Eigen::Quaternionf& q) {
  Eigen::Quaternionf result(0.0f, q.x(), q.y(), q.z());
  if (std::fabs(q.w()) < 1.0f) {
    const float angle = std::acos(q.w());
    const float sine = std::sin(angle);
    if (std::fabs(sine) >= kSmallSine) result.vec() = q.vec() * (angle / sine);
  }
  return result;
}

Eigen::Quaternionf RotationalSpline::Exp(const Eigen::Quaternionf& q) {
  const float angle = q.vec().norm();
  const float sine = std::sin(angle);
  Eigen::Quaternionf result(std::cos(angle), q.x(), q.y(), q.z());
  if (std::fabs(sine) >= kSmallSine) result.vec() = q.vec() * (sine / angle);
  return result;
}
