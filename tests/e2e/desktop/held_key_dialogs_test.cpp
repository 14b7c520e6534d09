// A key held across the demo's dialogs on a desktop, with and without a window manager: the dialog takes the
// keyboard's focus from the game and gives it back. Right held in the level since before the paused dialog
// or About opened walks the player on once the dialog is closed, by its key or by a click on its button,
// with no new press; Right pressed inside About and still held as About is closed by a click is About's, and
// the player stands until it is pressed again.
#include "demo/level_layout.h"
#include "demo_level_look.h"
#include "desktop_fixture.h"

#include <functional>

namespace e2e_desktop {
namespace {

using Box = std::array<int, 4>; // x, y, width, height on the screen

// A key held down by x11_key_held.py until Release, or until the holder goes.
class HeldKey {
public:
    // Holds the key in the window of that X id ("-": wherever the keyboard focus is); false when the server
    // did not take it.
    bool Press(const std::string& display, const std::string& window, const char* key, const fs::path& out) {
        pid_ = vtrtest::Spawn({Python, (Scripts / "x11_key_held.py").string(), display, window, key},
                              vtrtest::ChildEnvironment({}), out.c_str());
        return pid_ > 0 && vtrtest::WaitUntil([&] { return vtrtest::ReadFile(out) == "down\n"; }, 10s);
    }
    bool Release() {
        if (pid_ <= 0) return false;
        kill(pid_, SIGTERM);
        const bool released = vtrtest::WaitFor(pid_, 10s) == 0;
        pid_ = -1;
        return released;
    }
    ~HeldKey() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        vtrtest::WaitFor(pid_, 5s);
    }

private:
    pid_t pid_ = -1;
};

// How a row opens its dialog and closes it.
struct HeldKeyCase {
    const char* title;
    const char* shortcut; // with Control
    bool byClick;         // closed by a click on its button (else by Return)
    double buttonY;       // the middle of its button, as a part of the dialog's height down from its top
};

const HeldKeyCase PausedByReturn{"Application paused", "p", false, 0.5};
const HeldKeyCase PausedByClick{"Application paused", "p", true, 0.5};
const HeldKeyCase AboutByClick{"About", "a", true, 97.0 / 112};

// The desktops of the rows: none and two window managers that focus a dialog differently.
std::vector<Desktop> RowDesktops() {
    return {std::nullopt, vtrtest::ManagerKind::Openbox, vtrtest::ManagerKind::IceWM};
}

class HeldKeyAcrossDialogs : public DesktopTest {
protected:
    // Starts the demo at its first level, and waits for the level and its player to show.
    bool StartLevel() {
        const auto box = Launch({"-F", std::string(VTR_BIN_DIR) + "/demo_level.vtg"}, "vtrrt");
        if (!box) return false;
        const std::vector<Shown> games = Windows("Demo");
        if (games.size() != 1) {
            ADD_FAILURE() << games.size() << " windows are named Demo";
            return false;
        }
        game_ = games[0];
        top_ = game_.box[1] + game_.box[3] - PlayHeight;
        if (Until([&] { return ShowsTheLevel(Shot(), game_.box[0], top_) && PlayerShows(); })) return true;
        ADD_FAILURE() << "the level and its player did not show: " << vtrtest::ReadFile(temp_ / "demo.err");
        return false;
    }

    // The middle of the player on the screen, across: where its colour shows in the play area.
    std::optional<int> PlayerX(const vtrtest::Screenshot& shot) const {
        const Rgb player{PlayerColour[0], PlayerColour[1], PlayerColour[2]};
        long sum = 0, count = 0;
        for (int py = top_; py < top_ + PlayHeight; ++py)
            for (int px = game_.box[0]; px < game_.box[0] + PlayWidth; ++px)
                if (shot.Rgb(px, py) == player) {
                    sum += px;
                    ++count;
                }
        if (count == 0) return std::nullopt;
        return static_cast<int>(sum / count);
    }

    // What shows of the player's walk: his middle across, and the scenery along a row no mover crosses, at
    // both sides of the play area, where no dialog lies (it moves once the display follows the player).
    struct Look {
        std::optional<int> player;
        std::vector<std::optional<Rgb>> scenery;
    };
    static constexpr int SceneryRow = 298, SceneryWidth = 160;

    Look LookAtTheWalk() {
        Look look;
        const auto shot = Shot();
        if (!shot) return look;
        look.player = PlayerX(*shot);
        for (int px = 0; px < PlayWidth; ++px)
            if (px < SceneryWidth || px >= PlayWidth - SceneryWidth)
                look.scenery.push_back(shot->Rgb(game_.box[0] + px, top_ + SceneryRow));
        return look;
    }

