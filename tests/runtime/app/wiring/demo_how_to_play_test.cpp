// The demo's How to play read in full screen, drawn by the library and through the display driver alike,
// shown before full screen or in it: its scroll bar shows beside the text, over the frame's picture, and the
// paging keys, the wheel and a click on the bar's lower arrow scroll the text; back in the window, the bar is
// there again.
#include "application_run.h"
#include "core/application_record.h"
#include "core/frame_clock.h"
#include "core/frame_run_state.h"
#include "core/runtime_services.h"
#include "demo/demo_menu.h"
#include "demo/frame_flow.h"
#include "demo/how_to_play_layout.h"
#include "given_commands.h"
#include "objects/transition_modules.h"
#include "richtext/rich_text_object.h"
#include "runtime/waited_clock.h"
#include "shell/application_menu.h"
#include "shell/full_screen.h"
#include "startup/display_mode.h"
#include "support/driver_device.h"

#include "win32/window_testing.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

namespace {

using namespace vtrrt;
using namespace win32;
using wiringtest::Drawn;

std::vector<std::uint8_t> DemoData() {
    std::ifstream in(VTR_DEMO_DATA, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether How to play is shown before full screen comes, or in it (its frame then starts there).
enum class Shown { ThenFullScreen, InFullScreen };

class HowToPlayInFullScreen : public ::testing::TestWithParam<std::tuple<Drawn, Shown>> {
protected:
    void SetUp() override {
        win32::testing::ResetInputState();
        const bool driver = std::get<Drawn>(GetParam()) == Drawn::ThroughTheDriver;
        if (driver) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        wiringtest::DrawThroughTheDriver(driver);
        // The clock is swapped before the run starts, so every step the run takes uses the waited
        // clock; TearDown puts the previous one back.
        previousClock_ = SetFrameClock(&clock_);
        bytes_ = DemoData();
        ASSERT_FALSE(bytes_.empty());
        ASSERT_NO_FATAL_FAILURE(wiringtest::StartApplicationRun(bytes_, app_));
        if (driver) {
            VTR_NEEDS_3D_DEVICE((Services().displayFlags & DisplayDriverFlag) != 0);
        }
        // Steps until the first frame is running and has a run state; a step that ends the run, or
        // 5000 steps without this, fails the set-up.
        ASSERT_TRUE(StepsUntil([this] { return app_->runState == StateRunFrame && CurrentRunState(); }));
        // With ThenFullScreen, How to play is shown in the window and full screen comes
        // afterwards; with InFullScreen, full screen comes first, so How to play's frame starts
        // there.
        const bool first = std::get<Shown>(GetParam()) == Shown::ThenFullScreen;
        if (first) {
            ASSERT_NO_FATAL_FAILURE(ShowHowToPlay());
        }
        ASSERT_NO_FATAL_FAILURE(SwitchFullScreen(true));
        if (!first) {
            ASSERT_NO_FATAL_FAILURE(ShowHowToPlay());
        }
        // Three loops let the frame draw before its first object is read as the rich text; the
        // assertion after it fails if that object has no rich text or no document.
        Loops(3);
        text_ = RichTextOf(CurrentRunState()->objects[0].object);
        ASSERT_TRUE(text_ && text_->document);
    }
    void TearDown() override {
        // Returns to the window before the run stops if the test ended in full screen, then resets
        // the drawing path and the input state that SetUp changed.
        if (Services().fullScreen) SwitchToWindow();
        wiringtest::StopApplicationRun(app_);
        FreeTransitionModules();
        SetFrameClock(previousClock_);
        wiringtest::DrawThroughTheDriver(false);
        win32::testing::ResetInputState();
    }
    // One step of the application on the waited clock; StepsUntil counts any result other than 1
    // as the run having ended.
    int Step() { return runtime_test::StepApplication(app_.get(), clock_); }
    // As Help > How to play and Options > Full screen give them.
    void ShowHowToPlay() {
        PostMessageW(Services().mainWindow, WM_COMMAND, HowToPlayCommand, 0);
        ASSERT_TRUE(StepsUntil([this] {
            return app_->currentFrameIndex == HowToPlayFrame - 1 && app_->runState == StateRunFrame;
        })) << "How to play did not show";
    }
    void SwitchFullScreen(bool on) {
        // The same command switches both ways, so the wait is for fullScreen to match `on`, not
        // merely to change.
        PostMessageW(Services().mainWindow, WM_COMMAND, CommandFullScreen, 0);
        ASSERT_TRUE(StepsUntil([on] { return (Services().fullScreen != 0) == on; }))
            << (on ? "full screen did not come" : "full screen did not end");
    }
    // Steps at most 5000 times, and stops early with false if a step ends the run; done() is asked
    // once more at the end, so reaching the cap still passes if the condition just came true.
    template <typename Done> bool StepsUntil(Done done) {
        for (int i = 0; i < 5000 && !done(); ++i)
            if (Step() != 1) return false;
        return done();
    }
    // The target counts from the current loopCount, so Loops(2) means two more loops, whatever
    // count the frame has already reached.
    void Loops(int n) {
        const std::int64_t target = CurrentRunState()->loopCount + n;
        ASSERT_TRUE(StepsUntil([&] { return CurrentRunState()->loopCount >= target; }));
    }
    std::int32_t ScrollY() const { return text_->document->scrollY; }
    // The text's height on the screen, and how far it scrolls.
    std::int32_t Page() const { return text_->document->view.bottom - text_->document->view.top; }
    // The largest scrollY: the document's height less the visible height. For example, an extent
    // of 900 with a view of 300 gives 600, and Page Down then scrolls by min(300, 600) = 300.
    std::int32_t Range() const { return text_->document->Page().extent.bottom - Page(); }

    // The frame, unscaled, centred in the main window's client area; the bar along the object's right edge.
    static RECT Bar() {
        RECT client{};
        GetClientRect(Services().mainWindow, &client);
        const int left = (client.right - 640) / 2, top = (client.bottom - 480) / 2;
        const int right = left + InstructionsLeft + InstructionsWidth;
        return RECT{right - GetSystemMetrics(SM_CXVSCROLL), top + InstructionsTop, right,
                    top + InstructionsTop + InstructionsHeight};
    }
    static COLORREF Seen(int x, int y) {
        return win32::testing::ReadWindowPixel(Services().mainWindow, x, y);
    }

    // Fails the test if SDL did not queue the event.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    static Uint32 MainWindowId() { return win32::testing::SdlWindowId(Services().mainWindow); }
    // Sends a press and a release, then waits two loops so the runtime handles both before the
    // scroll position is read.
    void Key(SDL_Scancode scancode, SDL_Keycode sym) {
        for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = MainWindowId();
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = scancode;
            e.key.keysym.sym = sym;
            Push(e);
        }
        Loops(2);
    }
    // Moves the pointer to the point first, so the click or wheel that follows lands where the
    // pointer is.
    void PointerTo(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = MainWindowId();
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
    }
    void Click(int x, int y) {
        PointerTo(x, y);
        for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = MainWindowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
            Push(e);
        }
        Loops(2);
    }
    void WheelDown(int x, int y) {
        PointerTo(x, y);
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = MainWindowId();
        // A wheel y of -1 with the normal direction is a turn towards the user, which scrolls the
        // text down.
        e.wheel.y = -1;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        e.wheel.mouseX = x;
        e.wheel.mouseY = y;
        Push(e);
        Loops(2);
    }

    // The bar as a scroll bar looks with its thumb at the top or at the bottom: raised arrow buttons with
    // their glyphs at the ends, and its track bare below the thumb or above it.
    void ExpectTheBar(bool thumbAtTheTop) {
        const RECT bar = Bar();
        const int width = bar.right - bar.left, length = bar.bottom - bar.top;
        const int arrow = std::min(width, length / 2), middle = bar.left + width / 2;
        const auto expect = [&](int x, int y, int colour, const char* what) {
            EXPECT_EQ(Seen(x, y), GetSysColor(colour)) << what << " at " << x << "," << y;
        };
        expect(bar.left + 2, bar.top + 2, COLOR_BTNFACE, "the upper arrow's face");
        expect(middle, bar.top + arrow / 2, COLOR_BTNTEXT, "the upper arrow's glyph");
        if (thumbAtTheTop)
            expect(middle, bar.bottom - arrow - 1, COLOR_SCROLLBAR, "the track above the lower arrow");
        else
            expect(middle, bar.top + arrow, COLOR_SCROLLBAR, "the track below the upper arrow");
        expect(bar.left + 2, bar.bottom - arrow + 2, COLOR_BTNFACE, "the lower arrow's face");
        expect(middle, bar.bottom - (arrow + 1) / 2, COLOR_BTNTEXT, "the lower arrow's glyph");
    }

    wiringtest::BuiltModulesFolder modules_;
    runtime_test::FakeWindowClock windowClock_;
    runtime_test::WaitedClock clock_;
    FrameClock* previousClock_ = nullptr;
    std::vector<std::uint8_t> bytes_;
    loadertest::RecordPtr app_;
    // Points into the current run's first object; it is read only while the run started in SetUp
    // lasts.
    RichTextPart* text_ = nullptr;
};

TEST_P(HowToPlayInFullScreen, ShowsItsBarAndScrollsByTheKeysTheWheelAndTheBar) {
    // Scrolling can only be checked if the document is taller than its view.
    ASSERT_GT(Range(), 0) << "the text fits: nothing to scroll";
    const RECT bar = Bar();
    const COLORREF paper = InstructionsBackground;
    // A point near the object's left edge, below the bar's top: the frame's background colour must
    // show there, not black or a frame-window covering.
    EXPECT_EQ(Seen(bar.left - InstructionsWidth + 20, bar.top + 3), paper) << "the frame's picture shows";
    ExpectTheBar(true);

    Key(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN);
    // min() keeps the check right when the whole range is less than a page.
    EXPECT_EQ(ScrollY(), std::min(Page(), Range())) << "Page Down";
    Key(SDL_SCANCODE_END, SDLK_END);
    EXPECT_EQ(ScrollY(), Range()) << "End";
    ExpectTheBar(false);
    Key(SDL_SCANCODE_HOME, SDLK_HOME);
    EXPECT_EQ(ScrollY(), 0) << "Home";

    // Half the text's width to the left of the bar's middle, so the wheel turns over the text
    // rather than over the bar.
    WheelDown((bar.left + bar.right) / 2 - InstructionsWidth / 2, (bar.top + bar.bottom) / 2);
    const std::int32_t wheeled = ScrollY();
    EXPECT_GT(wheeled, 0) << "the wheel over the text";

    const int arrow = std::min<int>(bar.right - bar.left, (bar.bottom - bar.top) / 2);
    // The middle of the lower arrow, found with the same arrow length that ExpectTheBar uses.
    Click((bar.left + bar.right) / 2, bar.bottom - arrow / 2);
    EXPECT_GT(ScrollY(), wheeled) << "a click on the lower arrow";

    ASSERT_NO_FATAL_FAILURE(SwitchFullScreen(false));
    Loops(3);
    // Home puts the thumb back at the top, so the bar seen in the window can be checked against
    // the same picture as at the start.
    Key(SDL_SCANCODE_HOME, SDLK_HOME);
    EXPECT_EQ(ScrollY(), 0) << "Home in the window";
    SCOPED_TRACE("in the window");
    ExpectTheBar(true);
}

// Four runs, covering both drawing paths and both orders; the name lambda joins them, for example
// ByTheLibraryShownInFullScreen.
INSTANTIATE_TEST_SUITE_P(Runs, HowToPlayInFullScreen,
                         ::testing::Combine(::testing::Values(Drawn::ByTheLibrary, Drawn::ThroughTheDriver),
                                            ::testing::Values(Shown::ThenFullScreen, Shown::InFullScreen)),
                         [](const auto& info) {
                             return std::string(std::get<Drawn>(info.param) == Drawn::ByTheLibrary
                                                    ? "ByTheLibrary"
                                                    : "ThroughTheDriver") +
                                    (std::get<Shown>(info.param) == Shown::ThenFullScreen
                                         ? "ShownThenFullScreen"
                                         : "ShownInFullScreen");
                         });

} // namespace
