// Where a top-level window of the demo's X server stands, asked through x11_window.py beside this file.
#pragma once

#include "support/child_process.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace e2e_demo {

// x, y, width, height of the window of that title on the display, asked up to `tenths` times a tenth of a
// second apart; none when it is not there. The script's answer goes through the file `out`.
inline std::optional<std::array<int, 4>> WindowGeometry(const std::string& display, const char* title,
                                                        const std::filesystem::path& out, int tenths = 1) {
    using namespace std::chrono_literals;
    const std::filesystem::path script = std::filesystem::path(DEMO_TEST_DIR) / "x11_window.py";
    for (int i = 0; i < tenths; ++i) {
        const pid_t pid = vtrtest::Spawn({"/usr/bin/python3", script.string(), display, "geometry", title},
                                         vtrtest::ChildEnvironment({}), out.c_str());
        if (pid > 0 && vtrtest::WaitFor(pid, 10s) == 0) {
            std::array<int, 4> box{};
            std::istringstream(vtrtest::ReadFile(out)) >> box[0] >> box[1] >> box[2] >> box[3];
            return box;
        }
        if (i + 1 < tenths) std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

} // namespace e2e_demo
