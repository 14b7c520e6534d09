// What a window manager, a task list or a pager asks of the demo's window on their own, under each window
// manager: a window minimized and given back by activation, as a task list or a task switcher gives it, comes
// back exactly where it was, every time, and a maximized one comes back maximized, never full screen; a full
// screen the manager starts (its own key, a pager's request) is the game's own, its menu item ticked, and
// Ctrl+F gives the window back where it was; the game's own full screen stays the manager's through a
// minimize and another desktop, the game asking nothing of the manager meanwhile. And the manager coming and
// going: one that exits while the window is minimized leaves the game shown whole and taking input, and one
// started later (after none, or after that one) frames the window and is followed.
#include "demo_level_look.h"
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

    // A minimize and another desktop in full screen, started by Ctrl+F or by the manager.
    void MinimizeAndAnotherDesktopInFullScreen(bool startedByTheManager);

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

    // Waits for the title's fade to end in the window at `was`, before which the game takes no full screen.
    bool WaitForTheTitle(const Box& was) {
        return vtrtest::WaitUntil(
            [&] {
                const auto shot = Shot();
                return shot && shot->Rgb(was[0] + was[2] / 2, was[1] + was[3] - 40) == TitleColour;
            },
            10s);
    }

    // A key with Control held ("f": Ctrl+F), given once to the game's window.
    bool Control(const char* key) {
        return vtrtest::Runs({Python, (Scripts / "x11_keys.py").string(), display_.Name(), "Demo", key});
    }

    // Starts the monitor of what clients ask of the manager about windows' states (x11_requests.py) and waits
    // until it records.
    bool StartMonitor() {
        const fs::path out = temp_ / "requests.txt";
        monitor_ = vtrtest::Spawn({Python, (Scripts / "x11_requests.py").string(), display_.Name()},
                                  vtrtest::ChildEnvironment({}), out.c_str());
        return monitor_ > 0 && vtrtest::WaitUntil(
                                   [&] {
                                       std::istringstream first(vtrtest::ReadFile(out));
                                       std::string word;
                                       return first >> word >> idMask_ && word == "ready";
                                   },
                                   10s);
    }

    // The monitor's lines of that kind ("ask", "write", "delete", "pong") sent by the client that made the
    // window, without the client's and the kind's words.
    std::vector<std::string> RequestsOf(unsigned long window, const std::string& kind) {
        std::istringstream lines(vtrtest::ReadFile(temp_ / "requests.txt"));
        std::vector<std::string> found;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            unsigned long base = 0;
            std::string said, rest;
            if (!(words >> base >> said) || said != kind || base != (window & ~idMask_)) continue;
            std::getline(words, rest);
            found.push_back(rest);
        }
        return found;
    }

    // The state requests the game sent (a message to the manager, its states written or deleted), one line
    // each.
    std::string StateRequestsOf(unsigned long window) {
        std::string all;
        for (const char* kind : {"ask", "write", "delete"})
            for (const auto& request : RequestsOf(window, kind))
                all += std::string(kind) + request + "\n";
        return all;
    }

    // Waits until the game has read what X told it so far and acted on it: pinged as a manager pings, twice,
    // each time until its answer shows, so that what it does once it has read the events before the first
    // ping has been done by the second answer.
    bool Settle(unsigned long window) {
        for (int time = 0; time < 2; ++time) {
            const std::string stamp = std::to_string(++pings_);
            if (!vtrtest::Runs({Python, (Scripts / "x11_desktop.py").string(), "ping", display_.Name(),
                                std::to_string(window), stamp}) ||
                !vtrtest::WaitUntil(
                    [&] {
                        const auto pongs = RequestsOf(window, "pong");
                        return std::find(pongs.begin(), pongs.end(),
                                         " " + std::to_string(window) + " " + stamp) != pongs.end();
                    },
                    10s))
                return false;
        }
        return true;
    }

    bool HasState(const char* state) {
        const auto states = WmStates();
        return states && states->find("," + std::string(state) + ",") != std::string::npos;
    }

    // What x11_desktop.py says the window tells a window manager ("transient", "type", "state"): the rest of
    // that line, or nothing.
    std::optional<std::string> Hint(unsigned long window, const std::string& name) {
        const fs::path out = temp_ / "hints.txt";
        const pid_t pid = vtrtest::Spawn(
            {Python, (Scripts / "x11_desktop.py").string(), "hints", display_.Name(), std::to_string(window)},
            vtrtest::ChildEnvironment({}), out.c_str());
        if (pid <= 0 || vtrtest::WaitFor(pid, 10s) != 0) return std::nullopt;
        std::istringstream lines(vtrtest::ReadFile(out));
        for (std::string line; std::getline(lines, line);)
            if (line.compare(0, name.size() + 1, name + " ") == 0) return line.substr(name.size() + 1);
        return std::nullopt;
    }

    // The decorations' left, right, top and bottom sizes the manager says it gives the window.
    std::array<int, 4> FrameExtents() {
        std::array<int, 4> frame{};
        if (const auto answer = Wm({"state", "Demo"})) {
            std::string states;
            std::istringstream(*answer) >> states >> frame[0] >> frame[1] >> frame[2] >> frame[3];
        }
        return frame;
    }

    void TearDown() override {
        if (monitor_ > 0) {
            kill(monitor_, SIGTERM);
            vtrtest::WaitFor(monitor_, 5s);
        }
        DesktopTest::TearDown();
    }

    pid_t monitor_ = -1;
    unsigned long idMask_ = 0;
    int pings_ = 0;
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
    ASSERT_TRUE(code) << "the run did not end after its window was closed once";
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
    ASSERT_TRUE(code) << "the run did not end after its window was closed once";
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
    ASSERT_TRUE(WaitForTheTitle(*was)) << "the title's fade did not end";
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
    ASSERT_TRUE(code) << "the run did not end after its window was closed once";
    EXPECT_EQ(*code, 0) << vtrtest::ReadFile(temp_ / "demo.err");
}

