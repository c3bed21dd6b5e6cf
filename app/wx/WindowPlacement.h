// Where a window of its own that serves the model window opens: beside it. Without a window
// manager a window without a position opens at the screen's corner, over the model window's
// toolbar.
#pragma once

class wxWindow;

// Moves `panel` to the right of `window`, its top at the window's, where it covers nothing of
// the picture; moved left as far as needed to stay on the screen.
void placeBeside(wxWindow& panel, const wxWindow& window);
