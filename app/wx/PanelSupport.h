// What the model window's panels, sheets and popovers on wx have in common: showing a
// controller's property in a control and following it, number fields that edit a property,
// and the PanelView that takes a wx window away when its controller lets it go.
#pragma once

#include <wx/spinctrl.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <vector>

#include "app/panels/PanelView.h"
#include "platform/Observable.h"

using Bindings = std::vector<platform::Subscription>;

// Shows the property's value now and after every change.
template <class T, class Show>
void showAndFollow(Bindings& bindings, platform::Observable<T>& property, Show show) {
  show(property.get());
  bindings.push_back(property.subscribe(show));
}

struct NumberRange {
  double min, max, step;
  int digits;
};

// A number field with arrows that shows a property and sets it when the user changes it.
template <class T>
wxSpinCtrlDouble* numberField(wxWindow* parent, Bindings& bindings, platform::Observable<T>& property,
                              NumberRange range) {
  auto* field = new wxSpinCtrlDouble(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                     wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, range.min, range.max, 0, range.step);
  field->SetDigits(static_cast<unsigned>(range.digits));
  showAndFollow(bindings, property, [field](const T& value) { field->SetValue(static_cast<double>(value)); });
  field->Bind(wxEVT_SPINCTRLDOUBLE,
              [field, &property](wxSpinDoubleEvent&) { property.set(static_cast<T>(field->GetValue())); });
  return field;
}

// Destroys its window when the controller drops the view; the window may already be gone
// with its parent.
class WxPanelView final : public PanelView {
 public:
  explicit WxPanelView(wxWindow* window) : window_(window) {}
  ~WxPanelView() override {
    if (window_) window_->Destroy();
  }

 private:
  wxWeakRef<wxWindow> window_;
};