// The game in full screen minimized by the manager and given back by a task list, then left on another
// desktop and shown again: the manager keeps its full screen meanwhile (beside its hidden state while
// minimized) and gives it back, the game follows and asks the manager for no state of its own (a monitor of
// the requests to the manager names the sender); Ctrl+F, once, then gives the window back where it was, with
// nothing of the full screen's left on it (fluxbox keeps a full-screen window above the others). Without a
// manager the minimize asks nobody and nothing changes. The full screen is the game's own (Ctrl+F, once) or
// one the manager started.
void ManagerRequests::MinimizeAndAnotherDesktopInFullScreen(bool startedByTheManager) {
    const auto was = Launch();
    ASSERT_TRUE(was);
    ASSERT_TRUE(WaitForTheTitle(*was)) << "the title's fade did not end";
    const auto game = Game();
    ASSERT_TRUE(game);
    const auto fullScreen = [&] {
        const auto shown = ShownGame();
        return shown && shown->box == Screen && (!Managed() || HasState("FULLSCREEN"));
    };
    if (startedByTheManager)
        ASSERT_TRUE(Wm({"fullscreen", "Demo"}));
    else
        ASSERT_TRUE(Control("f"));
    ASSERT_TRUE(Until(fullScreen)) << "the game did not become full screen";
    if (startedByTheManager) {
        EXPECT_EQ(FullScreenTicked(), true) << "Options > Full screen is not ticked";
    }
    ASSERT_TRUE(StartMonitor()) << "the monitor of requests did not start";

    ASSERT_TRUE(Ask("minimize", game->id));
    if (Managed()) {
        ASSERT_TRUE(Until([&] { return HasState("HIDDEN"); })) << "the window was not minimized";
    }
    ASSERT_TRUE(Settle(game->id)) << "the game did not answer a ping";
    if (Managed()) {
        EXPECT_TRUE(HasState("FULLSCREEN")) << "minimized, the window lost its full screen: " << *WmStates();
    }
    ASSERT_TRUE(Ask("activate", game->id));
    EXPECT_TRUE(Until(fullScreen)) << "given back, the game is not full screen";
    ASSERT_TRUE(Settle(game->id)) << "the game did not answer a ping";

    if (Managed()) {
        const auto showDesktop = [&](int desktop) {
            return vtrtest::Runs({Python, (Scripts / "x11_desktop.py").string(), "desktop", display_.Name(),
                                  std::to_string(desktop)});
        };
        ASSERT_TRUE(showDesktop(1)) << "the manager did not show another desktop";
        ASSERT_TRUE(Settle(game->id)) << "the game did not answer a ping";
        EXPECT_TRUE(HasState("FULLSCREEN"))
            << "on another desktop, the window lost its full screen: " << *WmStates();
        ASSERT_TRUE(showDesktop(0)) << "the manager did not show the game's desktop again";
        EXPECT_TRUE(Until(fullScreen)) << "back on its desktop, the game is not full screen";
        ASSERT_TRUE(Settle(game->id)) << "the game did not answer a ping";
    }
    EXPECT_EQ(StateRequestsOf(game->id), "") << "the game asked the manager for states of its own";

    ASSERT_TRUE(Control("f"));
    EXPECT_TRUE(Until([&] {
        const auto shown = ShownGame();
        return shown && shown->box == *was && !HasState("FULLSCREEN");
    })) << "Ctrl+F did not give the window back where it was";
    ASSERT_TRUE(Settle(game->id)) << "the game did not answer a ping";
    const auto states = WmStates();
    ASSERT_TRUE(states);
    EXPECT_EQ(states->find(",ABOVE,"), std::string::npos)
        << "out of full screen, the window kept " << *states;
    const auto code = CloseAndWait();
    ASSERT_TRUE(code) << "the run did not end after its window was closed once";
    EXPECT_EQ(*code, 0) << vtrtest::ReadFile(temp_ / "demo.err");
}

