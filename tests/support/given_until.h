// Test support for end-to-end checks: an input given to a program again until its effect shows, and a wait
// for a state, each bounded, so that the checks hold on a busy machine without slowing an idle one.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vtrtest {

// Whether `done` holds within `bound`, asked every tenth of a second (and once more at the end).
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// Gives an input (a key, a click, a request to a window) and waits for its effect, giving it again while the
// effect does not show: a busy machine may take an input late, and a program misses one that comes before it
// can take it (its window without the keyboard yet, its frame still fading in). The input is given again
// once `patience` has passed without the effect, `times` times in all; patience outlasts what the program
// takes to act on the input when busy, where an input given twice would undo its effect (a switch) or reach
// what comes after it. Whether the effect showed.
inline bool GiveUntil(const std::function<void()>& give, const std::function<bool()>& done,
                      std::chrono::milliseconds patience = std::chrono::seconds(3), int times = 8) {
    for (int given = 0; given < times; ++given) {
        give();
        if (WaitUntil(done, patience)) return true;
    }
    return false;
}

} // namespace vtrtest
