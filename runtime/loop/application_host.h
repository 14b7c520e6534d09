// The loop's side of core/hosts.h: the running application that the layers below it pause, step and ask.
#pragma once

#include "core/hosts.h"

namespace vtrrt {

// The one ApplicationHost, for the wiring to install.
ApplicationHost& LoopApplicationHost();

} // namespace vtrrt