TEST_P(ManagerRequests, InItsOwnFullScreenAMinimizeAndAnotherDesktopAreTheManagersAlone) {
    MinimizeAndAnotherDesktopInFullScreen(false);
}

TEST_P(ManagerRequests, InAFullScreenTheManagerStartedAMinimizeAndAnotherDesktopAreTheManagersAlone) {
    if (!Managed()) GTEST_SKIP() << "a full screen of its own is a window manager's";
    MinimizeAndAnotherDesktopInFullScreen(true);
}

INSTANTIATE_TEST_SUITE_P(Desktops, ManagerRequests, ::testing::ValuesIn(AllDesktops()), DesktopName);

// A window manager that comes or goes while the game runs.
class ManagerComesAndGoes : public ManagerRequests {
protected:
    // Starts openbox on the display, with a home of its own.
    bool StartOpenbox() {
        manager_.Stop();
        fs::create_directories(temp_ / "wm");
        return manager_.Start(display_.Name(), (temp_ / "wm").string(), vtrtest::ManagerKind::Openbox);
    }

    // The manager frames the game's window, shown normal, with a title bar: where it shows, or nothing.
    std::optional<Shown> FramedGame() {
        std::optional<Shown> framed;
        Until([&] { return FrameExtents()[2] > 0 && (framed = ShownGame()).has_value(); });
        return FrameExtents()[2] > 0 ? framed : std::nullopt;
    }

    // The level shows whole in the game's window there, below its menu bar.
    bool ShowsTheLevelIn(const Box& window) {
        return vtrtest::WaitUntil(
            [&] { return ShowsTheLevel(Shot(), window[0], window[1] + window[3] - PlayHeight); }, 10s);
    }

    // The manager, then the game's window minimized by the manager and given back by a task list: where it
    // comes back (the place it had), and that the game follows the manager.
    void ExpectTheManagerFollowed(const Shown& framed) {
        const auto back = MinimizeAndGiveBack(framed.id, "activate");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->box, framed.box) << "the window did not come back where the manager had put it";
        EXPECT_TRUE(ShowsTheLevelIn(back->box)) << "given back, the window does not show the level whole";
    }

    // The game launched, its title's fade ended and the level started by one click on it: where the window
    // shows (`was`).
    void StartTheLevelByAClick(std::optional<Box>& was) {
        was = Launch();
        ASSERT_TRUE(was);
        ASSERT_TRUE(WaitForTheTitle(*was)) << "the title's fade did not end";
        ASSERT_TRUE(Click((*was)[0] + (*was)[2] / 2, (*was)[1] + (*was)[3] / 2));
        ASSERT_TRUE(ShowsTheLevelIn(*was)) << "a click did not start the level";
    }

    // A manager that has just come (`which`) frames the game's window shown normal at the size it `was`, with
    // the level whole in it, and the game follows it; then the window is closed, once.
    void ExpectFramedAndFollowedThenClose(const Box& was, const std::string& which) {
        const auto framed = FramedGame();
        ASSERT_TRUE(framed) << which << " did not frame the window shown normal: " << *WmStates();
        EXPECT_EQ(framed->box[2], was[2]);
        EXPECT_EQ(framed->box[3], was[3]);
        EXPECT_TRUE(ShowsTheLevelIn(framed->box))
            << "framed by " << which << ", the window does not show the level whole";
        ASSERT_NO_FATAL_FAILURE(ExpectTheManagerFollowed(*framed));
        const auto code = CloseAndWait();
        ASSERT_TRUE(code) << "the run did not end after its window was closed once";
        EXPECT_EQ(*code, 0) << vtrtest::ReadFile(temp_ / "demo.err");
    }
};

