// The demo's dialogs, menus and keyboard on a desktop with and without a window manager, in its first level:
// each runtime dialog stays in front of the game and keeps the keyboard when the game is clicked, and the
// game's close box and shortcuts do nothing while it is up, neither then nor once it is answered; each menu
// opens as a window of its own beside its title on the work area wherever the window is, a click on a title
// picks nothing, and a menu closed by Escape (and its bar left by a second one) leaves the level running and
// Ctrl+Q working; Alt pressed and
// released around a key the window manager takes (Alt+Tab), or around a key the game hears, leaves the game
// running.
#include "demo_level_look.h"
#include "desktop_fixture.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>

namespace e2e_desktop {
namespace {

using Box = std::array<int, 4>; // x, y, width, height on the screen

struct XWindow {
    unsigned long id = 0;
    Box box{};
};

// A popup menu's window as x11_desktop.py lists it.
struct PopupWindow {
    unsigned long id = 0;
    Box box{};
    bool overrideRedirect = false;
};

class ModalDesktop : public DesktopTest {
protected:
    // Starts the demo at its first level; false when its window or the level does not show.
    bool StartLevel() {
        const auto box = Launch({"-F", std::string(VTR_BIN_DIR) + "/demo_level.vtg"}, "vtrrt");
        if (!box) return false;
        const std::vector<XWindow> games = Windows("Demo");
        if (games.size() != 1) {
            ADD_FAILURE() << games.size() << " windows are named Demo";
            return false;
        }
        game_ = games[0];
        top_ = game_.box[1] + game_.box[3] - PlayHeight;
        if (Until([&] { return Shows(Shot()); })) return true;
        ADD_FAILURE() << "the level did not show: " << vtrtest::ReadFile(temp_ / "demo.err");
        return false;
    }

    // Whether a shot shows the level (and not the title).
    bool Shows(const std::optional<vtrtest::Screenshot>& shot) const {
        return ShowsTheLevel(shot, game_.box[0], top_);
    }

    // Whether the level shows and moves (its balls bounce, its walkers walk): a level stopped behind a menu
    // or a dialog shows the same picture twice, looked at a few times over (a busy machine may draw nothing
    // for a while).
    bool Runs() {
        for (int attempt = 0; attempt < 10; ++attempt) {
            const auto first = Shot();
            std::this_thread::sleep_for(400ms);
            const auto second = Shot();
            if (!Shows(first) || !Shows(second)) return false;
            for (int py = top_; py < top_ + PlayHeight; ++py)
                for (int px = game_.box[0]; px < game_.box[0] + PlayWidth; ++px)
                    if (first->Rgb(px, py) != second->Rgb(px, py)) return true;
        }
        return false;
    }

    // Polls for up to twenty seconds (a busy machine may take a while).
    static bool Until(const std::function<bool()>& done) { return vtrtest::WaitUntil(done, 20s); }

    std::vector<PopupWindow> Popups() {
        const fs::path out = temp_ / "popups.txt";
        const pid_t pid =
            vtrtest::Spawn({Python, (Scripts / "x11_desktop.py").string(), "popups", display_.Name()},
                           vtrtest::ChildEnvironment({}), out.c_str());
        std::vector<PopupWindow> found;
        if (pid <= 0 || vtrtest::WaitFor(pid, 10s) != 0) return found;
        std::istringstream lines(vtrtest::ReadFile(out));
        PopupWindow p;
        for (std::string kind; lines >> p.id >> p.box[0] >> p.box[1] >> p.box[2] >> p.box[3] >> kind;) {
            p.overrideRedirect = kind == "override";
            found.push_back(p);
        }
        return found;
    }

