// A separator line of the model window: one pixel of mid grey across its parent, between the
// toolbar and the picture and between the picture and the footer. Its name (wx's window name)
// says which separator it is.
#pragma once

#include <wx/window.h>

class HXLineView final : public wxWindow {
 public:
  HXLineView(wxWindow* parent, const wxString& name);
};
