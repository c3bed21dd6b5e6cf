// The extension's entry point and the Ruby class Ostrel::MaterialPropertiesWindow_Qen.
//
// Ruby raises by jumping over C frames, which must therefore hold no C++ object that needs
// destroying: every method first converts and checks its arguments (where Ruby may raise),
// then calls into the panel's C++ code (which raises nothing into Ruby), and raises only
// after that code has returned.
#include <ruby.h>
#include <ruby/thread.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "RubyLabels.h"
#include "RubyObservers.h"
#include "material_panel/FieldText.h"
#include "material_panel/GuiToolkit.h"
#include "material_panel/MaterialProperties.h"

namespace ostrel::panel::ruby {
namespace {

// Runs panel code and turns a C++ exception into a Ruby RuntimeError once it has unwound.
template <class Code>
void runPanelCode(Code&& code) {
  char failure[256] = {};
  try {
    code();
    return;
  } catch (const std::exception& error) {
    std::snprintf(failure, sizeof failure, "%s", error.what());
  }
  rb_raise(rb_eRuntimeError, "material panel: %s", failure);
}

// GTK may only be touched from the thread it started on.
void requireGuiThread() {
  if (!gui::onGuiThread()) rb_raise(rb_eThreadError, "the material panel belongs to the thread that first used it");
}

// The shared controller, built on first use from the stored labels. "ready" goes out once
// the panel exists, so an observer that calls back into the panel from "ready" finds it
// and nothing is ever built twice.
MaterialProperties& sharedController() {
  requireGuiThread();
  if (MaterialProperties* existing = MaterialProperties::sharedController()) return *existing;
  checkStoredLabels();
  if (const char* failure = gui::start()) rb_raise(rb_eRuntimeError, "material panel: %s", failure);
  runPanelCode([] { MaterialProperties::build(readStoredLabels(), observerHost()); });
  if (const int state = notifyFromRuby("ready", oneArray())) rb_jump_tag(state);
  return *MaterialProperties::sharedController();
}

// Only `true` itself sets a check box; false, nil, 1 or "yes" do not.
bool isSet(VALUE value) { return value == Qtrue; }

// Numbers stay doubles: the panel shows them to its fields' precision and clamps them to
// the controls' ranges itself, so nothing is lost by a narrowing on the way in.
double number(VALUE value) { return rb_num2dbl(value); }

int level(VALUE value) { return FIXNUM_P(value) ? rb_fix2int(value) : static_cast<int>(rb_num2int(value)); }

std::string_view bytes(VALUE string) { return {RSTRING_PTR(string), static_cast<size_t>(RSTRING_LEN(string))}; }

VALUE _material_properties_show(VALUE) {
  MaterialProperties& panel = sharedController();
  runPanelCode([&] { panel.show(); });
  return Qtrue;
}

VALUE _material_properties_title_assign(VALUE, VALUE text) {
  MaterialProperties& panel = sharedController();
  StringValue(text);
  runPanelCode([&] { panel.setSelectionText(toValidUtf8(bytes(text))); });
  return Qtrue;
}

VALUE _material_properties_set_icon_path(VALUE, VALUE path) {
  MaterialProperties& panel = sharedController();
  // A NUL inside would silently cut the path short and name another file.
  const char* file = StringValueCStr(path);
  runPanelCode([&] { panel.setEyeDropperImage(file); });
  RB_GC_GUARD(path);
  return Qtrue;
}

VALUE _set_surface_properties(VALUE, VALUE diffuse, VALUE transparency, VALUE reflection, VALUE reflectionOn,
                              VALUE indexOfRefraction, VALUE refractionBlurOn, VALUE bd, VALUE antiAliasing,
                              VALUE materialType) {
  MaterialProperties& panel = sharedController();
  // Everything is converted before the panel changes, so a bad argument changes nothing.
  const double d = number(diffuse);
  const double t = number(transparency);
  const double r = number(reflection);
  const double ior = number(indexOfRefraction);
  const double bdValue = number(bd);
  const int aa = level(antiAliasing);
  StringValue(materialType);
  runPanelCode([&] {
    panel.loadSurfaceValues({d, t, r, isSet(reflectionOn), ior, isSet(refractionBlurOn), bdValue, aa,
                             std::string(bytes(materialType))});
  });
  return Qtrue;
}

VALUE _set_light_properties(VALUE, VALUE power, VALUE hiOn, VALUE /*ignored*/, VALUE hiddenOn, VALUE csOn) {
  MaterialProperties& panel = sharedController();
  const double lightPower = number(power);
  runPanelCode([&] { panel.loadLightValues({lightPower, isSet(hiOn), isSet(hiddenOn), isSet(csOn)}); });
  return Qtrue;
}

// Only `true` turns the eye dropper off; false, nil or 1 turn it on.
VALUE _update_material_tool(VALUE, VALUE pickerDone) {
  MaterialProperties& panel = sharedController();
  runPanelCode([&] { panel.updateMaterialTool(isSet(pickerDone)); });
  return Qtrue;
}

VALUE initialize(VALUE self, VALUE labels) {
  checkLabels(labels);
  storeLabels(labels);
  setAppClosing(false);
  return self;
}

VALUE _material_properties_observe(VALUE, VALUE observer) {
  addObserver(observer);
  return Qtrue;
}

VALUE _on_closing(VALUE) {
  setAppClosing(true);
  return Qtrue;
}

double secondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// MaterialPropertiesWindow_Qen.process_events(seconds = 0): for a Ruby process that runs
// no GUI loop of its own. Serves the panel's pending events, and keeps serving them for
// `seconds` while other Ruby threads run: the waits between rounds release the GVL.
VALUE process_events(int argc, VALUE* argv, VALUE) {
  VALUE duration = Qnil;
  rb_scan_args(argc, argv, "01", &duration);
  const double seconds = NIL_P(duration) ? 0.0 : rb_num2dbl(duration);
  requireGuiThread();
  const double deadline = secondsNow() + (seconds > 0.0 ? seconds : 0.0);
  for (;;) {
    runPanelCode([] { gui::servePendingEvents(); });
    const double remaining = deadline - secondsNow();
    if (!(remaining > 0.0)) break;
    const double wait = remaining < 0.01 ? remaining : 0.01;
    rb_thread_wait_for(timeval{0, static_cast<suseconds_t>(wait * 1e6)});
  }
  return Qtrue;
}

using Method = VALUE (*)(ANYARGS);

void _material_properties_define() {
  const VALUE module = rb_define_module("Ostrel");
  const VALUE window = rb_define_class_under(module, "MaterialPropertiesWindow_Qen", rb_cObject);
  rb_define_method(window, "show", reinterpret_cast<Method>(_material_properties_show), 0);
  rb_define_method(window, "text=", reinterpret_cast<Method>(_material_properties_title_assign), 1);
  rb_define_method(window, "icon_path=", reinterpret_cast<Method>(_material_properties_set_icon_path), 1);
  rb_define_method(window, "set_surface_properties", reinterpret_cast<Method>(_set_surface_properties), 9);
  rb_define_method(window, "set_light_properties", reinterpret_cast<Method>(_set_light_properties), 5);
  rb_define_method(window, "updateMaterialTool", reinterpret_cast<Method>(_update_material_tool), 1);
  rb_define_method(window, "initialize", reinterpret_cast<Method>(initialize), 1);
  rb_define_method(window, "observe", reinterpret_cast<Method>(_material_properties_observe), 1);
  rb_define_method(window, "on_closing", reinterpret_cast<Method>(_on_closing), 0);
  rb_define_singleton_method(window, "process_events", reinterpret_cast<Method>(process_events), -1);
  defineObserverList();
  defineLabelStore();
}

}  // namespace
}  // namespace ostrel::panel::ruby

extern "C" __attribute__((visibility("default"))) void Init_MaterialProperties_Qen() {
  ostrel::panel::ruby::_material_properties_define();
}
