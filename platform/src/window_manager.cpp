// Top-level windows on a desktop with a window manager: whether one runs, how a window is put where it
// should be inside the manager's decorations, and the maximize and restore the manager makes and is asked
// to make.
#include "menu_internal.h"
#include "win32/screen.h"
#include "window_internal.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace win32 {

namespace {

// How long a window about to be shown waits for the manager to say the size of its decorations.
constexpr Uint32 FrameExtentsWait = 250;
// More actions than any window manager names for a window.
constexpr long MostActions = 64;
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
// that window names itself: that window, or 0. A name left behind by a manager that has gone names a window
// that is no more (the error of asking is expected there, not reported).
Window AnnouncingWindow(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    XSync(display, False);
    const XErrorHandler previous = XSetErrorHandler(&Silent);
    const Window own = NamedWindow(display, DefaultRootWindow(display), check);
    const bool announced = own != 0 && NamedWindow(display, own, check) == own;
    XSync(display, False);
    XSetErrorHandler(previous);
    return announced ? own : 0;
}

// What the program knows of the display's window manager: whether one frames the windows (learned when first
// asked, and again as a manager comes or goes), and the window it names itself by.
struct ManagerPresence {
    std::optional<bool> known;
    Window own = 0;
    bool rootWatched = false;
};

ManagerPresence& Presence() {
    static ManagerPresence presence;
    return presence;
}

// Has the program hear of a manager coming (the root window's name of one changes) and of this one going
// (the window it names itself by is destroyed as it ends, whether it exits or is killed).
void WatchManager(Display* display, Window own) {
    ManagerPresence& p = Presence();
    XSync(display, False);
    const XErrorHandler previous = XSetErrorHandler(&Silent);
    if (!p.rootWatched) {
        const Window root = DefaultRootWindow(display);
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, root, &attributes))
            XSelectInput(display, root, attributes.your_event_mask | PropertyChangeMask);
        p.rootWatched = true;
    }
    if (own && own != p.own) XSelectInput(display, own, StructureNotifyMask);
    XSync(display, False);
    XSetErrorHandler(previous);
    p.own = own;
}

bool ExtentsKnown(SDL_Window* sdl) {
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right);
    return top || left || bottom || right;
}

// The manager's own record of the window's states, as it is now.
struct ManagerStates {
    XWindow x;
    std::vector<unsigned long> states;
    explicit ManagerStates(WindowObject* w) : x(XWindowOf(w)), states(WindowManagerStates(x)) {}
    bool Has(const char* name) const {
        return !states.empty() &&
               std::find(states.begin(), states.end(), XInternAtom(x.display, name, False)) != states.end();
    }
};

// The window's ICCCM state as its manager writes it (Xutil's WithdrawnState where it has not taken the window
// or has let it go, IconicState where it keeps it as an icon); withdrawn where it writes none.
unsigned long IcccmState(const XWindow& x) {
    const std::vector<unsigned long> state =
        WindowProperty(x, "WM_STATE", XInternAtom(x.display, "WM_STATE", False), 1);
    return state.empty() ? static_cast<unsigned long>(WithdrawnState) : state[0];
}

// Whether the manager keeps the window minimized, as its own records say: hidden, or an icon.
bool ManagerKeepsMinimized(const ManagerStates& m) {
    return m.Has("_NET_WM_STATE_HIDDEN") || IcccmState(m.x) == static_cast<unsigned long>(IconicState);
}

// How the manager shows the window now, as its own records say, full screen aside (SDL's flags are no such
// record: SDL takes every mapping for a restore, a maximized window given back included, and a maximize said
// of a minimized window for its end).
WindowObject::WmShow ManagerShow(const ManagerStates& m) {
    if (ManagerKeepsMinimized(m)) return WindowObject::WmShow::Minimized;
    if (m.Has("_NET_WM_STATE_MAXIMIZED_VERT") && m.Has("_NET_WM_STATE_MAXIMIZED_HORZ"))
        return WindowObject::WmShow::Maximized;
    return WindowObject::WmShow::Normal;
}

WindowObject::WmShow WantedShow(const WindowObject* w) {
    if (w->style & WS_MINIMIZE) return WindowObject::WmShow::Minimized;
    if (w->style & WS_MAXIMIZE) return WindowObject::WmShow::Maximized;
    return WindowObject::WmShow::Normal;
}

// Deeper than any window manager nests a window in its frame.
constexpr int MostFrameDepth = 8;

