// Spherical quadrangle interpolation through orientations: the rotational counterpart of
// SimpleSpline.
#pragma once

#include <Eigen/Geometry>
#include <vector>

class RotationalSpline {
 public:
  RotationalSpline() = default;

  void addPoint(const Eigen::Quaternionf& orientation);
  void updatePoint(unsigned short index, const Eigen::Quaternionf& orientation);
  void setAutoCalculate(bool on) { autoCalculate = on; }
  void recalcTangents();

  const Eigen::Quaternionf& getPoint(unsigned short index) const { return points[index]; }
  unsigned short getNumPoints() const { return static_cast<unsigned short>(points.size()); }

  // Every slerp takes the shorter arc, so `useShortestPath` changes nothing; it is kept for
  // callers that state their intent.
  Eigen::Quaternionf interpolate(unsigned int fromIndex, float t, bool useShortestPath) const;
  // Along the whole spline; an empty spline gives the identity.
  Eigen::Quaternionf interpolate(float t, bool useShortestPath) const;

  // Logarithm and exponential of unit quaternions, on the vector part.
  static Eigen::Quaternionf Log(const Eigen::Quaternionf& q);
  static Eigen::Quaternionf Exp(const Eigen::Quaternionf& q);

 private:
  bool autoCalculate = true;
  std::vector<Eigen::Quaternionf> points;
  std::vector<Eigen::Quaternionf> tangents;  // inner control quaternions
};
