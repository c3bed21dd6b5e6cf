#include "hostlink/HXValueChecks.h"

#include <algorithm>
#include <cmath>

namespace hostlink {

namespace {

constexpr const char* kNotFinite = " that is not a finite number";

bool inRange(float value, float low, float high) { return value >= low && value <= high; }  // false for NaN
bool inRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

std::string vectorProblem(const char* what, const HXSIVector3& v) {
  return isFinite(v) ? std::string() : std::string(what) + " holds a value" + kNotFinite;
}

std::string floatProblem(const char* what, float value) {
  return std::isfinite(value) ? std::string() : std::string(what) + " is a value" + kNotFinite;
}

// The first problem of a list, or empty.
std::string first(std::initializer_list<std::string> problems) {
  for (const std::string& problem : problems)
    if (!problem.empty()) return problem;
  return {};
}

std::string dateProblem(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t min, int32_t sec) {
  if (!inRange(year, 1, 9999)) return "the year " + std::to_string(year) + " is outside 1 to 9999";
  // Zeros and the hour 24 are taken as the calendar conversion takes them (the day before,
  // the next midnight); anything further off would move the date by years.
  if (!inRange(month, 0, 12) || !inRange(day, 0, 31) || !inRange(hour, 0, 24) || !inRange(min, 0, 60) ||
      !inRange(sec, 0, 60))
    return "the date or time of day is not a valid one";
  return {};
}

std::string siteProblem(float latitude, float longitude) {
  if (!inRange(latitude, -90.0f, 90.0f)) return "the latitude is not within -90 to 90 degrees";
  if (!inRange(longitude, -360.0f, 360.0f)) return "the longitude is not within -360 to 360 degrees";
  return {};
}

void replace(float& value, float neutral, bool& replaced) {
  if (std::isfinite(value)) return;
  value = neutral;
  replaced = true;
}

void replace(HXSIVector3& v, bool& replaced) {
  replace(v.x, 0.0f, replaced);
  replace(v.y, 0.0f, replaced);
  replace(v.z, 0.0f, replaced);
}

}  // namespace

bool isFinite(const HXSIVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string cameraProblem(const HXSIVector3& eye, const HXSIVector3& direction, const HXSIVector3& up, float fov,
                          const HXSIVector3& target, float apertureRadius, float focusDistance) {
  return first({vectorProblem("the eye", eye), vectorProblem("the direction", direction), vectorProblem("the up vector", up),
                floatProblem("the field of view", fov), vectorProblem("the target", target),
                floatProblem("the aperture radius", apertureRadius), floatProblem("the focus distance", focusDistance)});
}

std::string cameraProblem(const HXSICamera& c) { return cameraProblem(c.eye, c.direction, c.up, c.fov, c.target, 0, 1); }

std::string sunProblem(const HXSIBackgroundSettings& s) {
  return first({floatProblem("the north angle", s.northAngle), siteProblem(s.latitude, s.longitude),
                inRange(s.timeZone, -24.0f, 24.0f) ? std::string() : "the time zone is not within -24 to 24 hours",
                dateProblem(s.year, s.month, s.day, s.hour, s.min, s.sec)});
}

std::string lightProblem(const HXSIVector3& color, const HXSIVector3& position, const HXSIVector3& direction,
                         float innerConeAngle, float outerConeAngle) {
  return first({vectorProblem("the colour", color), vectorProblem("the position", position),
                vectorProblem("the direction", direction), floatProblem("the inner cone angle", innerConeAngle),
                floatProblem("the outer cone angle", outerConeAngle)});
}

std::string placementProblem(std::span<const float, 16> objToWorld) {
  const bool finite = std::all_of(objToWorld.begin(), objToWorld.end(), [](float v) { return std::isfinite(v); });
  return finite ? std::string() : std::string("the placement holds a value") + kNotFinite;
}

std::string billboardProblem(const HXSIVector3& origin, const HXSIVector3& direction) {
  return first({vectorProblem("the origin", origin), vectorProblem("the direction", direction)});
}

std::string toneMapProblem(const HXSIToneMapParams& p) {
  return first({floatProblem("the exposure", p.exposure), floatProblem("the gamma", p.gamma)});
}

std::string lightFactorsProblem(const HXSILightFactors& f) {
  return first({floatProblem("the physical factor", f.physical), floatProblem("the ambient factor", f.ambient),
                floatProblem("the artificial factor", f.artificial), floatProblem("the emission factor", f.lem)});
}

std::string sceneProblem(const HXScene& s) {
  std::string problem = first({vectorProblem("the eye", s.eye), vectorProblem("the direction", s.direction),
                               vectorProblem("the up vector", s.up), floatProblem("the field of view", s.fovY),
                               floatProblem("the sun azimuth", s.sunAzimuth), siteProblem(s.latitude, s.longitude)});
  if (problem.empty() && s.useTime) problem = dateProblem(s.year, s.month, s.day, s.hour, s.min, s.sec);
  return problem;
}

bool replaceNonFiniteValues(HXSIMaterial& m) {
  bool replaced = false;
  replace(m.color1, replaced);
  replace(m.color2, replaced);
  replace(m.color3, replaced);
  for (float* value : {&m.diffuse, &m.spareValue, &m.reflection, &m.refractionIndex, &m.reliefStrength, &m.luminance})
    replace(*value, 0.0f, replaced);
  replace(m.opacity, 1.0f, replaced);
  return replaced;
}

std::vector<float> finiteVertices(std::span<const float> vertices) {
  const auto bad = std::find_if(vertices.begin(), vertices.end(), [](float v) { return !std::isfinite(v); });
  if (bad == vertices.end()) return {};
  std::vector<float> finite(vertices.begin(), vertices.end());
  for (float& v : finite)
    if (!std::isfinite(v)) v = 0.0f;
  return finite;
}

}  // namespace hostlink