// The manager's frame around the window (its ancestor at the top, below the root) when the frame does not
// hold the window whole, or 0. Wherever a manager shows a window in place, its frame holds it; one that does
// not is being drawn elsewhere meanwhile (openbox moves a frame of its title bar alone from the foot of the
// screen up to the window's place as it gives a minimized window back, the window already mapped inside it;
// it shades a window to its title bar), and where X has the window then is no place of its own.
Window FrameApart(const XWindow& x) {
    Window frame = x.window;
    for (int depth = 0; depth < MostFrameDepth; ++depth) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x.display, frame, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (!parent || parent == root) break;
        frame = parent;
    }
    if (frame == x.window) return 0;
    Window root = 0, child = 0;
    int left = 0, top = 0, inLeft = 0, inTop = 0;
    unsigned width = 0, height = 0, frameWidth = 0, frameHeight = 0, border = 0, depth = 0;
    if (!XGetGeometry(x.display, frame, &root, &left, &top, &frameWidth, &frameHeight, &border, &depth) ||
        !XGetGeometry(x.display, x.window, &root, &left, &top, &width, &height, &border, &depth) ||
        !XTranslateCoordinates(x.display, x.window, frame, 0, 0, &inLeft, &inTop, &child))
        return 0;
    const bool holds = inLeft >= 0 && inTop >= 0 &&
                       inLeft + static_cast<long>(width) <= static_cast<long>(frameWidth) &&
                       inTop + static_cast<long>(height) <= static_cast<long>(frameHeight);
    return holds ? 0 : frame;
}

// Has the changes of that frame of the window's reported to the program (none: no more), so that the window's
// place is looked at again as soon as the frame holds it (openbox's animation ends, a window is unshaded):
// the manager need not say anything of the window then. A frame the manager has destroyed meanwhile is
// passed over without a word.
void WatchFrame(WindowObject* w, const XWindow& x, Window frame) {
    if (w->wmFrameWatched == frame) return;
    XSync(x.display, False);
    const XErrorHandler previous = XSetErrorHandler(&Silent);
    if (w->wmFrameWatched) XSelectInput(x.display, w->wmFrameWatched, NoEventMask);
    if (frame) XSelectInput(x.display, frame, StructureNotifyMask);
    XSync(x.display, False);
    XSetErrorHandler(previous);
    w->wmFrameWatched = frame;
}

// Where the SDL window is on the screen and its size, as X has them now (SDL's own record lags behind the
// events still to come); SDL's record off X.
std::optional<std::pair<POINT, SIZE>> ManagerPlace(WindowObject* w) {
    const XWindow x = XWindowOf(w);
    if (!x.display) {
        int left = 0, top = 0, width = 0, height = 0;
        SDL_GetWindowPosition(w->sdl, &left, &top);
        SDL_GetWindowSize(w->sdl, &width, &height);
        return std::pair{POINT{left, top}, SIZE{width, height}};
    }
    Window root = 0, child = 0;
    int left = 0, top = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(x.display, x.window, &root, &left, &top, &width, &height, &border, &depth) ||
        !XTranslateCoordinates(x.display, x.window, root, 0, 0, &left, &top, &child))
        return std::nullopt;
    return std::pair{POINT{left, top}, SIZE{static_cast<LONG>(width), static_cast<LONG>(height)}};
}

} // namespace

bool WindowManagerFramesWindows() {
    // Learned as soon as there is a display to ask, and again as a manager comes or goes on X.
    std::optional<bool>& known = Presence().known;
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
    const Window own = AnnouncingWindow(display);
    WatchManager(display, own);
    known = own != 0;
    return *known;
}

bool Managed(const WindowObject* w) {
    return w && w->sdl && !IsChild(w) && WindowManagerFramesWindows();
}

bool ManagerHoldsPlace(const WindowObject* w) {
    return w->wmFullScreen || w->wmHalfMaximized;
}

bool ManagerKeepsMinimized(WindowObject* w) {
    return Managed(w) && ManagerKeepsMinimized(ManagerStates(w));
}

bool ManagerHasWindow(WindowObject* w) {
    return Managed(w) && IcccmState(XWindowOf(w)) != static_cast<unsigned long>(WithdrawnState);
}

