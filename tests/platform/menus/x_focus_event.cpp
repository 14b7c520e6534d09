/*
 * Wraps an X focus-change event in an SDL window-system event and queues it, as X reports a
 * keyboard grab taken or given back.
 */
#include "x_focus_event.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace menus_test {

void PushKeyboardGrab(bool taken) {
    SDL_SysWMmsg message{};
    SDL_VERSION(&message.version);
    message.subsystem = SDL_SYSWM_X11;
    XFocusChangeEvent& focus = message.msg.x11.event.xfocus;
    // Taken: FocusOut with NotifyGrab; given back: FocusIn with NotifyUngrab.
    focus.type = taken ? FocusOut : FocusIn;
    focus.mode = taken ? NotifyGrab : NotifyUngrab;
    focus.detail = NotifyNonlinear;
    SDL_Event e{};
    e.type = SDL_SYSWMEVENT;
    e.syswm.msg = &message; // SDL keeps a copy
    SDL_PushEvent(&e);
}

} // namespace menus_test
