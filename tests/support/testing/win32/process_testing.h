// What tests use to see the command line the layer joins from any list of arguments, not only the process's.
// Defined in platform/src, exported by libvtrplatform.
#pragma once

#include <string>
#include <vector>

namespace win32::testing {

// The line GetCommandLineW would give a process started with these arguments (the program's name first).
std::u16string CommandLineOf(const std::vector<std::string>& arguments);

} // namespace win32::testing
