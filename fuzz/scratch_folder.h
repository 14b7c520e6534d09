// The folder a target writes its files in, inside the build's fuzz folder: `scratch/<target>/<process>`
// beside the folder of the target's program. It is made at the first call and removed when the process
// exits; a run that ends on a finding cannot remove it, so each start removes those of its target's processes
// that no longer run. Nothing a target writes lands outside the fuzz folder, whichever way its run ends. The
// folder above it, the target's, may keep files that every process of the target shares.
#pragma once

#include "program_folder.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fuzzsupport {

inline const std::filesystem::path& ScratchFolder() {
    namespace fs = std::filesystem;
    struct Scratch {
        fs::path folder;
        ~Scratch() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    };
    static const Scratch scratch = [] {
        std::error_code ignored;
        const fs::path program = fs::read_symlink("/proc/self/exe", ignored);
        const fs::path target = fs::path(ProgramFolder()).parent_path() / "scratch" / program.filename();
        std::vector<fs::path> ended;
        for (const auto& entry : fs::directory_iterator(target, ignored))
            if (const std::string name = entry.path().filename().string();
                name.find_first_not_of("0123456789") == std::string::npos &&
                !fs::exists("/proc/" + name, ignored))
                ended.push_back(entry.path());
        for (const fs::path& folder : ended)
            fs::remove_all(folder, ignored);
        const fs::path folder = target / std::to_string(getpid());
        fs::remove_all(folder, ignored);
        fs::create_directories(folder, ignored);
        if (!fs::is_directory(folder, ignored)) __builtin_trap();
        return Scratch{folder};
    }();
    return scratch.folder;
}

} // namespace fuzzsupport
