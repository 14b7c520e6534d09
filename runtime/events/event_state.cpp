/*
 * Attaches an event run state to a frame's run and makes it current. Scratch blocks are then
 * handed out from that run's event buffer by advancing its current pointer, so TakeScratch returns
 * null until a state with a run and buffer is attached.
 */
#include "events/event_state.h"

#include "core/frame_run_state.h"
#include "startup/event_program.h"

namespace vtrrt {

void AttachEventState(EventRunState* state, FrameRunState* run, FrameEvents* events) {
    attachedEventState = state;
    if (!state) {
        SetTemporaryStrings(nullptr);
        return;
    }
    state->run = run;
    state->events = events;
    // A missing run or object-info table gives zero selections.
    const std::int32_t infos = run && run->objectInfos ? run->objectInfoCount : 0;
    state->selections.assign(static_cast<std::size_t>(infos > 0 ? infos : 0), SelectionEntry{});
    // One walk for each pair of qualifier members.
    state->qualifierWalks.assign(events ? events->qualifierMembers.size() / 2 : 0, QualifierWalk{});
    state->orFlags.assign(static_cast<std::size_t>(run && run->maxObjects > 0 ? run->maxObjects : 0), 0);
    state->startOfFrameDone = false;
    state->currentGroup = state->currentAction = nullptr;
    SetTemporaryStrings(&state->temporaryStrings);
}

void* TakeScratch(std::size_t bytes) {
    EventRunState* s = attachedEventState;
    FrameRunState* run = s ? s->run : nullptr;
    if (!run || !run->eventBufferCurrent || !run->eventBufferLimit) return nullptr;
    // Rounds up to a multiple of 4, e.g. 5 becomes 8.
    bytes = (bytes + 3) & ~std::size_t{3};
    // The rounded size is checked against the room left, so a failed take leaves the pointer
    // unchanged.
    if (bytes > static_cast<std::size_t>(run->eventBufferLimit - run->eventBufferCurrent)) return nullptr;
    void* block = run->eventBufferCurrent;
    run->eventBufferCurrent += bytes;
    return block;
}

} // namespace vtrrt