    // Whether the player walked between two looks: a few pixels right, or, once the display follows him, the
    // scenery moved.
    static bool Walked(const Look& from, const Look& to, int by) {
        return (to.player && from.player && *to.player >= *from.player + by) ||
               (!to.scenery.empty() && !from.scenery.empty() && to.scenery != from.scenery);
    }

    // Waits for the player to walk from where he was.
    bool WalksOn(const Look& from, int by) {
        return vtrtest::WaitUntil([&] { return Walked(from, LookAtTheWalk(), by); }, 15s);
    }

    // Waits for the player to keep walking: he walks on at each of a few looks (he has slid to a stop by the
    // first once Right is let go); a look or two in a row that see him where he was (a busy game that drew
    // no new frame, the player put back at the start after he ran into a walker) are passed over.
    bool KeepsWalking(Look from) {
        constexpr int Walks = 4, Stands = 3;
        int walks = 0, stands = 0;
        vtrtest::WaitUntil(
            [&] {
                Look now = LookAtTheWalk();
                if (!Walked(from, now, 2)) return ++stands == Stands;
                stands = 0;
                from = std::move(now);
                return ++walks == Walks;
            },
            20s);
        return walks == Walks;
    }

    // Waits for the player to stand: many looks in a row see him where he was (once he has slid to a stop,
    // or been put back at the start after he ran into a walker).
    bool Stands() {
        constexpr int Still = 4;
        std::optional<Look> last;
        int still = 0;
        return vtrtest::WaitUntil(
            [&] {
                Look now = LookAtTheWalk();
                still =
                    last && now.player && !Walked(*last, now, 1) && !Walked(now, *last, 1) ? still + 1 : 0;
                last = std::move(now);
                return still == Still;
            },
            20s);
    }

    // The first look that shows the player (a dialog just gone may still hide him).
    std::optional<Look> PlayerShows() {
        std::optional<Look> look;
        Until([&] { return (look = LookAtTheWalk())->player.has_value(); });
        if (!look->player) return std::nullopt;
        return look;
    }

    struct Shown {
        unsigned long id = 0;
        Box box{};
    };

    // The windows of a title that show, as x11_desktop.py lists them.
    std::vector<Shown> Windows(const char* title) {
        const fs::path out = temp_ / "windows.txt";
        const pid_t pid =
            vtrtest::Spawn({Python, (Scripts / "x11_desktop.py").string(), "windows", display_.Name(), title},
                           vtrtest::ChildEnvironment({}), out.c_str());
        std::vector<Shown> found;
        if (pid <= 0 || vtrtest::WaitFor(pid, 10s) != 0) return found;
        std::istringstream lines(vtrtest::ReadFile(out));
        for (Shown w; lines >> w.id >> w.box[0] >> w.box[1] >> w.box[2] >> w.box[3];)
            found.push_back(w);
        return found;
    }

    // The dialog of that title once it shows where it stays (a window manager may still place it).
    std::optional<Shown> SettledDialog(const char* title) {
        std::optional<Shown> last, dialog;
        Until([&] {
            std::optional<Shown> now;
            for (const Shown& w : Windows(title))
                if (w.id != game_.id) now = w;
            if (now && last && now->id == last->id && now->box == last->box) dialog = now;
            last = now;
            return dialog.has_value();
        });
        return dialog;
    }

    bool Gone(const Shown& dialog, const char* title) {
        return Until([&] {
            const std::vector<Shown> left = Windows(title);
            return std::none_of(left.begin(), left.end(), [&](const Shown& w) { return w.id == dialog.id; });
        });
    }

    // Control and a key, pressed once wherever the keyboard focus is.
    bool WithControl(const char* key) {
        return vtrtest::Runs(
            {Python, (Scripts / "x11_desktop.py").string(), "chord", display_.Name(), "-", "Control_L", key});
    }

    // Closes the dialog once, by Return or by a click on its button.
    bool CloseDialog(const HeldKeyCase& c, const Shown& dialog) {
        if (!c.byClick)
            return vtrtest::Runs(
                {Python, (Scripts / "x11_press.py").string(), display_.Name(), "-", "Return"});
        return Click(dialog.box[0] + dialog.box[2] / 2,
                     dialog.box[1] + static_cast<int>(dialog.box[3] * c.buttonY));
    }

    // Polls for up to twenty seconds (a busy machine may take a while).
    static bool Until(const std::function<bool()>& done) { return vtrtest::WaitUntil(done, 20s); }

    std::string Said() { return vtrtest::ReadFile(temp_ / "demo.err"); }

