// A text property on an X server's root window, set on a connection of the test's own, kept open while the
// property is needed: the server resets when its last client goes, and its root window's properties go
// with it. (Xlib's names stay out of the tests, where they clash with GoogleTest's.)
#pragma once

#include <string>

struct _XDisplay;

namespace no_sound_device {

class RootWindowProperty {
public:
    RootWindowProperty() = default;
    ~RootWindowProperty();
    RootWindowProperty(const RootWindowProperty&) = delete;
    RootWindowProperty& operator=(const RootWindowProperty&) = delete;
    // False when the display does not open.
    bool Set(const std::string& display, const std::string& name, const std::string& value);

private:
    _XDisplay* connection_ = nullptr;
};

} // namespace no_sound_device
