// The X focus events SDL passes on as window-system events, for the tests of what the layer reads of them;
// apart, as X's headers name things the tests' own names would meet.
#pragma once

namespace menus_test {

// Pushes the event X sends a window whose keyboard a grab takes (a window manager's Alt+Tab) or gives back.
void PushKeyboardGrab(bool taken);

} // namespace menus_test
