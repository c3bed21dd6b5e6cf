// Turning a list of views into the key frames of a key-frame animation or a tour.
#include <algorithm>
#include <cmath>

#include "engine/CameraHelpers.h"
#include "presets/Preset.h"
#include "presets/RotationalSpline.h"
#include "presets/SimpleSpline.h"

namespace {

constexpr float kTurnRate = 0.785398f;  // radians per second: 45 degrees
constexpr float kHalfTurn = 3.141592f;
constexpr float kFullTurn = 6.283184f;
constexpr int kSamplesPerStretch = 10;
// A stretch shorter than this times the speed is too short to curve: it is made straight.
constexpr float kShortStretchFactor = 0.005f;
// A stretch much shorter than its neighbour would overshoot on the neighbour's tangent; it
// gets a nearer substitute control point on that side instead.
constexpr float kLengthRatioLimit = 0.2f;
constexpr float kSubstituteDistance = 3.0f;

// Seconds to cover `distance`. A speed of zero or less (or not a number) sets no limit rather
// than an infinite or undefined time: the turning rate alone paces the move.
float TravelTime(float distance, float speed) {
  return speed > 0.0f && std::isfinite(speed) ? distance / speed : 0.0f;
}

// A stay or transition that is negative or not a number would run time backwards.
float Duration(float seconds) { return seconds > 0.0f && std::isfinite(seconds) ? seconds : 0.0f; }

// Key frame at `time` carrying the view's own pose, date and tag.
CameraKeyFrame KeyOfView(const ViewPreset& view, double time) {
  CameraKeyFrame key;
  key.time = time;
  key.position = view.position;
  key.orientation = view.orientation;
  key.fov = view.fov;
  key.julianDay = view.julianDay;
  key.latitude = view.latitude;
  key.longitude = view.longitude;
  key.sunAzimuth = view.sunAzimuth;
  key.tag = view.tag;
  return key;
}

CameraKeyFrame Delayed(CameraKeyFrame key, double seconds) {
  key.time += seconds;
  return key;
}

// Takes a yaw difference the short way round.
float ShortWay(float yawDifference) {
  if (yawDifference > kHalfTurn) return yawDifference - kFullTurn;
  if (yawDifference < -kHalfTurn) return yawDifference + kFullTurn;
  return yawDifference;
}

SimpleSpline SplineThrough(std::initializer_list<Eigen::Vector3f> points) {
  SimpleSpline spline;
  for (const Eigen::Vector3f& p : points) spline.addPoint(p);
  return spline;
}

// The curve for stretch i (from p(i) to p(i+1)) and the index at which the stretch starts on it.
struct StretchCurve {
  SimpleSpline curve;
  int startIndex;
};

StretchCurve CurveForStretch(const SimpleSpline& whole, int i, int n, float shortStretch) {
  const auto p = [&](int j) -> const Eigen::Vector3f& {
    return whole.getPoint(static_cast<unsigned short>(j));
  };
  const float length = (p(i + 1) - p(i)).norm();
  if (length < shortStretch) return {SplineThrough({p(i), p(i + 1)}), 0};

  const bool hasPrevious = i > 0;
  const bool hasNext = i < n - 2;
  const float previousLength = hasPrevious ? (p(i) - p(i - 1)).norm() : 0.0f;
  const float nextLength = hasNext ? (p(i + 2) - p(i + 1)).norm() : 0.0f;
  // A ratio that is infinite or not a number fails the comparison and counts as regular.
  const bool shortAfterPrevious = hasPrevious && length / previousLength < kLengthRatioLimit;
  const bool shortBeforeNext = hasNext && length / nextLength < kLengthRatioLimit;

  if (!shortAfterPrevious && !shortBeforeNext) return {whole, i};

  Eigen::Vector3f before = Eigen::Vector3f::Zero();
  Eigen::Vector3f after = Eigen::Vector3f::Zero();
  if (shortAfterPrevious) {
    const float a = kSubstituteDistance * length / previousLength;
    before = a * p(i - 1) + (1.0f - a) * p(i);
  }
  if (shortBeforeNext) {
    const float b = kSubstituteDistance * length / nextLength;
    after = (1.0f - b) * p(i + 1) + b * p(i + 2);
  }

  if (shortAfterPrevious && shortBeforeNext)
    return {SplineThrough({before, p(i), p(i + 1), after}), 1};
  if (shortAfterPrevious) {
    StretchCurve result{SplineThrough({before, p(i), p(i + 1)}), 1};
    if (hasNext) result.curve.addPoint(p(i + 2));
    return result;
  }
  SimpleSpline curve;
  if (hasPrevious) curve.addPoint(p(i - 1));
  curve.addPoint(p(i));
  curve.addPoint(p(i + 1));
  curve.addPoint(after);
  return {curve, hasPrevious ? 1 : 0};
}

}  // namespace

