// What the render view holds between events and reads at every navigation step: the keys that
// are down, the live mouse-button mask and modifiers, and the pointer. View coordinates have
// their origin at the top left with y growing downwards.
#pragma once

#include <cstdint>

namespace view {

// Function keys reach the view as one character from the private-use area, the same way the
// toolkit's key interpretation reports them.
inline constexpr char32_t kF5Character = 0xF708;

struct HeldKeys {
  bool forward = false;   // "w"
  bool backward = false;  // "s"
  bool left = false;      // "a"
  bool right = false;     // "d"
  bool space = false;
  bool f5 = false;  // recognised so it is not handed on, but moves nothing

  bool anyDirection() const { return forward || backward || left || right; }
  bool anyMoving() const { return anyDirection() || space; }
  bool any() const { return anyMoving() || f5; }
};

// Bits of the pressed-button mask, as the platform reports the live state.
enum MouseButtonBit : uint32_t {
  MouseButton_Left = 1u << 0,
  MouseButton_Right = 1u << 1,
  MouseButton_Middle = 1u << 2,
};

struct Modifiers {
  bool shift = false;
  bool control = false;
};

struct ViewPoint {
  double x = 0;
  double y = 0;
};

struct ViewSize {
  double width = 0;
  double height = 0;
};

}  // namespace view
