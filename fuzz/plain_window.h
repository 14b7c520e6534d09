// A top-level window of the layer whose procedure does nothing of its own, for targets that hand what they
// made to a window (a dialog's owner, an icon, a 3D device).
#pragma once

#include "win32/user.h"

namespace framerun {

inline win32::LRESULT PlainProcedure(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                     win32::LPARAM lParam) {
    return win32::DefWindowProcW(window, message, wParam, lParam);
}

inline win32::HWND PlainWindow(win32::DWORD style, int width, int height) {
    win32::WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProcedure;
    wc.lpszClassName = u"FuzzPlainWindow";
    win32::RegisterClassExW(&wc);
    return win32::CreateWindowExW(0, u"FuzzPlainWindow", u"", style, 0, 0, width, height, nullptr, nullptr,
                                  nullptr, nullptr);
}

} // namespace framerun
