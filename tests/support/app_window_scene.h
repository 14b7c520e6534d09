// A main window of the library, as the driver's tests and benches draw into: a popup of the given size
// whose frame area is the same size, its class registered with room for the window's own words.
#pragma once

#include "vtrs2/app_context.h"
#include "vtrs2/app_window.h"
#include "win32/user.h"

namespace test_support {

inline AppWindow* CreateMainAppWindow(AppContext* context, const char16_t* className, win32::WNDPROC proc,
                                      int width, int height, const char16_t* title) {
    win32::WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = 12;
    wc.lpszClassName = className;
    win32::RegisterClassExW(&wc);
    AppWindowParams p{};
    p.size = sizeof p;
    // Negative sizes are the client area's.
    p.width = -width, p.height = -height;
    p.style = win32::WS_POPUP;
    p.className = className;
    p.title = title;
    p.areaWidth = -width, p.areaHeight = -height;
    p.windowType = AppWindowMain;
    return CreateAppWindowW(context, &p);
}

} // namespace test_support
