// A written application run in its windows with a fake clock: keys, clicks, menu commands and close
// requests reach the frame's conditions through the real window procedures, and the frames' timers and
// requests change frames.
#include "core/application_record.h"
#include "core/frame_clock.h"
#include "event_frame.h"
#include "runtime/app/wiring/application_run.h"
#include "runtime/waited_clock.h"
#include "loop/application_state_machine.h"
#include "core/frame_clock.h"
#include "core/application_record.h"

#include "appwriter/frame_writer.h"
#include "win32/window_testing.h"

#include <SDL.h>

using namespace vtrformat;

using namespace eventruns;
using namespace win32;

namespace {

// The two frames are told apart by their background colours: FrameColour reads the pixel at the
// centre of the 320 by 200 frame window and compares it with these.
constexpr COLORREF TitleColour = RGB(0x20, 0x60, 0xC0);
constexpr COLORREF LevelColour = RGB(0x30, 0xA0, 0x40);
// Parameter codes given to ShortParameter: ParamKey carries a key code ('B' or 'P' below),
// ParamShort a plain number such as the button 0 or the command 1010.
constexpr std::int16_t ParamKey = 14;
constexpr std::int16_t ParamShort = 3;

// Frame numbers in this action count from 1 while currentFrameIndex counts from 0:
// JumpToFrameNumber(2) on the title is what StepsTo(1) waits for, and JumpToFrameNumber(1) on the
// level brings the index back to 0.
EventRecordDesc JumpToFrameNumber(std::int32_t n) {
    return Record(TypeStoryboard, 2, {Number(n)});
}

// The title waits for a key, a click, a menu command or a close request; the level goes back to the title
// after two seconds.
appwriter::ApplicationDescription TwoFrames() {
    appwriter::ApplicationDescription d;
    // The window size matches the 320 by 200 both frames are described with below.
    d.header->windowWidth = 320;
    d.header->windowHeight = 200;
    d.header->frameRate = 50;
    EventProgramBuilder title;
    // conditionCounts is indexed by the object type plus 7; each type whose conditions the title's
    // groups use gets its count here, as the level does for its timer.
    title.conditionCounts[TypeKeyboardMouse + 7] = 12;
    title.conditionCounts[TypeSpecial + 7] = 110;
    title.conditionCounts[TypeStoryboard + 7] = 10;
    // Switch 1 gates this key group so that keys pressed in the other tests ('B', 'O', 'P') never
    // leave the title; only the first test and the close test turn it on before pressing space.
    title.AddGroup(Group({Record(TypeKeyboardMouse, -9), Switch(1)}, {Recorder(9), JumpToFrameNumber(2)}));
    // The same key 'B' is checked two ways: condition -1 records 'B' on the loop it is pressed, -2
    // records 'b' on each loop it is down, which the held-key test counts.
    title.AddGroup(
        Group({EveryLoop(Record(TypeKeyboardMouse, -1, {appwriter::ShortParameter(ParamKey, 'B')}))},
              {Recorder('B')}));
    title.AddGroup(
        Group({EveryLoop(Record(TypeKeyboardMouse, -2, {appwriter::ShortParameter(ParamKey, 'B')}))},
              {Recorder('b')}));
    // The button condition records 5 and takes storyboard action 0, which the click test sees move
    // the index from 0 to 1.
    title.AddGroup(Group({Record(TypeKeyboardMouse, -5, {appwriter::ShortParameter(ParamShort, 0)})},
                         {Recorder(5), Record(TypeStoryboard, 0)}));
    // Menu command 1010 taken here records 14; the menu test then sees the application go on in
    // its frame.
    title.AddGroup(
        Group({Record(TypeSpecial, -14, {appwriter::ShortParameter(ParamShort, 1010)})}, {Recorder(14)}));
    // Taking the close request here keeps the title running; the level has no such group, so a
    // close request there ends the application.
    title.AddGroup(Group({Record(TypeSpecial, -21)}, {Recorder(21)}));
    // While switch 2 is on, every loop asks for a pause that the key 'P' ends; the pause test
    // turns the switch off once pauseCount is set.
    title.AddGroup(Group({EveryLoop(Switch(2))},
                         {Record(TypeStoryboard, 17, {appwriter::ShortParameter(ParamKey, 'P')})}));
    // Records 8 once the pause has ended, the only value the pause test expects.
    title.AddGroup(Group({Record(TypeStoryboard, -8)}, {Recorder(8)}));
    EventProgramBuilder level;
    level.conditionCounts[TypeTimer + 7] = 8;
    // The level's only group: after its 2000 ms timer it returns to frame 1, the title.
    level.AddGroup(
        Group({Record(TypeTimer, -1, {appwriter::IntParameter(ParamTime, 2000)})}, {JumpToFrameNumber(1)}));
    appwriter::FrameContents first, second;
    // Each frame's events go in as its builder's chunk payload; otherwise the two frames differ
    // only by colour.
    first.events = title.ChunkPayload();
    second.events = level.ChunkPayload();
    d.frames.push_back(appwriter::DescribeFrame(320, 200, TitleColour, first));
    d.frames.push_back(appwriter::DescribeFrame(320, 200, LevelColour, second));
    return d;
}

class InputRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake clock replaces the frame clock for the whole run; the previous one is kept and
        // put back in TearDown.
        previousClock_ = SetFrameClock(&clock_);
        // Input state, the recorders' log and the switches outlive a test, so each is cleared to
        // keep one test's keys or values out of the next.
        win32::testing::ResetInputState();
        Log().clear();
        std::fill(std::begin(switches), std::end(switches), false);
        bytes_ = appwriter::WriteApplication(TwoFrames());
        // ASSERT_NO_FATAL_FAILURE makes SetUp return if starting the run failed, so the
        // frame-index check only runs on a started application.
        ASSERT_NO_FATAL_FAILURE(wiringtest::StartApplicationRun(bytes_, app_));
        InstallTestRoutines();
        ASSERT_EQ(app_->currentFrameIndex, 0);
    }
    void TearDown() override {
        wiringtest::StopApplicationRun(app_);
        win32::testing::ResetInputState();
        SetFrameClock(previousClock_);
    }
    // One step of the application; the tests treat 1 as still running and 0 as ended, as the close
    // test's loop does.
    int Step() { return RunApplicationStep(app_.get(), 0); }
    // Steps until the frame is `index`; false when it is not within a number of steps.
    bool StepsTo(std::int32_t index, int limit = 20) {
        // Stops as soon as the index matches, and returns false early when a step reports the
        // application ended.
        for (int i = 0; i < limit && app_->currentFrameIndex != index; ++i)
            if (!Step()) return false;
        return app_->currentFrameIndex == index;
    }
    // SDL_PushEvent returns 1 when the event was queued; the ASSERT can only return from Push
    // itself, so the caller goes on after a failure is recorded.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    static SDL_Event Key(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym) {
        // Every event carries the main window's SDL id so it is addressed to that window; the key
        // state follows the event type.
        SDL_Event e{};
        e.type = type;
        e.key.windowID = win32::testing::SdlWindowId(Services().mainWindow);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        return e;
    }
    static SDL_Event Button(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = win32::testing::SdlWindowId(Services().mainWindow);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    // Centre pixel of the frame window, (160, 100) in the 320 by 200 frame.
    COLORREF FrameColour() const { return win32::testing::ReadWindowPixel(Services().frameWindow, 160, 100); }

    // The first test reads this clock's now to measure how long the level stayed.
    runtime_test::WaitedClock clock_;
    FrameClock* previousClock_ = nullptr;
    std::vector<std::uint8_t> bytes_;
    loadertest::LibraryContextScope context_;
    loadertest::RecordPtr app_;
};

