// What a run does about a PulseAudio server before SDL's audio starts: which of SDL's drivers it asks for,
// and what PulseAudio's client library in the run is told, so that a server that is not there, or that does
// not answer, neither holds up the run nor has the library leave files behind.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace win32::detail {

// Where SDL may reach PulseAudio's client library (SDL_AUDIODRIVER names no driver, or its PulseAudio or
// ALSA one, whose default device may go through PulseAudio's plug-in), the library's own set-up is asked
// whether a server answers. Where none does, SDL is asked for its other drivers (unless SDL_AUDIODRIVER
// names one) and the library in this process is told of no server, so that no part of the run waits for
// one or has the library make a runtime folder of its own (in TMPDIR, with a link in the user's
// configuration folder, both left behind). Where one answers, SDL chooses as it always does. SDL_AUDIODRIVER
// set but empty names none. A question not asked yet is asked now, and its answer waited for until
// `lookUntil`. False while the answer is still awaited: SDL's audio is not to start yet (its drivers may
// reach the server), and SoundServerAnswerCame says when it may. Called only while SDL's audio is down.
bool PrepareForSoundServer(std::chrono::steady_clock::time_point lookUntil);

// Whether the answer awaited came (or the server has been given up on) since the last look, which does not
// wait: SDL's audio may start now.
bool SoundServerAnswerCame();

// This process's environment as the programs it starts get it: with the sound server as the user named it.
std::vector<std::string> EnvironmentForPrograms();

} // namespace win32::detail
