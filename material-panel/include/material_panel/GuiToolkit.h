#pragma once
// wxWidgets inside somebody else's process. A host that runs its own GTK or wx loop
// dispatches the panel's events itself; a plain Ruby process has no loop, so the toolkit
// is started on first use and pending events are served on request.
namespace ostrel::panel::gui {

// Starts the toolkit on this thread unless it runs already. Returns null, or why it
// could not start (no display), then and on every later call.
const char* start();

// Whether the calling thread is the one the toolkit runs on; GTK must only be touched there.
bool onGuiThread();

// Dispatches the events that are pending now, without waiting for more. Does nothing
// before the toolkit runs and when called from inside a dispatch.
void servePendingEvents();

}  // namespace ostrel::panel::gui
