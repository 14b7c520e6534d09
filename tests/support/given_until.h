// Test support for end-to-end checks: a bounded wait for a state, an input given once and its effect waited
// for, and a key held down until its effect shows, so that the checks hold on a busy machine without
// slowing an idle one, and fail when one input was not enough.
#pragma once

#include "support/child_process.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

namespace vtrtest {

// How long an end-to-end test waits for the effect of one input: long enough for a busy machine (another
// test run beside), never so long that a lost input stalls the run.
inline constexpr std::chrono::milliseconds EffectBound = std::chrono::seconds(25);

// Whether `done` holds within `bound`, asked every tenth of a second (and once more at the end).
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// Gives an input once (a click, a shortcut, a key into a menu or a dialog, given once the program shows the
// state that takes it) and waits for its effect: whether it showed. An input the program lost is not given
// again, so that a test of one input doing one thing fails when one was not enough.
inline bool GivenOnce(const std::function<void()>& give, const std::function<bool()>& done,
                      std::chrono::milliseconds bound = EffectBound) {
    give();
    return WaitUntil(done, bound);
}

// Holds a key down until its effect shows, then lets it go, as a hand holds a key the program reads by its
// state in its loops (a busy machine may run them late, or take a press and its release in one): `holder`
// is a helper command that presses the key and lets it go as it is ended (SIGTERM). Whether the effect
// showed.
inline bool HeldUntil(const std::vector<std::string>& holder, const std::function<bool()>& done,
                      std::chrono::milliseconds bound = EffectBound) {
    const pid_t pid = Spawn(holder, ChildEnvironment({}));
    if (pid <= 0) return false;
    const bool shown = WaitUntil(done, bound);
    kill(pid, SIGTERM);
    WaitFor(pid, std::chrono::seconds(10));
    return shown;
}

} // namespace vtrtest
