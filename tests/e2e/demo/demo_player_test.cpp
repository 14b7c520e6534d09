// What a player meets in a real X window (Xvfb) with no window manager: a modifier alone starts no game on
// the title and Ctrl+H shows the instructions from there; Ctrl+M hides the menu bar and brings it back; the
// paused dialog opened and closed again and again leaves no X error when the run ends; the recorded
// play-through plays to the second level without a stop; the keys reach the game after an error box without
// a click; and a file that cannot be opened is told once on stderr and once in a box. Each key, click and
// close is given once, when the program shows the state that takes it.
#include "demo/how_to_play_layout.h"
#include "demo/level_layout.h"
#include "support/child_process.h"
#include "support/given_until.h"
#include "support/x_display.h"
#include "window_geometry.h"
#include "x_demo_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Rgb = std::array<std::uint8_t, 3>;

const fs::path Here = DEMO_TEST_DIR;
constexpr const char* Python = "/usr/bin/python3";
constexpr const char* Paused = "Application paused";
// The title's colour once its fade is over.
constexpr Rgb TitleColour{0x20, 0x60, 0xC0};

Rgb RgbOf(std::uint32_t colour) {
    return {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour >> 16)};
}

class DemoPlayer : public e2e_demo::XDemoTest {
protected:
    // Starts a program of the build with these arguments, its stderr kept.
    void Start(const std::string& program, const std::vector<std::string>& args) {
        std::vector<std::string> command{std::string(VTR_BIN_DIR) + "/" + program};
        command.insert(command.end(), args.begin(), args.end());
        demo_ = vtrtest::Spawn(command,
                               vtrtest::ChildEnvironment(
                                   {"DISPLAY=" + display_.Name(), "SDL_VIDEODRIVER=x11",
                                    "SDL_AUDIODRIVER=dummy", "TMPDIR=" + temp_.string(),
                                    "LSAN_OPTIONS=suppressions=" + std::string(VTR_LSAN_SUPPRESSIONS_FILE)}),
                               nullptr, (temp_ / "demo.err").c_str());
        ASSERT_GT(demo_, 0);
    }
    std::string Said() const { return vtrtest::ReadFile(temp_ / "demo.err"); }
    // What the program itself said: the leak checker's list of the suppressions it used comes after.
    std::string ProgramSaid() const {
        const std::string said = Said();
        return said.substr(0, said.find("-----"));
    }

    // x, y, width, height of a window of that title, waiting at most `tenths` tenths of a second for it.
    std::optional<std::array<int, 4>> Geometry(const char* title, int tenths = 1) {
        return e2e_demo::WindowGeometry(display_.Name(), title, temp_ / "window.txt", tenths);
    }
    // The demo's window once the frame has placed and sized it (it is shown before): taller than the play
    // area by its menu bar, and where it was a moment before.
    std::optional<std::array<int, 4>> Settled() {
        std::optional<std::array<int, 4>> last;
        for (int i = 0; i < 300; ++i) {
            const auto box = Geometry("Demo");
            if (box && (*box)[3] > 480 && box == last) return box;
            last = box;
            if (!last && vtrtest::WaitFor(demo_, 0ms)) return std::nullopt;
            std::this_thread::sleep_for(200ms);
        }
        return std::nullopt;
    }
    // A key pressed alone, or with Control held, in the window of that title.
    bool Press(const char* title, const char* key) {
        return vtrtest::Runs({Python, (Here / "x11_press.py").string(), display_.Name(), title, key});
    }
    bool WithControl(const char* key) {
        return vtrtest::Runs({Python, (Here / "x11_keys.py").string(), display_.Name(), "Demo", key});
    }
    std::optional<Rgb> Pixel(int x, int y) {
        const auto shot = vtrtest::Shoot(display_.Name(), (temp_ / "shot.xwd").string());
        if (!shot) return std::nullopt;
        return shot->Rgb(x, y);
    }
    // Waits for the screen to show that colour at a point, as long as a busy machine may take.
    bool WaitForColour(int x, int y, const Rgb& colour) {
        return vtrtest::WaitUntil([&] { return Pixel(x, y) == colour; }, vtrtest::EffectBound);
    }
    // Whether the window (x, y, width, height) shows the first level, its fade-in over: the top of its sky
    // and its ground at full colour.
    bool ShowsTheLevel(const std::array<int, 4>& window) {
        const auto [x, y, width, height] = window;
        const int top = y + height - 480;
        const auto shot = vtrtest::Shoot(display_.Name(), (temp_ / "shot.xwd").string());
        return shot && shot->Rgb(x + 10, top) == Rgb{Level1Layout.skyTop} &&
               shot->Rgb(x + 320, top + 420) == Rgb{Level1Layout.ground};
    }
    // The run's status once a key with Control held ("q": Ctrl+Q) was given once, or none when it still
    // runs after the bound.
    std::optional<int> EndedByOne(const char* title, const char* key) {
        std::optional<int> code;
        vtrtest::GivenOnce(
            [&] {
                vtrtest::Runs({Python, (Here / "x11_keys.py").string(), display_.Name(), title, key});
            },
            [&] { return (code = vtrtest::WaitFor(demo_, 0ms)).has_value(); });
        if (code) demo_ = -1;
        return code;
    }
};

