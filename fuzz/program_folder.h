// The folder of the target's program, without a closing '/': the plug-ins and filters are built beside it.
#pragma once

#include <unistd.h>

#include <string>

namespace fuzzsupport {

inline std::u16string ProgramFolder() {
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::size_t slash = folder.find_last_of('/');
    folder.erase(slash == std::string::npos ? 0 : slash);
    return {folder.begin(), folder.end()};
}

} // namespace fuzzsupport
