// The X display connection: the end of a run whose connection is lost (Xlib cannot go on once it is, so
// the process ends there, its temporary folders removed first and one line saying why on stderr), and the
// wait for input on it.
#include "window_internal.h"

#include "kernel/owned_folders.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace win32 {

namespace {

constexpr int ExitOnLostDisplay = 1;

int OnDisplayConnectionLost(Display*) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "%s: X connection to %s broken: the run ends\n", program_invocation_short_name,
                 display && *display ? display : "the display");
    std::fflush(stderr);
    detail::EndProcessAfterRemovingOwnedFolders(ExitOnLostDisplay);
}

// An event other than the marker SDL puts at the end of a poll.
bool SdlEventWaiting() {
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_POLLSENTINEL - 1) ||
           SDL_HasEvents(SDL_POLLSENTINEL + 1, SDL_LASTEVENT);
}

} // namespace

Display* LayerDisplay() {
    for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT)) {
        WindowObject* w = Win(top);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (w && w->sdl && SDL_GetWindowWMInfo(w->sdl, &info) && info.subsystem == SDL_SYSWM_X11)
            return info.info.x11.display;
    }
    return nullptr;
}

bool WaitForSdlInput(int milliseconds) {
    Display* display = LayerDisplay();
    // SDL's own wait wakes itself with an event sent to its newest window over a second connection. When
    // that window is a dialog about to close, the server may take the event after the window is gone, and
    // answers with an X error the run reports. Waiting on the connection here sends nothing.
    if (!display) return SDL_WaitEventTimeout(nullptr, milliseconds) != 0;
    SDL_PumpEvents();
    if (SdlEventWaiting()) return true;
    if (XEventsQueued(display, QueuedAfterFlush) == 0) {
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, milliseconds);
    }
    SDL_PumpEvents();
    return SdlEventWaiting();
}

void WatchDisplayConnection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    // SDL has loaded Xlib for its X11 driver; only the one copy in the process has the connection.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return;
    using SetHandler = XIOErrorHandler (*)(XIOErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler")))
        set(OnDisplayConnectionLost);
    // The library stays loaded for SDL's sake; this only drops the extra reference taken here.
    dlclose(xlib);
}

} // namespace win32
