#pragma once
// The label hash the host hands to "initialize", kept until the panel is built from it.
#include <ruby.h>

#include "material_panel/PanelLabels.h"

namespace ostrel::panel::ruby {

// Makes the stored hash a root of the garbage collector; none is stored yet.
void defineLabelStore();

// Raises TypeError unless `labels` is a Hash whose 20 keys hold Strings, ArgumentError
// when a key is missing. The host's scripts are outside input: a bad hash must end in a
// Ruby exception, never in a crash when the panel is built.
void checkLabels(VALUE labels);

void storeLabels(VALUE labels);

// Raises unless a hash is stored and still passes checkLabels (the host may have changed
// it since "initialize").
void checkStoredLabels();

// The stored texts as valid UTF-8. Only after checkStoredLabels; raises nothing.
PanelLabels readStoredLabels();

}  // namespace ostrel::panel::ruby