// On the title, Control pressed alone is no key that starts the game; Ctrl+H shows the instructions, as
// the Help menu's item does, not the first level.
TEST_F(DemoPlayer, ControlAloneStartsNoGameOnTheTitleAndControlHShowsHowToPlay) {
    ASSERT_NO_FATAL_FAILURE(Start("vtrdemo", {}));
    const auto window = Settled();
    ASSERT_TRUE(window) << "the demo's window did not appear: " << Said();
    const auto [x, y, width, height] = *window;
    const int top = y + height - 480;
    ASSERT_TRUE(WaitForColour(x + width / 2, y + height - 40, TitleColour)) << "the title's fade did not end";
    ASSERT_TRUE(Press("Demo", "Control_L"));
    // A level would fade out the title within half a second.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(Pixel(x + width / 2, y + height - 40), TitleColour) << "Control alone left the title";
    const Rgb paper = RgbOf(InstructionsBackground);
    const int paperX = x + InstructionsLeft + 3, paperY = top + InstructionsTop + InstructionsHeight - 3;
    ASSERT_TRUE(vtrtest::GivenOnce([&] { WithControl("h"); }, [&] { return Pixel(paperX, paperY) == paper; }))
        << "one Ctrl+H did not show the instructions: " << Said();
    // Still there a moment later: no level started behind them.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(Pixel(paperX, paperY), paper);
    EXPECT_EQ(CloseAndWaitForTheEnd(), 0) << Said();
}

// Ctrl+M hides the menu bar, the window shrinking by its height, and, with the bar gone, brings it back.
TEST_F(DemoPlayer, ControlMHidesTheMenuBarAndBringsItBack) {
    ASSERT_NO_FATAL_FAILURE(Start("vtrrt", {"-F", std::string(VTR_BIN_DIR) + "/demo_level.vtg"}));
    const auto shown = Settled();
    ASSERT_TRUE(shown) << "the demo's window did not appear: " << Said();
    const int withBar = (*shown)[3];
    // The window's height once it is `wanted`, the shortcut pressed once into the settled window.
    const auto heightAfterShortcut = [&](int wanted) {
        int height = 0;
        vtrtest::GivenOnce([&] { WithControl("m"); },
                           [&] {
                               if (const auto box = Geometry("Demo")) height = (*box)[3];
                               return height == wanted;
                           });
        return height;
    };
    EXPECT_EQ(heightAfterShortcut(480), 480) << "the bar did not go";
    EXPECT_EQ(heightAfterShortcut(withBar), withBar) << "the bar did not come back";
    EXPECT_EQ(CloseAndWaitForTheEnd(), 0) << Said();
}

// The paused dialog opened and closed again and again, then Ctrl+Q: no request of the run named a window
// already gone, which the run would report when its X connections close.
TEST_F(DemoPlayer, ThePausedDialogClosedAgainAndAgainLeavesNoXErrorAtTheEnd) {
    ASSERT_NO_FATAL_FAILURE(Start("vtrrt", {"-F", std::string(VTR_BIN_DIR) + "/demo_level.vtg"}));
    const auto window = Settled();
    ASSERT_TRUE(window) << "the demo's window did not appear: " << Said();
    constexpr int Dialogs = 8;
    for (int i = 0; i < Dialogs; ++i) {
        SCOPED_TRACE("dialog " + std::to_string(i));
        // Once the level shows: the game's commands wait for its fade-in to end.
        ASSERT_TRUE(vtrtest::WaitUntil([&] { return ShowsTheLevel(*window); }, vtrtest::EffectBound))
            << "the level did not show";
        ASSERT_TRUE(vtrtest::GivenOnce([&] { WithControl("p"); }, [&] { return Shows(Paused); }))
            << "one Ctrl+P did not pause: " << Said();
        ASSERT_TRUE(CloseAndWaitGone(Paused));
    }
    const auto code = EndedByOne("Demo", "q");
    ASSERT_TRUE(code) << "one Ctrl+Q did not end the demo";
    EXPECT_EQ(*code, 0) << Said();
    EXPECT_EQ(Said().find("X error"), std::string::npos) << Said();
}

