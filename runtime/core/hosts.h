// What a layer asks of the layers above it, by name: the running application (ApplicationHost, which the loop
// implements), its windows (WindowHost, the shell's) and the translator (TranslatorHost, the translator's),
// and the few single calls up that belong to none of them (the up:: pointers below). app/wiring.cpp installs
// every one of them before anything runs and checks that none is left unset, so that a lower layer calls
// through them and never includes a higher layer's header.
#pragma once

#include "core/frame_run_state.h"
#include "plugin/run_object.h"

#include "win32/types.h"
#include "win32/user.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class CEffectEx;
namespace extension {
struct RuntimeServices;
}

namespace vtrrt {

struct ApplicationRecord;
struct FrameEvents;
struct ObjectInfo;

// What the running application provides to the layers below the loop: its pauses, its clock, its message
// pump, starting, stepping and ending an application (a sub-application too), ending its frame, its frame
// transitions, and its input recording and playback.
class ApplicationHost {
public:
    // Pauses nest; only the outermost pause and its resume stop and restart the frame's clocks.
    virtual void Pause() = 0;
    // Nothing when the frame is not paused.
    virtual void Resume() = 0;
    virtual bool Paused() = 0;
    // One level of pause for the modal loops of menus, scroll bars and window moves.
    virtual void PauseFrameTimer() = 0;
    virtual void ResumeFrameTimer() = 0;

    virtual std::int64_t GetElapsedTicks() = 0;
    // The timer period the loop asks for at a frame rate.
    virtual win32::UINT TimerPeriodFor(std::int32_t frameRate) = 0;
    // Waits until the next loop of the running frame is due.
    virtual void WaitForFrameTick() = 0;
    // Dispatches waiting messages; `stopMask` names the messages after which it returns.
    virtual void PumpMessages(win32::MSG* msg, int stopMask) = 0;

    virtual int StartApplication(ApplicationRecord* app) = 0;
    // One step of the application's state machine; 0 once it has ended.
    virtual int RunApplicationStep(ApplicationRecord* app, int stopAfterStart) = 0;
    virtual void EndApplication(ApplicationRecord* app) = 0;
    virtual void FreeLoadedFrame(ApplicationRecord& app) = 0;

    virtual void EndCurrentFrame() = 0;
    // The frame's run state started again (after a saved position is applied).
    virtual void InitFrameRunState() = 0;
    virtual int CreateFrameCollisionMask(const FrameRecord& frame) = 0;
    virtual void ReadPlayerControls() = 0;

    // Frame fades: a step of the running one (0 once done), its end, whether one runs, and the transition of
    // a frame that is freed.
    virtual int StepFrameTransition() = 0;
    virtual void EndFrameTransition(ApplicationRecord* app, bool fadeOut) = 0;
    virtual bool FrameFadeRunning() = 0;
    virtual void DropFrameTransition(FrameRecord& frame) = 0;

    // The key state a playing recording gives, or nothing when none plays.
    virtual std::optional<bool> PlayedKeyState(std::int32_t virtualKey) = 0;
    virtual bool StartInputPlayback(const win32::WCHAR* fileName) = 0;
    virtual void RecordMouseClick(win32::UINT message) = 0;
    virtual void FreeInputRecorder(FrameRunState& state) = 0;

protected:
    ~ApplicationHost() = default;
};

// What the application's windows provide to the layers below the shell: the menu bar, full screen, the
// docked sub-application windows, the frame's surfaces and effect in display-driver modes, the frame window's
// message hooks, and the services and embedded files handed to extensions.
class WindowHost {
public:
    virtual win32::HMENU CurrentMenuHandle() = 0;
    // The events enable or grey an item of the application's menu.
    virtual void SetMenuCommandEnabled(win32::UINT id, bool enabled) = 0;
    virtual void ShowMenuBar() = 0;
    virtual void HideMenuBar() = 0;
    virtual void SwitchToFullScreen(int setDisplayMode) = 0;
    virtual void SwitchToWindow() = 0;
    virtual void LayoutDockedSubApps() = 0;

    // Copies the screen behind the window into the frame's background.
    virtual void CaptureScreenBehindWindow() = 0;
    virtual void ClearFrameSurfaces(int clear) = 0;
    virtual void PresentFrameSurface() = 0;
    // The frame's effect object, made when first asked for; released with the frame.
    virtual CEffectEx* GetFrameEffect(FrameRecord& frame) = 0;
    virtual void ReleaseFrameEffect(FrameRecord& frame) = 0;

    virtual void BuildWindowHookList(FrameRunState& state) = 0;
    virtual bool AppendWindowHook(FrameRunState& state, WindowHookRoutine routine, std::int32_t priority) = 0;

