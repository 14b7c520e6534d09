// The old-style X title of a top-level window. SDL writes the title's UTF-8 bytes into WM_NAME as type
// STRING, which is Latin-1, so that a window manager or tool that reads only WM_NAME shows any other letter
// as mojibake. The layer writes WM_NAME again after SDL as Xlib converts the title: Latin-1 (STRING) where it
// fits, compound text (COMPOUND_TEXT) otherwise. _NET_WM_NAME, SDL's UTF-8, stays as SDL writes it.
#include "window_internal.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace win32 {

void WriteOldStyleXTitle(SDL_Window* sdl, const std::string& utf8) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    char* list[] = {const_cast<char*>(utf8.c_str())};
    XTextProperty title{};
    // A positive answer counts the letters neither form holds, written as Xlib's default string.
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &title) < Success) return;
    XSetTextProperty(display, info.info.x11.window, &title, XA_WM_NAME);
    XFree(title.value);
    XFlush(display);
}

} // namespace win32
