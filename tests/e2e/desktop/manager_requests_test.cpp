// What a window manager, a task list or a pager asks of the demo's window on their own, under each window
// manager: a window minimized and given back by activation, as a task list or a task switcher gives it, comes
// back exactly where it was, every time, and a maximized one comes back maximized, never full screen; and a
// full screen the manager starts (its own key, a pager's request) is the game's own, its menu item ticked,
// and Ctrl+F gives the window back where it was.
#include "desktop_fixture.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace e2e_desktop {
namespace {

using Box = std::array<int, 4>; // x, y, width, height of the client area on the screen

constexpr Box Screen = {0, 0, ScreenWidth, ScreenHeight};
// The title's background, RGB(0x20, 0x60, 0xC0), shown once its fade has ended.
constexpr std::array<std::uint8_t, 3> TitleColour = {0x20, 0x60, 0xC0};
// The Options menu's items, top to bottom: samples, music, the menu bar (ticked while it shows), full screen.
constexpr int OptionsItems = 4, MenuBarItem = 2, FullScreenItem = 3;
// Where a popup menu draws an item's tick: from 2 + 5 pixels in, 9 wide, about its row's middle.
constexpr int TickLeft = 7, TickWidth = 9, TickReach = 4;

class ManagerRequests : public DesktopTest {
protected:
    struct Shown {
        unsigned long id = 0;
        Box box{};
    };
    // The game's window while it shows (mapped), as x11_desktop.py lists the windows of its title.
    std::optional<Shown> Game() {
        const fs::path out = temp_ / "windows.txt";
        const pid_t pid = vtrtest::Spawn(
            {Python, (Scripts / "x11_desktop.py").string(), "windows", display_.Name(), "Demo"},
            vtrtest::ChildEnvironment({}), out.c_str());
        if (pid <= 0 || vtrtest::WaitFor(pid, 10s) != 0) return std::nullopt;
        Shown w;
        if (!(std::istringstream(vtrtest::ReadFile(out)) >> w.id >> w.box[0] >> w.box[1] >> w.box[2] >>
              w.box[3]))
            return std::nullopt;
        return w;
    }

    // Whether the window shows: mapped, and not hidden by the manager (mutter keeps a minimized window
    // mapped).
    std::optional<Shown> ShownGame() {
        const auto states = WmStates();
        if (!states || states->find(",HIDDEN,") != std::string::npos) return std::nullopt;
        return Game();
    }

    // Asks the manager about the window as x11_desktop.py does ("minimize", "activate", "switch").
    bool Ask(const char* command, unsigned long window) {
        return vtrtest::Runs({Python, (Scripts / "x11_desktop.py").string(), command, display_.Name(),
                              std::to_string(window)});
    }

    // Has the manager minimize the window and give it back at once that way ("activate", "switch"): the
    // window as it shows once what it or the manager does after has had the time to show (mutter made it full
    // screen about a second after, from a request of the program's), or nothing when it did not go or come
    // back.
    std::optional<Shown> MinimizeAndGiveBack(unsigned long window, const char* restore) {
        if (!Ask("minimize", window) || !Until([&] { return !ShownGame(); })) {
            ADD_FAILURE() << "the window was not minimized";
            return std::nullopt;
        }
        if (!Ask(restore, window) || !Until([&] { return ShownGame().has_value(); })) {
            ADD_FAILURE() << "the window did not come back";
            return std::nullopt;
        }
        std::this_thread::sleep_for(1500ms);
        return Game();
    }

    // The managers whose own full-screen key is Alt+F11 as they start with nothing of a user's.
    bool ManagerHasAFullScreenKey() const {
        return GetParam() == vtrtest::ManagerKind::IceWM || GetParam() == vtrtest::ManagerKind::Xfwm4 ||
               GetParam() == vtrtest::ManagerKind::Fluxbox;
    }

    // Keys pressed together into the game's window ("Alt_L F11").
    bool Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> command{Python, (Scripts / "x11_desktop.py").string(), "chord",
                                         display_.Name(), "Demo"};
        command.insert(command.end(), keys.begin(), keys.end());
        return vtrtest::Runs(command);
    }

    std::optional<std::string> WmStates() {
        const auto answer = Wm({"state", "Demo"});
        if (!answer) return std::nullopt;
        return "," + answer->substr(0, answer->find(' ')) + ",";
    }
    bool WaitForFullScreenState(bool present) {
        return Until([&] {
            const auto states = WmStates();
            return states && (states->find(",FULLSCREEN,") != std::string::npos) == present;
        });
    }

