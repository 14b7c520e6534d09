// Makes an icon from arbitrary bytes as the packed bitmap and mask that application data stores for a
// window's icon (the application's icon chunk, a sub-application's definition): header, colour table or
// masks, colour rows and mask rows all come from the data. An icon made is given to a window, which hands
// its picture on to SDL, and destroyed. Seeds: fuzzseeds' icons of every depth.
#include "plain_window.h"
#include "quiet_target.h"

#include "win32/user.h"
#include "win32/window_testing.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace win32;

HWND Window() {
    static const HWND window = framerun::PlainWindow(WS_OVERLAPPEDWINDOW, 64, 64);
    return window;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    CloseTargetStderr(argc, argv);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes in a buffer of their own, so that a read past them is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    HICON icon = CreateIconFromDib(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    if (!icon) return 0;
    const SIZE shape = win32::testing::IconSize(icon);
    if (shape.cx <= 0 || shape.cy <= 0) __builtin_trap();
    // Every pixel of the picture reads back, and none lies beside it.
    for (int y = 0; y < shape.cy; ++y)
        for (int x = 0; x < shape.cx; ++x)
            win32::testing::ReadIconPixel(icon, x, y);
    if (win32::testing::ReadIconPixel(icon, shape.cx, 0) != 0xFFFFFFFF) __builtin_trap();
    SendMessageW(Window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(Window(), WM_SETICON, ICON_BIG, 0);
    DestroyIcon(icon);
    return 0;
}