// Openbox exits (openbox --exit) while the game's window is minimized: X shows the window again, and the game
// takes it back as a window without a manager, where it was, drawn whole: a key (Ctrl+A, once) opens About,
// a click (once) starts the level, which shows whole in the window. Openbox started again frames the window
// as it shows, and the game follows it.
TEST_P(ManagerComesAndGoes, AManagerThatExitsWhileTheWindowIsMinimizedLeavesItShownAndTakingInput) {
    const auto was = Launch();
    ASSERT_TRUE(was);
    ASSERT_TRUE(WaitForTheTitle(*was)) << "the title's fade did not end";
    const auto game = Game();
    ASSERT_TRUE(game);
    ASSERT_TRUE(Ask("minimize", game->id));
    ASSERT_TRUE(Until([&] { return !ShownGame(); })) << "the window was not minimized";
    ASSERT_TRUE(vtrtest::Runs({"/usr/bin/openbox", "--exit"}, {"DISPLAY=" + display_.Name()}));
    EXPECT_TRUE(Until([&] {
        const auto shown = Game();
        return shown && shown->box == *was;
    })) << "the window does not show where it was once the manager exited";
    ASSERT_TRUE(Control("a"));
    EXPECT_TRUE(Until([&] { return Geometry("About").has_value(); })) << "Ctrl+A did not open About";
    ASSERT_TRUE(CloseAndWaitGone("About"));
    ASSERT_TRUE(Click((*was)[0] + (*was)[2] / 2, (*was)[1] + (*was)[3] / 2));
    EXPECT_TRUE(ShowsTheLevelIn(*was)) << "a click did not start the level, or it does not show whole";

    ASSERT_TRUE(StartOpenbox()) << "openbox did not start again";
    ExpectFramedAndFollowedThenClose(*was, "the manager started again");
}

// Mutter replaces openbox (--replace) while the level runs: the new manager frames the window as it takes it
// over, the level shows whole in it, and the game follows the new manager's minimize and give-back.
TEST_P(ManagerComesAndGoes, AManagerReplacedByAnotherHandsTheWindowOverAndTheGameFollowsTheNewOne) {
    if (!vtrtest::WindowManager::Installed(vtrtest::ManagerKind::Mutter))
        GTEST_SKIP() << "needs mutter, which scripts/setup installs";
    std::optional<Box> was;
    ASSERT_NO_FATAL_FAILURE(StartTheLevelByAClick(was));

    fs::create_directories(temp_ / "wm2");
    vtrtest::WindowManager replacement;
    replacement.Start(display_.Name(), (temp_ / "wm2").string(), vtrtest::ManagerKind::Mutter);
    ASSERT_TRUE(manager_.EndsWithin(20s)) << "openbox did not give way to mutter";
    ASSERT_TRUE(vtrtest::WindowManager::Announced(display_.Name())) << "mutter did not take over";
    ExpectFramedAndFollowedThenClose(*was, "the new manager");
}

INSTANTIATE_TEST_SUITE_P(Openbox, ManagerComesAndGoes,
                         ::testing::Values(Desktop(vtrtest::ManagerKind::Openbox)), DesktopName);

// Without a window manager the game's window is marked transient for no window (SDL marks every window it
// makes transient for the root window on a server where no manager has made the decorations' atom, and a
// manager started later takes such a window for a dialog of a group). A manager started then frames it as the
// normal window it is, and the game follows it.
class ManagerStartsLater : public ManagerComesAndGoes {};

TEST_P(ManagerStartsLater, TheGamesWindowIsNoTransientAndAManagerStartedLaterFramesIt) {
    if (!vtrtest::WindowManager::Installed(vtrtest::ManagerKind::Openbox))
        GTEST_SKIP() << "needs openbox, which scripts/setup installs";
    std::optional<Box> was;
    ASSERT_NO_FATAL_FAILURE(StartTheLevelByAClick(was));
    const auto game = Game();
    ASSERT_TRUE(game);
    EXPECT_EQ(Hint(game->id, "transient"), std::string("0")) << "the main window is marked transient";

    ASSERT_TRUE(StartOpenbox()) << "openbox did not start";
    const auto framed = FramedGame();
    ASSERT_TRUE(framed) << "the manager did not frame the window shown normal";
    EXPECT_EQ(Hint(game->id, "transient"), std::string("0")) << "the main window is marked transient";
    EXPECT_EQ(Hint(game->id, "type"), std::string("NORMAL"));
    EXPECT_EQ(framed->box[2], (*was)[2]);
    EXPECT_EQ(framed->box[3], (*was)[3]);
    ASSERT_NO_FATAL_FAILURE(ExpectTheManagerFollowed(*framed));
    const auto code = CloseAndWait();
    ASSERT_TRUE(code) << "the run did not end after its window was closed once";
    EXPECT_EQ(*code, 0) << vtrtest::ReadFile(temp_ / "demo.err");
}

INSTANTIATE_TEST_SUITE_P(Bare, ManagerStartsLater, ::testing::Values(Desktop()), DesktopName);

} // namespace
} // namespace e2e_desktop
