// The demo's window through full screen and the window manager's maximize, drawn in software and through the
// display driver, on a bare desktop and under each window manager: full screen covers the screen (the
// manager's full-screen state where there is one) and gives the window back as it was, a maximized one
// included; a maximized window keeps its title bar inside the work area and a restore brings the window back;
// the About dialog is centred on the game as the player sees them; the window keeps a least size however it
// is sized; and in full screen through the driver, which hides the menu bar, the game's own shortcuts work
// and Ctrl+F gives the window back.
#include "demo/how_to_play_layout.h"
#include "desktop_fixture.h"

#include <cstdint>
#include <functional>
#include <string>

namespace e2e_desktop {
namespace {

using Box = std::array<int, 4>; // x, y, width, height

constexpr Box Screen = {0, 0, ScreenWidth, ScreenHeight};
constexpr int FrameWidth = 640, FrameHeight = 480;
// The title's background, RGB(0x20, 0x60, 0xC0).
constexpr std::array<std::uint8_t, 3> TitleColour = {0x20, 0x60, 0xC0};

// What the window manager says of a window: its states (comma-separated, "-" for none) and its decorations
// (left, right, top, bottom).
struct WmView {
    std::string states;
    std::array<int, 4> frame{};
    bool Has(const std::string& state) const {
        return ("," + states + ",").find("," + state + ",") != std::string::npos;
    }
};

class WindowStates : public DesktopTest {
protected:
    std::optional<WmView> State(const char* title = "Demo") {
        const auto answer = Wm({"state", title});
        if (!answer) return std::nullopt;
        WmView m;
        std::istringstream(*answer) >> m.states >> m.frame[0] >> m.frame[1] >> m.frame[2] >> m.frame[3];
        return m;
    }

    // The window as the player sees it: its client area and the manager's decorations around it.
    std::optional<Box> Seen(const char* title = "Demo") {
        const auto box = Geometry(title);
        const auto state = State(title);
        if (!box || !state) return std::nullopt;
        const auto [left, right, top, bottom] = state->frame;
        return Box{(*box)[0] - left, (*box)[1] - top, (*box)[2] + left + right, (*box)[3] + top + bottom};
    }

    // Waits until the window is where `done` says; the place it was last seen at.
    std::optional<Box> WaitForGeometry(const std::function<bool(const Box&)>& done) {
        std::optional<Box> box;
        for (int i = 0; i < 50; ++i) {
            box = Geometry();
            if (box && done(*box)) break;
            std::this_thread::sleep_for(100ms);
        }
        return box;
    }
    std::optional<Box> WaitForGeometry(const Box& wanted) {
        return WaitForGeometry([&](const Box& b) { return b == wanted; });
    }

