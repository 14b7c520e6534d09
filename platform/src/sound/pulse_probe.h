// Whether PulseAudio's client library reaches a server that answers, asked of the library itself.
#pragma once

#include <optional>
#include <string>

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

// Asks the library, set up as it is for this user (PULSE_SERVER as `usersServer` gives it back, its
// client.conf files, the X root window's PULSE_SERVER property, the system's server), without starting a
// server. Asked in a child process, so that what the library sets up stays out of this one. Where the user
// names no runtime folder, the library is given `runtimeFolder` (a per-user server's), else one of the
// probe's own, removed after, so that asking leaves nothing behind.
PulseAnswer AskPulseLibrary(const std::optional<std::string>& usersServer, const std::string& runtimeFolder);

} // namespace win32::detail
