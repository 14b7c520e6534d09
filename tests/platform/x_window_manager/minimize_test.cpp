// The window manager's minimize and restore as the layer follows them: a window the manager keeps minimized
// stays so whatever the program does to it meanwhile, a minimize and a restore that came while the program
// was busy leave the window as the manager has it last, and a window given back by a task switcher, or moved
// while shaded, is where the manager has it once its frame holds it.
#include "support/x_display.h"
#include "win32/user.h"
#include "win32/window_testing.h"
#include "window_manager_hints.h"
#include "x_pump.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace win32;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A window that looks at its messages while it is minimized, as a program's own loop does.
LRESULT LooksWhenMinimized(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_SIZE && wp == SIZE_MINIMIZED) {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    return DefWindowProcW(w, m, wp, lp);
}

using x_server_test::Pump;
using x_server_test::PumpFor;

bool PumpUntil(const std::function<bool()>& done) {
    return x_server_test::PumpUntil(done, 3s);
}

// One X server and its window manager for the whole binary: the layer asks once whether a manager is there.
class ManagedDesktop : public ::testing::Environment {
public:
    void SetUp() override {
        if (!fs::exists("/usr/bin/Xvfb") || !vtrtest::WindowManager::Installed()) return;
        folder_ = fs::temp_directory_path() / "window-manager";
        fs::create_directories(folder_);
        if (!display_.Start(800, 600) || !manager_.Start(display_.Name(), folder_.string())) return;
        setenv("DISPLAY", display_.Name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        x_server_test::RegisterWindowClass(u"ManagedTest");
        x_server_test::RegisterWindowClass(u"LooksWhenMinimized", LooksWhenMinimized);
        started = true;
    }
    static inline bool started = false;

private:
    fs::path folder_;
    vtrtest::VirtualDisplay display_;
    vtrtest::WindowManager manager_;
};

const auto* const desktop = ::testing::AddGlobalTestEnvironment(new ManagedDesktop);

class Minimize : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ManagedDesktop::started) GTEST_SKIP() << "needs Xvfb and openbox";
        main_ = CreateWindowExW(0, u"LooksWhenMinimized", u"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                                300, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(main_, nullptr);
        x_ = win32::testing::XWindowOf(main_);
        ASSERT_NE(x_, 0u) << "SDL did not start on the X server";
        ASSERT_TRUE(PumpUntil([&] { return Mapped(main_); })) << "the window did not show";
        PumpFor(300ms);
    }
    void TearDown() override {
        if (main_) DestroyWindow(main_);
        Pump();
    }
    static HWND Top(const char16_t* title, DWORD style, HWND owner) {
        return CreateWindowExW(0, u"ManagedTest", title, style, 100, 100, 300, 200, owner, nullptr, nullptr,
                               nullptr);
    }
    static bool Mapped(HWND w) {
        SDL_Window* sdl = SDL_GetWindowFromID(win32::testing::SdlWindowId(w));
        return sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
    }

    HWND main_ = nullptr;
    unsigned long x_ = 0;
};

TEST_F(Minimize, AWindowTheManagerMinimizedStaysSoWhileTheProgramMovesIt) {
    ASSERT_TRUE(x_server_test::AskTheManagerToMinimize(x_));
    ASSERT_TRUE(PumpUntil([&] { return IsIconic(main_) != FALSE; })) << "the minimize did not come";
    PumpFor(300ms);
    RECT r;
    GetWindowRect(main_, &r);
    SetWindowPos(main_, nullptr, r.left + 10, r.top + 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpFor(500ms);
    EXPECT_TRUE(x_server_test::ManagerHasItMinimized(x_)) << "the manager gave the window back";
    EXPECT_TRUE(IsIconic(main_));
}

// The manager minimizes the window with its modal dialog and gives them back before the program reads its
// messages again, the window looking at its messages as it hears of the minimize: both end shown, the
// window's own record with them.
TEST_F(Minimize, AMinimizeAndRestoreThatCameWhileTheProgramWasBusyLeaveItShown) {
    HWND dialog = Top(u"dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, main_);
    ASSERT_NE(dialog, nullptr);
    EnableWindow(main_, FALSE);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(dialog); }));
    PumpFor(300ms);
    ASSERT_TRUE(x_server_test::AskTheManagerToMinimize(x_));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(x_server_test::AskTheManagerToActivate(x_));
    std::this_thread::sleep_for(300ms);
    PumpFor(1500ms);
    const unsigned long dialogX = win32::testing::XWindowOf(dialog);
    EXPECT_FALSE(x_server_test::ManagerHasItMinimized(x_)) << "the window went back to minimized";
    EXPECT_FALSE(x_server_test::ManagerHasItMinimized(dialogX)) << "the dialog went back to minimized";
    EXPECT_FALSE(IsIconic(main_));
    EXPECT_FALSE(IsIconic(dialog));
    EnableWindow(main_, TRUE);
    DestroyWindow(dialog);
}

