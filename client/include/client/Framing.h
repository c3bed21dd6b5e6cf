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

// The vertical field of view of the cameras the client makes for a model, radians: a normal
// lens's. At the window's width (about 71 degrees across) a model seen whole keeps its
// proportions; at 60 degrees (97 across) the camera came so close that a deep model's near end
// loomed over the rest. The user widens it in the window for a walk inside.
inline constexpr float kFieldOfView = 40.0f * 3.14159265f / 180.0f;

// The shape of the picture the model window opens with: 960 pixels across and 487 high, what
// the 960 x 640 window leaves once its two rows of header buttons, the statistics line and the
// footer have their share. A picture a little narrower (a header that fits on one row) still
// shows all of a framed model: the margin below takes it up.
inline constexpr float kDefaultViewAspect = 960.0f / 487.0f;

// A three-quarter view of the model from the front (the -Y side) and above, as close as it
// can be while every vertex a face uses shows in a view of `fov` (vertical) and `aspect`
// (width over height), with a margin. One pass over the used vertices. The camera looks at the
// middle of the model's depth on its line of sight; it stands in front of every vertex. A
// model without size (a point, or nothing at all) is seen from one unit away.
HXSICamera frameModel(const HostModel& model, float fov = kFieldOfView, float aspect = kDefaultViewAspect);

}  // namespace hostclient
