// Joysticks over SDL's: the first four the system lists, read on demand.
#include "win32/mm.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <mutex>

namespace win32 {

namespace {

// Ids 0 to 3 are passed to SDL as device indices; any id from 4 up reads as unplugged.
constexpr int MaxJoysticks = 4;
constexpr int MaxButtons = 32;
// SDL axes run from -32768 to 32767; shifted up by 32768 they fill 0 to 0xFFFF, and a missing axis
// reads as the centre, 0xFFFF / 2 = 32767.
constexpr DWORD AxisMax = 0xFFFF;

// Shared by every entry point below and touched only under its lock; slot i holds the device SDL
// listed at index i when that slot was opened.
struct Joysticks {
    std::mutex lock;
    bool started = false;
    std::array<SDL_Joystick*, MaxJoysticks> open{};
};

Joysticks& State() {
    static Joysticks joysticks;
    return joysticks;
}

// Called with the lock held; a failed init leaves started false, so the next call tries again.
bool Start(Joysticks& j) {
    if (j.started) return true;
    // The runtime decides itself whether its window has the focus when it reads its players' controls.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    j.started = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    return j.started;
}

// The joystick of that id, opened on first use; null when the system has none there.
SDL_Joystick* Joystick(Joysticks& j, UINT id) {
    if (id >= MaxJoysticks) return nullptr;
    Start(j);
    if (!j.started) return nullptr;
    // Refreshes SDL's joystick state, so that the attachment check and the reads that follow see
    // the device as it is now.
    SDL_JoystickUpdate();
    SDL_Joystick*& open = j.open[id];
    // A device unplugged since the last read is closed, which frees its slot for whatever device
    // now sits at that index.
    if (open && !SDL_JoystickGetAttached(open)) {
        SDL_JoystickClose(open);
        open = nullptr;
    }
    // When the system lists no more than id devices, the slot stays null and the caller reports
    // the joystick unplugged.
    if (!open && static_cast<int>(id) < SDL_NumJoysticks()) open = SDL_JoystickOpen(static_cast<int>(id));
    return open;
}

DWORD Axis(SDL_Joystick* joystick, int axis) {
    if (axis >= SDL_JoystickNumAxes(joystick)) return AxisMax / 2;
    // For example, a raw -32768 gives 0, 0 gives 32768 and 32767 gives 65535.
    return static_cast<DWORD>(static_cast<int>(SDL_JoystickGetAxis(joystick, axis)) + 32768);
}

} // namespace

MMRESULT joyGetPosEx(UINT id, JOYINFOEX* info) {
    if (!info) return JOYERR_PARMS;
    Joysticks& j = State();
    std::lock_guard guard(j.lock);
    SDL_Joystick* joystick = Joystick(j, id);
    if (!joystick) return JOYERR_UNPLUGGED;
    info->dwXpos = Axis(joystick, 0);
    info->dwYpos = Axis(joystick, 1);
    info->dwButtons = 0;
    info->dwButtonNumber = 0;
    // Only the first 32 buttons fit the mask; for example, buttons 0 and 5 held give dwButtons
    // 0x21 and dwButtonNumber 2.
    const int buttons = std::min(SDL_JoystickNumButtons(joystick), MaxButtons);
    for (int b = 0; b < buttons; ++b)
        if (SDL_JoystickGetButton(joystick, b)) {
            info->dwButtons |= 1u << b;
            ++info->dwButtonNumber;
        }
    return JOYERR_NOERROR;
}

MMRESULT joyGetDevCapsW(UINT_PTR id, JOYCAPSW* caps, UINT size) {
    if (!caps || size < sizeof(JOYCAPSW)) return JOYERR_PARMS;
    Joysticks& j = State();
    std::lock_guard guard(j.lock);
    SDL_Joystick* joystick = Joystick(j, static_cast<UINT>(id));
    if (!joystick) return JOYERR_UNPLUGGED;
    *caps = JOYCAPSW{};
    caps->wXmax = caps->wYmax = caps->wZmax = AxisMax;
    caps->wNumButtons = static_cast<UINT>(std::min(SDL_JoystickNumButtons(joystick), MaxButtons));
    // Each byte of the name becomes one WCHAR. Copying stops at MAXPNAMELEN - 1, so the zeroed
    // caps keep a terminator.
    if (const char* name = SDL_JoystickName(joystick))
        for (int i = 0; name[i] && i < MAXPNAMELEN - 1; ++i)
            caps->szPname[i] = static_cast<WCHAR>(static_cast<unsigned char>(name[i]));
    return JOYERR_NOERROR;
}

namespace testing {

// Returns SDL's device index, or -1. The device is opened into its slot only when that index is
// below 4 and the slot is empty.
int AttachTestJoystick(int axes, int buttons) {
    Joysticks& j = State();
    std::lock_guard guard(j.lock);
    if (!Start(j)) return -1;
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, 0);
    if (index < 0) return -1;
    if (index < MaxJoysticks && !j.open[static_cast<std::size_t>(index)])
        j.open[static_cast<std::size_t>(index)] = SDL_JoystickOpen(index);
    return index;
}

void SetTestJoystick(int index, int axis, int value, int button, bool pressed) {
    Joysticks& j = State();
    std::lock_guard guard(j.lock);
    if (index < 0 || index >= MaxJoysticks || !j.open[static_cast<std::size_t>(index)]) return;
    SDL_Joystick* joystick = j.open[static_cast<std::size_t>(index)];
    // A negative axis or button leaves that control as it is. The value uses joyGetPosEx's 0 to
    // 65535 scale: 65535 sets 32767 and 0 sets -32768.
    if (axis >= 0)
        SDL_JoystickSetVirtualAxis(joystick, axis,
                                   static_cast<Sint16>(std::clamp(value - 32768, -32768, 32767)));
    if (button >= 0) SDL_JoystickSetVirtualButton(joystick, button, pressed ? 1 : 0);
}

void DetachTestJoysticks() {
    Joysticks& j = State();
    std::lock_guard guard(j.lock);
    // Slots are closed first, so that joyGetPosEx opens afresh whatever is attached next.
    for (SDL_Joystick*& open : j.open) {
        if (open) SDL_JoystickClose(open);
        open = nullptr;
    }
    // Without the subsystem there are no devices to look at. Detaching runs from the highest index
    // down, so removing one does not shift the indices still to be visited.
    if (!j.started) return;
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
        if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
}

} // namespace testing

} // namespace win32
