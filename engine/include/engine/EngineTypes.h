// Records shared between the engine and everything that drives it: the camera and sun as the
// host sees them, the light balance, background and termination choices, the callbacks the
// rendering thread reports through, and the result of picking a point in the image.
#pragma once

#include <cstdint>
#include <string>

#include "tracer/osp.h"

namespace engine {

// Status texts cross to the interface as 32-bit characters; on this platform that is wchar_t.
static_assert(sizeof(wchar_t) == 4, "the engine's wide strings are 32-bit characters");

// Host frame: Z up, lengths in inches, angles in radians.
struct Camera {
  float position[3] = {0, 0, 0};
  float direction[3] = {0, 0, 0};
  float up[3] = {0, 0, 0};
  float fov = 0;  // vertical field of view
  float target[3] = {0, 0, 0};
  bool dof = false;  // depth of field on
  float apertureRadius = 0;
  float focusDistance = 0;

  // Exact comparison on purpose: the rendering thread restarts accumulation on any change, and
  // a NaN never equals anything, so a broken camera is always re-sent rather than kept.
  friend bool operator==(const Camera& a, const Camera& b);
};

struct SunSettings {
  float northAngle = 0;  // radians; turns the sky and the sun about the vertical axis
  float latitude = 0;    // degrees
  float longitude = 0;   // degrees
  double julianDay = 0;
  float timeZone = 0;  // hours

  friend bool operator==(const SunSettings& a, const SunSettings& b) {
    return a.northAngle == b.northAngle && a.latitude == b.latitude && a.longitude == b.longitude &&
           a.julianDay == b.julianDay && a.timeZone == b.timeZone;
  }
};

// Multipliers of the four light groups; lem = light-emitting materials.
struct LightFactors {
  float physical = 0;
  float ambient = 0;
  float artificial = 0;
  float lem = 0;

  friend bool operator==(const LightFactors& a, const LightFactors& b) {
    return a.physical == b.physical && a.ambient == b.ambient && a.artificial == b.artificial &&
           a.lem == b.lem;
  }
};

enum BackgroundType : int32_t {
  BackgroundType_SimulatedSky = 0,
  BackgroundType_Image = 1,
};

// The five sky presets; their names and cloud set-ups belong to the sky.
enum BackgroundSimulationType : int32_t {
  BackgroundSimulation_ClearSky = 0,
  BackgroundSimulation_Fine1 = 1,
  BackgroundSimulation_Fine2 = 2,
  BackgroundSimulation_Cloudy1 = 3,
  BackgroundSimulation_Cloudy2 = 4,
};

// The value that goes with each: seconds, passes, or a level 0 (quickest) to 3 (finest).
enum TerminationCriteria : int32_t {
  TerminationCriteria_Time = 0,
  TerminationCriteria_Samples = 1,
  TerminationCriteria_Automatic = 2,
};

// Called on the rendering thread. The message text is NUL-terminated and valid only during
// the call.
using FinishCallback = void (*)(void* context, bool finished);
using ProgressCallback = void (*)(void* context, float fraction);
using MessageCallback = void (*)(void* context, const wchar_t* text);

// The rendering thread's three reports, each called with its own context; one left out is not
// called.
struct RenderCallbacks {
  FinishCallback finish = nullptr;
  void* finishContext = nullptr;
  ProgressCallback progress = nullptr;
  void* progressContext = nullptr;
  MessageCallback message = nullptr;
  void* messageContext = nullptr;

  void Finish(bool finished) const {
    if (finish) finish(finishContext, finished);
  }
  void Progress(float fraction) const {
    if (progress) progress(progressContext, fraction);
  }
  void Message(const wchar_t* text) const {
    if (message) message(messageContext, text);
  }
};

// A navigation preview and a window's first look render at this fraction of the view's width
// and height (the view scales them up), so that a pass costs about a ninth of a full one.
inline constexpr uint32_t kPreviewSizeDivisor = 3;

// World position in metres, Y up (the path tracer's frame).
using PickResult = OSPPickResult;

inline bool operator==(const Camera& a, const Camera& b) {
  for (int i = 0; i < 3; ++i) {
    if (a.position[i] != b.position[i] || a.direction[i] != b.direction[i] || a.up[i] != b.up[i] ||
        a.target[i] != b.target[i])
      return false;
  }
  return a.fov == b.fov && a.dof == b.dof && a.apertureRadius == b.apertureRadius &&
         a.focusDistance == b.focusDistance;
}

// One row of the sky preset table. The interface shows only the name; the four values travel
// with the record.
struct BackgroundSimulationParam {
  float values[4] = {0, 0, 0, 0};
  std::wstring name;
};

}  // namespace engine