    // Whether the level moves (its balls bounce, its lift rides): two shots a moment apart differ.
    bool LevelMoves() {
        const auto first = Shot();
        std::this_thread::sleep_for(200ms);
        const auto second = Shot();
        if (!ShowsTheLevel(first, game_.box[0], top_) || !ShowsTheLevel(second, game_.box[0], top_))
            return false;
        for (int py = top_; py < top_ + PlayHeight; ++py)
            for (int px = game_.box[0]; px < game_.box[0] + PlayWidth; ++px)
                if (first->Rgb(px, py) != second->Rgb(px, py)) return true;
        return false;
    }

    // Right held in the level until the player walks; the dialog opened by its shortcut, and closed once
    // it shows: the player walks on with Right still held, never pressed again.
    void WalksOnAfter(const HeldKeyCase& c) {
        ASSERT_TRUE(StartLevel());
        const auto start = PlayerShows();
        ASSERT_TRUE(start);
        HeldKey right;
        ASSERT_TRUE(right.Press(display_.Name(), std::to_string(game_.id), "Right", temp_ / "right.txt"));
        ASSERT_TRUE(WalksOn(*start, 6)) << "Right held did not walk the player: " << Said();
        ASSERT_TRUE(WithControl(c.shortcut));
        const auto dialog = SettledDialog(c.title);
        ASSERT_TRUE(dialog) << "Ctrl+" << c.shortcut << " showed no " << c.title << " dialog: " << Said();
        ASSERT_TRUE(CloseDialog(c, *dialog));
        ASSERT_TRUE(Gone(*dialog, c.title)) << "the dialog did not close: " << Said();
        const auto after = PlayerShows();
        ASSERT_TRUE(after) << "the player did not show after the dialog";
        EXPECT_TRUE(KeepsWalking(*after)) << "the player stood after the dialog with Right held";
        // Let go, Right is let go for the game too.
        ASSERT_TRUE(right.Release());
        EXPECT_TRUE(Stands()) << "the player walked on once Right was let go";
        CloseTheGame();
    }

    // Ends the run by the game's close box and checks it ended in order.
    void CloseTheGame() {
        const auto code = CloseAndWait();
        ASSERT_TRUE(code) << "the run did not end after its window was closed once";
        EXPECT_EQ(*code, 0) << Said();
    }

    Shown game_;
    int top_ = 0; // the play area's top on the screen, below the menu bar
};

// Right held since before the dialog opened is the game's once it closes.
TEST_P(HeldKeyAcrossDialogs, HeldThroughThePausedDialogClosedByReturnWalksOn) {
    WalksOnAfter(PausedByReturn);
}

TEST_P(HeldKeyAcrossDialogs, HeldThroughThePausedDialogClosedByAClickWalksOn) {
    WalksOnAfter(PausedByClick);
}

TEST_P(HeldKeyAcrossDialogs, HeldThroughAboutClosedByAClickWalksOn) {
    WalksOnAfter(AboutByClick);
}

// Right pressed inside About and still held as a click closes it is About's: the player stands while the
// level runs on, and walks once Right is pressed again.
TEST_P(HeldKeyAcrossDialogs, PressedInAboutAndHeldAsAClickClosesItIsNotTheGames) {
    ASSERT_TRUE(StartLevel());
    ASSERT_TRUE(vtrtest::Runs({Python, (Scripts / "x11_desktop.py").string(), "chord", display_.Name(),
                               std::to_string(game_.id), "Control_L", "a"}));
    const auto dialog = SettledDialog(AboutByClick.title);
    ASSERT_TRUE(dialog) << "Ctrl+A showed no About dialog: " << Said();
    const auto start = PlayerShows();
    ASSERT_TRUE(start);
    {
        HeldKey right;
        ASSERT_TRUE(right.Press(display_.Name(), "-", "Right", temp_ / "right.txt"));
        ASSERT_TRUE(CloseDialog(AboutByClick, *dialog));
        ASSERT_TRUE(Gone(*dialog, AboutByClick.title)) << "About did not close: " << Said();
        // Looked at while the level moves: a player that took Right would walk off his place at once.
        int looks = 0;
        ASSERT_TRUE(Until([&] {
            if (!LevelMoves()) return false;
            EXPECT_EQ(LookAtTheWalk().player, start->player) << "Right pressed in About walked the player";
            return ++looks == 5;
        })) << "the level did not go on after About";
        ASSERT_TRUE(right.Release());
    }
    HeldKey again;
    ASSERT_TRUE(again.Press(display_.Name(), std::to_string(game_.id), "Right", temp_ / "again.txt"));
    EXPECT_TRUE(WalksOn(*start, 6)) << "Right pressed again did not walk the player";
    ASSERT_TRUE(again.Release());
    CloseTheGame();
}

INSTANTIATE_TEST_SUITE_P(Desktops, HeldKeyAcrossDialogs, ::testing::ValuesIn(RowDesktops()), DesktopName);

} // namespace
} // namespace e2e_desktop
