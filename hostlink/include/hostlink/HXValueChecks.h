// Checks of the numbers a client sends, made once, where they are decoded. A value that is
// not a finite number, or a date off the calendar, would poison the renderer: a ray from a
// NaN eye aborts the ray tracer, a NaN latitude leaves the sky unable to ever finish. Each
// check answers what is wrong, or an empty text when the value is usable.
#pragma once

#include "hostlink/HXIPC.h"
#include "hostlink/HXScene.h"

#include <span>
#include <string>
#include <vector>

namespace hostlink {

bool isFinite(const HXSIVector3& v);

std::string cameraProblem(const HXSIVector3& eye, const HXSIVector3& direction, const HXSIVector3& up, float fov,
                          const HXSIVector3& target, float apertureRadius, float focusDistance);
std::string cameraProblem(const HXSICamera& camera);
// Latitude -90 to 90, longitude -360 to 360, time zone -24 to 24 hours, a civil date of the
// years 1 to 9999 with its time of day (months 0 to 12, days 0 to 31, hours 0 to 24).
std::string sunProblem(const HXSIBackgroundSettings& settings);
std::string lightProblem(const HXSIVector3& color, const HXSIVector3& position, const HXSIVector3& direction,
                         float innerConeAngle, float outerConeAngle);
std::string placementProblem(std::span<const float, 16> objToWorld);
std::string billboardProblem(const HXSIVector3& origin, const HXSIVector3& direction);

// Settings the client keeps for the window.
std::string toneMapProblem(const HXSIToneMapParams& params);
std::string lightFactorsProblem(const HXSILightFactors& factors);
// A saved view: its camera, and its date when it carries one.
std::string sceneProblem(const HXScene& scene);

// A material keeps its slot even when a value is unusable, since faces refer to materials by
// position: every value that is not a finite number becomes the one an empty material holds
// (0, and 1 for the opacity). Answers whether anything was replaced.
bool replaceNonFiniteValues(HXSIMaterial& material);

// Vertex floats that are not finite numbers become 0. Answers an empty list when every value
// already was finite, so the usual case copies nothing.
std::vector<float> finiteVertices(std::span<const float> vertices);

}  // namespace hostlink
