// Console control events between the signal that raises them and the message queue that delivers them.
#pragma once

#include <signal.h>

namespace win32::detail {

// Runs the handler routines for a signal that arrived since the last call; cheap when none did.
void DeliverConsoleControlEvents();

// Whether a signal waits to be delivered: a wait of the program's own stops for it, so that the run takes it
// up at once.
bool ConsoleControlEventPending();

// Queues an interrupt as if SIGINT had arrived. False when no routine is registered to take it.
bool QueueConsoleInterrupt();

// The signal the run is ending on: the first that came while a routine was registered, until the last routine
// goes; 0 when none did.
int EndingSignal();

// The calling thread's signal mask without the signals the routines' thread takes for it: what a program the
// run starts begins with, as it would without the routines.
void SignalMaskForPrograms(sigset_t& mask);

} // namespace win32::detail
