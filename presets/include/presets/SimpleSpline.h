// Cubic Hermite spline through 3-D points with Catmull-Rom tangents: the smooth curve that a
// key-frame animation follows through the positions of its views.
#pragma once

#include <Eigen/Core>
#include <vector>

class SimpleSpline {
 public:
  SimpleSpline();

  // Each change recomputes the tangents while auto-calculation is on (the default).
  void addPoint(const Eigen::Vector3f& point);
  void updatePoint(unsigned short index, const Eigen::Vector3f& point);
  void clear();
  void setAutoCalculate(bool on) { autoCalculate = on; }
  void recalcTangents();

  const Eigen::Vector3f& getPoint(unsigned short index) const { return points[index]; }
  // Meant for at most 65535 points: the count is reported modulo 65536.
  unsigned short getNumPoints() const { return static_cast<unsigned short>(points.size()); }

  // The point at t in [0, 1] on the segment from point `fromIndex` to the next; t = 0 and
  // t = 1 give the stored points exactly. From the last point, that point.
  Eigen::Vector3f interpolate(unsigned int fromIndex, float t) const;
  // The point at t in [0, 1] along the whole curve. An empty spline gives the origin.
  Eigen::Vector3f interpolate(float t) const;

 private:
  bool autoCalculate = true;
  std::vector<Eigen::Vector3f> points;
  std::vector<Eigen::Vector3f> tangents;
  Eigen::Matrix4f basis;
};
