// The demo on a desktop with and without a window manager: its window comes up whole on the screen, it and
// its dialogs on the screen's default visual (as every other program's windows, so that every manager draws
// their decorations as it draws theirs), and the close box ends the run in order, leaving nothing behind.
#include "desktop_fixture.h"

#include <cstdint>

namespace e2e_desktop {
namespace {

// The title's background, RGB(0x20, 0x60, 0xC0), shown once its fade has ended.
constexpr std::array<std::uint8_t, 3> TitleColour = {0x20, 0x60, 0xC0};

class WindowClose : public DesktopTest {
protected:
    // "default" when the window of that title is on the screen's default visual, else its own visual's id.
    std::optional<std::string> Visual(const char* title) {
        const fs::path out = temp_ / "visual.txt";
        const pid_t pid =
            vtrtest::Spawn({Python, (Scripts / "x11_desktop.py").string(), "visual", display_.Name(), title},
                           vtrtest::ChildEnvironment({}), out.c_str());
        if (pid <= 0 || vtrtest::WaitFor(pid, 10s) != 0) return std::nullopt;
        std::string visual;
        std::istringstream(vtrtest::ReadFile(out)) >> visual;
        return visual;
    }
};

TEST_P(WindowClose, TheWindowShowsOnTheScreenAndItsCloseBoxEndsTheRunLeavingNothing) {
    const auto box = Launch();
    ASSERT_TRUE(box);
    const auto [x, y, width, height] = *box;
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + width, ScreenWidth);
    EXPECT_LE(y + height, ScreenHeight);
    EXPECT_EQ(Visual("Demo"), "default");
    // Ctrl+A, the demo's About shortcut, once the title's fade (during which the runtime's dialogs are
    // greyed) has ended.
    bool faded = false;
    for (int i = 0; i < 100 && !faded; ++i) {
        const auto shot = Shot();
        faded = shot && shot->Rgb(x + width / 2, y + height - 40) == TitleColour;
        if (!faded) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(faded) << "the title's fade did not end";
    ASSERT_TRUE(vtrtest::GivenOnce(
        [&] {
            vtrtest::Runs({Python, (Scripts / "x11_keys.py").string(), display_.Name(), "Demo", "a"});
        },
        [&] { return Geometry("About").has_value(); }))
        << "one Ctrl+A did not open the About dialog";
    EXPECT_EQ(Visual("About"), "default");
    ASSERT_TRUE(CloseAndWaitGone("About"));
    const auto code = CloseAndWait();
    ASSERT_TRUE(code) << "the run did not end after its window was closed once";
    EXPECT_EQ(*code, 0) << vtrtest::ReadFile(temp_ / "demo.err");
    ExpectTheRunLeftNothing();
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowClose, ::testing::ValuesIn(AllDesktops()), DesktopName);

} // namespace
} // namespace e2e_desktop
