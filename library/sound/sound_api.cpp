// The sound device base: its managers, the process-wide sound lock, and the 50 ms service timer with the
// busy flag that lets a tick skip instead of wait.
#include "sound_internal.h"

#include "vtrs2/export.h"
#include "win32/kernel.h"

using namespace win32;

namespace {

// Passed to timeSetEvent: a periodic tick every 50 ms, with 10 ms resolution.
constexpr UINT ServicePeriod = 50;
constexpr UINT ServiceResolution = 10;
// TakeBusyFlag sleeps this long between tries while a tick holds the busy flag.
constexpr DWORD BusyRetryMs = 100;

// Built on first use and never destroyed, so that a tick arriving while the process ends finds it.
CRITICAL_SECTION& Lock() {
    static CRITICAL_SECTION* section = [] {
        auto* s = new CRITICAL_SECTION;
        InitializeCriticalSection(s);
        return s;
    }();
    return *section;
}

CSoundAPI* device = nullptr;
// Test hook. While it is null, ServiceClock reads timeGetTime.
DWORD (*serviceClock)() = nullptr;

} // namespace

namespace sound {

void EnterSoundLock() {
    EnterCriticalSection(&Lock());
}

void LeaveSoundLock() {
    LeaveCriticalSection(&Lock());
}

CSoundAPI* Device() {
    return device;
}

void SetDevice(CSoundAPI* d) {
    device = d;
}

DWORD ServiceClock() {
    return serviceClock ? serviceClock() : timeGetTime();
}

DWORD AverageBytesPerSecond(const WAVEFORMATEX& f) {
    // A format without an average rate falls back to rate times block size. For example, 22050 Hz
    // at 4 bytes per block gives 88200. The result is never 0, so callers may divide by it.
    const DWORD bytes = f.nAvgBytesPerSec ? f.nAvgBytesPerSec : f.nSamplesPerSec * f.nBlockAlign;
    return bytes ? bytes : 1;
}

} // namespace sound

// For tests, declared in tests/support/testing/vtrs2/sound_testing.h.
VTRS2_API void SetSoundServiceClock(DWORD (*clock)()) {
    serviceClock = clock;
}

SoundLock::SoundLock() {
    sound::EnterSoundLock();
}

SoundLock::~SoundLock() {
    sound::LeaveSoundLock();
}

CSoundAPI::CSoundAPI(CSoundFilterMgr* filters)
    : busy_(0), timerRunning_(0), timerId_(0), managerCount_(0), filters_(filters) {}

CSoundAPI::~CSoundAPI() {
    StopTimer();
}

void CSoundAPI::Delete() {
    delete this;
}

void CSoundAPI::StopAll() {
    int cursor = managers_.GetHead();
    while (auto* manager = static_cast<CSoundManager*>(managers_.Next(cursor)))
        manager->StopSounds(1);
}

void CSoundAPI::ServiceManagers() {
    int cursor = managers_.GetHead();
    while (auto* manager = static_cast<CSoundManager*>(managers_.Next(cursor)))
        manager->UpdateSounds();
}

void CSoundAPI::AddManager(CSoundManager* manager) {
    // Find answers a nonzero index for a manager already present, so adding it twice is ignored.
    // For RemoveManager, index 0 means absent.
    if (!managers_.Find(manager)) managers_.Add(manager);
}

void CSoundAPI::RemoveManager(CSoundManager* manager) {
    if (const int index = managers_.Find(manager)) managers_.Remove(index);
}

int CSoundAPI::AnyManagerPlays() {
    SoundLock lock;
    int cursor = managers_.GetHead();
    while (auto* manager = static_cast<CSoundManager*>(managers_.Next(cursor)))
        if (manager->IsAnySoundPlaying()) return 1;
    return 0;
}

void CSoundAPI::SoundTimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* api = reinterpret_cast<CSoundAPI*>(user);
    // The tick raises the busy flag. If the flag was already up, the tick returns at once rather
    // than waiting. This happens when another tick is running, service is suspended, or StopTimer
    // has taken the flag.
    if (api->busy_.exchange(1) == 1) return;
    {
        SoundLock lock;
        api->ServiceManagers();
    }
    api->busy_.store(0);
}

int CSoundAPI::StartTimer() {
    // A flag left raised by StopTimer or SuspendService is cleared before the timer starts, or no
    // tick would ever service the managers.
    SoundLock lock;
    if (!timerRunning_) {
        busy_.store(0);
        timerId_ = timeSetEvent(ServicePeriod, ServiceResolution, &CSoundAPI::SoundTimerProc,
                                reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
        timerRunning_ = timerId_ != 0;
    }
    return timerRunning_;
}

void CSoundAPI::TakeBusyFlag() {
    while (busy_.exchange(1) == 1)
        Sleep(BusyRetryMs);
}

// The busy flag is taken before the sound lock, the same order a tick uses. No tick is inside
// ServiceManagers while the timer is killed. The second check covers another thread stopping the
// timer in between. The flag stays raised afterwards, so late ticks return at once.
void CSoundAPI::StopTimer() {
    if (!timerRunning_) return;
    TakeBusyFlag();
    SoundLock lock;
    if (!timerRunning_) return;
    timeKillEvent(timerId_);
    timerId_ = 0;
    timerRunning_ = 0;
}

void CSoundAPI::SuspendService() {
    // Waits out a running tick, then holds the flag so ticks skip until ResumeService. It does
    // nothing while no timer runs.
    if (timerRunning_) TakeBusyFlag();
}

void CSoundAPI::ResumeService() {
    if (timerRunning_) busy_.store(0);
}