    // The windows of a title that show, as x11_desktop.py lists them.
    std::vector<XWindow> Windows(const char* title) {
        const fs::path out = temp_ / "windows.txt";
        const pid_t pid =
            vtrtest::Spawn({Python, (Scripts / "x11_desktop.py").string(), "windows", display_.Name(), title},
                           vtrtest::ChildEnvironment({}), out.c_str());
        std::vector<XWindow> found;
        if (pid <= 0 || vtrtest::WaitFor(pid, 10s) != 0) return found;
        std::istringstream lines(vtrtest::ReadFile(out));
        for (XWindow w; lines >> w.id >> w.box[0] >> w.box[1] >> w.box[2] >> w.box[3];)
            found.push_back(w);
        return found;
    }

    // A window of that title other than the game (a message box is named after the game), once it shows.
    std::optional<XWindow> WaitForDialog(const char* title) {
        std::optional<XWindow> dialog;
        Until([&] {
            for (const XWindow& w : Windows(title))
                if (w.id != game_.id) dialog = w;
            return dialog.has_value();
        });
        return dialog;
    }

    // The window of that id and title no longer shows.
    bool Gone(unsigned long id, const char* title) {
        const std::vector<XWindow> left = Windows(title);
        return std::none_of(left.begin(), left.end(), [&](const XWindow& w) { return w.id == id; });
    }

    // What the window tells a window manager, as x11_desktop.py prints it: "transient", "type" and "state",
    // each with its words.
    std::map<std::string, std::string> Hints(unsigned long id) {
        const fs::path out = temp_ / "hints.txt";
        const pid_t pid = vtrtest::Spawn(
            {Python, (Scripts / "x11_desktop.py").string(), "hints", display_.Name(), std::to_string(id)},
            vtrtest::ChildEnvironment({}), out.c_str());
        std::map<std::string, std::string> hints;
        if (pid <= 0 || vtrtest::WaitFor(pid, 10s) != 0) return hints;
        std::istringstream lines(vtrtest::ReadFile(out));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t space = line.find(' ');
            hints[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
        }
        return hints;
    }

    // Keys pressed together into the window of that title or id ("-": wherever the keyboard focus is).
    bool Chord(const std::string& window, const std::vector<std::string>& keys) {
        std::vector<std::string> command{Python, (Scripts / "x11_desktop.py").string(), "chord",
                                         display_.Name(), window};
        command.insert(command.end(), keys.begin(), keys.end());
        return vtrtest::Runs(command);
    }

    // A key held as a hand holds it, wherever the keyboard focus is.
    bool Hold(const char* key, const char* seconds) {
        return vtrtest::Runs(
            {Python, (Scripts / "x11_hold.py").string(), display_.Name(), "-", key, seconds});
    }

    // Closes, minimizes or activates the game as a window manager's buttons and task list do.
    bool Game(const char* command) {
        return vtrtest::Runs({Python, (Scripts / "x11_desktop.py").string(), command, display_.Name(),
                              std::to_string(game_.id)});
    }

    // A click on the play area far from its centre, where no dialog lies.
    bool ClickAside() { return Click(game_.box[0] + 20, top_ + PlayHeight - 20); }

    // The menu bar shows a selected item.
    bool BarSelected() {
        const auto shot = Shot();
        if (!shot) return false;
        for (int py = game_.box[1]; py < top_; ++py)
            for (int px = game_.box[0]; px < game_.box[0] + PlayWidth / 2; ++px)
                if (shot->Rgb(px, py) == MenuHighlight) return true;
        return false;
    }

    // Whether the run ends within that time (it is not waited for again).
    bool Ends(std::chrono::milliseconds within) {
        if (!vtrtest::WaitFor(demo_, within)) return false;
        demo_ = -1;
        return true;
    }

    // Ends the run by the game's close box and checks it ended in order.
    void CloseTheGame() {
        const auto code = CloseAndWait();
        ASSERT_TRUE(code) << "the run did not end after its window was closed once";
        EXPECT_EQ(*code, 0) << vtrtest::ReadFile(temp_ / "demo.err");
        ExpectTheRunLeftNothing();
    }

