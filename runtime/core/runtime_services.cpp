/*
 * Keeps the process-wide services block and the list of running applications.
 * SetCurrentApplication switches the block's application, frame, run state and frame windows
 * together. It also attaches the frame's event state and its temporary-string list, and makes the
 * frame's library window surface current; CurrentApplicationScope undoes the switch at scope end.
 * The running list is a heap array grown ten entries at a time and freed as a whole when its last
 * entry is removed. FindApplicationOfWindow reads that list, and TopApplication walks the current
 * application's parents.
 */
#include "core/runtime_services.h"

#include "core/application_record.h"
#include "core/event_state.h"
#include "core/frame_record.h"
#include "core/frame_run_state.h"
#include "core/typed_value.h"

#include "vtrs2/app_window.h"
#include "vtrs2/memory.h"

using namespace win32;

namespace vtrrt {

// The event state last attached by SetCurrentApplication. A switch to an application without a
// matching event state (or to null) leaves the previous one here.
EventRunState* attachedEventState = nullptr;

RuntimeServices& Services() {
    static RuntimeServices services;
    return services;
}

ApplicationRecord* SetCurrentApplication(ApplicationRecord* app) {
    RuntimeServices& services = Services();
    ApplicationRecord* previous = services.application;
    // Returning early on the same application also skips the event-state attachment and the
    // surface switch below.
    if (app == previous) return previous;
    FrameRecord* frame = app ? app->run.frame : nullptr;
    // The run state is reread only when the frame changes; with the same frame the cached pointer
    // is kept.
    if (frame != services.frame) {
        services.frame = frame;
        services.runState = frame ? frame->runState : nullptr;
    }
    services.application = app;
    services.frameWindow = app ? app->frameWindow : nullptr;
    services.frameLibraryWindow = app ? app->frameLibraryWindow : nullptr;
    // The events that run are those of the current application's frame (a sub-application's are its own).
    if (FrameRunState* run = services.runState; run && run->eventState && run->eventState->run == run) {
        attachedEventState = run->eventState;
        SetTemporaryStrings(&run->eventState->temporaryStrings);
    }
    // Called with null too when no application is current.
    MakeWindowSurfaceCurrent(services.frameLibraryWindow);
    return previous;
}

SpriteWindow* SpritesOfFrame() {
    AppWindow* window = Services().frameLibraryWindow;
    return window ? window->sprites : nullptr;
}

namespace {

constexpr std::int32_t RunningListStep = 10;

struct RunningApplicationList {
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    ApplicationRecord** entries = nullptr;
};

RunningApplicationList& Running() {
    static RunningApplicationList list;
    return list;
}

} // namespace

bool AddRunningApplication(ApplicationRecord* app) {
    RunningApplicationList& list = Running();
    if (!app) return false;
    // First add: capacity 0, so 10 zeroed pointers are allocated; the 11th add reallocates to 20.
    // On failure the list is left unchanged.
    if (list.count >= list.capacity) {
        const std::size_t bytes =
            sizeof(ApplicationRecord*) * static_cast<std::size_t>(list.capacity + RunningListStep);
        void* block = list.entries;
        const int grown = list.entries ? ReallocMemory(bytes, &block) : AllocZeroedMemory(bytes, &block);
        if (!grown || !block) return false;
        list.entries = static_cast<ApplicationRecord**>(block);
        list.capacity += RunningListStep;
    }
    list.entries[list.count++] = app;
    return true;
}

void RemoveRunningApplication(ApplicationRecord* app) {
    RunningApplicationList& list = Running();
    for (std::int32_t i = 0; i < list.count; ++i) {
        if (list.entries[i] != app) continue;
        // Shifting down keeps the opening order.
        for (std::int32_t j = i + 1; j < list.count; ++j)
            list.entries[j - 1] = list.entries[j];
        // At zero the array is freed and capacity reset, so the next add allocates afresh.
        if (--list.count == 0) FreeRunningApplications();
        return;
    }
}

void FreeRunningApplications() {
    RunningApplicationList& list = Running();
    void* block = list.entries;
    if (block) FreeMemory(&block);
    list = RunningApplicationList{};
}

std::span<ApplicationRecord* const> RunningApplications() {
    const RunningApplicationList& list = Running();
    return {list.entries, static_cast<std::size_t>(list.count)};
}

ApplicationRecord* FindApplicationOfWindow(HWND window) {
    if (!window) return nullptr;
    // The main window is not looked up in the list; it maps to the top of the current
    // application's parent chain.
    if (window == Services().mainWindow) return TopApplication();
    for (ApplicationRecord* app : RunningApplications())
        if (app->frameWindow == window) return app;
    return nullptr;
}

ApplicationRecord* TopApplication() {
    ApplicationRecord* app = CurrentApplication();
    // Null when no application is current.
    while (app && app->parent)
        app = app->parent;
    return app;
}

} // namespace vtrrt