namespace {

// The decorations the manager gives a window it shows normal, asked for once before it first shows (the
// manager tells them when asked): SDL's own count of them lags behind a change to or from full screen or a
// maximize. Whether they are known.
bool LearnFrame(WindowObject* w, const XWindow& x) {
    if (w->frameKnown || w->frameAsked || !x.display) return w->frameKnown;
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
    return w->frameKnown;
}

bool Bordered(const WindowObject* w) {
    return !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_BORDERLESS);
}

// A maximize along one side only keeps the window's normal place for its end, as a whole one does.
void FollowHalfMaximize(WindowObject* w) {
    const ManagerStates m(w);
    const bool half = !(w->style & WS_MAXIMIZE) &&
                      (m.Has("_NET_WM_STATE_MAXIMIZED_VERT") || m.Has("_NET_WM_STATE_MAXIMIZED_HORZ"));
    if (half && !ManagerHoldsPlace(w) && !(w->style & WS_MINIMIZE)) w->normal = w->rect;
    w->wmHalfMaximized = half;
}

// Whether the manager maximizes the window when asked, as the actions it names for it say (all of them
// when it names none).
bool ManagerAllowsMaximize(WindowObject* w) {
    const XWindow x = XWindowOf(w);
    const std::vector<unsigned long> actions =
        WindowProperty(x, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM, MostActions);
    if (actions.empty()) return true;
    const auto names = [&](const char* name) {
        return std::find(actions.begin(), actions.end(), XInternAtom(x.display, name, False)) !=
               actions.end();
    };
    return names("_NET_WM_ACTION_MAXIMIZE_HORZ") && names("_NET_WM_ACTION_MAXIMIZE_VERT");
}

bool ManagerHasFullScreen(WindowObject* w) {
    return ManagerStates(w).Has("_NET_WM_STATE_FULLSCREEN");
}

// The decorations the manager says it gives the window (left, top, right, bottom), when it says any.
std::optional<RECT> FrameExtents(const XWindow& x) {
    const std::vector<unsigned long> e = WindowProperty(x, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (e.size() != 4 || std::all_of(e.begin(), e.end(), [](unsigned long v) { return v == 0; }))
        return std::nullopt;
    return RECT{static_cast<LONG>(e[0]), static_cast<LONG>(e[2]), static_cast<LONG>(e[1]),
                static_cast<LONG>(e[3])};
}

// Writes the least size into the window's size hints, and as its largest too for a window the user does not
// size (the manager keeps such a window at the size its hints allow); the other hints are kept.
void WriteSizeHints(const XWindow& x, SIZE least, bool fixed) {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    long given = 0;
    XGetWMNormalHints(x.display, x.window, hints, &given);
    hints->min_width = least.cx;
    hints->min_height = least.cy;
    hints->flags |= PMinSize;
    if (fixed) {
        hints->max_width = least.cx;
        hints->max_height = least.cy;
        hints->flags |= PMaxSize;
    }
    XSetWMNormalHints(x.display, x.window, hints);
    XFree(hints);
}

// Takes the least and largest sizes out of the window's size hints; the other hints are kept.
void OpenSizeHints(const XWindow& x) {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    long given = 0;
    XGetWMNormalHints(x.display, x.window, hints, &given);
    hints->flags &= ~(PMinSize | PMaxSize);
    XSetWMNormalHints(x.display, x.window, hints);
    XFree(hints);
}

// The decorations the manager says it gives a window now, once it shows.
std::optional<RECT> ShownDecorations(WindowObject* w) {
    if (!Managed(w) || !Bordered(w) || !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) ||
        !(w->style & WS_VISIBLE))
        return std::nullopt;
    return FrameExtents(XWindowOf(w));
}

// The decorations a bordered window is put by: its own, as the manager tells them when asked before the
// window shows; from a manager that tells them only once a window shows (fluxbox), those it gives the
// window's owner, the likeliest; or none known.
std::optional<RECT> DecorationsToPlaceBy(WindowObject* w, const XWindow& x) {
    if (LearnFrame(w, x)) return w->frame;
    return ShownDecorations(Win(w->owner));
}

} // namespace

RECT ManagerDecorations(WindowObject* w) {
    if (!Managed(w) || !Bordered(w)) return RECT{};
    if (const std::optional<RECT> now = ShownDecorations(w)) return *now;
    return DecorationsToPlaceBy(w, XWindowOf(w)).value_or(RECT{});
}

