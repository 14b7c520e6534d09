// What the tests of the window layer on a real X server share: a window class of their own, and pumping the
// layer's messages, at once or until something holds.
#pragma once

#include "win32/user.h"

#include <chrono>
#include <thread>

namespace x_server_test {

inline win32::LRESULT PlainProc(win32::HWND w, win32::UINT m, win32::WPARAM wp, win32::LPARAM lp) {
    return win32::DefWindowProcW(w, m, wp, lp);
}

inline void RegisterWindowClass(const char16_t* name, win32::WNDPROC proc = PlainProc) {
    win32::WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    win32::RegisterClassExW(&wc);
}

inline void Pump() {
    win32::MSG msg;
    while (win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_REMOVE)) {
        win32::TranslateMessage(&msg);
        win32::DispatchMessageW(&msg);
    }
}

// Pumps every 10 ms for up to that long until `done` holds; whether it does.
template <typename Done> bool PumpUntil(Done done, std::chrono::milliseconds within = std::chrono::seconds(2)) {
    for (auto waited = std::chrono::milliseconds(0); waited < within && !done();
         waited += std::chrono::milliseconds(10)) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Pumps for a while, for what is still on its way.
inline void PumpFor(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
}

} // namespace x_server_test