TEST_F(InputRun, AKeyPressJumpsToTheLevelWhichGoesBackToTheTitleAfterItsTime) {
    EXPECT_EQ(FrameColour(), TitleColour);
    switches[1] = true;
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE));
    ASSERT_TRUE(StepsTo(1));
    EXPECT_EQ(Values(), std::vector<std::int32_t>{9});
    // One more step after the index changes, so the new frame has been drawn before its pixel is
    // read.
    ASSERT_EQ(Step(), 1);
    EXPECT_EQ(FrameColour(), LevelColour);
    const DWORD entered = clock_.now;
    // 400 steps is only an upper bound; the level's timer must fire between 2000 and 2200 ms after
    // the level was entered.
    ASSERT_TRUE(StepsTo(0, 400));
    EXPECT_GE(clock_.now - entered, 2000u);
    EXPECT_LT(clock_.now - entered, 2200u);
    ASSERT_EQ(Step(), 1);
    EXPECT_EQ(FrameColour(), TitleColour);
}

// A held key is pressed on its first loop and down on every loop, but not while another program's window
// is active.
TEST_F(InputRun, AKeyHeldDownIsPressedOnTheFirstLoopOnlyAndDownWhileTheApplicationIsActive) {
    // Sends a focus change for the main window, as another program's window taking or giving back
    // the focus would.
    const auto focus = [](Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = win32::testing::SdlWindowId(Services().mainWindow);
        e.window.event = event;
        Push(e);
    };
    // Only the key down is pushed; the key stays held through all three phases until the key up at
    // the end.
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b));
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(Step(), 1);
    EXPECT_EQ(LoopsOf('B').size(), 1u);
    const std::vector<std::int64_t> held = LoopsOf('b');
    // At least two loops saw 'b', so consecutive loop numbers show the key was down on every loop
    // without a gap.
    ASSERT_GE(held.size(), 2u);
    for (std::size_t i = 1; i < held.size(); ++i)
        EXPECT_EQ(held[i], held[i - 1] + 1);
    focus(SDL_WINDOWEVENT_FOCUS_LOST);
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(Step(), 1);
    const std::size_t inactive = LoopsOf('b').size();
    // The loop that handles the focus loss may still record 'b', hence the allowance of one.
    EXPECT_LE(inactive, held.size() + 1) << "only the loop that took the focus away may still see it down";
    focus(SDL_WINDOWEVENT_FOCUS_GAINED);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Step(), 1);
    EXPECT_GT(LoopsOf('b').size(), inactive);
    // Back in the application the held key is pressed again: the test did not see it down meanwhile.
    EXPECT_EQ(LoopsOf('B').size(), 2u);
    Push(Key(SDL_KEYUP, SDL_SCANCODE_B, SDLK_b));
    ASSERT_EQ(Step(), 1);
}

