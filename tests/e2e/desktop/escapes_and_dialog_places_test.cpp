// The demo's first level on a desktop with and without a window manager: two Escapes after a menu, opened by
// a click on its title or by Alt+F, the first closing the popup and leaving its title selected, the second
// leaving the bar, neither reaching the game; and the dialogs of a window hanging off the screen's bottom
// right corner, each whole inside the work area.
#include "demo_level_look.h"
#include "desktop_fixture.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace e2e_desktop {
namespace {

using Box = std::array<int, 4>; // x, y, width, height on the screen

std::string Text(const Box& b) {
    return std::to_string(b[0]) + "," + std::to_string(b[1]) + " " + std::to_string(b[2]) + "x" +
           std::to_string(b[3]);
}

class LevelOnADesktop : public DesktopTest {
protected:
    // Starts the demo at its first level; false when its window or the level does not show.
    bool StartLevel() {
        const auto box = Launch({"-F", std::string(VTR_BIN_DIR) + "/demo_level.vtg"}, "vtrrt");
        if (!box) return false;
        game_ = *box;
        top_ = game_[1] + game_[3] - PlayHeight;
        if (Until([&] { return Shows(); })) return true;
        ADD_FAILURE() << "the level did not show: " << vtrtest::ReadFile(temp_ / "demo.err");
        return false;
    }

    // Whether the screen shows the level (and not the title).
    bool Shows() { return ShowsTheLevel(Shot(), game_[0], top_); }

    // The menu bar shows a selected item.
    bool BarSelected() {
        const auto shot = Shot();
        if (!shot) return false;
        for (int py = game_[1]; py < top_; ++py)
            for (int px = game_[0]; px < game_[0] + PlayWidth / 2; ++px)
                if (shot->Rgb(px, py) == MenuHighlight) return true;
        return false;
    }

    // The centre of the bar's first title on the screen, once the bar shows it: its first run of dark text.
    std::optional<int> FirstTitle(int bar) {
        const auto shot = Shot();
        if (!shot) return std::nullopt;
        int start = -1, last = -1;
        for (int px = game_[0]; px < game_[0] + game_[2] && (last < 0 || px - last <= 4); ++px) {
            for (int py = game_[1] + 2; py < game_[1] + bar - 2; ++py) {
                const auto c = shot->Rgb(px, py);
                if (!c || (*c)[0] + (*c)[1] + (*c)[2] >= 300) continue;
                if (start < 0) start = px;
                last = px;
                break;
            }
        }
        if (start < 0) return std::nullopt;
        return (start + last) / 2;
    }

    // Polls for up to twenty seconds (a busy machine may take a while).
    static bool Until(const std::function<bool()>& done) { return vtrtest::WaitUntil(done, 20s); }

    // Popup menu windows that show, as x11_desktop.py lists them.
    int Popups() {
        const fs::path out = temp_ / "popups.txt";
        const pid_t pid =
            vtrtest::Spawn({Python, (Scripts / "x11_desktop.py").string(), "popups", display_.Name()},
                           vtrtest::ChildEnvironment({}), out.c_str());
        if (pid <= 0 || vtrtest::WaitFor(pid, 10s) != 0) return -1;
        std::istringstream lines(vtrtest::ReadFile(out));
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            count += line.empty() ? 0 : 1;
        return count;
    }

    // Keys pressed together into the game.
    bool Chord(const std::vector<std::string>& keys) {
        std::vector<std::string> command{Python, (Scripts / "x11_desktop.py").string(), "chord",
                                         display_.Name(), "Demo"};
        command.insert(command.end(), keys.begin(), keys.end());
        return vtrtest::Runs(command);
    }

    // A key held as a hand holds it, wherever the keyboard focus is.
    bool Press(const char* key) {
        return vtrtest::Runs({Python, (Scripts / "x11_hold.py").string(), display_.Name(), "-", key, "0.12"});
    }

    // A window of that title as the player sees it: its client area and the manager's decorations round it.
    std::optional<Box> Seen(const char* title) {
        const auto box = Geometry(title);
        const auto state = Wm({"state", title});
        if (!box || !state) return std::nullopt;
        std::string states;
        int left = 0, right = 0, top = 0, bottom = 0;
        std::istringstream(*state) >> states >> left >> right >> top >> bottom;
        return Box{(*box)[0] - left, (*box)[1] - top, (*box)[2] + left + right, (*box)[3] + top + bottom};
    }

    void CloseTheGame() {
        const auto code = CloseAndWait();
        ASSERT_TRUE(code) << "the run did not end after its window was closed once";
        EXPECT_EQ(*code, 0) << vtrtest::ReadFile(temp_ / "demo.err");
    }

