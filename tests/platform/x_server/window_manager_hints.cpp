/*
 * Reads what a window tells a window manager and sends it requests, each function opening its own
 * connection to the default display and closing it through Closer before it returns. Reads go
 * through Items, which fetches a property's 32-bit items, and AtomNames, which turns atom items
 * into names with a prefix cut off. Requests go through AskTheManager, a client message sent to
 * the root window. Each function gives false or none when the display cannot be opened.
 */
#include "window_manager_hints.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <X11/Xutil.h>

#include <memory>

namespace x_server_test {
namespace {

// The length XGetWindowProperty takes counts 32-bit units, so a longer property is read cut to its
// first 64 items.
constexpr long MostItems = 64;
// _MOTIF_WM_HINTS: the flag saying the functions word counts, and the functions "all" and "minimize".
constexpr long MotifFunctions = 1, FunctionAll = 1, FunctionMinimize = 8;

// Lets unique_ptr close the connection on every return path.
struct Closer {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// The 32-bit items of a property, or none.
std::vector<long> Items(Display* d, ::Window w, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<long> items;
    const Atom property = XInternAtom(d, name, False);
    // A missing property, another type or a format other than 32 leaves the result empty; 32-bit
    // data comes back from Xlib as an array of long, which is why count items are copied as long.
    if (XGetWindowProperty(d, w, property, 0, MostItems, False, type, &actual, &format, &count, &left,
                           &data) == Success &&
        format == 32 && data)
        items.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    // Freed whether or not its items were taken.
    if (data) XFree(data);
    return items;
}

std::vector<std::string> AtomNames(Display* d, const std::vector<long>& atoms, const std::string& prefix) {
    std::vector<std::string> names;
    for (long atom : atoms) {
        char* name = XGetAtomName(d, static_cast<Atom>(atom));
        if (!name) continue;
        std::string n = name;
        XFree(name);
        // rfind at 0 tests for the prefix at the start: "_NET_WM_STATE_MODAL" with prefix
        // "_NET_WM_STATE_" gives "MODAL"; a name without the prefix is kept whole.
        names.push_back(n.rfind(prefix, 0) == 0 ? n.substr(prefix.size()) : n);
    }
    return names;
}

// A client message to the root window, where the window manager hears it.
bool AskTheManager(unsigned long window, const char* message, std::vector<long> data) {
    std::unique_ptr<Display, Closer> d(XOpenDisplay(nullptr));
    if (!d) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d.get(), message, False);
    event.xclient.format = 32;
    // A client message holds five longs: further items are dropped, and missing ones stay 0 from
    // event{}.
    for (std::size_t i = 0; i < data.size() && i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    XSendEvent(d.get(), DefaultRootWindow(d.get()), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    // Flushes the event to the server before unique_ptr closes the connection.
    XSync(d.get(), False);
    return true;
}

} // namespace

bool AskTheManagerToMinimize(unsigned long window) {
    return AskTheManager(window, "WM_CHANGE_STATE", {IconicState});
}

bool AskTheManagerToActivate(unsigned long window) {
    // Source 2: a pager or task list, which the manager obeys at once.
    return AskTheManager(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime});
}

bool MapRaised(unsigned long window) {
    std::unique_ptr<Display, Closer> d(XOpenDisplay(nullptr));
    if (!d) return false;
    XMapRaised(d.get(), window);
    XSync(d.get(), False);
    return true;
}

bool AskTheManagerToShade(unsigned long window, bool shaded) {
    std::unique_ptr<Display, Closer> d(XOpenDisplay(nullptr));
    if (!d) return false;
    // Atoms are the server's, so the value holds on the connection AskTheManager opens; this one
    // is closed first.
    const long shade = static_cast<long>(XInternAtom(d.get(), "_NET_WM_STATE_SHADED", False));
    d.reset();
    // Action 1 adds the state and 0 removes it, no second property, source 1.
    return AskTheManager(window, "_NET_WM_STATE", {shaded ? 1 : 0, shade, 0, 1});
}

bool AskToMove(unsigned long window, int x, int y) {
    // Static gravity (the window's own corner), x and y given, asked by a pager.
    constexpr long XGiven = 1 << 8, YGiven = 1 << 9, FromAPager = 2 << 12;
    // StaticGravity is 10, so the first item is 10 | 256 | 512 | 8192 = 8970.
    return AskTheManager(window, "_NET_MOVERESIZE_WINDOW",
                         {StaticGravity | XGiven | YGiven | FromAPager, x, y});
}

bool ManagerHasItMinimized(unsigned long window) {
    std::unique_ptr<Display, Closer> d(XOpenDisplay(nullptr));
    if (!d) return false;
    const Atom state = XInternAtom(d.get(), "WM_STATE", False);
    const std::vector<long> items = Items(d.get(), window, "WM_STATE", state);
    // False when the window has no WM_STATE at all.
    return !items.empty() && items[0] == IconicState;
}

std::optional<std::pair<int, int>> PlaceOnScreen(unsigned long window) {
    std::unique_ptr<Display, Closer> d(XOpenDisplay(nullptr));
    if (!d) return std::nullopt;
    int x = 0, y = 0;
    ::Window child = 0;
    // The window's origin in root coordinates; none when XTranslateCoordinates fails.
    if (!XTranslateCoordinates(d.get(), window, DefaultRootWindow(d.get()), 0, 0, &x, &y, &child))
        return std::nullopt;
    return std::pair{x, y};
}

std::optional<WindowManagerHints> ReadWindowManagerHints(unsigned long window) {
    std::unique_ptr<Display, Closer> d(XOpenDisplay(nullptr));
    if (!d) return std::nullopt;
    WindowManagerHints hints;
    const std::vector<long> transient = Items(d.get(), window, "WM_TRANSIENT_FOR", XA_WINDOW);
    // 0 when the window names no owner.
    hints.transientFor = transient.empty() ? 0 : static_cast<unsigned long>(transient[0]);
    hints.types =
        AtomNames(d.get(), Items(d.get(), window, "_NET_WM_WINDOW_TYPE", XA_ATOM), "_NET_WM_WINDOW_TYPE_");
    hints.states = AtomNames(d.get(), Items(d.get(), window, "_NET_WM_STATE", XA_ATOM), "_NET_WM_STATE_");
    const Atom motif = XInternAtom(d.get(), "_MOTIF_WM_HINTS", False);
    const std::vector<long> m = Items(d.get(), window, "_MOTIF_WM_HINTS", motif);
    // offersMinimize stays true unless the functions flag is set; then a functions word of 4,
    // holding neither 1 nor 8, gives false.
    if (m.size() >= 2 && (m[0] & MotifFunctions))
        hints.offersMinimize = (m[1] & FunctionAll) || (m[1] & FunctionMinimize);
    return hints;
}

} // namespace x_server_test
