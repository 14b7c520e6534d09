// The layer in a process without a display: a question about the screens answers that there is none, and
// says nothing; the first call that needs SDL's video ends the process at once with one line, status 1, its
// temporary folders removed. Each in a process of its own (a death test's, which runs the test again from its
// start: the folder the test made travels to it in the environment).
#include "win32/kernel.h"
#include "win32/screen.h"
#include "win32/user.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

namespace {

using namespace win32;
namespace fs = std::filesystem;

constexpr const char* DeathTempVariable = "VTR_NO_DISPLAY_DEATH_TEMP";

class NoDisplayDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (const char* made = std::getenv(DeathTempVariable)) {
            temp_ = made;
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "no-display-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        temp_ = pattern;
        setenv(DeathTempVariable, temp_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv(DeathTempVariable);
        fs::remove_all(temp_);
    }
    // In the dying process: neither an X nor a Wayland display named, no runtime folder, no driver asked for,
    // and temporary folders made in the test's.
    void LoseTheDisplay() const {
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"})
            unsetenv(name);
        setenv("TMPDIR", temp_.c_str(), 1);
    }

    fs::path temp_;
};

// 0 when the virtual screen is empty.
[[noreturn]] void AskForTheScreens() {
    RECT screens{1, 2, 3, 4};
    GetVirtualScreenBounds(&screens);
    std::_Exit(screens.left == 0 && screens.top == 0 && screens.right == 0 && screens.bottom == 0 ? 0 : 3);
}

TEST_F(NoDisplayDeathTest, TheScreensAreNoneAndNothingIsSaid) {
    EXPECT_EXIT(
        {
            LoseTheDisplay();
            AskForTheScreens();
        },
        ::testing::ExitedWithCode(0), "^$");
}

TEST_F(NoDisplayDeathTest, TheScreensSizeEndsTheProcessInOneLineWithItsFoldersRemoved) {
    EXPECT_EXIT(
        {
            LoseTheDisplay();
            if (CreateUniqueTempFolder(u"vrt").empty()) std::_Exit(2);
            GetSystemMetrics(SM_CXSCREEN);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(1),
        "^[^\n]*: no display: no video driver started \\(x11: DISPLAY is not set, wayland: WAYLAND_DISPLAY "
        "is not "
        "set[^\n]*\\); the run ends\n$");
    EXPECT_TRUE(fs::is_empty(temp_));
}

} // namespace
