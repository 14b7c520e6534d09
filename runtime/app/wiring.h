// The one place that installs what the layers reach up through: the hosts and single calls up of
// core/hosts.h, the window procedures' event raisers and the routine tables of the built-in kinds.
#pragma once

#include <string>
#include <vector>

namespace vtrrt {

// Installs them all, in the order of the file. A raiser a test put in its slot is kept; everything else is
// installed again, so that a second call restores what a test changed. The program calls it before anything
// runs, and the tests' support before it starts an application.
void WireRuntime();

// What the wiring should have set and did not, by name, and the program's resource table when the layer does
// not find it under its exported name; empty when nothing is missing.
std::vector<std::string> UnsetSlots();

} // namespace vtrrt