    bool WaitForGeometry(const Box& wanted) {
        return Until([&] { return Geometry() == wanted; });
    }

    // The popup menus that show, as x11_desktop.py lists them (x, y, width, height).
    std::vector<Box> Popups() {
        const fs::path out = temp_ / "popups.txt";
        const pid_t pid =
            vtrtest::Spawn({Python, (Scripts / "x11_desktop.py").string(), "popups", display_.Name()},
                           vtrtest::ChildEnvironment({}), out.c_str());
        std::vector<Box> found;
        if (pid <= 0 || vtrtest::WaitFor(pid, 10s) != 0) return found;
        std::istringstream lines(vtrtest::ReadFile(out));
        unsigned long id = 0;
        Box b{};
        for (std::string kind; lines >> id >> b[0] >> b[1] >> b[2] >> b[3] >> kind;)
            found.push_back(b);
        return found;
    }

    // How many pixels of the tick's place in that item of an open popup are dark (the text's colour).
    static int TickPixels(const vtrtest::Screenshot& shot, const Box& popup, int item) {
        const int rowHeight = (popup[3] - 4) / OptionsItems;
        const int middle = popup[1] + 2 + item * rowHeight + rowHeight / 2;
        int dark = 0;
        for (int y = middle - TickReach; y <= middle + TickReach; ++y)
            for (int x = popup[0] + TickLeft; x < popup[0] + TickLeft + TickWidth; ++x)
                if (const auto c = shot.Rgb(x, y); c && std::max({(*c)[0], (*c)[1], (*c)[2]}) < 100) ++dark;
        return dark;
    }

    // Whether Options > Full screen shows ticked, read from the Options menu opened from the keyboard (beside
    // Menu bar, ticked while the bar shows) and closed again; nothing when the menu does not open.
    std::optional<bool> FullScreenTicked() {
        std::vector<Box> popups;
        // Each key once, what it opens shown before the next.
        if (!vtrtest::GivenOnce(
                [&] {
                    Keys({"Alt_L", "o"});
                },
                [&] { return (popups = Popups()).size() == 1; }))
            return std::nullopt;
        // Drawn once it shows.
        std::this_thread::sleep_for(300ms);
        const auto shot = Shot();
        // The first Escape closes the menu back to its title, the second leaves the bar.
        const auto escape = [&] {
            vtrtest::Runs({Python, (Scripts / "x11_press.py").string(), display_.Name(), "-", "Escape"});
        };
        EXPECT_TRUE(vtrtest::GivenOnce(escape, [&] { return Popups().empty(); }))
            << "Escape did not close the menu";
        escape();
        if (!shot) return std::nullopt;
        const int bar = TickPixels(*shot, popups[0], MenuBarItem);
        const int full = TickPixels(*shot, popups[0], FullScreenItem);
        EXPECT_GT(bar, 8) << "no tick read beside Menu bar, which shows";
        return full > bar / 2;
    }

    // Polls for up to five seconds.
    static bool Until(const std::function<bool()>& done) {
        for (int i = 0; i < 50; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(100ms);
        }
        return done();
    }
};

// Minimized by the manager and given back three times, by a task switcher (an activation request, then the
// window mapped raised, which the manager answers as it gives the window back: openbox with its frame still
// rising from the foot of the screen) and by a task list's activation alone: the window shows again where it
// was, and stays there.
TEST_P(ManagerRequests, ARestoreByActivationGivesTheWindowBackWhereItWas) {
    if (!Managed()) GTEST_SKIP() << "a task list's restore is a window manager's";
    const auto was = Launch();
    ASSERT_TRUE(was);
    const auto game = Game();
    ASSERT_TRUE(game);
    const char* const restores[] = {"switch", "activate", "switch"};
    for (const char* restore : restores) {
        SCOPED_TRACE(restore);
        const auto back = MinimizeAndGiveBack(game->id, restore);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->box, *was) << "the window did not come back where it was";
    }
    const auto code = CloseAndWait();
    ASSERT_TRUE(code) << "the run did not end after its window was closed";
    EXPECT_EQ(*code, 0) << vtrtest::ReadFile(temp_ / "demo.err");
}

