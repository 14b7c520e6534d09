// Top-level windows on a desktop with a window manager: whether one runs, how a window is put where it
// should be inside the manager's decorations, and the maximize and restore the manager makes and is asked
// to make.
#include "menu_internal.h"
#include "win32/screen.h"
#include "window_internal.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace win32 {

namespace {

// How long a window about to be shown waits for the manager to say the size of its decorations.
constexpr Uint32 FrameExtentsWait = 250;
// How long after the window asked the manager for a state what the manager says may still be the old one.
constexpr Uint32 RequestInFlight = 1000;

// Whether the window asked the manager for a state lately enough that the manager may not have answered.
bool Asking(const WindowObject* w) {
    return w->wmAskedAt != 0 && SDL_GetTicks() - w->wmAskedAt <= RequestInFlight;
}

int Silent(Display*, XErrorEvent*) {
    return 0;
}

// The window a property of `on` names, or 0.
Window NamedWindow(Display* display, Window on, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, on, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &left,
                           &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        std::memcpy(&named, data, sizeof named);
    if (data) XFree(data);
    return named;
}

// A window manager that follows the desktop conventions names a window of its own on the root window, and
// that window names itself; a name left behind by a manager that has gone names a window that is no more
// (the error of asking is expected there, not reported).
bool ManagerAnnounced(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    XSync(display, False);
    const XErrorHandler previous = XSetErrorHandler(&Silent);
    const Window own = NamedWindow(display, DefaultRootWindow(display), check);
    const bool announced = own != 0 && NamedWindow(display, own, check) == own;
    XSync(display, False);
    XSetErrorHandler(previous);
    return announced;
}

bool ExtentsKnown(SDL_Window* sdl) {
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right);
    return top || left || bottom || right;
}

// Whether the manager's own record of the window's state says maximized both ways.
bool ManagerSaysMaximized(WindowObject* w) {
    const XWindow x = XWindowOf(w);
    const std::vector<unsigned long> states = WindowManagerStates(x);
    if (states.empty()) return false;
    const auto has = [&](const char* name) {
        return std::find(states.begin(), states.end(), XInternAtom(x.display, name, False)) != states.end();
    };
    return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
}

WindowObject::WmShow WantedShow(const WindowObject* w) {
    if (w->style & WS_MINIMIZE) return WindowObject::WmShow::Minimized;
    if (w->style & WS_MAXIMIZE) return WindowObject::WmShow::Maximized;
    return WindowObject::WmShow::Normal;
}

} // namespace

bool WindowManagerFramesWindows() {
    // Known once, as soon as there is a display to ask: a manager is there for the whole run or not at all.
    static std::optional<bool> known;
    if (known) return *known;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    if (std::strcmp(driver, "x11") != 0) {
        // A Wayland compositor is the window manager; SDL's dummy and off-screen drivers have none.
        known = std::strcmp(driver, "wayland") == 0;
        return *known;
    }
    Display* display = LayerDisplay();
    if (!display) return false;
    known = ManagerAnnounced(display);
    return *known;
}

bool Managed(const WindowObject* w) {
    return w && w->sdl && !IsChild(w) && WindowManagerFramesWindows();
}

void MoveManagedWindow(WindowObject* w, POINT origin) {
    const XWindow x = XWindowOf(w);
    const bool bordered = !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_BORDERLESS);
    // The manager puts a decorated window's decorations where the window asks to be, and the window inside
    // them. The decorations are those of the window shown normal, which the manager tells once when asked:
    // SDL's own count of them lags behind a change to or from full screen or a maximize.
    if (x.display && bordered && !w->frameKnown && !w->frameAsked) {
        w->frameAsked = true;
        XEvent ask{};
        ask.xclient.type = ClientMessage;
        ask.xclient.window = x.window;
        ask.xclient.message_type = XInternAtom(x.display, "_NET_REQUEST_FRAME_EXTENTS", False);
        ask.xclient.format = 32;
        XSendEvent(x.display, DefaultRootWindow(x.display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &ask);
        XFlush(x.display);
        const Uint32 start = SDL_GetTicks();
        while (!ExtentsKnown(w->sdl) && SDL_GetTicks() - start < FrameExtentsWait) {
            SDL_PumpEvents();
            if (!ExtentsKnown(w->sdl)) SDL_Delay(2);
        }
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(w->sdl, &top, &left, &bottom, &right);
        w->frame = RECT{left, top, right, bottom};
        w->frameKnown = ExtentsKnown(w->sdl);
    }
    w->wmOrigin = origin;
    if (!x.display || (bordered && !w->frameKnown)) {
        // A manager that does not tell: SDL places the window with what it learns of the decorations later.
        SDL_SetWindowPosition(w->sdl, origin.x, origin.y);
        return;
    }
    const RECT frame = bordered ? w->frame : RECT{};
    XMoveWindow(x.display, x.window, origin.x - frame.left, origin.y - frame.top);
    XFlush(x.display);
}

