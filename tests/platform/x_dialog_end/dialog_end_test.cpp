// Dialogs closed while the pointer keeps moving over them: when the program ends and its X connections are
// closed, no request of the run named a window that was already gone (the server would answer each with
// BadWindow, which the run reports).
#include "pointer_mover.h"
#include "support/window_class.h"
#include "support/x_display.h"
#include "win32/user.h"
#include "win32/window_testing.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace win32;

// What the dialog's own loop would hand on.
void DispatchWaiting() {
    for (MSG msg; PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);)
        DispatchMessageW(&msg);
}

// SDL's own event wait woke itself with an event sent to its newest window on a second connection: with a
// dialog closed just after, a busy server now and then took that event after the window had gone, and the
// error only came out when that connection was closed at the end of the run.
TEST(DialogsOnX, ClosedWhileThePointerMovesLeaveNoRequestForAGoneWindow) {
    vtrtest::VirtualDisplay display;
    if (!std::filesystem::exists("/usr/bin/Xvfb") || !display.Start(1024, 768)) GTEST_SKIP() << "needs Xvfb";
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_NE(test_support::RegisterWindowClass(u"DialogEnd", DefWindowProcW), 0);
    HWND main = CreateWindowExW(0, u"DialogEnd", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(win32::testing::XWindowOf(main), 0u) << "SDL did not start on the X server";
    {
        const x_dialog_end::PointerMover mover(display.Name(), {50, 50}, {300, 150});
        constexpr int Dialogs = 150;
        for (int i = 0; i < Dialogs; ++i) {
            HWND dialog = CreateWindowExW(0, u"DialogEnd", u"dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, 220,
                                          100, 200, 150, main, nullptr, nullptr, nullptr);
            ASSERT_NE(dialog, nullptr);
            // Waits that input ends, as a dialog's own loop waits for its messages.
            for (int wait = 0; wait < 4; ++wait) {
                DispatchWaiting();
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            }
            DestroyWindow(dialog);
        }
    }
    DestroyWindow(main);
    DispatchWaiting();
    // What the server answered on SDL's connections is read as they close.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_EQ(win32::testing::XErrorsSeen(), 0);
}

} // namespace