void MoveManagedWindow(WindowObject* w, POINT origin) {
    const XWindow x = XWindowOf(w);
    // The manager puts a decorated window's decorations where the window asks to be, and the window inside
    // them.
    const std::optional<RECT> frame = Bordered(w) ? DecorationsToPlaceBy(w, x) : std::optional<RECT>(RECT{});
    w->wmOrigin = origin;
    if (!x.display || !frame) {
        // A manager that does not tell: SDL places the window with what it learns of the decorations later.
        SDL_SetWindowPosition(w->sdl, origin.x, origin.y);
        return;
    }
    XMoveWindow(x.display, x.window, origin.x - frame->left, origin.y - frame->top);
    XFlush(x.display);
}

namespace {

// Asks the manager for the place and size the program has for the window, when they are not those it was
// last told or seen to give.
void AskForPlace(WindowObject* w) {
    w->wmPlaceWanted = false;
    const POINT origin = w->wmWantedOrigin;
    const SIZE size = w->wmWantedSize;
    const bool sized = !w->wmPlaceKnown || size.cx != w->wmSize.cx || size.cy != w->wmSize.cy;
    const bool moved = !w->wmPlaceKnown || origin.x != w->wmOrigin.x || origin.y != w->wmOrigin.y;
    if (!sized && !moved) return;
    w->wmSize = size;
    w->wmPlaceKnown = true;
    if (sized) w->dirty = true;
    const XWindow x = XWindowOf(w);
    const bool bordered = Bordered(w);
    if (!x.display || (bordered && !w->frameKnown)) {
        if (sized) SDL_SetWindowSize(w->sdl, size.cx, size.cy);
        if (moved) MoveManagedWindow(w, origin);
        return;
    }
    // A shown window's decorations are those the manager gives it now: the ones it told before the window
    // showed may be those of a state its rules gave it then (openbox's maximize).
    if (bordered && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) && (w->style & WS_VISIBLE))
        if (const std::optional<RECT> now = FrameExtents(x)) w->frame = *now;
    // Asked of X in one request: SDL's own calls send its record of the place again with a size (and with a
    // least size), which lags behind the manager's answers and would undo a move asked just before.
    w->wmOrigin = origin;
    if (sized && !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_RESIZABLE)) WriteSizeHints(x, size, true);
    const RECT frame = bordered ? w->frame : RECT{};
    const int left = origin.x - frame.left, top = origin.y - frame.top;
    const auto width = static_cast<unsigned>(size.cx), height = static_cast<unsigned>(size.cy);
    w->wmAskedSerial = NextRequest(x.display);
    w->wmAnswered = false;
    // An answer to a place asked again is taken as it comes.
    const bool again = std::exchange(w->wmRechecking, false);
    w->wmRecheck = moved && !again;
    if (sized && moved)
        XMoveResizeWindow(x.display, x.window, left, top, width, height);
    else if (sized)
        XResizeWindow(x.display, x.window, width, height);
    else
        XMoveWindow(x.display, x.window, left, top);
    XFlush(x.display);
}

} // namespace

void PlaceManagedWindow(WindowObject* w, POINT origin, SIZE size) {
    w->wmWantedOrigin = origin;
    w->wmWantedSize = size;
    // A window not shown yet is put where it shows; a shown one is asked for when the program next reads
    // its messages, with what it came to by then: a change made in steps (a new style, then a new place)
    // asks nothing in between, which the manager would take as the window's.
    if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN)
        w->wmPlaceWanted = true;
    else
        AskForPlace(w);
}

