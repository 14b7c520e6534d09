/*
 * Tests pausing and resuming a running frame. The cases cover nested pause counts, the clock
 * correction on resume, and the pointer and mouse capture that a pause gives back and a resume
 * takes again. The StateMachine fixture starts an application and steps it on a fake clock,
 * clock_.now. These tests also change the real process pointer count and mouse capture, which
 * TearDown puts back.
 */
#include "loop/pause.h"
#include "shell/extension_services.h"

#include "runtime/loop/state_machine/state_machine_fixture.h"
#include "shell/mouse_capture.h"

#include "support/window_class.h"
#include "win32/user.h"

#include <gtest/gtest.h>

namespace {

using namespace vtrrt;
using namespace statemachinetest;

// The layer's pointer display count, read without changing it.
int PointerCount() {
    // ShowCursor returns the count after its change, so one step up and one down leave it as it
    // was, and count - 1 is the value before.
    const int count = win32::ShowCursor(win32::TRUE);
    win32::ShowCursor(win32::FALSE);
    return count - 1;
}

class Pause : public StateMachine {
protected:
    void SetUp() override {
        StateMachine::SetUp();
        pointerBefore_ = PointerCount();
    }
    void TearDown() override {
        // The layer's pointer count and capture belong to the whole process.
        while (PointerCount() < pointerBefore_)
            win32::ShowCursor(win32::TRUE);
        while (PointerCount() > pointerBefore_)
            win32::ShowCursor(win32::FALSE);
        win32::ReleaseCapture();
        if (window_) win32::DestroyWindow(window_);
        StateMachine::TearDown();
    }
    // A running frame whose objects move with the mouse, in a window of its own.
    FrameRunState* StartWithMousePlayers() {
        Start(AppShape(1, 50));
        EXPECT_EQ(Step(), 1);
        test_support::RegisterWindowClass(u"PauseFrameProbe", win32::DefWindowProcW);
        // A small popup window of the test's own, to receive mouse capture.
        window_ = win32::CreateWindowExW(0, u"PauseFrameProbe", u"", win32::WS_POPUP, 0, 0, 64, 64, nullptr,
                                         nullptr, nullptr, nullptr);
        FrameRunState* s = Run();
        // The frame's window, one mouse player and the centre the pointer is put at on resume.
        s->frameWindow = window_;
        s->mousePlayers = 1;
        s->cursorCentreX = 32;
        s->cursorCentreY = 40;
        return s;
    }