TEST_F(InputRun, APauseUntilAKeyEndsWithThatKeyOnly) {
    // The switch is turned off as soon as the pause has started, before 'P' is pressed, so the
    // pause action does not run again.
    switches[2] = true;
    for (int i = 0; i < 10 && !CurrentRunState()->pauseCount; ++i)
        ASSERT_EQ(Step(), 1);
    switches[2] = false;
    ASSERT_NE(CurrentRunState()->pauseCount, 0);
    const std::int64_t loops = CurrentRunState()->loopCount;
    // A key other than 'P' is pushed down and up; three steps later the frame must still be paused
    // with its loop count unchanged.
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_O, SDLK_o));
    Push(Key(SDL_KEYUP, SDL_SCANCODE_O, SDLK_o));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Step(), 1);
    EXPECT_NE(CurrentRunState()->pauseCount, 0);
    EXPECT_EQ(CurrentRunState()->loopCount, loops) << "a paused frame does not loop";
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_P, SDLK_p));
    // Steps until the loop count moves, which happens only once the pause is over.
    for (int i = 0; i < 10 && CurrentRunState()->loopCount == loops; ++i)
        ASSERT_EQ(Step(), 1);
    EXPECT_EQ(CurrentRunState()->pauseCount, 0);
    EXPECT_EQ(Values(), std::vector<std::int32_t>{8});
    EXPECT_GT(CurrentRunState()->loopCount, loops);
}

TEST_F(InputRun, AClickInTheFrameWindowGoesToTheNextFrame) {
    // A left click at (100, 100), inside the 320 by 200 frame.
    Push(Button(SDL_MOUSEBUTTONDOWN, 100, 100));
    Push(Button(SDL_MOUSEBUTTONUP, 100, 100));
    ASSERT_TRUE(StepsTo(1));
    EXPECT_EQ(Values(), std::vector<std::int32_t>{5});
}

TEST_F(InputRun, AMenuCommandTakenByAnEventSkipsItsOwnHandling) {
    // One step first so the title's events have run before the message arrives.
    ASSERT_EQ(Step(), 1);
    // Restart, taken by the events: the application goes on in its frame.
    SendMessageW(Services().mainWindow, WM_COMMAND, 1010, 0);
    EXPECT_EQ(Values(), std::vector<std::int32_t>{14});
    EXPECT_EQ(CurrentRunState()->exitCode, ExitNone);
    // Samples on and off, which no event takes, does what the runtime does with it.
    const std::uint16_t flags = Services().flags;
    // Command 1020 is sent twice: the first send changes the flags, the second toggles them once
    // more.
    SendMessageW(Services().mainWindow, WM_COMMAND, 1020, 0);
    EXPECT_NE(Services().flags, flags);
    SendMessageW(Services().mainWindow, WM_COMMAND, 1020, 0);
}

TEST_F(InputRun, ACloseRequestTakenByAnEventKeepsTheApplicationRunning) {
    // The close request goes straight to the window procedure; the steps let the title's events
    // see it.
    SendMessageW(Services().mainWindow, WM_CLOSE, 0, 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Step(), 1);
    EXPECT_EQ(Values(), std::vector<std::int32_t>{21});
    // The level takes no close request: there it ends the application.
    switches[1] = true;
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE));
    ASSERT_TRUE(StepsTo(1));
    SendMessageW(Services().mainWindow, WM_CLOSE, 0, 0);
    // Step returns 0 once the application has ended; fewer than 10 steps together with StateQuit
    // show the close request ended it.
    int steps = 0;
    while (steps < 10 && Step())
        ++steps;
    EXPECT_LT(steps, 10);
    EXPECT_EQ(app_->runState, StateQuit);
}

} // namespace