// Minimized and given back three times as a task switcher gives it (an activation request, then the window
// mapped raised), the program reading its messages once the manager has begun (openbox then answers the raise
// with the window's place while it draws the window's frame rising from the foot of the screen, the window
// mapped inside it): the window comes back where it was each time, on X and in its own record.
TEST_F(Minimize, ARestoreByATaskSwitcherGivesTheWindowBackWhereItWas) {
    RECT was;
    GetWindowRect(main_, &was);
    const auto place = x_server_test::PlaceOnScreen(x_);
    ASSERT_TRUE(place);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(x_server_test::AskTheManagerToMinimize(x_));
        ASSERT_TRUE(PumpUntil([&] { return IsIconic(main_) != FALSE; })) << "the minimize did not come";
        PumpFor(500ms);
        ASSERT_TRUE(x_server_test::AskTheManagerToActivate(x_));
        ASSERT_TRUE(x_server_test::MapRaised(x_));
        std::this_thread::sleep_for(30ms);
        ASSERT_TRUE(PumpUntil([&] { return IsIconic(main_) == FALSE; })) << "the restore did not come";
        PumpFor(700ms);
        RECT now;
        GetWindowRect(main_, &now);
        EXPECT_EQ(now.left, was.left);
        EXPECT_EQ(now.top, was.top);
        EXPECT_EQ(x_server_test::PlaceOnScreen(x_), place);
    }
}

// Moved by a pager while the manager has it shaded to its title bar (its frame then holds no more of it), the
// window takes its new place once it is unshaded, though the manager says nothing more of the window then.
TEST_F(Minimize, AWindowMovedWhileShadedTakesItsPlaceOnceUnshaded) {
    const auto place = x_server_test::PlaceOnScreen(x_);
    ASSERT_TRUE(place);
    ASSERT_TRUE(x_server_test::AskTheManagerToShade(x_, true));
    PumpFor(500ms);
    ASSERT_TRUE(x_server_test::AskToMove(x_, place->first + 40, place->second + 30));
    PumpFor(500ms);
    ASSERT_TRUE(x_server_test::AskTheManagerToShade(x_, false));
    PumpFor(700ms);
    const auto moved = x_server_test::PlaceOnScreen(x_);
    ASSERT_TRUE(moved);
    ASSERT_NE(moved, place) << "the manager did not move the window";
    POINT origin{0, 0};
    ClientToScreen(main_, &origin);
    EXPECT_EQ(origin.x, moved->first);
    EXPECT_EQ(origin.y, moved->second);
}

// A window the player cannot size, maximized by the program under a manager that maximizes only windows
// that can be sized (openbox): the manager's refusal is the window's state at once, at its normal place and
// size, not a maximize counted at the normal size until the window next moves.
TEST_F(Minimize, AMaximizeTheManagerRefusesLeavesTheWindowNormal) {
    HWND fixed = Top(u"fixed", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, nullptr);
    ASSERT_NE(fixed, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(fixed); }));
    PumpFor(300ms);
    RECT before;
    GetWindowRect(fixed, &before);
    ShowWindow(fixed, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(PumpUntil([&] { return IsZoomed(fixed) == FALSE; })) << "still counted maximized";
    RECT after;
    GetWindowRect(fixed, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    DestroyWindow(fixed);
}

} // namespace
