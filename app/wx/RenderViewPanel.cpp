#include "RenderViewPanel.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>

#include "FrameImage.h"

namespace {

// The key's text with no modifier but Shift applied: wx reports letters upper case whatever
// Shift says, and function keys only as key codes.
std::u32string KeyCharacters(const wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_F5) return {view::kF5Character};
  const wxChar key = event.GetUnicodeKey();
  if (key == WXK_NONE) return {};
  char32_t character = static_cast<char32_t>(key);
  if (character >= U'A' && character <= U'Z' && !event.ShiftDown()) character += U'a' - U'A';
  return {character};
}

}  // namespace

RenderViewPanel::RenderViewPanel(wxWindow* parent, platform::MainLoop& loop)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      view_(std::make_unique<HalvixRenderView>(loop, static_cast<RenderViewSurface&>(*this))) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &RenderViewPanel::onPaint, this);
  Bind(wxEVT_KEY_DOWN, &RenderViewPanel::onKeyDown, this);
  Bind(wxEVT_KEY_UP, &RenderViewPanel::onKeyUp, this);
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { onButtonPress(e, MouseButton::Left); });
  Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { onButtonPress(e, MouseButton::Right); });
  Bind(wxEVT_MIDDLE_DOWN, [this](wxMouseEvent& e) { onButtonPress(e, MouseButton::Middle); });
  Bind(wxEVT_LEFT_UP, &RenderViewPanel::onButtonRelease, this);
  Bind(wxEVT_RIGHT_UP, &RenderViewPanel::onButtonRelease, this);
  Bind(wxEVT_MIDDLE_UP, &RenderViewPanel::onButtonRelease, this);
  Bind(wxEVT_MOUSEWHEEL, &RenderViewPanel::onWheel, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &RenderViewPanel::onCaptureLost, this);
  Bind(wxEVT_KILL_FOCUS, &RenderViewPanel::onFocusLost, this);
  Bind(wxEVT_SIZE, &RenderViewPanel::onSize, this);
}

// The core goes first so its timers are cancelled while the surface it reads still exists.
RenderViewPanel::~RenderViewPanel() {
  if (HasCapture()) ReleaseMouse();
  view_.reset();
}

void RenderViewPanel::showImage(const RenderedImage& image) {
  const wxImage converted = ToWxImage(image);
  if (!converted.IsOk()) return;
  frame_ = wxBitmap(converted);
  Refresh(false);
}

void RenderViewPanel::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  if (!frame_.IsOk()) return;
  const wxSize area = GetClientSize();
  // Proportional fit, centred: a fast preview at a third of the size fills the view as well.
  const double scale = std::min(static_cast<double>(area.x) / frame_.GetWidth(),
                                static_cast<double>(area.y) / frame_.GetHeight());
  const double width = frame_.GetWidth() * scale;
  const double height = frame_.GetHeight() * scale;
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
  if (!gc) return;
  gc->SetInterpolationQuality(wxINTERPOLATION_FAST);
  gc->DrawBitmap(frame_, (area.x - width) / 2, (area.y - height) / 2, width, height);
}

// wxGTK leaves the key events' repeat flag unset (any value), so repeats are told by a key
// arriving again while it is down.
void RenderViewPanel::onKeyDown(wxKeyEvent& event) {
  const bool isRepeat = !keysDown_.insert(event.GetKeyCode()).second;
  if (!view_->keyDown(KeyCharacters(event), isRepeat)) event.Skip();
}

void RenderViewPanel::onKeyUp(wxKeyEvent& event) {
  keysDown_.erase(event.GetKeyCode());
  view_->keyUp(KeyCharacters(event), false);
  event.Skip();
}

void RenderViewPanel::onButtonPress(wxMouseEvent& event, MouseButton button) {
  SetFocus();
  // Keep receiving the release when the pointer leaves the view during a drag.
  if (!HasCapture()) CaptureMouse();
  const wxPoint at = event.GetPosition();
  view_->mouseDown(button, {static_cast<double>(at.x), static_cast<double>(at.y)});
}

void RenderViewPanel::onButtonRelease(wxMouseEvent& event) {
  if (HasCapture() && !event.ButtonIsDown(wxMOUSE_BTN_ANY)) ReleaseMouse();
  view_->mouseUp();
}

void RenderViewPanel::onWheel(wxMouseEvent& event) {
  if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelDelta() == 0) return;
  const wxPoint at = event.GetPosition();
  const double notches = static_cast<double>(event.GetWheelRotation()) / event.GetWheelDelta();
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  view_->scrollWheel({static_cast<double>(at.x), static_cast<double>(at.y)},
                     wheelScroll_.scrollAmount(notches, event.GetLinesPerAction(), now));
}

// Another window took the pointer: its release will never arrive here.
void RenderViewPanel::onCaptureLost(wxMouseCaptureLostEvent&) { view_->mouseUp(); }

void RenderViewPanel::onFocusLost(wxFocusEvent& event) {
  keysDown_.clear();
  view_->focusLost();
  event.Skip();
}

void RenderViewPanel::onSize(wxSizeEvent& event) {
  view_->liveResizeEnded();
  event.Skip();
}

view::ViewSize RenderViewPanel::boundsSize() const {
  const wxSize size = GetClientSize();
  return {static_cast<double>(size.x), static_cast<double>(size.y)};
}

view::ViewPoint RenderViewPanel::pointerLocation() const {
  const wxPoint at = ScreenToClient(wxGetMousePosition());
  return {static_cast<double>(at.x), static_cast<double>(at.y)};
}

uint32_t RenderViewPanel::pressedMouseButtons() const {
  const wxMouseState state = wxGetMouseState();
  return (state.LeftIsDown() ? view::MouseButton_Left : 0u) | (state.RightIsDown() ? view::MouseButton_Right : 0u) |
         (state.MiddleIsDown() ? view::MouseButton_Middle : 0u);
}

view::Modifiers RenderViewPanel::modifiers() const {
  const wxMouseState state = wxGetMouseState();
  return {state.ShiftDown(), state.RawControlDown()};
}

bool RenderViewPanel::isKeyWindow() const {
  // wx asks for a non-const window here although it only reads it.
  auto* frame = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(const_cast<RenderViewPanel*>(this)));
  return frame && frame->IsActive();
}
