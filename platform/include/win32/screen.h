// The desktop: its extent, for callers that place windows across all monitors, and whether a window manager
// frames its windows.
#pragma once

#include "win32/types.h"

namespace win32 {

// The union of every display's bounds (the virtual screen); with no display bounds to be had, the primary
// display's size at (0, 0); an empty rectangle when there is no display at all.
void GetVirtualScreenBounds(RECT* rect);

// Whether a window manager runs on the display and frames the top-level windows: their decorations, their
// maximized place and size and their full screen are its own. False on a bare X server, without a display,
// and before the first window is made.
bool WindowManagerFramesWindows();

} // namespace win32
