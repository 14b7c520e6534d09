// Whether PulseAudio's client library reaches a server that answers, asked of the library itself.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

namespace win32::detail {

enum class PulseAnswer {
    Answers,   // a server took the connection and answered the library's first requests
    NoServer,  // none took it
    NoAnswer,  // one took it and said nothing in time: stopped or hung
    CannotAsk, // no library, or one already used in this process, which it does not allow a child to use
};

// Whether the library would make a runtime folder of its own (in TMPDIR, with a link in the user's
// configuration folder): the user names none (XDG_RUNTIME_DIR, PULSE_RUNTIME_PATH).
bool PulseMakesItsOwnRuntimeFolder();

// The library asked, set up as it is for this user (PULSE_SERVER as `usersServer` gives it back, its
// client.conf files, the X root window's PULSE_SERVER property, the system's server), without starting a
// server. Asked in a child process, so that what the library sets up stays out of this one, and waited for
// only as the caller asks, so that the run goes on meanwhile. Where the user names no runtime folder, the
// library is given `runtimeFolder` (a per-user server's), else one of the probe's own, removed after, so that
// asking leaves nothing behind.
class PulseProbe {
public:
    // Null where the library cannot be asked (no child, no folder).
    static std::unique_ptr<PulseProbe> Start(const std::optional<std::string>& usersServer,
                                             const std::string& runtimeFolder);
    // The child ended and its folder removed, whatever it was doing.
    ~PulseProbe();
    PulseProbe(const PulseProbe&) = delete;
    PulseProbe& operator=(const PulseProbe&) = delete;

    // The answer, waited for at most `wait`, and not past the moment `stop` (where given) says so; nothing
    // while it may still come. A server that has said nothing within a few seconds of the start is
    // NoAnswer.
    std::optional<PulseAnswer> Answer(std::chrono::milliseconds wait, bool (*stop)() = nullptr);

private:
    PulseProbe() = default;

    pid_t child_ = -1;
    int answer_ = -1;
    std::u16string folder_;
    std::chrono::steady_clock::time_point deadline_;
};

} // namespace win32::detail
