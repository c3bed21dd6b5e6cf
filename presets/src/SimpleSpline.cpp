#include "presets/SimpleSpline.h"

SimpleSpline::SimpleSpline() {
  // Hermite basis: rows weight (p0, p1, t0, t1) for t^3, t^2, t, 1.
  basis << 2, -2, 1, 1,  //
      -3, 3, -2, -1,     //
      0, 0, 1, 0,        //
      1, 0, 0, 0;
}

void SimpleSpline::addPoint(const Eigen::Vector3f& point) {
  points.push_back(point);
  if (autoCalculate) recalcTangents();
}

void SimpleSpline::updatePoint(unsigned short index, const Eigen::Vector3f& point) {
  points[index] = point;
  if (autoCalculate) recalcTangents();
}

void SimpleSpline::clear() {
  points.clear();
  tangents.clear();
}

void SimpleSpline::recalcTangents() {
  const size_t n = points.size();
  if (n < 2) return;
  // A curve that ends where it began is a loop: its ends share one tangent, taken across
  // the joint, so the camera passes the joint without a kink.
  const bool closed = points.front() == points.back();
  tangents.resize(n);
  for (size_t i = 0; i < n; ++i) {
    if (i == 0) {
      tangents[i] = 0.5f * (points[1] - (closed ? points[n - 2] : points[0]));
    } else if (i == n - 1) {
      tangents[i] = closed ? tangents[0] : Eigen::Vector3f(0.5f * (points[n - 1] - points[n - 2]));
    } else {
      tangents[i] = 0.5f * (points[i + 1] - points[i - 1]);
    }
  }
}

Eigen::Vector3f SimpleSpline::interpolate(unsigned int fromIndex, float t) const {
  if (fromIndex + 1 == points.size()) return points[fromIndex];
  // The ends are returned as stored so that a path lands exactly on its views.
  if (t == 0.0f) return points[fromIndex];
  if (t == 1.0f) return points[fromIndex + 1];

  const float t2 = t * t;
  const float t3 = t2 * t;
  const Eigen::RowVector4f powers(t3, t2, t, 1.0f);
  Eigen::Matrix4f controls;
  controls.row(0) << points[fromIndex].transpose(), 1.0f;
  controls.row(1) << points[fromIndex + 1].transpose(), 1.0f;
  controls.row(2) << tangents[fromIndex].transpose(), 1.0f;
  controls.row(3) << tangents[fromIndex + 1].transpose(), 1.0f;
  const Eigen::RowVector4f result = powers * basis * controls;
  return result.head<3>().transpose();
}

Eigen::Vector3f SimpleSpline::interpolate(float t) const {
  if (points.empty()) return Eigen::Vector3f::Zero();
  const float segment = static_cast<float>(points.size() - 1) * t;
  // Outside [0, 1] the parameter would index beyond the points.
  if (!(segment > 0.0f)) return points.front();
  if (segment >= static_cast<float>(points.size() - 1)) return points.back();
  const auto index = static_cast<unsigned int>(segment);
  return interpolate(index, segment - static_cast<float>(index));
}
