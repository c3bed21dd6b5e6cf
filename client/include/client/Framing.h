// Where a model is and how to look at it, in the host's units (inches, Z up).
#pragma once

#include "client/HostModel.h"

namespace hostclient {

struct Box {
  HXSIVector3 lo{1, 1, 1};
  HXSIVector3 hi{-1, -1, -1};  // lo above hi: empty

  bool empty() const { return lo.x > hi.x || lo.y > hi.y || lo.z > hi.z; }
  void add(const HXSIVector3& point);
};

// Every vertex of every mesh where its placements put it.
Box placedBounds(const HostModel& model);

// Moves the model (placements and lights) up or down so that its lowest point rests on the
// ground, z = 0.
void standOnGround(HostModel& model, const Box& bounds);

// The vertical field of view of the cameras the client makes, radians.
inline constexpr float kFieldOfView = 60.0f * 3.14159265f / 180.0f;

// A three-quarter view of the box from the front (the -Y side) and above, far enough that
// the whole box shows with a margin in any view at least as wide as it is tall. The target
// is the box's centre.
HXSICamera frameBox(const Box& box, float fov = kFieldOfView);

}  // namespace hostclient