    XWindow game_;
    int top_ = 0; // the play area's top on the screen, below the menu bar
};

// How each runtime dialog opens over the level, and the key that answers it.
struct DialogCase {
    const char* name;
    const char* title;
    std::vector<std::vector<std::string>> open; // chords given to the game, in turn
    bool loadsAFile;                            // the open dialog comes first, and takes a file
    bool minimizesTheGame;                      // the game is minimized and given back meanwhile
    const char* answer;
};

const DialogCase DialogCases[] = {
    {"About", "About", {{"Control_L", "a"}}, false, false, "Return"},
    {"Paused", "Application paused", {{"Control_L", "p"}}, false, true, "Return"},
    // A file that is no position: its load is refused in a message box named after the game.
    {"MessageBox", "Demo", {{"Alt_L", "f"}, {"l"}}, true, false, "Return"},
    {"SaveAs", "Save As", {{"Alt_L", "f"}, {"s"}}, false, false, "Escape"},
};

class ModalDialogs : public ModalDesktop {
protected:
    // Gives the chords that open the dialog, each once what the one before opened shows (the File menu, then
    // the dialog).
    void Open(const DialogCase& c) {
        const char* first = c.loadsAFile ? "Open" : c.title;
        for (std::size_t i = 0; i < c.open.size(); ++i) {
            const bool last = i + 1 == c.open.size();
            ASSERT_TRUE(vtrtest::GivenOnce([&] { Chord(std::to_string(game_.id), c.open[i]); },
                                           [&] {
                                               if (!last) return Popups().size() == 1;
                                               const std::vector<XWindow> shown = Windows(first);
                                               return std::any_of(
                                                   shown.begin(), shown.end(),
                                                   [&](const XWindow& w) { return w.id != game_.id; });
                                           }))
                << "the chord " << i + 1 << " opened nothing: " << vtrtest::ReadFile(temp_ / "demo.err");
        }
        if (!c.loadsAFile) return;
        const fs::path junk = temp_ / "junk.vpp";
        std::ofstream(junk) << "no position at all";
        ASSERT_TRUE(WaitForDialog("Open")) << "no open dialog: " << vtrtest::ReadFile(temp_ / "demo.err");
        ASSERT_TRUE(vtrtest::Runs(
            {Python, (Scripts / "x11_type.py").string(), display_.Name(), "Open", junk.string()}));
    }