// The copy of the game to watch plays the recorded play-through of the first level to its door without
// stopping in the paused dialog: the second level shows, and the player has it from there.
TEST_F(DemoPlayer, TheRecordedPlayThroughPlaysToTheSecondLevelWithoutAStop) {
    ASSERT_NO_FATAL_FAILURE(Start("vtrrt", {"-F", std::string(VTR_BIN_DIR) + "/demo_watch.vtg"}));
    const auto window = Geometry("Demo", 300);
    ASSERT_TRUE(window) << "the demo's window did not appear: " << Said();
    const Rgb sky{Level2Layout.skyTop}, ground{Level2Layout.ground};
    bool second = false;
    // The play-through lasts under twenty seconds; a loaded machine plays it slower, so it is waited for
    // while the picture keeps changing, up to half a minute of a still picture (each look takes a busy
    // machine a while) and five minutes in all.
    const auto start = std::chrono::steady_clock::now();
    auto end = start + 30s;
    std::size_t seen = 0;
    while (!second && std::chrono::steady_clock::now() < end) {
        ASSERT_FALSE(Geometry(Paused)) << "the play-through stopped in the paused dialog";
        const auto box = Geometry("Demo");
        ASSERT_TRUE(box) << "the demo's window went: " << Said();
        const auto [x, y, width, height] = *box;
        const int top = y + height - 480;
        const auto shot = vtrtest::Shoot(display_.Name(), (temp_ / "shot.xwd").string());
        second = shot && shot->Rgb(x + 10, top) == sky && shot->Rgb(x + 320, top + 420) == ground;
        if (shot) {
            const std::size_t now = std::hash<std::string_view>{}(
                std::string_view(reinterpret_cast<const char*>(shot->pixels.data()), shot->pixels.size()));
            if (std::exchange(seen, now) != now)
                end = std::min(start + 5min, std::chrono::steady_clock::now() + 30s);
        }
        if (!second) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(second) << "the play-through did not reach the second level";
    EXPECT_EQ(CloseAndWaitForTheEnd(), 0) << Said();
}

// An error box shown with no window of the run as its owner (here the game's file gone when the title opens
// it again for its attract box) has the X focus while it is answered; once it has closed, the keys reach the
// game without a click: Ctrl+Q, typed where the keyboard is left, quits.
TEST_F(DemoPlayer, AfterAnErrorBoxTheKeysReachTheGameWithoutAClick) {
    const fs::path copy = temp_ / "level.vtg";
    ASSERT_TRUE(fs::copy_file(fs::path(VTR_BIN_DIR) / "demo_level.vtg", copy));
    ASSERT_NO_FATAL_FAILURE(Start("vtrrt", {copy.string()}));
    const auto window = Settled();
    ASSERT_TRUE(window) << "the demo's window did not appear: " << Said();
    fs::remove(copy);
    // Escape in the level gives the title back: held, once the level shows (a level takes no key while it
    // fades in), until the box shows, as the level reads it by its state.
    ASSERT_TRUE(vtrtest::WaitUntil([&] { return ShowsTheLevel(*window); }, vtrtest::EffectBound))
        << "the level did not show";
    ASSERT_TRUE(vtrtest::HeldUntil(
        {Python, (Here / "x11_hold.py").string(), display_.Name(), "Demo", "Escape", "held"},
        [&] { return Shows("Error"); }))
        << "Escape held did not give the title back and its box: " << Said();
    const auto box = Geometry("Error");
    ASSERT_TRUE(box) << "the box went: " << Said();
    // Answered as a person does with no window manager: a click on its text gives the box the focus, and
    // Return, typed where the focus is, closes it.
    ASSERT_TRUE(vtrtest::GivenOnce(
        [&] {
            vtrtest::Runs({Python, (Here / "x11_click.py").string(), display_.Name(),
                           std::to_string((*box)[0] + (*box)[2] / 2), std::to_string((*box)[1] + 10)});
        },
        [&] { return Focused("Error"); }))
        << "one click on the box did not give it the focus";
    ASSERT_TRUE(vtrtest::GivenOnce([&] { Press("-", "Return"); }, [&] { return !Shows("Error"); }))
        << "one Return did not close the box";
    std::this_thread::sleep_for(500ms);
    // Once the game has the X focus back (a busy machine may give it late; never by a click), Ctrl+Q once.
    ASSERT_TRUE(vtrtest::WaitUntil(
        [&] {
            return vtrtest::Runs(
                {Python, (Here / "x11_desktop.py").string(), "focused", display_.Name(), "Demo"});
        },
        vtrtest::EffectBound))
        << "the game did not get the keyboard back after the box closed";
    const auto code = EndedByOne("-", "q");
    ASSERT_TRUE(code) << "one Ctrl+Q did not reach the game after the box closed";
    EXPECT_EQ(*code, 0) << Said();
}

// A data file that cannot be opened: one line on stderr, in the program's form, and one box saying the same,
// which Return closes; the run ends on the error.
TEST_F(DemoPlayer, AFileThatCannotBeOpenedIsToldOnceOnStderrAndOnceInABox) {
    const std::string missing = (temp_ / "no-such-folder" / "game.vtg").string();
    ASSERT_NO_FATAL_FAILURE(Start("vtrrt", {missing}));
    // Return once the box shows, given the focus as its key goes.
    ASSERT_TRUE(vtrtest::WaitUntil([&] { return Shows("Error"); }, 30s)) << "no box: " << Said();
    std::optional<int> code;
    vtrtest::GivenOnce([&] { Press("Error", "Return"); },
                       [&] { return (code = vtrtest::WaitFor(demo_, 0ms)).has_value(); });
    ASSERT_TRUE(code) << "one Return did not close the box and end the run";
    demo_ = -1;
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(ProgramSaid(),
              "vtrrt: " + missing + ": Error while opening file (No such file or directory)\n");
}

} // namespace
