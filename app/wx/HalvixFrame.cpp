#include "HalvixFrame.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/wrapsizer.h>

#include <chrono>

#include "CaptureProgressSheet.h"
#include "HXLineView.h"
#include "app/view/HalvixRendererPort.h"

namespace {

constexpr int kInitialWidth = 960;
constexpr int kInitialHeight = 640;

// How long a window just shown may take to reach the screen before it is drawn anyway.
constexpr std::chrono::milliseconds kMapWait{500};

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

}  // namespace

HalvixFrame::HalvixFrame(HalvixController& controller, platform::MainLoop& loop)
    : wxFrame(nullptr, wxID_ANY, "OstrelQen", wxDefaultPosition, wxSize(kInitialWidth, kInitialHeight)),
      controller_(&controller) {
  content_ = new wxPanel(this);
  // Wraps onto a second row in a narrow window.
  auto* header = new wxWrapSizer(wxHORIZONTAL);
  flyModeButton_ = new wxToggleButton(content_, wxID_ANY, "Fly");
  walkModeButton_ = new wxToggleButton(content_, wxID_ANY, "Walk");
  cameraLinkButton_ = new wxToggleButton(content_, wxID_ANY, "Link camera");
  auto* syncButton = new wxButton(content_, wxID_ANY, "Take host camera");
  auto* reloadButton = new wxButton(content_, wxID_ANY, "Reload");
  // No menu bar: the two captures are buttons, usable once a frame exists.
  captureImageButton_ = new wxButton(content_, wxID_ANY, "Capture Image...");
  screenCaptureButton_ = new wxButton(content_, wxID_ANY, "Screen Capture...");
  for (wxWindow* control : std::initializer_list<wxWindow*>{flyModeButton_, walkModeButton_, cameraLinkButton_, syncButton,
                                                            reloadButton, captureImageButton_, screenCaptureButton_})
    header->Add(control, 0, wxALL, 4);
  panelControls_ = std::make_unique<PanelControls>(content_, controller_);
  for (wxWindow* control : panelControls_->headerButtons) header->Add(control, 0, wxALL, 4);
  // Buttons of a toolbar never keep the keyboard: w, a, s, d and space reach the view at once.
  for (wxSizerItem* item : header->GetChildren()) item->GetWindow()->SetCanFocus(false);

  renderView_ = new RenderViewPanel(content_, loop);
  renderView_->renderView().setRenderer(std::make_shared<HalvixRendererPort>(controller.sharedRenderer()));
  renderView_->renderView().setDelegate(this);
  // A click into the view is a click outside any popover.
  renderView_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
    if (controller_) controller_->popoverDidClose();
    event.Skip();
  });

  auto* footer = new wxBoxSizer(wxHORIZONTAL);
  // A long text (notices before the status) ends in an ellipsis rather than running under the
  // controls beside it; its tooltip holds all of it.
  statusText_ = new wxStaticText(content_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                 wxST_ELLIPSIZE_END | wxST_NO_AUTORESIZE);
  progress_ = new wxGauge(content_, wxID_ANY, 100, wxDefaultPosition, wxSize(160, -1));
  footer->Add(statusText_, 1, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  footer->Add(progress_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  footer->Add(panelControls_->eyeHeightButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  footer->Add(panelControls_->dateField, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(header, 0, wxEXPAND);
  column->Add(panelControls_->statisticsView, 0, wxEXPAND);
  column->Add(new HXLineView(content_, "header"), 0, wxEXPAND);
  column->Add(renderView_, 1, wxEXPAND);
  column->Add(new HXLineView(content_, "footer"), 0, wxEXPAND);
  column->Add(footer, 0, wxEXPAND);
  content_->SetSizer(column);

  flyModeButton_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) {
    if (controller_) controller_->selectFlyMode();
  });
  walkModeButton_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) {
    if (controller_) controller_->selectWalkMode();
  });
  cameraLinkButton_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) {
    if (controller_) controller_->toggleCameraLink();
  });
  syncButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (controller_) renderView_->renderView().syncCamera();
  });
  reloadButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (controller_) controller_->reload();
  });
  captureImageButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (controller_) controller_->captureImage();
  });
  screenCaptureButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (controller_) controller_->screenCapture();
  });
  // Esc reaches the window when no control took it: it stops a running camera animation.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && controller_) controller_->cancelOperation();
    event.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, &HalvixFrame::onClose, this);
  bindProperties();
  Layout();
}

HalvixFrame::~HalvixFrame() { detach(); }

