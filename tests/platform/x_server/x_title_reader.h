// A window's titles as X clients read them, on a connection of the test's own (Xlib's names stay out of the
// tests, where they clash with GoogleTest's).
#pragma once

#include <string>

namespace x_server {

struct XTitle {
    std::string encoding; // the property's type
    std::string bytes;
    std::string text; // read back as UTF-8, through Xlib's conversion of the property's type
};

enum class TitleProperty { OldStyle, Utf8 }; // WM_NAME, _NET_WM_NAME

// The property as it stands once the layer's requests so far have reached the server; empty when the window
// has none or the display does not open.
XTitle ReadXTitle(unsigned long window, TitleProperty property);

} // namespace x_server