CameraKeyAnimationPreset::CameraKeyAnimationPreset(const std::vector<ViewPreset>& views_,
                                                   float speed, const wxString& name_,
                                                   bool useTime_, double julianDay_,
                                                   double latitude_, double longitude_,
                                                   float sunAzimuth_, int tag_, float firstStay,
                                                   float lastStay)
    : CameraKeyAnimationPreset(views_, name_, useTime_, julianDay_, latitude_, longitude_,
                               sunAzimuth_, tag_) {
  if (views.empty()) return;
  if (views.size() == 2) {
    BuildBetweenTwoViews(speed, Duration(firstStay), Duration(lastStay));
  } else {
    BuildAlongCurve(speed, julianDay_, latitude_, longitude_, sunAzimuth_, Duration(firstStay),
                    Duration(lastStay));
  }
}

// Two views: a straight line and the shorter arc, paced by the slower of moving and turning.
void CameraKeyAnimationPreset::BuildBetweenTwoViews(float speed, float firstStay, float lastStay) {
  const ViewPreset& from = views[0];
  const ViewPreset& to = views[1];
  keyFrames.push_back(KeyOfView(from, 0.0));
  keyFrames.push_back(KeyOfView(from, firstStay));

  float yawFrom = 0, pitchFrom = 0, yawTo = 0, pitchTo = 0;
  engine::CalcYawPitch(from.orientation, yawFrom, pitchFrom);
  engine::CalcYawPitch(to.orientation, yawTo, pitchTo);
  const float yawChange = ShortWay(yawTo - yawFrom);
  const float moveTime =
      std::max({TravelTime((to.position - from.position).norm(), speed),
                std::fabs(yawChange) / kTurnRate, std::fabs(pitchTo - pitchFrom) / kTurnRate});

  // The arrival keeps the first view's lens, date and tag; only the pose changes.
  CameraKeyFrame arrival = KeyOfView(from, static_cast<double>(firstStay) + moveTime);
  arrival.position = to.position;
  arrival.orientation = to.orientation;
  keyFrames.push_back(arrival);
  keyFrames.push_back(Delayed(arrival, lastStay));
}

// One view, or three and more: sampled along a smooth curve through the positions.
void CameraKeyAnimationPreset::BuildAlongCurve(float speed, double julianDay_, double latitude_,
                                               double longitude_, float sunAzimuth_,
                                               float firstStay, float lastStay) {
  SimpleSpline curve;
  RotationalSpline orientations;
  for (const ViewPreset& view : views) {
    curve.addPoint(view.position);
    orientations.addPoint(view.orientation);
  }

  const ViewPreset& first = views.front();
  CameraKeyFrame start = KeyOfView(first, 0.0);
  start.julianDay = julianDay_;
  start.latitude = latitude_;
  start.longitude = longitude_;
  start.sunAzimuth = sunAzimuth_;
  keyFrames.push_back(start);
  keyFrames.push_back(Delayed(start, firstStay));

  double time = firstStay;
  float yawOffset = 0.0f;
  const int n = curve.getNumPoints();
  const float shortStretch = kShortStretchFactor * speed;
  for (int i = 0; i + 1 < n; ++i) {
    const StretchCurve stretch = CurveForStretch(curve, i, n, shortStretch);
    float yawFrom = 0, pitchFrom = 0, yawTo = 0, pitchTo = 0;
    engine::CalcYawPitch(orientations.getPoint(static_cast<unsigned short>(i)), yawFrom, pitchFrom);
    engine::CalcYawPitch(orientations.getPoint(static_cast<unsigned short>(i + 1)), yawTo, pitchTo);
    yawOffset = MakeInterpolation(stretch.curve, stretch.startIndex, yawFrom, yawTo, pitchFrom,
                                  pitchTo, speed, first.fov, time, julianDay_, latitude_,
                                  longitude_, sunAzimuth_, first.tag, yawOffset);
  }
  keyFrames.push_back(Delayed(keyFrames.back(), lastStay));
}