void HalvixFrame::bindProperties() {
  HalvixController& c = *controller_;
  auto bind = [this](auto& property, auto show) {
    show(property.get());
    bindings_.push_back(property.subscribe(show));
  };
  bind(c.statusMessage, [this](const std::string& text) {
    statusText_->SetLabel(FromUtf8(text));
    // The whole text, where the footer has to cut it short.
    if (text.empty())
      statusText_->UnsetToolTip();
    else
      statusText_->SetToolTip(FromUtf8(text));
  });
  bind(c.progress, [this](double percent) { progress_->SetValue(static_cast<int>(std::clamp(percent, 0.0, 100.0))); });
  bind(c.modelName, [this](const std::string& name) { SetTitle(name.empty() ? wxString("OstrelQen") : FromUtf8(name)); });
  bind(c.isUserInteractionEnabled, [this](bool enabled) { renderView_->renderView().isUserInteractionEnabled = enabled; });
  bind(c.shouldUpdateOnResize, [this](bool takesInput) { renderView_->renderView().shouldUpdateOnResize = takesInput; });
  bind(c.renderer().isCameraLinked, [this](bool linked) { cameraLinkButton_->SetValue(linked); });
  bind(c.hasRenderedFrame, [this](bool hasFrame) {
    captureImageButton_->Enable(hasFrame);
    screenCaptureButton_->Enable(hasFrame);
  });
  panelControls_->bind(c, bindings_);
  // A new eye height re-evaluates the camera at once.
  bindings_.push_back(c.renderer().eyeHeight.subscribe([this](float) { renderView_->renderView().onButtonDown(); }));
}

void HalvixFrame::detach() {
  bindings_.clear();
  if (captureSheet_) captureSheet_->detach();
  if (renderView_) renderView_->renderView().setDelegate(nullptr);
  controller_ = nullptr;
}

PixelSize HalvixFrame::renderViewSize() const {
  const wxSize size = renderView_->GetClientSize();
  return {static_cast<uint32_t>(std::max(size.GetWidth(), 1)), static_cast<uint32_t>(std::max(size.GetHeight(), 1))};
}

void HalvixFrame::setFlyMode(bool fly) {
  flyModeButton_->SetValue(fly);
  walkModeButton_->SetValue(!fly);
  renderView_->renderView().cameraMoveMode = fly ? CameraMoveMode_Fly : CameraMoveMode_Walk;
}

void HalvixFrame::enableContent(bool enabled) {
  if (!enabled && content_->IsEnabled()) {
    wxWindow* focus = wxWindow::FindFocus();
    focusBeforeDisabled_ = focus && content_->IsDescendant(focus) ? focus : nullptr;
  }
  content_->Enable(enabled);
  // Disabled, the controls lost the keyboard, and without a window manager nothing hands it
  // back: it goes back to the one that had it (the render view).
  if (enabled && focusBeforeDisabled_) focusBeforeDisabled_->SetFocus();
}

void HalvixFrame::setBlocking(bool blocking) {
  // While the model reloads no click may reach the window's controls or the render view.
  enableContent(!blocking);
}

void HalvixFrame::beginCaptureSheet() {
  endCaptureSheet();
  captureSheet_ = new CaptureProgressSheet(this, *controller_);
  // Like a sheet: the window takes no input while the capture runs.
  enableContent(false);
  captureSheet_->Show();
}

void HalvixFrame::endCaptureSheet() {
  if (!captureSheet_) return;
  captureSheet_->detach();
  captureSheet_->Destroy();
  captureSheet_ = nullptr;
  enableContent(true);
}

void HalvixFrame::paintNow() {
  Layout();
  // Only drawing is handled here, no input or client call: the map and the first expose of a
  // window just shown come back from the display server.
  const auto until = std::chrono::steady_clock::now() + kMapWait;
  while (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
    loop->YieldFor(wxEVT_CATEGORY_UI);
    if (IsShownOnScreen() || std::chrono::steady_clock::now() >= until) break;
  }
  Update();
}

void HalvixFrame::renderViewDidMoveCamera(HalvixRenderView&) {
  if (controller_) controller_->renderViewDidMoveCamera();
}

void HalvixFrame::renderViewDidEndCameraMovement(HalvixRenderView&) {
  if (controller_) controller_->renderViewDidEndCameraMovement();
}

void HalvixFrame::renderViewDidUpdateDateTime(HalvixRenderView&) {
  if (controller_) controller_->renderViewDidUpdateDateTime();
}

void HalvixFrame::onClose(wxCloseEvent& event) {
  closing_ = true;
  // The close sequence may drop the controller, which detaches this window.
  if (HalvixController* controller = controller_; controller && !controller->windowWillClose()) {
    // Asked in the middle of an engine call: the controller closes the window once the call has
    // returned, and this frame goes with it.
    closing_ = false;
    if (event.CanVeto()) event.Veto();
    return;
  }
  detach();
  Destroy();
}

WxWindowView::~WxWindowView() {
  // A closing frame deletes itself; otherwise the controller goes first (the application
  // quits) and takes its window along.
  frame_->detach();
  if (!frame_->isClosing()) frame_->Destroy();
}

void WxWindowView::display() {
  frame_->Show();
  frame_->Raise();
  // The keyboard drives the camera from the start.
  frame_->renderViewPanel()->SetFocus();
}
