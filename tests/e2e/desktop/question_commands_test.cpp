// The runtime's commands while the game-over question waits, through the display driver, on a bare desktop
// and under each window manager: File > Restart starts the game again at once (its first frame, the game-over
// frame here, asks again); Ctrl+F gives full screen with the frame and the question's box centred on the
// screen, where a click on an answer chooses it; Ctrl+F gives the window back.
#include "demo/game_over_layout.h"
#include "desktop_fixture.h"

#include <cstdint>
#include <functional>

namespace e2e_desktop {
namespace {

using Box = std::array<int, 4>; // x, y, width, height
using Rgb = std::array<std::uint8_t, 3>;

constexpr Box Screen = {0, 0, ScreenWidth, ScreenHeight};
constexpr int FrameWidth = 640, FrameHeight = 480;
constexpr Rgb Grey = {0xC0, 0xC0, 0xC0}, White = {0xFF, 0xFF, 0xFF};
// The game-over frame's background and the title's.
constexpr Rgb GameOverGround = {0x10, 0x10, 0x20}, TitleColour = {0x20, 0x60, 0xC0};

class QuestionCommands : public DesktopTest {
protected:
    // Polls for up to twenty seconds (a busy machine may take a while).
    static bool Until(const std::function<bool()>& done) { return vtrtest::WaitUntil(done, 20s); }
    bool Shows(int x, int y, const Rgb& colour) {
        const auto shot = Shot();
        return shot && shot->Rgb(x, y) == colour;
    }
    bool WaitForColour(int x, int y, const Rgb& colour) {
        return Until([&] { return Shows(x, y, colour); });
    }
    // The box's inside, by its top-left corner on the screen.
    bool BoxShows(int left, int top) { return Shows(left + 3, top + 3, Grey); }

    // Keys pressed together, wherever the keyboard focus is.
    bool Chord(const std::vector<std::string>& keys) {
        std::vector<std::string> command{Python, (Scripts / "x11_desktop.py").string(), "chord",
                                         display_.Name(), "Demo"};
        command.insert(command.end(), keys.begin(), keys.end());
        return vtrtest::Runs(command);
    }
    bool PopupShows() {
        const fs::path out = temp_ / "popups.txt";
        const pid_t pid =
            vtrtest::Spawn({Python, (Scripts / "x11_desktop.py").string(), "popups", display_.Name()},
                           vtrtest::ChildEnvironment({}), out.c_str());
        return pid > 0 && vtrtest::WaitFor(pid, 10s) == 0 && !vtrtest::ReadFile(out).empty();
    }

    // The answers' buttons of the box at that corner: their light top edges, down the box's inner column.
    std::vector<int> Answers(int left, int top) {
        std::vector<int> answers;
        const auto shot = Shot();
        if (!shot) return answers;
        for (int y = top + 2; y < top + 300 && answers.size() < 2; ++y)
            if (shot->Rgb(left + 10, y) == White && shot->Rgb(left + 10, y - 1) != White)
                answers.push_back(y);
        return answers;
    }
};

TEST_P(QuestionCommands, RestartAndFullScreenThroughTheDriverActWhileItWaits) {
    const auto window =
        Launch({"-F", std::string(VTR_BIN_DIR) + "/demo_game_over.vtg", "-D3D8", "-DEBUG"}, "vtrrt");
    ASSERT_TRUE(window);
    const auto [x, y, width, height] = *window;
    const int left = x + QuestionX, top = y + height - FrameHeight + QuestionY;
    ASSERT_TRUE(Until([&] { return BoxShows(left, top); })) << "the question did not show";

    // File > Restart, by the keyboard: the frame starts again, fading in without the box, and asks again.
    // Each key once, what it opens shown before the next.
    ASSERT_TRUE(vtrtest::GivenOnce(
        [&] {
            Chord({"Alt_L", "f"});
        },
        [&] { return PopupShows(); }))
        << "the File menu did not open";
    EXPECT_TRUE(vtrtest::GivenOnce([&] { Chord({"r"}); }, [&] { return !BoxShows(left, top); }))
        << "Restart did not restart the game";
    ASSERT_TRUE(Until([&] { return BoxShows(left, top); })) << "the restarted frame did not ask again";

    // Ctrl+F: the frame centred on the screen, unscaled, the box where it stands in the frame.
    ASSERT_TRUE(vtrtest::GivenOnce(
        [&] {
            Chord({"Control_L", "f"});
        },
        [&] { return Geometry() == Screen; }))
        << "full screen did not cover the screen";
    const int frameLeft = (ScreenWidth - FrameWidth) / 2, frameTop = (ScreenHeight - FrameHeight) / 2;
    const int boxLeft = frameLeft + QuestionX, boxTop = frameTop + QuestionY;
    EXPECT_TRUE(Until([&] { return BoxShows(boxLeft, boxTop); })) << "the box did not show in full screen";
    EXPECT_TRUE(Shows(frameLeft + 4, frameTop + 4, GameOverGround)) << "the frame is not where it belongs";
    EXPECT_TRUE(Shows(frameLeft + FrameWidth - 4, frameTop + FrameHeight - 4, GameOverGround));

    // A click on the second answer, where it shows, chooses it: the title.
    const std::vector<int> answers = Answers(boxLeft, boxTop);
    ASSERT_EQ(answers.size(), 2u) << "two answers";
    EXPECT_TRUE(vtrtest::GivenOnce([&] { Click(boxLeft + 40, answers[1] + 8); },
                                   [&] { return !BoxShows(boxLeft, boxTop); }))
        << "the click chose no answer";
    EXPECT_TRUE(WaitForColour(frameLeft + 320, frameTop + 470, TitleColour)) << "the title did not show";

    EXPECT_TRUE(vtrtest::GivenOnce(
        [&] {
            Chord({"Control_L", "f"});
        },
        [&] { return Geometry() == window; }))
        << "the window did not come back";
    const auto code = CloseAndWait();
    ASSERT_TRUE(code) << "the run did not end after its window was closed once";
    EXPECT_EQ(*code, 0) << vtrtest::ReadFile(temp_ / "demo.err");
    ExpectTheRunLeftNothing();
}

INSTANTIATE_TEST_SUITE_P(Desktops, QuestionCommands, ::testing::ValuesIn(AllDesktops()), DesktopName);

} // namespace
} // namespace e2e_desktop
