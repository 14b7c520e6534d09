// What a window tells a window manager, read from the X server over a connection of the test's own; apart,
// as X's headers name things the tests' own names would meet.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace x_server_test {

struct WindowManagerHints {
    unsigned long transientFor = 0;  // WM_TRANSIENT_FOR, or 0
    std::vector<std::string> types;  // _NET_WM_WINDOW_TYPE, without its prefix
    std::vector<std::string> states; // _NET_WM_STATE, without its prefix
    // The Motif hints offer the minimize function: no functions given, all of them, or that one.
    bool offersMinimize = true;
};

// The hints of an X window, or none when the display cannot be opened.
std::optional<WindowManagerHints> ReadWindowManagerHints(unsigned long window);

// Asks the window manager to minimize the window, as its minimize button does, or to give it back and
// activate it, as its task list does; false when the display cannot be opened.
bool AskTheManagerToMinimize(unsigned long window);
bool AskTheManagerToActivate(unsigned long window);
// Maps the window raised, as a task switcher does once it has asked for the activation (wmctrl -a).
bool MapRaised(unsigned long window);
// Asks the window manager to shade the window to its title bar or to unshade it, as its title bar's wheel
// does; and to move the window's own corner to a point of the screen, as a pager does.
bool AskTheManagerToShade(unsigned long window, bool shaded);
bool AskToMove(unsigned long window, int x, int y);

// Whether the window is minimized as the manager has it (its WM_STATE is IconicState).
bool ManagerHasItMinimized(unsigned long window);

// The window's top-left corner on the screen as X has it now, or none.
std::optional<std::pair<int, int>> PlaceOnScreen(unsigned long window);

} // namespace x_server_test
