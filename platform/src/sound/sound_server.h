// The choice of SDL's audio driver where a sound server's client library would leave files behind.
#pragma once

namespace win32::detail {

// Before SDL's audio starts: where no PulseAudio server can be reached (the library's own set-up asked) and
// its client library would make a runtime folder of its own (in TMPDIR, with a link in the user's
// configuration folder, both left behind), SDL is asked for its other drivers, in its own order; where one
// can, or SDL_AUDIODRIVER names a driver, SDL chooses as it always does. SDL_AUDIODRIVER set but empty names
// none.
void SteerPastUnreachableSoundServer();

} // namespace win32::detail
