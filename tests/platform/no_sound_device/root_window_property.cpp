/*
 * Sets a string property on an X server's root window through one connection, opened on the first
 * successful Set, reused by later ones, and closed only when the object goes.
 */
#include "root_window_property.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace no_sound_device {

RootWindowProperty::~RootWindowProperty() {
    if (connection_) XCloseDisplay(connection_);
}

bool RootWindowProperty::Set(const std::string& display, const std::string& name, const std::string& value) {
    if (!connection_) connection_ = XOpenDisplay(display.c_str());
    if (!connection_) return false;
    XChangeProperty(connection_, DefaultRootWindow(connection_),
                    XInternAtom(connection_, name.c_str(), False), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
    // Waits until the server has applied the change, so that a client reading the property next
    // finds it.
    XSync(connection_, False);
    return true;
}

} // namespace no_sound_device