    int pointerBefore_ = 0;
    win32::HWND window_ = nullptr;
};

TEST_F(Pause, NestsAndOnlyTheOutermostResumeMovesTheClock) {
    Start(AppShape(1, 50));
    ASSERT_EQ(Step(), 1);
    FrameRunState* s = Run();
    // Extensions pause and resume through their run routines.
    const auto pause = ExtensionServices()->run->pause;
    const auto resume = ExtensionServices()->run->resume;
    ASSERT_NE(pause, nullptr);
    ASSERT_NE(resume, nullptr);

    const win32::DWORD base = s->clockBase;
    EXPECT_EQ(pause(nullptr, nullptr, nullptr), 0);
    PauseApplication();
    EXPECT_EQ(s->pauseCount, 2);
    clock_.now += 1000;
    EXPECT_EQ(resume(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(s->pauseCount, 1);
    EXPECT_EQ(s->clockBase, base) << "an inner resume leaves the clock";
    ResumeApplication();
    EXPECT_EQ(s->pauseCount, 0);
    // Only the outermost resume adds the 1000 the clock moved while paused to clockBase.
    EXPECT_EQ(s->clockBase, base + 1000);
    // A resume with nothing paused leaves the count at 0 and the clock alone.
    ResumeApplication();
    EXPECT_EQ(s->pauseCount, 0);
    EXPECT_EQ(s->clockBase, base + 1000);
}

TEST_F(Pause, AFiveSecondPauseCausesNoCatchUp) {
    Start(AppShape(1, 50, 0x8)); // machine-independent speed: owed loops would be caught up
    ASSERT_EQ(Step(), 1);
    ASSERT_EQ(Step(), 1);
    FrameRunState* s = Run();
    const std::int64_t loops = s->loopCount;
    const std::int64_t frameClock = s->frameClock;
    PauseApplication();
    clock_.now += 5000;
    ResumeApplication();
    // Steps until one loop has run, at most three times.
    for (int i = 0; i < 3 && s->loopCount == loops; ++i)
        ASSERT_EQ(Step(), 1);
    // Exactly one loop and none owed: the 5000 spent paused did not turn into loops to catch up.
    EXPECT_EQ(s->loopCount, loops + 1);
    EXPECT_EQ(s->loopsToRun, 0);
    EXPECT_LT(s->frameClock - frameClock, 40) << "the paused time does not count";
}

TEST_F(Pause, MousePlayersGetThePointerAndTheMouseBackOnResume) {
    FrameRunState* s = StartWithMousePlayers();
    win32::SetCursorPos(7, 9);
    // Capturing hides the pointer one step, to -1.
    CaptureMouse();
    EXPECT_EQ(win32::GetCapture(), window_);
    EXPECT_EQ(PointerCount(), -1);
    EXPECT_EQ(s->pointerShowCount, -1);

    win32::SetCursorPos(20, 20);
    // Pausing releases capture, shows the pointer and moves it back to (7, 9), where it was at
    // capture, not the (20, 20) it moved to.
    PauseApplication();
    EXPECT_GE(PointerCount(), 0);
    EXPECT_EQ(win32::GetCapture(), nullptr);
    win32::POINT p{};
    win32::GetCursorPos(&p);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 9);
    EXPECT_EQ(s->pointerShowCount, -1) << "the count before the pause is kept";

    // Resuming captures again, hides the pointer and puts it at the centre (32, 40), keeping (7,
    // 9) saved.
    ResumeApplication();
    EXPECT_EQ(win32::GetCapture(), window_);
    EXPECT_LT(PointerCount(), 0);
    win32::GetCursorPos(&p);
    EXPECT_EQ(p.x, 32);
    EXPECT_EQ(p.y, 40);
    EXPECT_EQ(s->savedPointer.x, 7);

    ReleaseMouse();
    // Release shows the pointer again at 0 and frees capture.
    EXPECT_EQ(PointerCount(), 0);
    EXPECT_EQ(win32::GetCapture(), nullptr);
}

TEST_F(Pause, WithoutMousePlayersAHiddenPointerShowsWhilePaused) {
    Start(AppShape(1, 50));
    ASSERT_EQ(Step(), 1);
    HidePointer();
    // pointerShowCount follows the real count.
    EXPECT_EQ(Run()->pointerShowCount, PointerCount());
    ASSERT_LT(PointerCount(), 0);
    PauseApplication();
    EXPECT_GE(PointerCount(), 0);
    ResumeApplication();
    EXPECT_LT(PointerCount(), 0);
    // ShowPointer returns the count after showing.
    EXPECT_GE(ShowPointer(), 0);
    EXPECT_EQ(Run()->pointerShowCount, PointerCount());
}

TEST_F(Pause, CursorCountsAreBroughtToExactValues) {
    Start(AppShape(1, 50));
    ASSERT_EQ(Step(), 1);
    for (int target : {-3, 2, -1, 0}) {
        // From any count, up or down, SetCursorCount reaches the target exactly and records it.
        SetCursorCount(target);
        EXPECT_EQ(PointerCount(), target);
        EXPECT_EQ(Run()->pointerShowCount, target);
    }
    // Without mouse players the frame neither captures nor releases the mouse.
    CaptureMouse();
    EXPECT_EQ(PointerCount(), 0);
    EXPECT_EQ(win32::GetCapture(), nullptr);
}

} // namespace
