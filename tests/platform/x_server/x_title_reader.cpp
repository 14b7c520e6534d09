/*
 * Reads one title property of an X window on a fresh connection to the display named by DISPLAY,
 * and returns the property's type name, its raw bytes and its UTF-8 text before closing that
 * connection.
 */
#include "x_title_reader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace x_server {

XTitle ReadXTitle(unsigned long window, TitleProperty property) {
    Display* display = XOpenDisplay(std::getenv("DISPLAY"));
    if (!display) return {};
    const Atom atom =
        property == TitleProperty::OldStyle ? XA_WM_NAME : XInternAtom(display, "_NET_WM_NAME", False);
    XTitle title;
    XTextProperty read{};
    if (XGetTextProperty(display, window, &read, atom)) {
        if (char* name = XGetAtomName(display, read.encoding)) {
            title.encoding = name;
            XFree(name);
        }
        title.bytes.assign(reinterpret_cast<const char*>(read.value), read.nitems);
        char** list = nullptr;
        int count = 0;
        // The text is kept only when the conversion succeeds and gives exactly one string;
        // otherwise it stays empty while the bytes still hold the raw value.
        if (Xutf8TextPropertyToTextList(display, &read, &list, &count) == Success && count == 1)
            title.text = list[0];
        if (list) XFreeStringList(list);
        XFree(read.value);
    }
    XCloseDisplay(display);
    return title;
}

} // namespace x_server
