// The keyboard as the X server has it, for the keys SDL stops reporting once a window of the program loses
// the keyboard to another: the key press or release an X event SDL passes on carries, and whether a key is
// down on the server now.
#include "window_internal.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace win32 {

XKeyEvent XKeyOf(const SDL_SysWMmsg* message) {
    if (!message || message->subsystem != SDL_SYSWM_X11) return {};
    const XEvent& e = message->msg.x11.event;
    if (e.type != KeyPress && e.type != KeyRelease) return {};
    return XKeyEvent{static_cast<std::uint8_t>(e.xkey.keycode), e.type == KeyPress};
}

std::optional<bool> XKeyDown(std::uint8_t code) {
    Display* display = LayerDisplay();
    if (!display || code == 0) return std::nullopt;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return (keys[code / 8] & (1 << (code % 8))) != 0;
}

} // namespace win32
