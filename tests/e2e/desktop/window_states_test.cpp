// The demo's window through full screen and the window manager's maximize, drawn in software and through the
// display driver, on a bare desktop and under each window manager: full screen covers the screen (the
// manager's full-screen state where there is one) and gives the window back as it was, a maximized one
// included; a maximized window keeps its title bar inside the work area and a restore brings the window back;
// the About dialog is centred on the game as the player sees them; the window keeps a least size however it
// is sized; in full screen through the driver, which hides the menu bar, the game's own shortcuts work and
// Ctrl+F gives the window back; and a table of cycles (the menu bar off and on, full screen, the manager's
// maximize and full screen, a full screen the manager ends, a restart), each three times over, that leave the
// window exactly where it was with its play area centred, a window the manager started maximized included.
#include "demo/how_to_play_layout.h"
#include "desktop_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <utility>

namespace e2e_desktop {
namespace {

using Box = std::array<int, 4>; // x, y, width, height

constexpr Box Screen = {0, 0, ScreenWidth, ScreenHeight};
constexpr int FrameWidth = 640, FrameHeight = 480;
// The title's background, RGB(0x20, 0x60, 0xC0).
constexpr std::array<std::uint8_t, 3> TitleColour = {0x20, 0x60, 0xC0};
// Around the play area the main window shows its black background.
constexpr std::array<std::uint8_t, 3> Black = {0, 0, 0};
// How many times each cycle runs: a drift shows as a growing difference.
constexpr int Rounds = 3;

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