void AskManagerForFullScreen(WindowObject* w, bool on) {
    const XWindow x = XWindowOf(w);
    if (!x.display) {
        // Off X (a Wayland compositor) SDL asks.
        SDL_SetWindowFullscreen(w->sdl, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        return;
    }
    // A window the user does not size may be refused a full screen (its hints fix its size): they are
    // opened while it lasts, and fix the normal size again after.
    if (!(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_RESIZABLE)) {
        if (on)
            OpenSizeHints(x);
        else if (w->wmPlaceKnown)
            WriteSizeHints(x, w->wmSize, true);
    }
    const Atom full = XInternAtom(x.display, "_NET_WM_STATE_FULLSCREEN", False);
    if (!ManagerHasWindow(w) && !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN)) {
        // A window the manager has not taken is said to want it in its own states, which the manager reads
        // as it takes the window.
        std::vector<unsigned long> states = WindowManagerStates(x);
        std::erase(states, full);
        if (on) states.push_back(full);
        XChangeProperty(x.display, x.window, XInternAtom(x.display, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(states.data()),
                        static_cast<int>(states.size()));
    } else {
        constexpr long Remove = 0, Add = 1, FromAnApplication = 1;
        XEvent ask{};
        ask.xclient.type = ClientMessage;
        ask.xclient.window = x.window;
        ask.xclient.message_type = XInternAtom(x.display, "_NET_WM_STATE", False);
        ask.xclient.format = 32;
        ask.xclient.data.l[0] = on ? Add : Remove;
        ask.xclient.data.l[1] = static_cast<long>(full);
        ask.xclient.data.l[3] = FromAnApplication;
        XSendEvent(x.display, DefaultRootWindow(x.display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &ask);
    }
    XFlush(x.display);
}

void LeftManagerFullScreen(WindowObject* w) {
    // Until the manager has left it, its full-screen state is the program's request on its way.
    w->fullScreenLeaving = std::exchange(w->fullScreenGiven, false) && ManagerHasFullScreen(w);
    // Back from the manager's full screen, maximized or not as the manager has it now: what the window's
    // style says is asked for from there.
    w->wmShown = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MAXIMIZED) ? WindowObject::WmShow::Maximized
                                                                     : WindowObject::WmShow::Normal;
    // The manager gives the window back the place it had before full screen, which is still its record:
    // the program's place is asked for only where it differs.
}

void TellManagerLeastSize(WindowObject* w, SIZE least) {
    const XWindow x = XWindowOf(w);
    if (!x.display) {
        SDL_SetWindowMinimumSize(w->sdl, least.cx, least.cy);
        return;
    }
    // Written in the hints alone: SDL's own call sends its record of the place and size again with them.
    WriteSizeHints(x, least, false);
    XFlush(x.display);
}

bool AskWindowManagerForShow(WindowObject* w) {
    if (!Managed(w) || w->fullScreen) return false;
    const WindowObject::WmShow wanted = WantedShow(w);
    // Asked when the program next reads its messages, so that a window maximized and restored again in one
    // go (as full screen does on its way in and out) asks nothing of the manager.
    if (wanted != w->wmShown) {
        w->wmAsking = true;
        w->wmPlaceWanted = false;
        return true;
    }
    if (wanted == WindowObject::WmShow::Normal) return false;
    // The manager holds the place of a maximized or minimized window.
    w->wmPlaceWanted = false;
    return true;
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
        // A maximize the manager says it does not give this window is not asked for: the window is restored
        // at once, where it is, rather than counted maximized at its normal size.
        if (wanted == WindowObject::WmShow::Maximized && !ManagerAllowsMaximize(w)) {
            ShowWindow(top, SW_RESTORE);
            continue;
        }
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
    for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT))
        if (top->wmPlaceWanted && Managed(top) && !top->fullScreen) AskForPlace(top);
}

