/*
 * Adapts the loop's free functions to the ApplicationHost interface: each LoopHost override
 * forwards its arguments, and any result, to the vtrrt function of the same name. LoopHost keeps
 * no state of its own, and LoopApplicationHost hands out a single static instance of it.
 */
#include "loop/application_host.h"

#include "loop/application_state_machine.h"
#include "loop/frame_lifecycle.h"
#include "loop/frame_transitions.h"
#include "loop/game_loop.h"
#include "loop/pause.h"
#include "persist/input_recording.h"

namespace vtrrt {

namespace {

// The members share the names of the functions they reach, so every call names its namespace.
class LoopHost final : public ApplicationHost {
public:
    void Pause() override { vtrrt::PauseApplication(); }
    void Resume() override { vtrrt::ResumeApplication(); }
    bool Paused() override { return vtrrt::ApplicationPaused(); }
    void PauseFrameTimer() override { vtrrt::PauseFrameTimer(); }
    void ResumeFrameTimer() override { vtrrt::ResumeFrameTimer(); }

    // Counts ticks at the top application's clamped frame rate since the frame's start time: 2000
    // ms at 60 gives 120.
    std::int64_t GetElapsedTicks() override { return vtrrt::GetElapsedTicks(); }
    // A clamped rate of 50 or more gives 1 ms and 10 or less gives 50 ms; 25 gives 1000 / 50 = 20
    // ms.
    win32::UINT TimerPeriodFor(std::int32_t frameRate) override { return vtrrt::TimerPeriodFor(frameRate); }
    void WaitForFrameTick() override { vtrrt::WaitForFrameTick(); }
    // Stop mask bit 1 stops after WM_COMMAND, bit 2 after WM_LBUTTONDOWN and bit 4 after
    // WM_LBUTTONUP; a null msg pumps into a local.
    void PumpMessages(win32::MSG* msg, int stopMask) override { vtrrt::PumpMessages(msg, stopMask); }

    // Returns 0 for a null application or one without a library context; the first step then runs
    // the start state.
    int StartApplication(ApplicationRecord* app) override { return vtrrt::StartApplication(app); }
    // A nonzero stopAfterStart returns 1 right after the start state; a return of 0 means the
    // application is to quit.
    int RunApplicationStep(ApplicationRecord* app, int stopAfterStart) override {
        return vtrrt::RunApplicationStep(app, stopAfterStart);
    }
    void EndApplication(ApplicationRecord* app) override { vtrrt::EndApplication(app); }
    void FreeLoadedFrame(ApplicationRecord& app) override { vtrrt::FreeLoadedFrame(app); }

    void EndCurrentFrame() override { vtrrt::EndCurrentFrame(); }
    void InitFrameRunState() override { vtrrt::InitFrameRunState(); }
    int CreateFrameCollisionMask(const FrameRecord& frame) override {
        return vtrrt::CreateFrameCollisionMask(frame);
    }
    void ReadPlayerControls() override { vtrrt::ReadPlayerControls(); }

    int StepFrameTransition() override { return vtrrt::StepFrameTransition(); }
    void EndFrameTransition(ApplicationRecord* app, bool fadeOut) override {
        vtrrt::EndFrameTransition(app, fadeOut);
    }
    bool FrameFadeRunning() override { return vtrrt::FrameFadeRunning(); }
    void DropFrameTransition(FrameRecord& frame) override { vtrrt::DropFrameTransition(frame); }

    std::optional<bool> PlayedKeyState(std::int32_t virtualKey) override {
        return vtrrt::PlayedKeyState(virtualKey);
    }
    bool StartInputPlayback(const win32::WCHAR* fileName) override {
        return vtrrt::StartInputPlayback(fileName);
    }
    void RecordMouseClick(win32::UINT message) override { vtrrt::RecordMouseClick(message); }
    void FreeInputRecorder(FrameRunState& state) override { vtrrt::FreeInputRecorder(state); }
};

} // namespace

ApplicationHost& LoopApplicationHost() {
    // A function-local static is built on the first call, so every caller shares this one object.
    static LoopHost host;
    return host;
}

} // namespace vtrrt
