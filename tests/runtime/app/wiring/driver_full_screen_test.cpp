// Full screen through the display driver shows the frame in the main window and keeps the frame window
// hidden, whatever shows windows meanwhile: a frame's start, and a program waited for with the windows hidden
// while it runs. A frame window shown there would stand over the driver's picture.
#include "application_run.h"
#include "appwriter/frame_writer.h"
#include "builtin/special_services.h"
#include "core/runtime_services.h"
#include "given_commands.h"
#include "shell/full_screen.h"
#include "startup/display_mode.h"
#include "support/driver_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

namespace {

using namespace vtrrt;
using namespace win32;

// The two frames differ only in the value passed as DescribeFrame's third argument; the second
// gives NextFrameStarts a frame to move to.
appwriter::ApplicationDescription TwoFrames() {
    appwriter::ApplicationDescription d;
    d.header->windowWidth = 320;
    d.header->windowHeight = 200;
    d.frames.push_back(appwriter::DescribeFrame(320, 200, 0x10, {}));
    d.frames.push_back(appwriter::DescribeFrame(320, 200, 0x20, {}));
    return d;
}

// `name` names the test instance and prints the parameter; `happen` is what shows windows while
// the run is in full screen.
struct ShowingCase {
    const char* name;
    std::function<void(loadertest::RecordPtr&)> happen;
};

void PrintTo(const ShowingCase& c, std::ostream* out) {
    *out << c.name;
}

// Asks the running frame to end towards the next one, then steps at most 20 times until frame 1 is
// running.
void NextFrameStarts(loadertest::RecordPtr& app) {
    CurrentRunState()->exitCode = ExitNextFrame;
    for (int i = 0; i < 20 && !(app->currentFrameIndex == 1 && app->runState == StateRunFrame); ++i)
        ASSERT_EQ(RunApplicationStep(app.get(), 0), 1);
    ASSERT_EQ(app->currentFrameIndex, 1);
}

void AProgramIsWaitedForHidden(loadertest::RecordPtr&) {
    constexpr std::uint16_t Wait = 0x1, HideWhileWaiting = 0x2;
    // Runs the program "true", waited for, with the windows hidden while it runs.
    ExecuteProgram(Wait | HideWhileWaiting, u"true", u"");
}

class FrameWindowInDriverFullScreen : public wiringtest::WrittenRunTest,
                                      public ::testing::WithParamInterface<ShowingCase> {
protected:
    void SetUp() override {
        // The value is set only if the variable is not already set, since the last argument is 0.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        wiringtest::DrawThroughTheDriver(true);
        ASSERT_NO_FATAL_FAILURE(StartRun(TwoFrames()));
        VTR_NEEDS_3D_DEVICE((Services().displayFlags & DisplayDriverFlag) != 0);
        ASSERT_EQ(app_->runState, StateRunFrame);
    }
    void TearDown() override {
        if (Services().fullScreen) SwitchToWindow();
        wiringtest::WrittenRunTest::TearDown();
        wiringtest::DrawThroughTheDriver(false);
    }
    // Reads the window's own WS_VISIBLE style bit; it does not tell whether the window is actually
    // seen on screen.
    static bool Shown(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }
};

TEST_P(FrameWindowInDriverFullScreen, StaysHiddenUntilTheWindowComesBack) {
    SwitchToFullScreen(0);
    ASSERT_TRUE(Services().fullScreen);
    const HWND main = Services().mainWindow;
    // The frame window must already be hidden when full screen comes, before the case does
    // anything.
    ASSERT_FALSE(Shown(Services().frameWindow)) << "hidden as full screen came";
    ASSERT_NO_FATAL_FAILURE(GetParam().happen(app_));
    EXPECT_TRUE(Shown(main));
    EXPECT_FALSE(Shown(Services().frameWindow));
    SwitchToWindow();
    EXPECT_TRUE(Shown(main));
    // Back in the window, the frame window comes back with the main window.
    EXPECT_TRUE(Shown(Services().frameWindow)) << "shown again in the window";
}

INSTANTIATE_TEST_SUITE_P(Showings, FrameWindowInDriverFullScreen,
                         ::testing::Values(ShowingCase{"AFramesStart", NextFrameStarts},
                                           ShowingCase{"AProgramWaitedForHidden", AProgramIsWaitedForHidden}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
