// The records exchanged with the host's client, and the layouts of the geometry blocks.
// Both ends must agree on every field, width and order; on the link each record travels
// field by field, little-endian, with no padding (which is also its in-memory layout here).
#pragma once

#include <cstdint>

#include "engine/HostGeometry.h"

struct HXSIVector3 {
  float x;
  float y;
  float z;
  bool operator==(const HXSIVector3&) const = default;
};

HXSIVector3 HXSIVector3Make(float x, float y, float z);

// The host's camera as the client reports it, and the application's camera reported back.
// Positions in inches, Z up; the field of view vertical, in radians.
struct HXSICamera {
  HXSIVector3 eye;
  HXSIVector3 direction;  // need not be unit length
  HXSIVector3 up;         // need not be unit length
  float fov;
  HXSIVector3 target;
};

// The sun and sky inputs of a model: local civil date and time at the site.
struct HXSIBackgroundSettings {
  float northAngle;  // radians, turns sky and sun about the vertical axis
  float latitude;    // degrees
  float longitude;   // degrees
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t hour;
  int32_t min;
  int32_t sec;
  float timeZone;  // hours
};

struct HXSIDateTime {
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t hour;
  int32_t min;
  int32_t sec;
};

// A negative first value from the client means the model holds no stored value.
struct HXSIToneMapParams {
  float exposure;
  float gamma;
  bool operator==(const HXSIToneMapParams&) const = default;
};

// In the engine's units: the ambient that crosses the link is 50 times what the window shows.
struct HXSILightFactors {
  float physical;
  float ambient;
  float artificial;
  float lem;  // light-emitting materials
  bool operator==(const HXSILightFactors&) const = default;
};

struct HXSIPointLightRadius {
  float radius;
  bool operator==(const HXSIPointLightRadius&) const = default;
};

struct HXSIPhysicalLightDiameter {
  float diameter;
  bool operator==(const HXSIPhysicalLightDiameter&) const = default;
};

// One material of the model; its name, texture path and material type travel beside it.
struct HXSIMaterial {
  int32_t index;  // slot in the model's material list; negative appends
  HXSIVector3 color1;
  HXSIVector3 color2;  // the base colour
  HXSIVector3 color3;
  float diffuse;
  float spareValue;
  float reflection;     // 0 to 1
  int32_t glossiness;   // greater than 0: glossy reflection
  float refractionIndex;  // 0 or less: none
  int32_t spareCount;
  float opacity;         // 1 opaque, 0 fully transparent
  float reliefStrength;  // greater than 0 derives a relief map from the colour texture
  float luminance;       // greater than 0 makes the material emit light
  int32_t spareFlag;     // greater than 0 is passed on as true
  uint64_t materialId;
};

static_assert(sizeof(HXSICamera) == 52 && sizeof(HXSIBackgroundSettings) == 40 && sizeof(HXSIDateTime) == 24 &&
              sizeof(HXSIToneMapParams) == 8 && sizeof(HXSILightFactors) == 16 && sizeof(HXSIMaterial) == 88);

// Geometry blocks, sent as byte blocks and read in place.
namespace HXIPCGeometry {
using engine::HostGeometry::kFloatsPerTransform;
using engine::HostGeometry::kFloatsPerVertex;
using engine::HostGeometry::kWordsPerFace;
}  // namespace HXIPCGeometry
