// Whether PulseAudio's client library finds a server, asked of the library itself.
#pragma once

namespace win32::detail {

// True when the library, set up as it is for this user (PULSE_SERVER, its client.conf files, the X root
// window's PULSE_SERVER property, the system's server), reaches a server; also when it cannot be asked or
// does not answer in time, where SDL is left to find out. Asked in a child process with a runtime folder of
// its own, removed after, so that asking leaves nothing where no server answers, and never starts one.
bool PulseLibraryFindsAServer();

} // namespace win32::detail