    Box game_{};
    int top_ = 0; // the play area's top on the screen, below the menu bar
};

class MenuEscapes : public LevelOnADesktop {};

// The File menu opened by a click on its title, then by Alt+F: Escape closes the popup and leaves the title
// selected, a second Escape leaves the bar, and the game hears neither (the level, which asks whether Escape
// is down at every loop, would go to the title).
TEST_P(MenuEscapes, TwoEscapesAfterAMenuLeaveTheBarAndNeverReachTheGame) {
    ASSERT_TRUE(StartLevel());
    const int bar = top_ - game_[1];
    for (bool byClick : {true, false}) {
        SCOPED_TRACE(byClick ? "opened by a click" : "opened by Alt+F");
        std::optional<int> file;
        if (byClick) {
            // File is the bar's first title, where the window is now.
            const auto box = Geometry();
            ASSERT_TRUE(box);
            game_ = *box;
            ASSERT_TRUE(Until([&] { return (file = FirstTitle(bar)).has_value(); }))
                << "no title shows on the bar of the window at " << Text(game_);
        }
        // Each input once: a second click on the title, or a second Escape, would undo what the first did.
        ASSERT_TRUE(vtrtest::GivenOnce(
            [&] {
                if (byClick)
                    Click(*file, game_[1] + bar / 2, "0.15");
                else
                    Chord({"Alt_L", "f"});
            },
            [&] { return Popups() == 1; }))
            << "the File menu did not open"
            << (BarSelected() ? " (its title shows selected: the popup closed again)"
                              : " (no title selected)");
        EXPECT_TRUE(vtrtest::GivenOnce([&] { Press("Escape"); }, [&] { return Popups() == 0; }))
            << "Escape did not close the popup";
        EXPECT_TRUE(BarSelected()) << "the title did not stay selected";
        EXPECT_TRUE(vtrtest::GivenOnce([&] { Press("Escape"); }, [&] { return !BarSelected(); }))
            << "the second Escape did not leave the bar";
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(Shows()) << "the game heard Escape and left the level";
    }
    CloseTheGame();
}

INSTANTIATE_TEST_SUITE_P(Desktops, MenuEscapes, ::testing::ValuesIn(AllDesktops()), DesktopName);

// How a dialog opens over the level, and the key that answers it.
struct DialogCase {
    const char* title;
    std::vector<std::vector<std::string>> open; // chords given to the game, in turn
    const char* answer;
};

const DialogCase Dialogs[] = {
    {"About", {{"Control_L", "a"}}, "Return"},
    {"Save As", {{"Alt_L", "f"}, {"s"}}, "Escape"},
};

class DialogPlaces : public LevelOnADesktop {
protected:
    // Gives the chords that open the dialog, each once what the one before opened shows (the File menu,
    // then the dialog), and waits for the dialog as the player sees it.
    bool OpenDialog(const DialogCase& c, std::optional<Box>& dialog) {
        for (std::size_t i = 0; i < c.open.size(); ++i) {
            const bool last = i + 1 == c.open.size();
            const bool opened = vtrtest::GivenOnce(
                [&] { Chord(c.open[i]); },
                [&] { return last ? (dialog = Seen(c.title)).has_value() : Popups() == 1; });
            if (!opened) return false;
        }
        return true;
    }
};

// The game's window moved so that its client area starts at 880, 500 of the 1280 x 800 screen, most of it
// off the screen: About (which centres itself on the game) and the save dialog each show whole inside the
// work area, as the player sees them.
TEST_P(DialogPlaces, TheDialogsOfAWindowOffTheScreensCornerLieInTheWorkArea) {
    ASSERT_TRUE(StartLevel());
    const auto area = Wm({"workarea"});
    ASSERT_TRUE(area);
    Box work{};
    std::istringstream(*area) >> work[0] >> work[1] >> work[2] >> work[3];
    const auto seen = Seen("Demo");
    ASSERT_TRUE(seen);
    ASSERT_TRUE(Wm({"move", "Demo", std::to_string(880 - (game_[0] - (*seen)[0])),
                    std::to_string(500 - (game_[1] - (*seen)[1]))}));
    // Taken once it stays where the manager put it.
    std::optional<Box> box;
    ASSERT_TRUE(Until([&] {
        const auto now = Geometry();
        const bool settled = now && now == box && (*now)[0] != game_[0];
        box = now;
        return settled;
    })) << "the window did not move";
    game_ = *box;
    for (const DialogCase& c : Dialogs) {
        SCOPED_TRACE(c.title);
        std::optional<Box> dialog;
        ASSERT_TRUE(OpenDialog(c, dialog))
            << "no " << c.title << " dialog: " << vtrtest::ReadFile(temp_ / "demo.err");
        // Where the manager leaves it: the same place twice in a row.
        std::this_thread::sleep_for(500ms);
        std::optional<Box> before;
        Until([&] {
            before = std::exchange(dialog, Seen(c.title));
            return dialog && dialog == before;
        });
        ASSERT_TRUE(dialog);
        const auto [x, y, width, height] = *dialog;
        EXPECT_TRUE(x >= work[0] && y >= work[1] && x + width <= work[0] + work[2] &&
                    y + height <= work[1] + work[3])
            << c.title << " at " << Text(*dialog) << " off the work area " << Text(work) << " (the game at "
            << Text(game_) << ")";
        ASSERT_TRUE(vtrtest::GivenOnce([&] { Press(c.answer); }, [&] { return !Geometry(c.title); }))
            << c.answer << " did not answer " << c.title;
    }
    CloseTheGame();
}

INSTANTIATE_TEST_SUITE_P(Desktops, DialogPlaces, ::testing::ValuesIn(AllDesktops()), DesktopName);

} // namespace
} // namespace e2e_desktop