    virtual extension::RuntimeServices* ExtensionServices() = 0;
    virtual int GetEmbeddedFilePath(const win32::WCHAR* name, win32::WCHAR* out, std::size_t capacity) = 0;
    virtual void ReleaseEmbeddedFilePath(const win32::WCHAR* name) = 0;
    virtual win32::HANDLE OpenEmbeddedFile(const win32::WCHAR* name, std::uint32_t* size) = 0;
    virtual void CloseEmbeddedFile(win32::HANDLE file) = 0;

protected:
    ~WindowHost() = default;
};

// What the translator provides to the layers that load modules: a module's language file handed over after
// the module is loaded, and its translation dropped before the module is unloaded.
class TranslatorHost {
public:
    virtual int LoadModuleTranslation(win32::HMODULE module, const std::u16string& path) = 0;
    virtual void ReleaseModuleTranslation(win32::HMODULE module) = 0;

protected:
    ~TranslatorHost() = default;
};

// The installed hosts: only pointers, so that the wiring's check finds any one left null.
struct Hosts {
    ApplicationHost* application = nullptr;
    WindowHost* windows = nullptr;
    TranslatorHost* translator = nullptr;
};

inline Hosts installedHosts;

inline ApplicationHost& RunningApplication() {
    return *installedHosts.application;
}
inline WindowHost& ApplicationWindows() {
    return *installedHosts.windows;
}
inline TranslatorHost& Translator() {
    return *installedHosts.translator;
}

// Where a position parameter of an action points: the result of ResolvePositionParameter.
struct ResolvedPosition {
    std::int32_t x = 0, y = 0;
    std::int32_t direction = -1; // -1: none
    std::int32_t layer = 0;
    RunObject* reference = nullptr; // the object the position is relative to, or null
    bool more = false;              // the reference's walk has further objects
};

// The single calls up, by the layer that owns the function: name, result and parameters of each, declared
// below as a pointer of namespace up with the function's name.
#define VTR_UPWARD_CALLS(X)                                                                                  \
    /* events: the loader binds an extension's definition to its module, releases it, and walks the bank     \
       items it names; and drops the prepared event lists of a freed frame. */                               \
    X(PrepareExtensionDefinition, int, (ApplicationRecord & app, ObjectInfo & info))                         \
    X(ReleaseExtensionDefinition, void, (ApplicationRecord & app, ObjectInfo & info))                        \
    X(EnumExtensionReferences, void,                                                                         \
      (ObjectInfo & info, void (*visit)(int bank, std::uint8_t* field, void* user), void* user))             \
    X(ReleaseFrameEventLists, void, (FrameEvents & events))                                                  \
    /* objects: the loader makes and releases a definition's movements, frees the backdrops of a frame's     \
       layers and the run state of a freed frame; the event preparation sets an object's wrap mask. */       \
    X(CreateDefinitionMovements, void, (const ApplicationRecord& app, const ObjectInfo& info))               \
    X(ReleaseMovementPlugins, void, (const std::uint8_t* definition, std::size_t size))                      \
    X(FreeLayerBackdrops, void, (FrameLayer & layer, const FrameRecord& frame))                              \
    X(FreeBackdropGrid, void, (void* grid))                                                                  \
    X(FreeFrameRunState, void, (FrameRunState * state))                                                      \
    X(SetMovementWrapMask, void, (RunObject * object, std::int32_t mask))                                    \
    X(RandomDirectionInMask, int, (std::uint32_t mask))                                                      \
    /* builtin: the dispatch resolves a position parameter; the display pass draws the sub-applications      \
       drawn into the frame. */                                                                              \
    X(ResolvePositionParameter, bool, (const std::uint8_t* parameter, int options, ResolvedPosition& out))   \
    X(DrawEmbeddedSubApps, void, ())                                                                         \
    /* app: the sub-application object loads its child application with its frame window (options, style     \
       and extended style as the object gives them; null after a failure, reported, with nothing kept) and   \
       closes it again. */                                                                                   \
    X(LoadSubApplication, ApplicationRecord*,                                                                \
      (const win32::WCHAR* path, std::int32_t frame, ApplicationRecord* parent, std::uint32_t options,       \
       win32::DWORD style, win32::DWORD exStyle))                                                            \
    X(CloseApplication, void, (ApplicationRecord * app))

namespace up {
#define VTR_DECLARE_UPWARD_CALL(name, result, parameters) inline result(*name) parameters = nullptr;
VTR_UPWARD_CALLS(VTR_DECLARE_UPWARD_CALL)
#undef VTR_DECLARE_UPWARD_CALL
} // namespace up

} // namespace vtrrt
