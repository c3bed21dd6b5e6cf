#include "RubyObservers.h"

#include <cstdio>
#include <string>

namespace ostrel::panel::ruby {
namespace {

VALUE material_properties_observers = Qnil;
bool isAppClosing = false;

enum class OnRaise { Stop, ReportAndContinue };

struct ObserverCall {
  VALUE observer;
  ID method;
  VALUE argument;
};

VALUE callIfResponds(VALUE data) {
  const auto* call = reinterpret_cast<const ObserverCall*>(data);
  // Public methods only: respond_to? without private ones.
  if (rb_respond_to(call->observer, call->method)) rb_funcall(call->observer, call->method, 1, call->argument);
  return Qnil;
}

struct FailureReport {
  const char* method;
  VALUE error;
};

VALUE writeFailureReport(VALUE data) {
  const auto* report = reinterpret_cast<const FailureReport*>(data);
  VALUE text = rb_sprintf("MaterialProperties_Qen: an observer of \"%s\" failed: ", report->method);
  // A throw or break caught on its way out carries internal data, not an exception.
  if (RB_TYPE_P(report->error, T_OBJECT) && rb_obj_is_kind_of(report->error, rb_eException)) {
    rb_str_append(text, rb_funcall(report->error, rb_intern("full_message"), 0));
  } else {
    rb_str_cat_cstr(text, "it left with a non-local jump");
  }
  if (RSTRING_LEN(text) == 0 || RSTRING_PTR(text)[RSTRING_LEN(text) - 1] != '\n') rb_str_cat_cstr(text, "\n");
  rb_io_write(rb_stderr, text);
  return Qnil;
}

// Takes the pending error off the interpreter and writes it to $stderr, or, when even
// that fails, a plain line to the process's standard error.
void reportFailure(const char* method) {
  FailureReport report{method, rb_errinfo()};
  rb_set_errinfo(Qnil);
  int state = 0;
  rb_protect(writeFailureReport, reinterpret_cast<VALUE>(&report), &state);
  if (state != 0) {
    rb_set_errinfo(Qnil);
    std::fprintf(stderr, "MaterialProperties_Qen: an observer of \"%s\" failed\n", method);
  }
  RB_GC_GUARD(report.error);
}

int notify_material_window_observer(const char* method, VALUE argument, OnRaise onRaise) {
  const ID id = rb_intern(method);
  // Observers are only ever appended: the first `count` are those registered now, and
  // one added by an observer during this notification first hears the next one.
  const long count = RARRAY_LEN(material_properties_observers);
  for (long i = 0; i < count; ++i) {
    ObserverCall call{rb_ary_entry(material_properties_observers, i), id, argument};
    int state = 0;
    rb_protect(callIfResponds, reinterpret_cast<VALUE>(&call), &state);
    if (state == 0) continue;
    if (onRaise == OnRaise::Stop) return state;
    reportFailure(method);
  }
  return 0;
}

struct GuiNotification {
  const char* method;
  const AppliedValues* values;  // null: the argument is [1.0]
};

VALUE flag(bool on) { return rb_float_new(on ? 1.0 : 0.0); }
VALUE utf8(const std::string& text) { return rb_utf8_str_new(text.data(), static_cast<long>(text.size())); }

// The 14 values in the order the host reads them; the hidden state goes twice.
VALUE appliedArray(const AppliedValues& v) {
  return rb_ary_new_from_args(14, rb_float_new(v.diffuse), rb_float_new(v.transparency), rb_float_new(v.reflection),
                              flag(v.reflectionOn), utf8(v.indexOfRefraction), flag(v.refractionBlurOn),
                              rb_float_new(v.bd), rb_float_new(v.lightPower), flag(v.hiOn), flag(v.hiddenOn),
                              INT2NUM(v.antiAliasingLevel), utf8(v.materialType), flag(v.hiddenOn), flag(v.csOn));
}

VALUE sendGuiNotification(VALUE data) {
  const auto* notification = reinterpret_cast<const GuiNotification*>(data);
  VALUE argument = notification->values != nullptr ? appliedArray(*notification->values) : oneArray();
  notify_material_window_observer(notification->method, argument, OnRaise::ReportAndContinue);
  RB_GC_GUARD(argument);
  return Qnil;
}

void notifyFromGui(const char* method, const AppliedValues* values) {
  GuiNotification notification{method, values};
  int state = 0;
  rb_protect(sendGuiNotification, reinterpret_cast<VALUE>(&notification), &state);
  if (state != 0) reportFailure(method);
}

VALUE writeAdjustment(VALUE data) {
  rb_io_write(rb_stderr, utf8(*reinterpret_cast<const std::string*>(data)));
  return Qnil;
}

// One line on the host's $stderr, where its developer looks; it must not raise into the
// panel's C++ frames, so a $stderr that fails falls back to the process's standard error.
void reportAdjustment(const std::string& what) {
  const std::string line = "MaterialProperties_Qen: " + what + "\n";
  int state = 0;
  rb_protect(writeAdjustment, reinterpret_cast<VALUE>(&line), &state);
  if (state != 0) {
    rb_set_errinfo(Qnil);
    std::fputs(line.c_str(), stderr);
  }
}

class ObserverHost : public PanelHost {
 public:
  bool isAppClosing() const override { return ruby::isAppClosing; }
  void panelClosing() override { notifyFromGui("close", nullptr); }
  void materialPickerClicked() override { notifyFromGui("start_material_picker", nullptr); }
  void materialPropertiesChanged(const AppliedValues& values) override {
    notifyFromGui("material_properties_changed", &values);
  }
  void valuesAdjusted(const std::string& what) override { reportAdjustment(what); }
};

}  // namespace

void defineObserverList() {
  rb_global_variable(&material_properties_observers);
  material_properties_observers = rb_ary_new();
}

void addObserver(VALUE observer) { rb_ary_push(material_properties_observers, observer); }

void setAppClosing(bool closing) { isAppClosing = closing; }

VALUE oneArray() { return rb_ary_new_from_args(1, rb_float_new(1.0)); }

int notifyFromRuby(const char* method, VALUE argument) {
  return notify_material_window_observer(method, argument, OnRaise::Stop);
}

PanelHost& observerHost() {
  static ObserverHost host;
  return host;
}

}  // namespace ostrel::panel::ruby