// Maximized by the title bar, minimized by the manager and given back at once (by a task list's activation
// and by a task switcher, in turn), over and over: the window comes back maximized where the manager
// maximized it, stays so once what it or the manager does after has had the time to show, and is never made
// full screen; the manager's restore then gives it back where it was.
TEST_P(ManagerRequests, AMaximizedWindowMinimizedAndGivenBackComesBackMaximized) {
    if (!Managed()) GTEST_SKIP() << "a minimize is a window manager's";
    const auto was = Launch();
    ASSERT_TRUE(was);
    const auto game = Game();
    ASSERT_TRUE(game);
    const auto maximizedBothWays = [&] {
        const auto states = WmStates();
        return states && states->find(",MAXIMIZED_VERT,") != std::string::npos &&
               states->find(",MAXIMIZED_HORZ,") != std::string::npos;
    };
    constexpr int Rounds = 6;
    for (int round = 1; round <= Rounds; ++round) {
        const char* restore = round % 2 ? "activate" : "switch";
        SCOPED_TRACE("round " + std::to_string(round) + ", given back by " + restore);
        ASSERT_TRUE(Wm({"maximize", "Demo"}));
        std::optional<Shown> maximized;
        ASSERT_TRUE(Until([&] {
            return maximizedBothWays() && (maximized = Game()) && maximized->box != *was;
        })) << "the window was not maximized";
        const auto back = MinimizeAndGiveBack(game->id, restore);
        ASSERT_TRUE(back);
        const auto states = WmStates();
        ASSERT_TRUE(states);
        EXPECT_TRUE(maximizedBothWays()) << "the window came back with the states " << *states;
        EXPECT_EQ(states->find(",FULLSCREEN,"), std::string::npos) << "the window came back full screen";
        EXPECT_EQ(back->box, maximized->box) << "the window did not come back where the manager maximized it";
        ASSERT_TRUE(Wm({"restore", "Demo"}));
        EXPECT_TRUE(WaitForGeometry(*was))
            << "the manager's restore did not give the window back where it was";
        if (HasFailure()) break;
    }
    const auto code = CloseAndWait();
    ASSERT_TRUE(code) << "the run did not end after its window was closed";
    EXPECT_EQ(*code, 0) << vtrtest::ReadFile(temp_ / "demo.err");
}

// Full screen started by the manager, by its own key where it has one (Alt+F11) and else by a pager's
// request, twice: the game follows it as its own, Options > Full screen ticked, and Ctrl+F gives the window
// back where it was at once.
TEST_P(ManagerRequests, AFullScreenTheManagerStartsIsTheGamesOwn) {
    if (!Managed()) GTEST_SKIP() << "a full screen of its own is a window manager's";
    const auto was = Launch();
    ASSERT_TRUE(was);
    // Full screen waits for the title's fade to end.
    ASSERT_TRUE(Until([&] {
        const auto shot = Shot();
        return shot && shot->Rgb((*was)[0] + (*was)[2] / 2, (*was)[1] + (*was)[3] - 40) == TitleColour;
    })) << "the title's fade did not end";
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The manager's key once.
        if (ManagerHasAFullScreenKey())
            ASSERT_TRUE(vtrtest::GivenOnce(
                [&] {
                    Keys({"Alt_L", "F11"});
                },
                [&] {
                    const auto states = WmStates();
                    return states && states->find(",FULLSCREEN,") != std::string::npos;
                }))
                << "the manager's key did not make the window full screen";
        else
            ASSERT_TRUE(Wm({"fullscreen", "Demo"}));
        ASSERT_TRUE(WaitForFullScreenState(true)) << "the manager did not make the window full screen";
        EXPECT_TRUE(WaitForGeometry(Screen)) << "the full screen does not cover the screen";
        EXPECT_EQ(FullScreenTicked(), true) << "Options > Full screen is not ticked";
        EXPECT_TRUE(vtrtest::GivenOnce(
            [&] {
                vtrtest::Runs({Python, (Scripts / "x11_keys.py").string(), display_.Name(), "Demo", "f"});
            },
            [&] { return Geometry() != Screen; }))
            << "Ctrl+F did not leave full screen";
        EXPECT_TRUE(WaitForGeometry(*was)) << "Ctrl+F did not give the window back where it was";
        EXPECT_TRUE(WaitForFullScreenState(false)) << "the manager kept its full screen";
        EXPECT_EQ(FullScreenTicked(), false) << "Options > Full screen stayed ticked";
        if (HasFailure()) break;
    }
    const auto code = CloseAndWait();
    ASSERT_TRUE(code) << "the run did not end after its window was closed";
    EXPECT_EQ(*code, 0) << vtrtest::ReadFile(temp_ / "demo.err");
}

INSTANTIATE_TEST_SUITE_P(Desktops, ManagerRequests, ::testing::ValuesIn(AllDesktops()), DesktopName);

} // namespace
} // namespace e2e_desktop