void PlaceManagedWindow(WindowObject* w, POINT origin, SIZE size) {
    // SDL's own record of the place and size lags behind the manager's after a change of state: what the
    // manager was last told or seen to give is what tells whether it must be told again.
    if (!w->wmPlaceKnown || size.cx != w->wmSize.cx || size.cy != w->wmSize.cy) {
        SDL_SetWindowSize(w->sdl, size.cx, size.cy);
        w->wmSize = size;
        w->dirty = true;
    }
    if (!w->wmPlaceKnown || origin.x != w->wmOrigin.x || origin.y != w->wmOrigin.y)
        MoveManagedWindow(w, origin);
    w->wmPlaceKnown = true;
}

bool AskWindowManagerForShow(WindowObject* w) {
    if (!Managed(w) || w->fullScreen) return false;
    const WindowObject::WmShow wanted = WantedShow(w);
    // Asked when the program next reads its messages, so that a window maximized and restored again in one
    // go (as full screen does on its way in and out) asks nothing of the manager.
    if (wanted != w->wmShown) {
        w->wmAsking = true;
        return true;
    }
    return wanted != WindowObject::WmShow::Normal;
}

void SendWindowManagerRequests() {
    std::vector<HWND> asking;
    for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT))
        if (top->wmAsking) asking.push_back(top);
    for (HWND top : asking) {
        WindowObject* w = Win(top);
        if (!w) continue;
        w->wmAsking = false;
        if (!Managed(w) || w->fullScreen) continue;
        const WindowObject::WmShow wanted = WantedShow(w);
        if (wanted == w->wmShown) continue;
        if (wanted == WindowObject::WmShow::Minimized && !(w->style & WS_VISIBLE)) continue;
        w->wmShown = wanted;
        w->wmAskedAt = std::max<Uint32>(1, SDL_GetTicks());
        // The manager restores the window to a place of its own, the program's is asked for after it.
        w->wmPlaceKnown = false;
        if (wanted == WindowObject::WmShow::Maximized)
            SDL_MaximizeWindow(w->sdl);
        else if (wanted == WindowObject::WmShow::Minimized)
            SDL_MinimizeWindow(w->sdl);
        else
            SDL_RestoreWindow(w->sdl);
        // A window restored goes back where the program has it.
        SyncSdlWindow(w);
    }
}

void FollowWindowManagerShow(HWND top, bool placeChanged) {
    WindowObject* w = Win(top);
    if (!Managed(w) || w->fullScreen) return;
    const Uint32 flags = SDL_GetWindowFlags(w->sdl);
    // Minimizing comes and goes through its own events.
    if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN)) return;
    bool maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    // The manager's new place and size can come before SDL hears of the state they go with: a maximize is
    // asked of the manager itself then, so that the window's own place is kept for its restore rather than
    // taken for it. Not while a state the window asked for is on its way.
    if (!maximized && placeChanged && w->wmShown == WindowObject::WmShow::Normal && !Asking(w))
        maximized = ManagerSaysMaximized(w);
    if (maximized == (w->wmShown == WindowObject::WmShow::Maximized)) {
        // The manager's answer: what it says next is its own again.
        if (w->wmShown != WindowObject::WmShow::Minimized) w->wmAskedAt = 0;
        return;
    }
    // Until the manager answers a state the window asked for, SDL may still tell the one before: taken, it
    // would undo the window's own change, its place for a restore taken from the manager's maximize.
    if (Asking(w)) return;
    w->wmShown = maximized ? WindowObject::WmShow::Maximized : WindowObject::WmShow::Normal;
    if (maximized && !(w->style & WS_MAXIMIZE))
        SendMessageW(top, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    else if (!maximized && (w->style & WS_MAXIMIZE))
        SendMessageW(top, WM_SYSCOMMAND, SC_RESTORE, 0);
    // A procedure that refused the change has the manager take it back.
    if ((w = Win(top))) SyncSdlWindow(w);
}

void TakeWindowManagerPlace(HWND top) {
    WindowObject* w = Win(top);
    // A hidden window moves only where the layer put it, ahead of its decorations.
    if (!Managed(w) || w->fullScreen || !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN)) return;
    // SDL's place and size are the manager's latest, whatever events are still to come: both are taken at
    // once, so that neither is sent back as it was before.
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    SDL_GetWindowSize(w->sdl, &width, &height);
    RECT r{x, y + MenuBarHeight(w), x + width, std::max(y + MenuBarHeight(w), y + height)};
    AdjustWindowRectEx(&r, w->style, w->menu != nullptr, w->exStyle);
    LONG outerWidth = r.right - r.left, outerHeight = r.bottom - r.top;
    // A size the window does not accept is brought back within its limits; the manager's maximize is taken
    // as it comes.
    if (w->wmShown != WindowObject::WmShow::Maximized) {
        const std::optional<SIZE> accepted = AcceptedTrackSize(top, outerWidth, outerHeight);
        if (!accepted || !(w = Win(top))) return;
        outerWidth = accepted->cx;
        outerHeight = accepted->cy;
    }
    w->wmOrigin = POINT{x, y};
    w->wmSize = SIZE{width, height};
    w->wmPlaceKnown = true;
    const RECT& now = w->rect;
    if (now.left == r.left && now.top == r.top && now.right - now.left == outerWidth &&
        now.bottom - now.top == outerHeight)
        return;
    SetWindowPos(top, nullptr, r.left, r.top, outerWidth, outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace win32