float CameraKeyAnimationPreset::MakeInterpolation(const SimpleSpline& curve, int startIndex,
                                                  float yawFrom, float yawTo, float pitchFrom,
                                                  float pitchTo, float speed, float fov,
                                                  double& time, double julianDay_, double latitude_,
                                                  double longitude_, float sunAzimuth_, int tag_,
                                                  float yawOffset) {
  Eigen::Vector3f previous = curve.getPoint(static_cast<unsigned short>(startIndex));
  float yawA = yawFrom + yawOffset;
  float yawB = yawTo + yawOffset;
  // Whole turns accumulate in the offset, so successive stretches keep turning the same way
  // across the +-180 degree line instead of swinging back.
  const float yawChange = yawB - yawA;
  if (yawChange > kHalfTurn) {
    yawOffset -= kFullTurn;
    yawB -= kFullTurn;
  } else if (yawChange < -kHalfTurn) {
    yawOffset += kFullTurn;
    yawB += kFullTurn;
  }
  // The turning time is spread evenly over the samples.
  const float yawStep = std::fabs(yawB - yawA) / kTurnRate / kSamplesPerStretch;
  const float pitchStep = std::fabs(pitchTo - pitchFrom) / kTurnRate / kSamplesPerStretch;

  for (int k = 1; k <= kSamplesPerStretch; ++k) {
    const double t = k * static_cast<double>(0.1f);
    const Eigen::Vector3f point =
        curve.interpolate(static_cast<unsigned int>(startIndex), static_cast<float>(t));
    time += std::max({TravelTime((point - previous).norm(), speed), yawStep, pitchStep});
    const double yaw = yawA * (1.0 - t) + t * yawB;
    const double pitch = (1.0 - t) * pitchFrom + t * pitchTo;

    CameraKeyFrame key;
    key.time = time;
    key.position = point;
    key.orientation = engine::CalcOrientation(static_cast<float>(yaw), static_cast<float>(pitch));
    key.fov = fov;
    key.julianDay = julianDay_;
    key.latitude = latitude_;
    key.longitude = longitude_;
    key.sunAzimuth = sunAzimuth_;
    key.tag = tag_;
    keyFrames.push_back(key);
    previous = point;
  }
  return yawOffset;
}

TourAnimationPreset::TourAnimationPreset(const std::vector<ViewPreset>& views_,
                                         const wxString& name_, bool useTime_, double julianDay_,
                                         double latitude_, double longitude_, float sunAzimuth_,
                                         int tag_, float firstStay, float lastStay,
                                         float transitionTime, float middleStay)
    : CameraKeyAnimationPreset(views_, name_, useTime_, julianDay_, latitude_, longitude_,
                               sunAzimuth_, tag_) {
  type = PresetType_TourAnimation;
  double time = 0.0;
  for (size_t k = 0; k < views.size(); ++k) {
    const bool isFirst = k == 0;
    const bool isLast = k + 1 == views.size() && !isFirst;
    const float stay = Duration(isFirst ? firstStay : isLast ? lastStay : middleStay);
    keyFrames.push_back(KeyOfView(views[k], time));
    keyFrames.push_back(KeyOfView(views[k], time + stay));
    time += stay + Duration(transitionTime);
  }
}
