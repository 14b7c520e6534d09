#include "pointer_mover.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
        // The whole screen read back keeps the server busy between the moves.
        const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
        if (XImage* screen = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), AllPlanes, ZPixmap))
            XDestroyImage(screen);
    }
    XCloseDisplay(d);
}

} // namespace x_dialog_end
