#include "HXLineView.h"

namespace {

// White 0.5: half way between black and white.
const wxColour kLineGrey(128, 128, 128);

}  // namespace

HXLineView::HXLineView(wxWindow* parent, const wxString& name)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 1), 0, name) {
  SetBackgroundColour(kLineGrey);
  SetMinSize(wxSize(-1, 1));
}