    bool WaitForState(const std::string& state, bool present) {
        for (int i = 0; i < 50; ++i) {
            if (const auto m = State(); m && m->Has(state) == present) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    bool WaitForColour(int x, int y, const std::array<std::uint8_t, 3>& colour) {
        for (int i = 0; i < 100; ++i) {
            if (const auto shot = Shot(); shot && shot->Rgb(x, y) == colour) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // A key with Control held, or alone, in the demo's window.
    bool Control(const char* key) {
        return vtrtest::Runs(
            {Python, (Scripts / "x11_keys.py").string(), display_.Name(), "Demo", std::string(key)});
    }
    // A key held as long as a person holds it, so that a frame the driver draws slowly (under the sanitizers,
    // on the software rasteriser) still sees it down.
    bool Press(const char* key) {
        return vtrtest::Runs(
            {Python, (Scripts / "x11_hold.py").string(), display_.Name(), "Demo", std::string(key), "0.3"});
    }

    // Ctrl+F, the demo's Full screen shortcut: the window covers the screen, in the manager's full-screen
    // state where there is one.
    void EnterFullScreen() {
        ASSERT_TRUE(Control("f"));
        EXPECT_EQ(WaitForGeometry(Screen), Screen) << "full screen did not cover the screen";
        if (Managed()) {
            EXPECT_TRUE(WaitForState("FULLSCREEN", true)) << "not in the manager's full screen";
        }
    }
    // Ctrl+F again: the window as it was.
    void LeaveFullScreen(const Box& was) {
        ASSERT_TRUE(Control("f"));
        EXPECT_EQ(WaitForGeometry(was), was) << "the window did not come back as it was";
        if (Managed()) {
            EXPECT_TRUE(WaitForState("FULLSCREEN", false));
        }
    }

    // The window manager's maximize, as its button asks for it: the title bar stays on the screen inside the
    // work area; the place it gives, or nothing.
    std::optional<Box> Maximize(const Box& was) {
        EXPECT_TRUE(Wm({"maximize", "Demo"}));
        const auto box = WaitForGeometry([&](const Box& b) { return b != was; });
        const auto state = State();
        const auto area = Wm({"workarea"});
        if (!box || !state || !area || *box == was) {
            ADD_FAILURE() << "the window was not maximized";
            return std::nullopt;
        }
        EXPECT_TRUE(state->Has("MAXIMIZED_VERT") && state->Has("MAXIMIZED_HORZ")) << state->states;
        Box work{};
        std::istringstream(*area) >> work[0] >> work[1] >> work[2] >> work[3];
        const auto seen = Seen();
        if (!seen) return std::nullopt;
        EXPECT_GT(state->frame[2], 0) << "no title bar";
        EXPECT_GE((*seen)[0], work[0]);
        EXPECT_GE((*seen)[1], work[1]) << "the title bar is above the work area";
        EXPECT_LE((*seen)[0] + (*seen)[2], work[0] + work[2]);
        EXPECT_LE((*seen)[1] + (*seen)[3], work[1] + work[3]);
        EXPECT_GT((*box)[2], was[2]);
        EXPECT_GT((*box)[3], was[3]);
        return box;
    }

    // The manager's maximize, full screen from it and back to it, and the manager's restore, which gives the
    // window back where it was before the maximize.
    void MaximizeThroughFullScreenAndRestore(const Box& was) {
        const auto maximized = Maximize(was);
        ASSERT_TRUE(maximized);
        EnterFullScreen();
        LeaveFullScreen(*maximized);
        EXPECT_TRUE(WaitForState("MAXIMIZED_VERT", true)) << "the window came back from full screen restored";
        ASSERT_TRUE(Wm({"restore", "Demo"}));
        EXPECT_EQ(WaitForGeometry(was), was) << "the restore did not bring the window back";
    }

    // Launches the demo with these switches and waits for the title's fade, during which full screen waits:
    // the window's place and size, or nothing.
    std::optional<Box> LaunchAndWaitForTheTitle(const std::vector<std::string>& args) {
        const auto box = Launch(args);
        if (!box) return std::nullopt;
        const auto [x, y, width, height] = *box;
        if (!WaitForColour(x + width / 2, y + height - 40, TitleColour)) {
            ADD_FAILURE() << "the title's fade did not end";
            return std::nullopt;
        }
        return box;
    }

    void CloseAndExpectACleanEnd() {
        const auto code = CloseAndWait();
        ASSERT_TRUE(code) << "the run did not end after its window was closed";
        EXPECT_EQ(*code, 0) << vtrtest::ReadFile(temp_ / "demo.err");
        ExpectTheRunLeftNothing();
    }
};

// Drawn in software: the About dialog centred on the game; full screen in and out; the manager's maximize,
// full screen from it and back to it, and its restore; the least size the window keeps.
TEST_P(WindowStates, InSoftwareFullScreenAndMaximizeGiveTheWindowBackAsItWas) {
    const auto box = LaunchAndWaitForTheTitle({});
    ASSERT_TRUE(box);
    const auto game = Seen();
    ASSERT_TRUE(game);
    ASSERT_TRUE(Control("a"));
    std::optional<Box> about;
    for (int i = 0; i < 50 && !(about = Seen("About")); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(about) << "the About dialog did not open";
    const auto centre = [](const Box& b, int axis) { return b[axis] + b[axis + 2] / 2.0; };
    EXPECT_NEAR(centre(*about, 0), centre(*game, 0), 3) << "About is not centred on the game";
    EXPECT_NEAR(centre(*about, 1), centre(*game, 1), 3) << "About is not centred on the game";
    ASSERT_TRUE(Window("close", "About"));
    for (int i = 0; i < 50 && Geometry("About"); ++i)
        std::this_thread::sleep_for(100ms);

    EnterFullScreen();
    LeaveFullScreen(*box);
    if (Managed()) {
        ASSERT_NO_FATAL_FAILURE(MaximizeThroughFullScreenAndRestore(*box));
    }
    // Sized far smaller than it can be used at, the window keeps its menu bar above a client area of
    // 160 x 120.
    const int bar = (*box)[3] - FrameHeight;
    ASSERT_TRUE(Wm({"size", "Demo", "40", "20"}));
    const auto least = WaitForGeometry([&](const Box& b) { return b[2] == 160 && b[3] == 120 + bar; });
    ASSERT_TRUE(least);
    EXPECT_EQ((*least)[2], 160);
    EXPECT_EQ((*least)[3], 120 + bar);
    CloseAndExpectACleanEnd();
}

// Through the display driver: full screen covers the screen as in software, the game's own shortcuts work
// there (Ctrl+H shows How to play, Escape leaves it) and Ctrl+F gives the window back, after the manager's
// maximize too.
TEST_P(WindowStates, ThroughTheDriverFullScreenIsTheSameStateAndItsShortcutsWork) {
    const auto box = LaunchAndWaitForTheTitle({"-D3D8", "-DEBUG"});
    ASSERT_TRUE(box);
    EnterFullScreen();
    // The frame centred on the screen, unscaled, without the menu bar.
    const int left = (ScreenWidth - FrameWidth) / 2, top = (ScreenHeight - FrameHeight) / 2;
    const auto paper = std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(InstructionsBackground),
                                                   static_cast<std::uint8_t>(InstructionsBackground >> 8),
                                                   static_cast<std::uint8_t>(InstructionsBackground >> 16)};
    const int paperX = left + InstructionsLeft + 3, paperY = top + InstructionsTop + InstructionsHeight - 3;
    ASSERT_TRUE(Control("h"));
    EXPECT_TRUE(WaitForColour(paperX, paperY, paper)) << "Ctrl+H did not show How to play";
    ASSERT_TRUE(Press("Escape"));
    EXPECT_TRUE(WaitForColour(left + FrameWidth / 2, top + FrameHeight - 40, TitleColour))
        << "Escape did not give the title back";
    LeaveFullScreen(*box);
    if (Managed()) {
        ASSERT_NO_FATAL_FAILURE(MaximizeThroughFullScreenAndRestore(*box));
    }
    CloseAndExpectACleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowStates, ::testing::ValuesIn(AllDesktops()), DesktopName);

} // namespace
} // namespace e2e_desktop
