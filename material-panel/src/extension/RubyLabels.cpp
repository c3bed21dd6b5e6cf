#include "RubyLabels.h"

#include "material_panel/FieldText.h"

namespace ostrel::panel::ruby {
namespace {

VALUE myHashValues = Qnil;

// rb_hash_lookup2 rather than rb_hash_aref: a missing key must not run a default proc,
// which could call back into the panel while it is being built.
VALUE lookup(VALUE labels, std::string_view key) {
  return rb_hash_lookup2(labels, rb_str_new_static(key.data(), static_cast<long>(key.size())), Qundef);
}

}  // namespace

void defineLabelStore() { rb_global_variable(&myHashValues); }

// Every faulty key in one message, so a host developer fixes the hash in one go.
void checkLabels(VALUE labels) {
  if (!RB_TYPE_P(labels, T_HASH)) {
    rb_raise(rb_eTypeError, "labels must be a Hash of Strings, not %" PRIsVALUE, rb_obj_class(labels));
  }
  VALUE missing = rb_str_new_cstr("");
  VALUE notStrings = rb_str_new_cstr("");
  for (std::string_view key : kLabelKeys) {
    const VALUE text = lookup(labels, key);
    if (text == Qundef) {
      rb_str_catf(missing, "%s\"%.*s\"", RSTRING_LEN(missing) > 0 ? ", " : "", static_cast<int>(key.size()), key.data());
    } else if (!RB_TYPE_P(text, T_STRING)) {
      rb_str_catf(notStrings, "%s\"%.*s\" (%" PRIsVALUE ")", RSTRING_LEN(notStrings) > 0 ? ", " : "",
                  static_cast<int>(key.size()), key.data(), rb_obj_class(text));
    }
  }
  if (RSTRING_LEN(missing) > 0) rb_raise(rb_eArgError, "the label hash lacks these keys: %" PRIsVALUE, missing);
  if (RSTRING_LEN(notStrings) > 0) rb_raise(rb_eTypeError, "these labels are not Strings: %" PRIsVALUE, notStrings);
}

void storeLabels(VALUE labels) { myHashValues = labels; }

void checkStoredLabels() {
  if (NIL_P(myHashValues)) {
    rb_raise(rb_eRuntimeError, "no labels: create the window with MaterialPropertiesWindow_Qen.new(labels) first");
  }
  checkLabels(myHashValues);
}

PanelLabels readStoredLabels() {
  PanelLabels labels;
  for (size_t i = 0; i < kLabelKeys.size(); ++i) {
    const VALUE text = lookup(myHashValues, kLabelKeys[i]);
    labels.texts[i] = toValidUtf8(std::string_view(RSTRING_PTR(text), static_cast<size_t>(RSTRING_LEN(text))));
  }
  return labels;
}

}  // namespace ostrel::panel::ruby
