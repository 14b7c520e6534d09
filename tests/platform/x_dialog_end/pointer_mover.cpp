#include "pointer_mover.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>

namespace x_dialog_end {

PointerMover::PointerMover(const std::string& display, ScreenPoint a, ScreenPoint b)
    : thread_([=, this] { Run(display, a, b); }) {}

PointerMover::~PointerMover() {
    stop_ = true;
    thread_.join();
}

void PointerMover::Run(const std::string& name, ScreenPoint a, ScreenPoint b) {
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return;
    for (bool there = false; !stop_; there = !there) {
        const ScreenPoint p = there ? b : a;
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, p.x, p.y);
        // The dialogs' corner of the screen read back keeps the server busy between the moves. A short
        // pause leaves it time for the dialogs' own requests: read back without one, the server answered the
        // mover first so often that 150 dialogs took minutes in the optimised build.
        if (XImage* screen = XGetImage(d, DefaultRootWindow(d), 0, 0, 480, 320, AllPlanes, ZPixmap))
            XDestroyImage(screen);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    XCloseDisplay(d);
}

} // namespace x_dialog_end
