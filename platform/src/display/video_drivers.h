// Which of SDL's video drivers a process asks for, and the end of a run that has no display.
#pragma once

#include <string>

namespace win32::detail {

// Starts SDL's video part with the drivers SDL_VIDEODRIVER names (set but empty, it names none), else with
// SDL's own in its order but those that show nothing (offscreen, dummy, evdev). A driver that has no display
// to open is not asked for, since its library would say so on stderr: X without DISPLAY, with nothing
// listening where it points, or with a server that refuses a connection or does not answer it; Wayland
// without a display its library can reach. SDL's start on an X server is bounded by the server's silence,
// elsewhere by its length. False when no driver started; `why` then says, driver by driver, why not.
bool StartVideoDrivers(std::string& why);

// Whether SDL_VIDEODRIVER names drivers that show nothing, and only those.
bool NamedVideoDriversShowNothing();

// Ends the process at once with one line on stderr, status 1, its temporary folders removed: without a
// display the run has nothing to show its window on.
[[noreturn]] void EndRunWithoutDisplay(const std::string& why);

} // namespace win32::detail