void FollowWindowManagerShow(HWND top) {
    WindowObject* w = Win(top);
    // States said of a window the program has not shown are not the manager's for it (openbox writes those
    // its rules give while it works out the decorations of a window not yet shown).
    if (!Managed(w) || !(w->style & WS_VISIBLE)) return;
    const ManagerStates m(w);
    const WindowObject::WmShow shown = ManagerShow(m);
    if (shown == w->wmShown) {
        // The manager's answer: what it says next is its own again.
        w->wmAskedAt = 0;
        return;
    }
    // Until the manager answers a state the window asked for, it may still tell the one before: taken, it
    // would undo the window's own change, its place for a restore taken from the manager's maximize.
    if (Asking(w)) return;
    w->wmShown = shown;
    // The manager's minimize, maximize and restore come as the system commands the window procedure may act
    // on or refuse; a minimized window comes back as the manager gives it, maximized or not. Full screen is
    // followed apart: only a minimize and its end are followed in it.
    const bool minimized = (w->style & WS_MINIMIZE) != 0, maximized = (w->style & WS_MAXIMIZE) != 0;
    const bool fullScreen = w->fullScreen || m.Has("_NET_WM_STATE_FULLSCREEN");
    if (shown == WindowObject::WmShow::Minimized) {
        if (!minimized) SendMessageW(top, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (fullScreen) {
        if (minimized) SendMessageW(top, WM_SYSCOMMAND, SC_RESTORE, 0);
        return;
    } else if (shown == WindowObject::WmShow::Maximized) {
        if (!maximized) SendMessageW(top, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (minimized || maximized) {
        SendMessageW(top, WM_SYSCOMMAND, SC_RESTORE, 0);
    }
    if (!(w = Win(top)) || w->fullScreen) return;
    // A procedure that refused the change has the manager take it back.
    SyncSdlWindow(w);
    // A restore the manager made itself gives the window back the place the manager kept for it, which is
    // taken as it comes rather than asked for again from the program's own record; but a window the manager
    // maximized as it first showed has no such place with the manager, and is given the program's.
    if (shown == WindowObject::WmShow::Normal && !(w->style & (WS_MAXIMIZE | WS_MINIMIZE)) &&
        w->wmNormalSeen) {
        w->wmPlaceWanted = false;
        w->wmPlaceReported = true;
    }
}

namespace {
bool FollowManagerFullScreen(HWND top);
} // namespace

void TakeWindowManagerPlace(HWND top) {
    WindowObject* w = Win(top);
    if (w) w->wmPlaceReported = false;
    // A hidden window moves only where the layer put it, ahead of its decorations.
    if (!Managed(w) || w->fullScreen || !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN)) return;
    // The manager's full screen as it is now: its place may come before the state it goes with.
    FollowManagerFullScreen(top);
    // What the manager says before it has answered the program's latest request is older than that request.
    if (!(w = Win(top)) || w->fullScreen || w->wmPlaceWanted || !w->wmAnswered) return;
    FollowHalfMaximize(w);
    // The place and size as the manager has them now, whatever events are still to come: both are taken at
    // once, so that neither is sent back as it was before.
    const std::optional<std::pair<POINT, SIZE>> place = ManagerPlace(w);
    if (!place) return;
    if (const XWindow x = XWindowOf(w); x.display) {
        const Window apart = FrameApart(x);
        WatchFrame(w, x, apart);
        if (apart) return;
    }
    const auto [origin, size] = *place;
    // Some managers put a window away from where it asked to be, by decorations other than those it has
    // now (fluxbox as a window first shows, openbox as it restores one it maximized as it showed): at the
    // first answer to a window shown normal, the place it asked for is asked once more.
    if (std::exchange(w->wmRecheck, false) && !(w->style & (WS_MAXIMIZE | WS_MINIMIZE)) &&
        !ManagerHoldsPlace(w) && w->wmPlaceKnown && size.cx == w->wmSize.cx && size.cy == w->wmSize.cy &&
        (origin.x != w->wmOrigin.x || origin.y != w->wmOrigin.y)) {
        w->wmWantedOrigin = w->wmOrigin;
        w->wmWantedSize = w->wmSize;
        w->wmOrigin = origin;
        w->wmPlaceWanted = true;
        w->wmRechecking = true;
        return;
    }
    RECT r{origin.x, origin.y + MenuBarHeight(w), origin.x + size.cx,
           std::max(origin.y + MenuBarHeight(w), origin.y + size.cy)};
    AdjustWindowRectEx(&r, w->style, w->menu != nullptr, w->exStyle);
    LONG outerWidth = r.right - r.left, outerHeight = r.bottom - r.top;
    const SIZE given{outerWidth, outerHeight};
    // A size below the least the window takes is brought back to it; a larger one is the manager's (its
    // maximize, its full screen, a work area it keeps the window in), taken as it comes.
    if (w->wmShown != WindowObject::WmShow::Maximized && !ManagerHoldsPlace(w)) {
        const std::optional<SIZE> accepted = AcceptedTrackSize(top, outerWidth, outerHeight);
        if (!accepted || !(w = Win(top))) return;
        outerWidth = std::max(outerWidth, accepted->cx);
        outerHeight = std::max(outerHeight, accepted->cy);
    }
    w->wmOrigin = origin;
    w->wmSize = size;
    w->wmPlaceKnown = true;
    if (!(w->style & (WS_MAXIMIZE | WS_MINIMIZE)) && !ManagerHoldsPlace(w)) w->wmNormalSeen = true;
    const RECT& now = w->rect;
    if (now.left == r.left && now.top == r.top && now.right - now.left == outerWidth &&
        now.bottom - now.top == outerHeight) {
        // Already at its least size, the window changes nothing, yet the manager (fluxbox, icewm) gave it
        // less: its own size is asked for again.
        if (given.cx != outerWidth || given.cy != outerHeight) SyncSdlWindow(w);
        return;
    }
    SetWindowPos(top, nullptr, r.left, r.top, outerWidth, outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TakeReportedPlaces() {
    std::vector<HWND> reported;
    for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT))
        if (top->wmPlaceReported) reported.push_back(top);
    for (HWND top : reported)
        TakeWindowManagerPlace(top);
}

namespace {

// The layer's top-level window whose SDL window is that X window, or none.
HWND WindowOfX(unsigned long window) {
    for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT))
        if (XWindowOf(top).window == window) return top;
    return nullptr;
}

// The layer's top-level window that waits on that frame of the manager's to hold it, or none.
HWND WatchingFrame(unsigned long frame) {
    for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT))
        if (top->wmFrameWatched == frame) return top;
    return nullptr;
}

