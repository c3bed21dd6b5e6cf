// A Ruby extension for the panel's tests only: where a control of a shown panel lies on the
// screen, found by the control's name or id, so the tests click and type into it as a user
// would without counting Tab presses or assuming how wide the labels are. Loaded beside
// MaterialProperties_Qen, it reads the same wx windows (one wx library in the process).
#include <ruby.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace {

// PanelProbe.rect(title, control): [x, y, width, height] on the screen of the control of
// the shown top-level window with that title; the control is a name (String) or an id
// (Integer, such as PanelProbe::APPLY). Nil when this process shows no such window; an
// ArgumentError when the window holds no such control on the screen.
VALUE rect(VALUE, VALUE title, VALUE control) {
  const wxString wanted = wxString::FromUTF8(StringValueCStr(title));
  for (wxWindow* top : wxTopLevelWindows) {
    if (!top->IsShown() || top->GetLabel() != wanted) continue;
    wxWindow* found = RB_INTEGER_TYPE_P(control)
                          ? wxWindow::FindWindowById(NUM2INT(control), top)
                          : wxWindow::FindWindowByName(wxString::FromUTF8(StringValueCStr(control)), top);
    if (!found || !found->IsShownOnScreen())
      rb_raise(rb_eArgError, "the panel shows no control %" PRIsVALUE, rb_inspect(control));
    const wxRect r = found->GetScreenRect();
    return rb_ary_new_from_args(4, INT2NUM(r.x), INT2NUM(r.y), INT2NUM(r.width), INT2NUM(r.height));
  }
  return Qnil;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void Init_panel_probe() {
  const VALUE probe = rb_define_module("PanelProbe");
  rb_define_singleton_method(probe, "rect", reinterpret_cast<VALUE (*)(ANYARGS)>(rect), 2);
  rb_define_const(probe, "APPLY", INT2NUM(wxID_APPLY));
  rb_define_const(probe, "CLOSE", INT2NUM(wxID_CLOSE));
}