    void ClickTheGameThenAnswer(const DialogCase& c) {
        ASSERT_NO_FATAL_FAILURE(Open(c));
        const auto dialog = WaitForDialog(c.title);
        ASSERT_TRUE(dialog) << "no " << c.title << " dialog: " << vtrtest::ReadFile(temp_ / "demo.err");
        const Box box = dialog->box;

        // To a window manager it is the game's modal dialog, out of the task list.
        auto hints = Hints(dialog->id);
        EXPECT_EQ(hints["transient"], std::to_string(game_.id));
        EXPECT_EQ(hints["type"], "DIALOG");
        EXPECT_NE(hints["state"].find("MODAL"), std::string::npos) << hints["state"];
        EXPECT_NE(hints["state"].find("SKIP_TASKBAR"), std::string::npos) << hints["state"];

        // A click on the game leaves the dialog in front of it: what shows there stays the dialog (once it is
        // drawn whole).
        const auto before = vtrtest::SettledShot(display_.Name(), (temp_ / "shot.xwd").string(), box);
        ASSERT_TRUE(before);
        ASSERT_TRUE(ClickAside());
        std::this_thread::sleep_for(500ms);
        const auto after = Shot();
        ASSERT_TRUE(after);
        int changed = 0;
        for (int py = box[1]; py < box[1] + box[3]; ++py)
            for (int px = box[0]; px < box[0] + box[2]; ++px)
                if (before->Rgb(px, py) != after->Rgb(px, py)) ++changed;
        EXPECT_LT(changed, box[2] * box[3] / 20) << "the game came in front of the dialog";

        if (c.minimizesTheGame) {
            // The dialog goes with the game and comes back with it (where nothing minimizes, nothing goes).
            ASSERT_TRUE(Game("minimize"));
            std::this_thread::sleep_for(700ms);
            ASSERT_TRUE(Game("activate"));
            EXPECT_TRUE(Until([&] {
                for (const XWindow& w : Windows(c.title))
                    if (w.id == dialog->id) return w.box == box;
                return false;
            })) << "the dialog did not come back with the game";
        }

        // The game's close box and its shortcut Ctrl+Q, given to the game itself, do nothing, now or later.
        ASSERT_TRUE(Game("close"));
        ASSERT_TRUE(Chord(std::to_string(game_.id), {"Control_L", "q"}));
        std::this_thread::sleep_for(500ms);
        ASSERT_FALSE(Ends(0ms)) << "the game ended behind its dialog";

        // The keyboard stayed the dialog's: its key, wherever the focus is, answers it.
        ASSERT_TRUE(vtrtest::GivenOnce(
            [&] {
                vtrtest::Runs({Python, (Scripts / "x11_press.py").string(), display_.Name(), "-", c.answer});
            },
            [&] { return Gone(dialog->id, c.title); }))
            << c.answer << " did not answer the dialog";
        // A close kept for later would end the run now.
        ASSERT_FALSE(Ends(1s)) << "the game ended once its dialog was answered: "
                               << vtrtest::ReadFile(temp_ / "demo.err");
        EXPECT_TRUE(Runs()) << "the level did not go on after the dialog";
    }
};

// Each runtime dialog in turn over the level: a click on the game leaves it in front with the keyboard, the
// game's close box and Ctrl+Q leave nothing for later, and its key answers it; the level goes on.
TEST_P(ModalDialogs, StayInFrontOfTheGameWithTheKeyboardAndLeaveNothingForLater) {
    ASSERT_TRUE(StartLevel());
    for (const DialogCase& c : DialogCases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(ClickTheGameThenAnswer(c));
    }
    CloseTheGame();
}

INSTANTIATE_TEST_SUITE_P(Desktops, ModalDialogs, ::testing::ValuesIn(AllDesktops()), DesktopName);

// Where the game's window is put for a row of the menu table: the corner asked for (negative: from the work
// area's right or bottom edge), after it was sized to its least or not; or full screen by the game's Ctrl+F
// (and back after the row). Its bar stays on the work area, where the player can click it.
struct MenuPlace {
    const char* name;
    int x, y;
    bool least;
    bool fullScreen;
};

const MenuPlace MenuPlaces[] = {
    {"NearTheBottomEdge", 300, -60, false, false},
    {"FullScreen", 0, 0, false, true},
    {"LeastNearTheRightEdge", -170, 300, true, false},
    {"LeastAtTheBottomRightCorner", -170, -60, true, false},
};

std::string Text(const Box& b) {
    return std::to_string(b[0]) + "," + std::to_string(b[1]) + " " + std::to_string(b[2]) + "x" +
           std::to_string(b[3]);
}

class MenusAndAlt : public ModalDesktop {
protected:
    // Moves the game's window (sized to its least first where asked, or full screen) and waits for it to get
    // there.
    void PlaceTheGame(const MenuPlace& place, const Box& work) {
        if (place.fullScreen) {
            ASSERT_TRUE(vtrtest::GivenOnce(
                [&] {
                    Chord("-", {"Control_L", "f"});
                },
                [&] {
                    return Geometry() == Box{0, 0, ScreenWidth, ScreenHeight};
                }))
                << "Ctrl+F did not give full screen";
            game_.box = Box{0, 0, ScreenWidth, ScreenHeight};
            return;
        }
        // Asked once: some managers take a second request below the least size as it is.
        if (place.least && game_.box[2] != 160) {
            ASSERT_TRUE(Wm({"size", "Demo", "40", "20"}));
            std::optional<Box> box;
            ASSERT_TRUE(Until([&] { return (box = Geometry()) && (*box)[2] == 160; }))
                << "the window did not take its least size: " << (box ? Text(*box) : "gone");
        }
        const auto before = Geometry();
        ASSERT_TRUE(before);
        const int x = place.x >= 0 ? work[0] + place.x : work[0] + work[2] + place.x;
        const int y = place.y >= 0 ? work[1] + place.y : work[1] + work[3] + place.y;
        ASSERT_TRUE(Wm({"move", "Demo", std::to_string(x), std::to_string(y)}));
        vtrtest::WaitUntil([&] { return Geometry() != before; }, 5s);
        // A manager may still be moving it: taken once it stays.
        std::optional<Box> box;
        ASSERT_TRUE(Until([&] {
            const auto now = Geometry();
            const bool settled = now && now == box;
            box = now;
            return settled;
        }));
        game_.box = *box;
    }