// The manager ended the program's full screen: the window is told through the system command its procedure
// may act on; one that stays full screen has the manager give it again. One that leaves it is where the
// manager gives it back, not where the program last had it: a full screen the manager started may have
// placed the window over the screen before its state said so (fluxbox), and that place is no normal one.
void FollowFullScreenEnded(HWND top) {
    SendMessageW(top, WM_SYSCOMMAND, SC_RESTORE, 0);
    WindowObject* w = Win(top);
    if (!w || !w->sdl) return;
    if (w->fullScreen) {
        AskManagerForFullScreen(w, true);
        return;
    }
    w->wmPlaceWanted = false;
    w->wmPlaceReported = true;
}

// Follows the manager's full-screen state, as the manager has it now (whatever changes are still on their
// way): whether the window has just come back from a full screen the manager made itself.
bool FollowManagerFullScreen(HWND top) {
    WindowObject* w = Win(top);
    if (!Managed(w) || !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN)) return false;
    // A minimized window's states are left alone: some managers take full screen off while they keep a
    // window minimized.
    const ManagerStates m(w);
    if (m.Has("_NET_WM_STATE_HIDDEN")) return false;
    const bool full = m.Has("_NET_WM_STATE_FULLSCREEN");
    if (w->fullScreen) {
        // Until the manager has given the full screen asked for, its absence is the request on its way.
        if (full || !w->fullScreenGiven) {
            w->fullScreenGiven = full;
        } else {
            w->fullScreenGiven = false;
            FollowFullScreenEnded(top);
        }
        return false;
    }
    if (w->fullScreenLeaving) {
        w->fullScreenLeaving = full;
        return false;
    }
    if (full == w->wmFullScreen) return false;
    if (full && !(w->style & (WS_MAXIMIZE | WS_MINIMIZE)) && !ManagerHoldsPlace(w)) w->normal = w->rect;
    w->wmFullScreen = full;
    // The window is told through the system command its procedure may make its own full screen of.
    if (full) SendMessageW(top, WM_SYSCOMMAND, SC_WMFULLSCREEN, 0);
    return !full;
}

// What the program kept of a manager's dealings with the window, forgotten as the manager goes or another
// takes its place: the next one tells its own.
void ForgetManagerRecords(WindowObject* w) {
    w->wmShown = WindowObject::WmShow::Normal;
    w->wmAsking = false;
    w->wmAskedAt = 0;
    w->wmLeast = SIZE{};
    w->frame = RECT{};
    w->frameAsked = w->frameKnown = false;
    w->fullScreenGiven = w->fullScreenLeaving = w->wmFullScreen = w->wmHalfMaximized = false;
    w->wmPlaceKnown = w->wmPlaceReported = w->wmPlaceWanted = false;
    w->wmAnswered = true;
    w->wmRecheck = w->wmRechecking = false;
    w->wmFrameWatched = 0;
    w->wmNormalSeen = false;
}

