// The event engine's side of the event run state (core/event_state.h): attaching a state to a frame's run,
// and the scratch stack of the run state's event buffer.
#pragma once

#include "core/event_state.h"

#include <cstddef>

namespace vtrrt {

// Sizes the tables for the run state's object infos and makes the state current (with its temporary
// strings); null detaches. The state's timers, loops and input survive a second attachment to new lists.
void AttachEventState(EventRunState* state, FrameRunState* run, FrameEvents* events);

// Takes `bytes` (a multiple of 4) from this loop's half of the run state's event buffer; null when there is
// no room. What is taken lives through the next loop (the buffer's two halves take turns).
void* TakeScratch(std::size_t bytes);

} // namespace vtrrt
