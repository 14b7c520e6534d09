// What tests of the sound service use: a clock of their own for the service's check of gaps between ticks.
// Defined in library/sound/sound_api.cpp, exported by libvtrs2.
#pragma once

#include "vtrs2/export.h"
#include "win32/types.h"

// Null puts timeGetTime back.
VTRS2_API void SetSoundServiceClock(win32::DWORD (*clock)());
