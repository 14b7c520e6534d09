// X protocol errors reported and ignored: a request that names a window the server has already destroyed
// (one another client destroyed, or one that went while a request on a second connection was on its way)
// must not end the run.
#include "window_internal.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace win32 {
namespace {

// Enough lines to say what went wrong without flooding the terminal when a fault repeats.
constexpr int kReportedErrors = 8;
std::atomic<int> xErrors{0};

int ReportXError(Display* display, XErrorEvent* error) {
    const int seen = xErrors.fetch_add(1) + 1;
    if (seen > kReportedErrors) return 0;
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "%s: X error ignored: %s (request %d.%d, resource 0x%lx)%s\n",
                 program_invocation_short_name, text, error->request_code, error->minor_code,
                 error->resourceid, seen == kReportedErrors ? "; further X errors are not shown" : "");
    return 0;
}

} // namespace

void IgnoreXErrors() {
    // SDL installs its own handler when its X driver starts, which ends the process on the first error.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) XSetErrorHandler(&ReportXError);
}

namespace testing {

unsigned long XWindowOf(HWND window) {
    WindowObject* w = Win(window);
    return w && !IsChild(w) ? win32::XWindowOf(w).window : 0;
}

void SendXClientMessage(unsigned long xwindow) {
    Display* display = LayerDisplay();
    if (!display) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xwindow;
    event.xclient.format = 32;
    XSendEvent(display, xwindow, False, NoEventMask, &event);
    XSync(display, False);
}

int XErrorsSeen() {
    return xErrors.load();
}

} // namespace testing

} // namespace win32
