// The behaviour of a model window's render view, without a GUI toolkit: it turns keys, mouse
// buttons and the wheel into camera changes of the window's engine. The toolkit view only
// collects events and calls the handlers below; it never renders.
//
// A movement runs from the first press (the 1/60 s input timer starts) to the release that
// leaves nothing held (timer stopped, skip mark set so the host's echo of the reported camera
// is ignored, the delegate told). Holding a mouse button renders a fast preview at a third of
// the view size; a wheel step does so for 1.0 s and is not reported to the host.
//
// Main thread only. Engine setters may turn the main loop while they wait for their lock, so a
// timer tick can arrive inside another handler; a tick that arrives inside a step is dropped.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/view/NavigationStep.h"
#include "app/view/RenderViewPorts.h"
#include "platform/MainLoop.h"

enum CameraMoveMode : uint64_t {
  CameraMoveMode_Fly = 0,
  CameraMoveMode_Walk = 1,
};

enum class MouseButton { Left, Right, Middle };

class HalvixRenderView;

// The window controller's side, told about movements.
class HalvixRenderViewDelegate {
 public:
  virtual ~HalvixRenderViewDelegate() = default;
  // After every navigation step, whether the camera moved or not.
  virtual void renderViewDidMoveCamera(HalvixRenderView& view) = 0;
  // When the last held key or button is released.
  virtual void renderViewDidEndCameraMovement(HalvixRenderView& view) = 0;
  // After the view changed the engine's date: the host's date taken over, or a date drag step.
  virtual void renderViewDidUpdateDateTime(HalvixRenderView& view) = 0;
};

class HalvixRenderView {
 public:
  using Clock = std::function<double()>;  // wall-clock seconds
  static constexpr double kInputInterval = 1.0 / 60.0;
  static constexpr double kEndFastRenderingDelay = 1.0;

  // The surface must outlive the view. The clock defaults to the wall clock.
  HalvixRenderView(platform::MainLoop& loop, RenderViewSurface& surface, Clock clock = {});
  // Cancels every timer it started, so nothing fires into a view that is gone.
  ~HalvixRenderView();
  HalvixRenderView(const HalvixRenderView&) = delete;
  HalvixRenderView& operator=(const HalvixRenderView&) = delete;

  // ---- set by the window controller ----
  void setRenderer(std::shared_ptr<RenderViewRenderer> renderer) { renderer_ = std::move(renderer); }
  void setDelegate(HalvixRenderViewDelegate* delegate) { delegate_ = delegate; }  // not held
  uint64_t cameraMoveMode = CameraMoveMode_Walk;
  // Rendering has been prepared; no input is taken before.
  bool isUserInteractionEnabled = false;
  // Off while a camera animation plays: no navigation is taken then.
  bool shouldUpdateOnResize = true;

  // ---- queries ----
  bool isMoving() const { return keys_.anyDirection(); }
  bool isHandlingInput() const { return inputTimer_.has_value(); }
  bool isFastPreviewOn() const { return fastPreviewOn_; }
  const view::HeldKeys& heldKeys() const { return keys_; }
  double accelFactor() const { return accelFactor_; }

  // ---- actions ----
  // Takes the host's camera and sun settings; a failed query leaves that part as it was.
  void syncCamera();
  // The engine renders at the view's size.
  void updateSizeAndRedraw();
  // Starts (or keeps) a movement; also run when the eye height changes, for one step.
  void onButtonDown();
  // Ends a fast preview at once, cancels every pending timer and forgets what is held: an
  // image capture holds the engine's size and camera, which a late wheel timer would change.
  void stopNavigation();

  // ---- events from the toolkit view ----
  // `characters`: the key's text with no modifier applied but Shift (function keys as one
  // private-use character). Answers whether the key was taken; one that was not goes on to the
  // toolkit's key interpretation (that is how Esc reaches the window).
  bool keyDown(std::u32string_view characters, bool isRepeat);
  void keyUp(std::u32string_view characters, bool isRepeat);
  void mouseDown(MouseButton button, view::ViewPoint location);
  void mouseUp();
  void scrollWheel(view::ViewPoint location, double deltaY);
  // The window lost the keyboard: no key may stay held, since its release will not arrive here.
  void focusLost();
  void liveResizeEnded();

  // One navigation step; what the input timer runs.
  void checkInput();

 private:
  bool acceptsNavigation() const { return isUserInteractionEnabled && shouldUpdateOnResize; }
  bool* keyFlag(char32_t character);
  void pressButton(view::ViewPoint location);
  void pressMiddleButton(view::ViewPoint location);
  void startFastPreview();
  void endFastPreview();
  void fireInputTimer();
  void onButtonUp();
  void stopInputTimer();
  void stopEndFastRenderingTimer();
  void fireEndFastRenderingTimer(platform::MainLoop::TimerId timer);
  view::ViewSize size() const { return surface_.boundsSize(); }
  // Picks and the pointer's ray divide by the view's size: a collapsed view takes no clicks.
  bool hasArea() const { return size().width >= 1 && size().height >= 1; }

  platform::MainLoop& loop_;
  RenderViewSurface& surface_;
  Clock clock_;
  std::shared_ptr<RenderViewRenderer> renderer_;
  HalvixRenderViewDelegate* delegate_ = nullptr;

  view::HeldKeys keys_;
  // Set from a press to its release; the view's own record that a button is held.
  bool isButtonHeld_ = false;
  bool fastPreviewOn_ = false;
  std::optional<platform::MainLoop::TimerId> inputTimer_;
  // The latest wheel step's timer, which a press cancels; earlier ones still fire. All pending
  // ones are kept so the view can cancel them when it goes.
  std::optional<platform::MainLoop::TimerId> endFastRenderingTimer_;
  std::vector<platform::MainLoop::TimerId> pendingWheelTimers_;
  bool isStepping_ = false;

  double m_lastInputTime = 0;
  double accelFactor_ = view::kMinAccelFactor;
  view::PressAnchor anchor_;
};
