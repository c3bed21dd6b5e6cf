// The model window on wx: a header with the navigation-mode buttons, the camera link, reload
// and the panels' buttons, the statistics view, the render view, and a footer with the status
// text, progress, the eye height and the model's date and time. It shows the controller's
// properties and forwards the user's actions; closing it runs the controller's close
// sequence. Its buttons never take the keyboard: keys go to the render view.
#pragma once

#include <wx/frame.h>
#include <wx/weakref.h>

#include <memory>
#include <vector>

#include "app/HalvixController.h"
#include "PanelControls.h"
#include "RenderViewPanel.h"
#include "WxModelWindow.h"
#include "platform/Signal.h"

class CaptureProgressSheet;
class wxButton;
class wxGauge;
class wxStaticText;
class wxToggleButton;

class HalvixFrame final : public wxFrame, private HalvixRenderViewDelegate {
 public:
  HalvixFrame(HalvixController& controller, platform::MainLoop& loop);
  ~HalvixFrame() override;

  // The controller is going: from here on the window forwards nothing.
  void detach();
  // The window is closing and deletes itself.
  bool isClosing() const { return closing_; }

  HalvixController* controller() const { return controller_; }
  RenderViewPanel* renderViewPanel() const { return renderView_; }
  const PanelControls& panelControls() const { return *panelControls_; }
  PixelSize renderViewSize() const;
  void showImage(const RenderedImage& image) { renderView_->showImage(image); }
  void setFlyMode(bool fly);
  void setBlocking(bool blocking);
  void beginCaptureSheet();
  void endCaptureSheet();
  // Shows and draws the window now: the caller is about to keep the loop busy for a while.
  void paintNow();

 private:
  // HalvixRenderViewDelegate
  void renderViewDidMoveCamera(HalvixRenderView&) override;
  void renderViewDidEndCameraMovement(HalvixRenderView&) override;
  void renderViewDidUpdateDateTime(HalvixRenderView&) override;

  void bindProperties();
  void onClose(wxCloseEvent& event);
  // The window's controls and view take input or not; enabled again, the keyboard is back
  // where it was.
  void enableContent(bool enabled);

  HalvixController* controller_;
  bool closing_ = false;
  RenderViewPanel* renderView_ = nullptr;
  wxToggleButton* flyModeButton_ = nullptr;
  wxToggleButton* walkModeButton_ = nullptr;
  wxToggleButton* cameraLinkButton_ = nullptr;
  wxStaticText* statusText_ = nullptr;
  wxGauge* progress_ = nullptr;
  wxWindow* content_ = nullptr;
  wxButton* captureImageButton_ = nullptr;
  wxButton* screenCaptureButton_ = nullptr;
  CaptureProgressSheet* captureSheet_ = nullptr;
  wxWeakRef<wxWindow> focusBeforeDisabled_;  // the control of content_ that had the keyboard
  std::unique_ptr<PanelControls> panelControls_;
  std::vector<platform::Subscription> bindings_;
};

// The controller's window: owns nothing of wx, which destroys the frame itself.
class WxWindowView final : public HalvixWindowView, public WxModelWindow {
 public:
  explicit WxWindowView(HalvixFrame* frame) : frame_(frame) {}
  ~WxWindowView() override;

  void display() override;
  PixelSize renderViewSize() const override { return frame_->renderViewSize(); }
  void showImage(const RenderedImage& image) override { frame_->showImage(image); }
  void setFlyMode(bool fly) override { frame_->setFlyMode(fly); }
  void setBlocking(bool blocking) override { frame_->setBlocking(blocking); }
  void beginCaptureSheet() override { frame_->beginCaptureSheet(); }
  void endCaptureSheet() override { frame_->endCaptureSheet(); }
  void stopNavigation() override { frame_->renderViewPanel()->renderView().stopNavigation(); }
  void paintNow() override { frame_->paintNow(); }

  HalvixFrame* frame() const { return frame_; }
  wxFrame* topLevel() const override { return frame_; }

 private:
  HalvixFrame* frame_;
};
