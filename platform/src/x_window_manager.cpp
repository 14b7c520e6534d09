// What a window manager is told of the top-level windows that have an owner (dialogs, message boxes, the
// file dialogs, popups): its transients, without a minimize box, modal while their owner is disabled for
// them; and the changes of the X keyboard focus that SDL keeps to itself. Without a window manager the
// hints are properties nobody reads: the windows behave as before.
#include "window_internal.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace win32 {
namespace {

// Bits of _MOTIF_WM_HINTS: which of its words count, the functions offered and the decorations drawn.
constexpr long MotifFunctions = 1, MotifDecorations = 2;
constexpr long FunctionResize = 2, FunctionMove = 4, FunctionMaximize = 16, FunctionClose = 32;
constexpr long DecorationBorder = 2, DecorationResizeHandles = 4, DecorationTitle = 8, DecorationMenu = 16,
               DecorationMaximize = 64;
constexpr int MotifWords = 5;
// More states than any window manager sets on a window: a longer property is someone else's fault.
constexpr long MostStates = 64;

// The functions and decorations of the window's style, but for the minimize box: an owned window goes
// and comes back with its owner.
void OfferNoMinimize(const XWindow& x, DWORD style) {
    const bool framed = (style & WS_CAPTION) == WS_CAPTION;
    const bool sizable = (style & WS_THICKFRAME) != 0;
    const bool maximizable = sizable && (style & WS_MAXIMIZEBOX);
    long hints[MotifWords] = {MotifFunctions | MotifDecorations,
                              FunctionMove | FunctionClose | (sizable ? FunctionResize : 0) |
                                  (maximizable ? FunctionMaximize : 0),
                              0, 0, 0};
    if (framed)
        hints[2] = DecorationBorder | DecorationTitle | DecorationMenu |
                   (sizable ? DecorationResizeHandles : 0) | (maximizable ? DecorationMaximize : 0);
    const Atom motif = XInternAtom(x.display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(x.display, x.window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), MotifWords);
}

} // namespace

void NameDecorationHints() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    // Atoms are the server's: made on a connection of its own, before SDL has a window to find its own by.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XCloseDisplay(display);
}

std::vector<unsigned long> WindowProperty(const XWindow& x, const char* name, unsigned long type, long most) {
    if (!x.display) return {};
    const Atom property = XInternAtom(x.display, name, False);
    Atom given = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // Xlib hands 32-bit items over as longs.
    if (XGetWindowProperty(x.display, x.window, property, 0, most, False, type, &given, &format, &count,
                           &left, &data) == Success &&
        given == type && format == 32 && data)
        values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data) XFree(data);
    return values;
}

std::vector<unsigned long> WindowManagerStates(const XWindow& x) {
    return WindowProperty(x, "_NET_WM_STATE", XA_ATOM, MostStates);
}

XWindow XWindowOf(WindowObject* w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!w || !w->sdl || !SDL_GetWindowWMInfo(w->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    return {info.info.x11.display, info.info.x11.window};
}

void DescribeOwnedWindow(WindowObject* w) {
    WindowObject* owner = w ? Win(w->owner) : nullptr;
    if (!owner || !w->sdl) return;
    // The window manager keeps a transient above its owner, and out of the task list.
    if (owner->sdl) SDL_SetWindowModalFor(w->sdl, owner->sdl);
    const XWindow x = XWindowOf(w);
    if (!x.display) return;
    OfferNoMinimize(x, w->style);
    XFlush(x.display);
}

void DescribeStateBeforeShowing(WindowObject* w) {
    if (!w || !Win(w->owner) || !w->sdl || (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN)) return;
    const XWindow x = XWindowOf(w);
    if (!x.display) return;
    // Read again at every showing: a window manager drops the property of a window it no longer shows.
    const Atom property = XInternAtom(x.display, "_NET_WM_STATE", False);
    const Atom modal = XInternAtom(x.display, "_NET_WM_STATE_MODAL", False);
    const Atom skipTaskbar = XInternAtom(x.display, "_NET_WM_STATE_SKIP_TASKBAR", False);
    const Atom skipPager = XInternAtom(x.display, "_NET_WM_STATE_SKIP_PAGER", False);
    std::vector<Atom> states = WindowManagerStates(x);
    std::erase_if(states, [&](Atom a) { return a == modal || a == skipTaskbar || a == skipPager; });
    states.push_back(skipTaskbar);
    states.push_back(skipPager);
    if (w->modal) states.push_back(modal);
    XChangeProperty(x.display, x.window, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
    XFlush(x.display);
}

bool KeyboardFocusMoved(const SDL_SysWMmsg* message) {
    if (!message || message->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& e = message->msg.x11.event;
    // Grabs included: a window manager's keys (Alt+Tab) and moves (Alt and a drag) take the keyboard with a
    // grab, which SDL tells nobody of. A move inside one of our windows is no change.
    return (e.type == FocusIn || e.type == FocusOut) && e.xfocus.detail != NotifyInferior;
}

} // namespace win32
