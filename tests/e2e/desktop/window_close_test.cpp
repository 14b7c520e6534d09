// The demo on a desktop with and without a window manager: its window comes up whole on the screen, and the
// close box ends the run in order, leaving nothing behind.
#include "desktop_fixture.h"

namespace e2e_desktop {
namespace {

class WindowClose : public DesktopTest {};

TEST_P(WindowClose, TheWindowShowsOnTheScreenAndItsCloseBoxEndsTheRunLeavingNothing) {
    const auto box = Launch();
    ASSERT_TRUE(box);
    const auto [x, y, width, height] = *box;
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + width, ScreenWidth);
    EXPECT_LE(y + height, ScreenHeight);
    const auto code = CloseAndWait();
    ASSERT_TRUE(code) << "the run did not end after its window was closed";
    EXPECT_EQ(*code, 0) << vtrtest::ReadFile(temp_ / "demo.err");
    ExpectTheRunLeftNothing();
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowClose, ::testing::ValuesIn(AllDesktops()), DesktopName);

} // namespace
} // namespace e2e_desktop