    // The centres of the bar's titles on the screen: the runs of text across the bar, or of the highlight of
    // a title shown under the pointer.
    std::vector<int> Titles(int bar) {
        std::vector<int> centres;
        const auto shot = Shot();
        if (!shot) return centres;
        int start = -1, last = -1;
        for (int px = game_.box[0]; px < game_.box[0] + game_.box[2]; ++px) {
            bool ink = false;
            for (int py = game_.box[1] + 2; py < game_.box[1] + bar - 2 && !ink; ++py) {
                const auto c = shot->Rgb(px, py);
                ink = c && ((*c)[0] + (*c)[1] + (*c)[2] < 300 || *c == MenuHighlight);
            }
            if (!ink) continue;
            if (start >= 0 && px - last > 4) {
                centres.push_back((start + last) / 2);
                start = -1;
            }
            if (start < 0) start = px;
            last = px;
        }
        if (start >= 0) centres.push_back((start + last) / 2);
        return centres;
    }

    // A click on a title, held as a hand holds it, opens its popup: a window of its own that no window
    // manager moves, wholly on the work area, right under the bar or right above it, never over the title;
    // the click picks nothing (the popup stays open), Escape closes it and a second Escape leaves the bar.
    void ClickTitle(int x, int bar, const Box& work) {
        std::vector<PopupWindow> shown;
        // Clicked once: a second click on the title would close what the first opened.
        ASSERT_TRUE(vtrtest::GivenOnce([&] { Click(x, game_.box[1] + bar / 2, "0.15"); },
                                       [&] { return !(shown = Popups()).empty(); }))
            << "no popup opened";
        ASSERT_EQ(shown.size(), 1u);
        const PopupWindow popup = shown[0];
        const auto [px, py, width, height] = popup.box;
        EXPECT_TRUE(popup.overrideRedirect) << "a window manager may move the popup";
        EXPECT_TRUE(px >= work[0] && py >= work[1] && px + width <= work[0] + work[2] &&
                    py + height <= work[1] + work[3])
            << "popup at " << px << "," << py << " " << width << "x" << height << " off the work area "
            << work[0] << "," << work[1] << " " << work[2] << "x" << work[3];
        const int barTop = game_.box[1], barBottom = game_.box[1] + bar;
        EXPECT_TRUE(py == barBottom || py + height == barTop)
            << "popup at " << px << "," << py << " " << width << "x" << height << " not by the bar at "
            << barTop << " to " << barBottom;
        EXPECT_FALSE(px <= x && x < px + width && py < barBottom && barTop < py + height)
            << "the popup covers its title";
        std::this_thread::sleep_for(300ms);
        shown = Popups();
        EXPECT_TRUE(shown.size() == 1 && shown[0].id == popup.id) << "the click on the title picked an item";
        EXPECT_TRUE(vtrtest::GivenOnce([&] { Hold("Escape", "0.12"); }, [&] { return Popups().empty(); }))
            << "Escape did not close the popup";
        ASSERT_TRUE(Hold("Escape", "0.12"));
    }
};

// Each title of the bar clicked with the window near the bottom edge of the work area, in full screen, then
// at its least size near the right edge and in the bottom right corner: each popup lies on the work area
// beside its title, the click picks nothing and Escape closes the popup (a second one the bar). Moved back in
// view after the first row, the level still runs with no bar item selected, and the File menu opened by
// Alt+F closes by two Escapes held as a hand holds them (the keys are the menu's, not the game's, which would
// go to the title); Ctrl+Q at last quits.
TEST_P(MenusAndAlt, EachTitleOpensItsPopupBesideItOnTheWorkAreaAndPicksNothing) {
    ASSERT_TRUE(StartLevel());
    const int bar = top_ - game_.box[1];
    const auto area = Wm({"workarea"});
    ASSERT_TRUE(area);
    Box work{};
    std::istringstream(*area) >> work[0] >> work[1] >> work[2] >> work[3];
    for (const MenuPlace& place : MenuPlaces) {
        SCOPED_TRACE(place.name);
        ASSERT_NO_FATAL_FAILURE(PlaceTheGame(place, work));
        // Once the window is drawn where it now is.
        std::vector<int> titles;
        ASSERT_TRUE(Until([&] { return (titles = Titles(bar)).size() == 3; }))
            << titles.size() << " titles found on the bar of the window at " << Text(game_.box);
        for (int x : titles) {
            SCOPED_TRACE(x - game_.box[0]);
            ASSERT_NO_FATAL_FAILURE(ClickTitle(x, bar, work));
        }
        if (place.fullScreen) {
            ASSERT_TRUE(vtrtest::GivenOnce(
                [&] {
                    Chord("-", {"Control_L", "f"});
                },
                [&] {
                    return Geometry() != Box{0, 0, ScreenWidth, ScreenHeight};
                }))
                << "Ctrl+F did not leave full screen";
        }
        if (place.least || place.fullScreen) continue;
        // Back in view, where the level shows.
        ASSERT_NO_FATAL_FAILURE(PlaceTheGame({"InView", 100, 100, false, false}, work));
        top_ = game_.box[1] + bar;
        EXPECT_TRUE(Runs()) << "the level did not go on in the window at " << Text(game_.box);
        EXPECT_FALSE(BarSelected()) << "a bar item stayed selected";
        ASSERT_TRUE(vtrtest::GivenOnce(
            [&] {
                Chord("-", {"Alt_L", "f"});
            },
            [&] { return Popups().size() == 1; }))
            << "Alt+F did not open the menu";
        ASSERT_TRUE(BarSelected());
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(vtrtest::GivenOnce([&] { Hold("Escape", "0.12"); }, [&] { return Popups().empty(); }))
            << "Escape did not close the popup";
        EXPECT_TRUE(vtrtest::GivenOnce([&] { Hold("Escape", "0.12"); }, [&] { return !BarSelected(); }))
            << "the second Escape did not leave the bar";
        std::this_thread::sleep_for(1500ms);
        EXPECT_TRUE(Runs()) << "the level did not go on";
        EXPECT_FALSE(BarSelected()) << "a bar item stayed selected";
    }
    std::optional<int> code;
    vtrtest::GivenOnce(
        [&] {
            Chord("-", {"Control_L", "q"});
        },
        [&] { return (code = vtrtest::WaitFor(demo_, 0ms)).has_value(); });
    ASSERT_TRUE(code) << "Ctrl+Q did not quit";
    demo_ = -1;
    EXPECT_EQ(*code, 0) << vtrtest::ReadFile(temp_ / "demo.err");
    ExpectTheRunLeftNothing();
}

// Alt+Tab away and back: the window manager takes the Tab (and the keyboard meanwhile), the game hears Alt
// alone; without one the Tab reaches the game between the two. Either way the menu bar is not entered and
// the level goes on.
TEST_P(MenusAndAlt, AltTabLeavesTheLevelRunning) {
    ASSERT_TRUE(StartLevel());
    ASSERT_TRUE(Chord("-", {"Alt_L", "Tab"}));
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(BarSelected()) << "Alt entered the menu bar";
    EXPECT_TRUE(Runs()) << "the level stopped";
    CloseTheGame();
}

INSTANTIATE_TEST_SUITE_P(Desktops, MenusAndAlt, ::testing::ValuesIn(AllDesktops()), DesktopName);

} // namespace
} // namespace e2e_desktop
