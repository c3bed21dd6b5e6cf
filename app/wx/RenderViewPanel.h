// The render view as a wx panel: it shows the window's latest frame scaled to fit (keeping its
// proportions) and forwards keys, mouse buttons, the wheel, focus loss and size changes to the
// HalvixRenderView it owns. It holds no navigation logic of its own.
#pragma once

#include <wx/bitmap.h>
#include <wx/panel.h>

#include <memory>
#include <set>

#include "app/RenderedImage.h"
#include "app/view/HalvixRenderView.h"
#include "app/view/WheelScroll.h"

class RenderViewPanel final : public wxPanel, private RenderViewSurface {
 public:
  RenderViewPanel(wxWindow* parent, platform::MainLoop& loop);
  ~RenderViewPanel() override;

  HalvixRenderView& renderView() { return *view_; }
  // The window controller hands every frame here.
  void showImage(const RenderedImage& image);

 private:
  // RenderViewSurface
  view::ViewSize boundsSize() const override;
  view::ViewPoint pointerLocation() const override;
  uint32_t pressedMouseButtons() const override;
  view::Modifiers modifiers() const override;
  bool isKeyWindow() const override;

  void onPaint(wxPaintEvent& event);
  void onKeyDown(wxKeyEvent& event);
  void onKeyUp(wxKeyEvent& event);
  void onButtonPress(wxMouseEvent& event, MouseButton button);
  void onButtonRelease(wxMouseEvent& event);
  void onWheel(wxMouseEvent& event);
  void onCaptureLost(wxMouseCaptureLostEvent& event);
  void onFocusLost(wxFocusEvent& event);
  void onSize(wxSizeEvent& event);

  std::unique_ptr<HalvixRenderView> view_;
  view::WheelScroll wheelScroll_;
  wxBitmap frame_;
  std::set<int> keysDown_;  // key codes pressed here and not yet released
};