// What a manager that has gone left on a window X shows again, which would have the next manager take the
// window as minimized: its ICCCM state and its hidden state.
void DropMinimizedRecords(const XWindow& x) {
    XDeleteProperty(x.display, x.window, XInternAtom(x.display, "WM_STATE", False));
    std::vector<unsigned long> states = WindowManagerStates(x);
    const std::size_t before = states.size();
    std::erase(states, XInternAtom(x.display, "_NET_WM_STATE_HIDDEN", False));
    if (states.size() == before) return;
    XChangeProperty(x.display, x.window, XInternAtom(x.display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
}

// The manager that framed the window has gone. X shows the window again where the manager left it, one it
// kept minimized included: a window the program counted minimized is restored, as the player sees it, and
// every window goes back where the program has it. The decorations the manager said it gave are said to be
// none, which SDL takes into its own record of them (it places a window by them).
void FollowManagerGone(HWND top) {
    WindowObject* w = Win(top);
    if (!w || !w->sdl || IsChild(w)) return;
    ForgetManagerRecords(w);
    const XWindow x = XWindowOf(w);
    if (!x.display) return;
    long none[4] = {0, 0, 0, 0};
    XChangeProperty(x.display, x.window, XInternAtom(x.display, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(none), 4);
    XWindowAttributes attributes{};
    const bool shown =
        XGetWindowAttributes(x.display, x.window, &attributes) && attributes.map_state == IsViewable;
    if (shown) DropMinimizedRecords(x);
    if (shown && (w->style & WS_MINIMIZE)) SendMessageW(top, WM_SYSCOMMAND, SC_RESTORE, 0);
    if (!(w = Win(top))) return;
    if (w->fullScreen) {
        CoverDisplayWhenNotFull(w);
    } else {
        const POINT origin = SdlOrigin(w);
        XMoveWindow(x.display, x.window, origin.x, origin.y);
    }
    XFlush(x.display);
    PresentWholeAfterChange(w);
}

// A manager has come (or taken another's place): it takes the windows as they show now.
void FollowManagerCame(HWND top) {
    WindowObject* w = Win(top);
    if (!w || !w->sdl || IsChild(w)) return;
    ForgetManagerRecords(w);
    w->wmShown = WantedShow(w);
}

// Whether an X event may tell of a manager coming or going: the root window's name of one changed, the window
// the manager named itself by was destroyed, or a manager took one of the program's windows into its frame
// or let it go.
bool ManagerMayHaveChanged(const XEvent& e) {
    switch (e.type) {
    case PropertyNotify:
        return e.xproperty.window == DefaultRootWindow(e.xany.display) &&
               e.xproperty.atom == XInternAtom(e.xany.display, "_NET_SUPPORTING_WM_CHECK", False);
    case DestroyNotify:
        return Presence().own != 0 && e.xdestroywindow.window == Presence().own;
    case ReparentNotify:
        return WindowOfX(e.xreparent.window) != nullptr;
    default:
        return false;
    }
}

// Learns again whether a manager frames the windows, and has the windows follow when that changed.
void FollowManagerPresence() {
    ManagerPresence& p = Presence();
    if (!p.known) return;
    const bool before = *p.known;
    const Window previous = p.own;
    p.known.reset();
    const bool now = WindowManagerFramesWindows();
    if (now == before && p.own == previous) return;
    std::vector<HWND> tops;
    for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT))
        tops.push_back(top);
    for (HWND top : tops)
        now ? FollowManagerCame(top) : FollowManagerGone(top);
}

} // namespace

void FollowWindowManagerEvent(const SDL_SysWMmsg* message) {
    if (!message || message->subsystem != SDL_SYSWM_X11) return;
    const XEvent& e = message->msg.x11.event;
    if (ManagerMayHaveChanged(e)) {
        FollowManagerPresence();
        return;
    }
    if (e.type == ConfigureNotify) {
        // The manager's answer to the program's latest request comes after X took the request; what it said
        // before is older.
        WindowObject* w = Win(WindowOfX(e.xconfigure.window));
        if (!w) {
            // The frame of a window whose place waits on it.
            if (HWND watching = WatchingFrame(e.xconfigure.window)) watching->wmPlaceReported = true;
            return;
        }
        // X changed the window's size itself (SDL may have counted it long before): what was shown in it is
        // no more, and it is presented whole. A move keeps it, and what was hidden comes back as an exposure.
        const SIZE size{e.xconfigure.width, e.xconfigure.height};
        if (!e.xconfigure.send_event && (size.cx != w->xConfigured.cx || size.cy != w->xConfigured.cy)) {
            w->xConfigured = size;
            PresentWholeAfterChange(w);
        }
        w->wmPlaceReported = true;
        if (static_cast<long>(e.xany.serial - w->wmAskedSerial) >= 0) w->wmAnswered = true;
        return;
    }
    if (e.type != PropertyNotify || e.xproperty.atom != XInternAtom(e.xany.display, "_NET_WM_STATE", False))
        return;
    const HWND top = WindowOfX(e.xproperty.window);
    // Back from the manager's own full screen, the place it gives is brought within the window's limits.
    if (Win(top) && FollowManagerFullScreen(top)) TakeWindowManagerPlace(top);
}

} // namespace win32
