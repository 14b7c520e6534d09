// What a window manager, a task list or a pager asks of the demo's window on their own, under each window
// manager: a window minimized and given back by activation, as a task list or a task switcher gives it, comes
// back exactly where it was, every time.
#include "desktop_fixture.h"

#include <functional>

namespace e2e_desktop {
namespace {

using Box = std::array<int, 4>; // x, y, width, height of the client area on the screen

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

    // Asks the manager about the window as x11_desktop.py does ("minimize", "activate", "switch").
    bool Ask(const char* command, unsigned long window) {
        return vtrtest::Runs({Python, (Scripts / "x11_desktop.py").string(), command, display_.Name(),
                              std::to_string(window)});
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
    // Asked to minimize a window, mutter on a display of its own leaves it as it is.
    if (GetParam() == vtrtest::ManagerKind::Mutter) GTEST_SKIP() << "mutter minimizes no window here";
    const auto was = Launch();
    ASSERT_TRUE(was);
    const auto game = Game();
    ASSERT_TRUE(game);
    const char* const restores[] = {"switch", "activate", "switch"};
    for (const char* restore : restores) {
        SCOPED_TRACE(restore);
        ASSERT_TRUE(Ask("minimize", game->id));
        ASSERT_TRUE(Until([&] { return !Game(); })) << "the window was not minimized";
        ASSERT_TRUE(Ask(restore, game->id));
        ASSERT_TRUE(Until([&] { return Game().has_value(); })) << "the window did not come back";
        // What the window or the manager does once the window shows again has had the time to show.
        std::this_thread::sleep_for(1s);
        const auto back = Game();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->box, *was) << "the window did not come back where it was";
    }
    const auto code = CloseAndWait();
    ASSERT_TRUE(code) << "the run did not end after its window was closed";
    EXPECT_EQ(*code, 0) << vtrtest::ReadFile(temp_ / "demo.err");
}

INSTANTIATE_TEST_SUITE_P(Desktops, ManagerRequests, ::testing::ValuesIn(AllDesktops()), DesktopName);

} // namespace
} // namespace e2e_desktop
