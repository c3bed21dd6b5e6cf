#pragma once
// The observers that the host's Ruby code registers, and how notifications reach them.
#include <ruby.h>

#include "material_panel/PanelHost.h"

namespace ostrel::panel::ruby {

// Creates the process-wide observer list and makes it a root of the garbage collector,
// so observers that only the extension holds stay alive.
void defineObserverList();
void addObserver(VALUE observer);

// Set by "initialize" (false) and "on_closing" (true).
void setAppClosing(bool closing);

// [1.0], the argument of every notification but "material_properties_changed".
VALUE oneArray();

// Calls `method` with `argument` on every observer registered now that responds to it,
// in registration order, for a notification caused by a call from Ruby. The first
// observer that raises ends the dispatch: returns rb_protect's state for the caller to
// re-raise with rb_jump_tag once its own frame holds nothing to clean up; 0 on success.
int notifyFromRuby(const char* method, VALUE argument);

// The panel's way to the observers for the user's actions, which arrive from the GUI
// toolkit: an observer that raises is reported on $stderr and the others still hear,
// because an exception must never unwind through the toolkit's frames.
PanelHost& observerHost();

}  // namespace ostrel::panel::ruby