    // The window as the player sees it once the manager has placed and decorated it: its decorations known
    // (under a manager) and where it was a look before, waited for up to 20 s; as last seen otherwise.
    std::optional<Box> SettledSeen(const char* title = "Demo") {
        std::optional<Box> seen, before;
        vtrtest::WaitUntil(
            [&] {
                before = std::exchange(seen, Seen(title));
                const auto state = State(title);
                const bool decorated = !Managed() || (state && (state->frame[0] || state->frame[2]));
                return seen && seen == before && decorated;
            },
            20s);
        return seen;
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

    // A shortcut pressed once, and the window's place once it is `wanted` (a second press would undo the
    // first); the place last seen.
    std::optional<Box> ShortcutOnce(const char* key, const std::function<bool(const Box&)>& wanted) {
        std::optional<Box> box;
        vtrtest::GivenOnce([&] { Control(key); }, [&] { return (box = Geometry()) && wanted(*box); });
        return box;
    }

    // Ctrl+F, the demo's Full screen shortcut: the window covers the screen, in the manager's full-screen
    // state where there is one.
    void EnterFullScreen() {
        EXPECT_EQ(ShortcutOnce("f", [](const Box& b) { return b == Screen; }), Screen)
            << "full screen did not cover the screen";
        if (Managed()) {
            EXPECT_TRUE(WaitForState("FULLSCREEN", true)) << "not in the manager's full screen";
        }
    }
    // Ctrl+F again: the window as it was.
    void LeaveFullScreen(const Box& was) {
        ShortcutOnce("f", [](const Box& b) { return b != Screen; });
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
        // The client area and the title bar inside the work area; a border the manager keeps around a
        // maximized window may lie beyond the screen's edge (icewm's does), as wide as the bottom one.
        const auto [left, right, top, bottom] = state->frame;
        EXPECT_GT(top, 0) << "no title bar";
        EXPECT_GE((*box)[0], work[0]);
        EXPECT_GE((*box)[1] - top + bottom, work[1]) << "the title bar is above the work area";
        EXPECT_LE((*box)[0] + (*box)[2], work[0] + work[2]);
        EXPECT_LE((*box)[1] + (*box)[3], work[1] + work[3]);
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

    // The play area inside a window's client area (the window's box without the menu bar's rows above it),
    // as a shot shows it: what is not the black background along the client area's middle row and column.
    static std::optional<Box> PlayArea(const vtrtest::Screenshot& shot, const Box& client) {
        const auto [x, y, width, height] = client;
        std::optional<int> left, right, top, bottom;
        for (int px = x; px < x + width; ++px)
            if (const auto c = shot.Rgb(px, y + height / 2); c && *c != Black) {
                if (!left) left = px;
                right = px;
            }
        for (int py = y; py < y + height; ++py)
            if (const auto c = shot.Rgb(x + width / 2, py); c && *c != Black) {
                if (!top) top = py;
                bottom = py;
            }
        if (!left || !top) return std::nullopt;
        return Box{*left, *top, *right - *left + 1, *bottom - *top + 1};
    }

    // Waits until the play area shows unscaled and centred in the window's client area below a menu bar of
    // `bar` rows; a failure, with the play area last seen, when it never does.
    void ExpectPlayAreaCentred(const Box& window, int bar) {
        const Box client{window[0], window[1] + bar, window[2], window[3] - bar};
        std::optional<Box> area;
        for (int i = 0; i < 50; ++i) {
            const auto shot = Shot();
            area = shot ? PlayArea(*shot, client) : std::nullopt;
            if (area && (*area)[2] == FrameWidth && (*area)[3] == FrameHeight &&
                std::abs(2 * ((*area)[0] - client[0]) + FrameWidth - client[2]) <= 1 &&
                std::abs(2 * ((*area)[1] - client[1]) + FrameHeight - client[3]) <= 1)
                return;
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "the play area is not centred in the client area " << client[0] << "," << client[1]
                      << " " << client[2] << "x" << client[3] << ": "
                      << (area ? std::to_string((*area)[0]) + "," + std::to_string((*area)[1]) + " " +
                                     std::to_string((*area)[2]) + "x" + std::to_string((*area)[3])
                               : std::string("not found"));
    }

    // Waits until the window's decorations are known and tells their left and top sizes (none bare).
    std::array<int, 2> FrameOrigin() {
        if (!Managed()) return {0, 0};
        for (int i = 0; i < 50; ++i) {
            if (const auto m = State(); m && (m->frame[0] || m->frame[2])) return {m->frame[0], m->frame[2]};
            std::this_thread::sleep_for(100ms);
        }
        return {0, 0};
    }

    // Keys given to the game's window in turn, each let go before the next ("Alt_L f" presses Alt+F).
    bool Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> command{Python, (Scripts / "x11_desktop.py").string(), "chord",
                                         display_.Name(), "Demo"};
        command.insert(command.end(), keys.begin(), keys.end());
        return vtrtest::Runs(command);
    }

    // File > Restart through the keyboard, and the title's fade from white played again to its end (seen
    // near the left edge of the window's part on the screen).
    void Restart(const Box& window) {
        const int x = window[0] + 20, y = std::min(window[1] + window[3], ScreenHeight) - 40;
        // Each key once, what it opens shown before the next.
        const auto menuOpen = [&] {
            const fs::path out = temp_ / "popups.txt";
            const pid_t pid =
                vtrtest::Spawn({Python, (Scripts / "x11_desktop.py").string(), "popups", display_.Name()},
                               vtrtest::ChildEnvironment({}), out.c_str());
            return pid > 0 && vtrtest::WaitFor(pid, 10s) == 0 && !vtrtest::ReadFile(out).empty();
        };
        ASSERT_TRUE(vtrtest::GivenOnce(
            [&] {
                Keys({"Alt_L", "f"});
            },
            menuOpen))
            << "the File menu did not open";
        const bool fading = vtrtest::GivenOnce(
            [&] {
                vtrtest::Runs({Python, (Scripts / "x11_press.py").string(), display_.Name(), "-", "r"});
            },
            [&] {
                const auto shot = Shot();
                return shot && shot->Rgb(x, y) && *shot->Rgb(x, y) != TitleColour;
            });
        ASSERT_TRUE(fading) << "the title did not start again";
        ASSERT_TRUE(WaitForColour(x, y, TitleColour)) << "the title's fade did not end";
    }

    // The cycles, each a round that ends with the window as it began (`was`, the place of the window shown
    // normal, with a menu bar of `bar_` rows).
    void MenuBarOffAndOn(Box& was) {
        const auto off = ShortcutOnce("m", [&](const Box& b) { return b[3] == was[3] - bar_; });
        ASSERT_TRUE(off && (*off)[3] == was[3] - bar_) << "the menu bar did not go";
        ExpectPlayAreaCentred(*off, 0);
        ShortcutOnce("m", [&](const Box& b) { return b[3] == was[3]; });
        EXPECT_EQ(WaitForGeometry(was), was) << "the window did not come back where it was";
    }
    void FullScreenOnAndOff(Box& was) {
        ASSERT_NO_FATAL_FAILURE(EnterFullScreen());
        ExpectPlayAreaCentred(Screen, driver_ ? 0 : bar_);
        ASSERT_NO_FATAL_FAILURE(LeaveFullScreen(was));
    }
    void MaximizeAndRestoreByTheTitleBar(Box& was) {
        const auto maximized = Maximize(was);
        ASSERT_TRUE(maximized);
        ExpectPlayAreaCentred(*maximized, bar_);
        ASSERT_TRUE(Wm({"restore", "Demo"}));
        EXPECT_EQ(WaitForGeometry(was), was) << "the restore did not bring the window back";
        // Some managers take a maximize back one side at a time.
        EXPECT_TRUE(WaitForState("MAXIMIZED_VERT", false));
        EXPECT_TRUE(WaitForState("MAXIMIZED_HORZ", false));
    }
    void ManagersFullScreenOnAndOff(Box& was) {
        ASSERT_TRUE(Wm({"fullscreen", "Demo"}));
        EXPECT_EQ(WaitForGeometry(Screen), Screen) << "the manager's full screen did not cover the screen";
        EXPECT_TRUE(WaitForState("FULLSCREEN", true));
        ASSERT_TRUE(Wm({"unfullscreen", "Demo"}));
        EXPECT_EQ(WaitForGeometry(was), was) << "the window did not come back from the manager's full screen";
        EXPECT_TRUE(WaitForState("FULLSCREEN", false));
    }
    // Ctrl+F, then the manager takes the full screen back (its own key, a pager): the game follows, and the
    // next round's Ctrl+F enters full screen again.
    void FullScreenTheManagerEnds(Box& was) {
        ASSERT_NO_FATAL_FAILURE(EnterFullScreen());
        ASSERT_TRUE(Wm({"unfullscreen", "Demo"}));
        EXPECT_EQ(WaitForGeometry(was), was) << "the window did not come back as it was";
        EXPECT_TRUE(WaitForState("FULLSCREEN", false));
    }
    void RestartInPlace(Box& was) {
        ASSERT_NO_FATAL_FAILURE(Restart(was));
        EXPECT_EQ(Geometry(), was) << "the restart moved the window";
    }
    // The lower part of the window below the screen while the game restarts, then the window moved back:
    // its play area is centred there. Where the manager puts it back is the next round's place. A manager
    // that keeps windows wholly on the screen (icewm, mutter) is said and passed over.
    void RestartBelowTheScreen(Box& was) {
        if (keptOnTheScreen_) return;
        const auto [left, top] = FrameOrigin();
        const int low = ScreenHeight - was[3] / 2;
        ASSERT_TRUE(Wm({"move", "Demo", std::to_string(was[0] - left), std::to_string(low - top)}));
        const auto below = WaitForGeometry([&](const Box& b) { return b[1] + b[3] > ScreenHeight; });
        ASSERT_TRUE(below);
        if ((*below)[1] + (*below)[3] <= ScreenHeight) {
            std::cout
                << "[   NOTE   ] the window manager keeps the window on the screen: no restart below it\n";
            keptOnTheScreen_ = true;
            ASSERT_TRUE(Wm({"move", "Demo", std::to_string(was[0] - left), std::to_string(was[1] - top)}));
            was = *WaitForGeometry([&](const Box& b) { return b[2] == was[2] && b[3] == was[3]; });
            return;
        }
        ASSERT_NO_FATAL_FAILURE(Restart(*below));
        ASSERT_TRUE(Wm({"move", "Demo", std::to_string(was[0] - left), std::to_string(was[1] - top)}));
        const auto back = WaitForGeometry([&](const Box& b) { return b[1] + b[3] <= ScreenHeight; });
        ASSERT_TRUE(back && (*back)[1] + (*back)[3] <= ScreenHeight) << "the window did not move back";
        EXPECT_EQ((*back)[2], was[2]);
        EXPECT_EQ((*back)[3], was[3]);
        was = *back;
    }

    struct Cycle {
        const char* name;
        void (WindowStates::*round)(Box& was);
        bool underAManagerOnly;
    };

    // Each cycle three times over, in order, from the window shown normal at `was`: it ends there each time,
    // its play area centred.
    void RunTheCycles(Box was) {
        static const Cycle cycles[] = {
            {"the menu bar off and on", &WindowStates::MenuBarOffAndOn, false},
            {"full screen on and off", &WindowStates::FullScreenOnAndOff, false},
            {"maximize and restore by the title bar", &WindowStates::MaximizeAndRestoreByTheTitleBar, true},
            {"the manager's full screen on and off", &WindowStates::ManagersFullScreenOnAndOff, true},
            {"full screen the manager ends", &WindowStates::FullScreenTheManagerEnds, true},
            {"a restart", &WindowStates::RestartInPlace, false},
            {"a restart below the screen", &WindowStates::RestartBelowTheScreen, false},
        };
        for (const Cycle& cycle : cycles) {
            if (cycle.underAManagerOnly && !Managed()) continue;
            for (int round = 1; round <= Rounds; ++round) {
                SCOPED_TRACE(std::string(cycle.name) + ", round " + std::to_string(round));
                ASSERT_NO_FATAL_FAILURE((this->*cycle.round)(was));
                ExpectPlayAreaCentred(was, bar_);
                if (HasFailure()) return;
            }
        }
    }

    bool driver_ = false;
    int bar_ = 0;
    bool keptOnTheScreen_ = false;

    void CloseAndExpectACleanEnd() {
        const auto code = CloseAndWait();
        ASSERT_TRUE(code) << "the run did not end after its window was closed once";
        EXPECT_EQ(*code, 0) << vtrtest::ReadFile(temp_ / "demo.err");
        ExpectTheRunLeftNothing();
    }
};

// Drawn in software: the About dialog centred on the game; full screen in and out; the manager's maximize,
// full screen from it and back to it, and its restore; the least size the window keeps.
TEST_P(WindowStates, InSoftwareFullScreenAndMaximizeGiveTheWindowBackAsItWas) {
    const auto box = LaunchAndWaitForTheTitle({});
    ASSERT_TRUE(box);
    const auto game = SettledSeen();
    ASSERT_TRUE(game);
    ASSERT_TRUE(vtrtest::GivenOnce([&] { Control("a"); }, [&] { return Geometry("About").has_value(); }))
        << "the About dialog did not open";
    // Where the manager leaves it.
    const auto about = SettledSeen("About");
    ASSERT_TRUE(about);
    const auto centre = [](const Box& b, int axis) { return b[axis] + b[axis + 2] / 2.0; };
    EXPECT_NEAR(centre(*about, 0), centre(*game, 0), 3) << "About is not centred on the game";
    EXPECT_NEAR(centre(*about, 1), centre(*game, 1), 3) << "About is not centred on the game";
    ASSERT_TRUE(CloseAndWaitGone("About"));

    EnterFullScreen();
    LeaveFullScreen(*box);
    if (Managed()) {
        ASSERT_NO_FATAL_FAILURE(MaximizeThroughFullScreenAndRestore(*box));
    }
    const int bar = (*box)[3] - FrameHeight;
    bar_ = bar;
    ASSERT_NO_FATAL_FAILURE(RunTheCycles(*box));
    // Sized far smaller than it can be used at, the window keeps its menu bar above a client area of
    // 160 x 120; asked again once at that size too (fluxbox and icewm give a second request as asked).
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE("sized small, time " + std::to_string(time));
        ASSERT_TRUE(Wm({"size", "Demo", "40", "20"}));
        // Already at its least size, the window shows no change to wait for: the manager is given the time
        // to have taken the request.
        if (time == 2) std::this_thread::sleep_for(500ms);
        const auto least = WaitForGeometry([&](const Box& b) { return b[2] == 160 && b[3] == 120 + bar; });
        ASSERT_TRUE(least);
        EXPECT_EQ((*least)[2], 160);
        EXPECT_EQ((*least)[3], 120 + bar);
    }
    CloseAndExpectACleanEnd();
}

// Through the display driver: full screen covers the screen as in software, the game's own shortcuts work
// there (Ctrl+H shows How to play, Escape leaves it) and Ctrl+F gives the window back, after the manager's
// maximize too.
TEST_P(WindowStates, ThroughTheDriverFullScreenIsTheSameStateAndItsShortcutsWork) {
    const auto box = LaunchAndWaitForTheTitle({"-D3D8", "-DEBUG"});
    ASSERT_TRUE(box);
    driver_ = true;
    bar_ = (*box)[3] - FrameHeight;
    EnterFullScreen();
    // The frame centred on the screen, unscaled, without the menu bar.
    const int left = (ScreenWidth - FrameWidth) / 2, top = (ScreenHeight - FrameHeight) / 2;
    const auto paper = std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(InstructionsBackground),
                                                   static_cast<std::uint8_t>(InstructionsBackground >> 8),
                                                   static_cast<std::uint8_t>(InstructionsBackground >> 16)};
    const int paperX = left + InstructionsLeft + 3, paperY = top + InstructionsTop + InstructionsHeight - 3;
    // Ctrl+H once; Escape, which How to play reads in its frame's events, held until they go: a busy
    // machine may run them a while after the frame's fade, which takes no key.
    const auto shows = [&](int x, int y, const std::array<std::uint8_t, 3>& colour) {
        const auto shot = Shot();
        return shot && shot->Rgb(x, y) == colour;
    };
    EXPECT_TRUE(vtrtest::GivenOnce([&] { Control("h"); }, [&] { return shows(paperX, paperY, paper); }))
        << "Ctrl+H did not show How to play";
    EXPECT_TRUE(HoldUntil("Demo", "Escape", [&] { return !shows(paperX, paperY, paper); }))
        << "Escape did not leave How to play";
    EXPECT_TRUE(WaitForColour(left + FrameWidth / 2, top + FrameHeight - 40, TitleColour))
        << "Escape did not give the title back";
    LeaveFullScreen(*box);
    if (Managed()) {
        ASSERT_NO_FATAL_FAILURE(MaximizeThroughFullScreenAndRestore(*box));
    }
    ASSERT_NO_FATAL_FAILURE(RunTheCycles(*box));
    CloseAndExpectACleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowStates, ::testing::ValuesIn(AllDesktops()), DesktopName);

// The game's window maximized by the window manager as it first shows: by the manager's own rule for it
// where the manager has rules (openbox's rc.xml, fluxbox's apps file, icewm's winoptions), else asked of the
// manager as soon as the window shows. Restored, it has the size the game gives it, centred on the screen;
// maximize and full screen in and out, through the driver, bring it back there each time.
class StartedMaximized : public WindowStates {
protected:
    void ConfigureManager(const fs::path& home, vtrtest::ManagerKind kind) override {
        switch (kind) {
        case vtrtest::ManagerKind::Openbox: {
            fs::create_directories(home / "openbox");
            std::string rc = vtrtest::ReadFile("/etc/xdg/openbox/rc.xml");
            const std::string rule = "<applications>\n<application title=\"Demo*\" type=\"normal\">"
                                     "<maximized>yes</maximized></application>\n";
            const std::size_t at = rc.find("<applications>");
            if (at == std::string::npos) return;
            rc.replace(at, std::string("<applications>").size(), rule);
            std::ofstream(home / "openbox" / "rc.xml") << rc;
            ruled_ = true;
            break;
        }
        case vtrtest::ManagerKind::Fluxbox:
            fs::create_directories(home / ".fluxbox");
            std::ofstream(home / ".fluxbox" / "apps")
                << "[app] (title=Demo.*)\n  [Maximized]\t{yes}\n[end]\n";
            ruled_ = true;
            break;
        case vtrtest::ManagerKind::IceWM:
            fs::create_directories(home / ".icewm");
            std::ofstream(home / ".icewm" / "winoptions") << "vtrdemo.startMaximized: 1\n";
            ruled_ = true;
            break;
        default:
            break;
        }
    }
    bool ruled_ = false;
};

TEST_P(StartedMaximized, RestoredItHasTheGamesSizeAndEachCycleBringsItBackThere) {
    if (!Managed()) GTEST_SKIP() << "a maximize at the first showing is a window manager's";
    const auto shown = Launch({"-D3D8", "-DEBUG"});
    ASSERT_TRUE(shown);
    if (!ruled_) {
        ASSERT_TRUE(Wm({"maximize", "Demo"}));
    }
    ASSERT_TRUE(WaitForState("MAXIMIZED_VERT", true)) << "the window was not maximized as it showed";
    driver_ = true;
    bar_ = 19;
    ASSERT_TRUE(Wm({"restore", "Demo"}));
    const auto restored = WaitForGeometry([](const Box& b) { return b[2] == FrameWidth; });
    ASSERT_TRUE(restored);
    bar_ = (*restored)[3] - FrameHeight;
    EXPECT_EQ((*restored)[2], FrameWidth) << "restored smaller than the game's play area";
    EXPECT_EQ(bar_, 19) << "restored smaller than the game's play area";
    EXPECT_NEAR((*restored)[0] + FrameWidth / 2, ScreenWidth / 2, 2) << "restored away from the centre";
    const int frameTop = FrameOrigin()[1];
    EXPECT_NEAR((*restored)[1] - frameTop / 2 + (*restored)[3] / 2, ScreenHeight / 2, 25)
        << "restored away from the centre";
    ExpectPlayAreaCentred(*restored, bar_);
    Box was = *restored;
    for (int round = 1; round <= Rounds; ++round) {
        SCOPED_TRACE("maximize and restore, round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(MaximizeAndRestoreByTheTitleBar(was));
    }
    for (int round = 1; round <= Rounds; ++round) {
        SCOPED_TRACE("full screen on and off, round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(FullScreenOnAndOff(was));
        ExpectPlayAreaCentred(was, bar_);
    }
    CloseAndExpectACleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Desktops, StartedMaximized, ::testing::ValuesIn(AllDesktops()), DesktopName);

} // namespace
} // namespace e2e_desktop
