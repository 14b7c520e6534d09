// The shell's side of core/hosts.h: what the application's windows provide to the layers below them.
#pragma once

#include "core/hosts.h"

namespace vtrrt {

// The one WindowHost, for the wiring to install.
WindowHost& ShellWindowHost();

} // namespace vtrrt
