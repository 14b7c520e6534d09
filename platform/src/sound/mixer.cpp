#include "sound/mixer.h"

#include "kernel/console_control.h"
#include "kernel/owned_folders.h"
#include "sound/sound_server.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <dlfcn.h>

namespace win32::detail {

namespace {

constexpr int DeviceFrames = 1024;
// How long a missing device is left alone before it is tried again.
constexpr auto RetryDeviceAfter = std::chrono::seconds(5);
// How long the mix's start waits for its device, the sound server's answer included: a local server answers
// and its device opens well within it, so that the game starts with its sound; a device that comes later
// joins the game then.
constexpr std::chrono::milliseconds FirstLookWithin{500};
// How long the process's end waits for a device being closed: closing joins SDL's audio thread, which a
// stopped sound server may hold for good.
constexpr std::chrono::seconds ClosedAtExitWithin{1};
// How often a wait of the mix's looks whether a signal for the run came.
constexpr std::chrono::milliseconds SignalLookEvery{50};

// Whether the device waits for something taken up where the program reads its messages: a sound server's
// answer, the device thread to be free, or the device thread opening it.
std::atomic<bool> deviceAwaited{false};

void SayNothing(const char*, int, const char*, int, const char*, ...) {}

// ALSA's own messages, several lines for each device that does not open, would repeat what the mix says
// once. SDL loads the library by name; the handler set here is the one SDL's calls see.
void QuietAlsa() {
    static const bool done = [] {
        using SetHandler = int (*)(decltype(&SayNothing));
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa) return true;
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(&SayNothing);
        return true; // the library stays loaded: the handler lives in it
    }();
    (void)done;
}

// The layer never reads SDL's audio hot-plug events; queued from SDL's own threads, each would also wake
// the event wait through a window that may be going away.
void IgnoreAudioDeviceEvents() {
    SDL_EventState(SDL_AUDIODEVICEADDED, SDL_IGNORE);
    SDL_EventState(SDL_AUDIODEVICEREMOVED, SDL_IGNORE);
}

// Waits until `ready`, `until` or a signal for the run, whichever comes first; whether `ready`.
template <typename Ready>
bool WaitFor(std::condition_variable& changed, std::unique_lock<std::mutex>& guard,
             std::chrono::steady_clock::time_point until, Ready ready) {
    while (!ready()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until || ConsoleControlEventPending()) return false;
        changed.wait_until(guard, std::min(until, now + SignalLookEvery));
    }
    return true;
}

std::int16_t ToSample(float value) {
    const long scaled = std::lrint(value * 32768.0f);
    return static_cast<std::int16_t>(std::clamp<long>(scaled, -32768, 32767));
}

} // namespace

Mixer& Mixer::Get() {
    // Never destroyed: SDL's audio thread may still call in while the process exits.
    static auto* mixer = new Mixer;
    return *mixer;
}

std::uint32_t Mixer::OpenDevice() {
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (!std::exchange(reported_, true))
            std::fprintf(stderr, "%s: no sound: no audio driver started (%s); the game goes on silent\n",
                         program_invocation_short_name, SDL_GetError());
        return 0;
    }
    IgnoreAudioDeviceEvents();
    SDL_AudioSpec want{};
    want.freq = MixRate;
    want.format = AUDIO_S16SYS;
    want.channels = MixChannels;
    want.samples = DeviceFrames;
    want.callback = &Mixer::DeviceCallback;
    want.userdata = this;
    // No changes allowed: SDL converts to whatever the hardware takes.
    const std::uint32_t device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!device) {
        if (!std::exchange(reported_, true)) {
            // The device asked for is the driver's default one, or the one AUDIODEV names.
            const char* name = SDL_getenv("AUDIODEV");
            std::fprintf(stderr,
                         "%s: no sound: the %s audio device \"%s\" did not open (%s); the game goes on "
                         "silent\n",
                         program_invocation_short_name, SDL_GetCurrentAudioDriver(),
                         name && *name ? name : "default", SDL_GetError());
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return device;
}

void Mixer::CloseDevice(std::uint32_t device) {
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Mixer::Start() {
    std::unique_lock guard(lock_);
    ++users_;
    if (device_ || clock_.joinable() || opening_ || starting_) return true;
    // Only a device that failed to open waits before it is tried again: one that opened and was closed when
    // its last user went opens again at once.
    const auto now = std::chrono::steady_clock::now();
    if (!tried_ || now - lastTry_ >= RetryDeviceAfter) AskForDevice(guard, now + FirstLookWithin);
    KeepTimeWithoutDevice();
    return true;
}

void Mixer::AskForDevice(std::unique_lock<std::mutex>& guard, TimePoint until) {
    starting_ = true;
    // The sound server's answer may change the environment and SDL's hints, which SDL's audio reads: only
    // while it is down, the device thread done with it.
    const bool free = WaitFor(deviceDone_, guard, until, [this] { return jobs_.empty() && !deviceBusy_; });
    if (free) {
        serverAwaited_ = !PrepareForSoundServer(until);
        if (!serverAwaited_) {
            IgnoreAudioDeviceEvents();
            opening_ = true;
            GiveDeviceThread(0);
            WaitFor(deviceDone_, guard, until, [this] { return !opening_; });
        }
    }
    starting_ = false;
    deviceAwaited = !free || serverAwaited_ || opening_;
}

void Mixer::GiveDeviceThread(std::uint32_t closing) {
    if (closing) ++closing_;
    jobs_.push_back(closing);
    if (!deviceThread_.joinable()) {
        deviceThread_ = std::thread(&Mixer::RunDevice, this);
        std::atexit(&Mixer::AwaitClosesAtExit);
    }
    deviceWork_.notify_one();
}

void Mixer::RunDevice() {
    const ThreadSignalStack signalStack;
    std::unique_lock guard(lock_);
    for (;;) {
        deviceWork_.wait(guard, [this] { return !jobs_.empty(); });
        const std::uint32_t closing = jobs_.front();
        jobs_.pop_front();
        deviceBusy_ = true;
        guard.unlock();
        if (closing) {
            CloseDevice(closing);
        } else {
            const auto tried = std::chrono::steady_clock::now();
            TakeOpened(OpenDevice(), tried);
        }
        guard.lock();
        if (closing) --closing_;
        deviceBusy_ = false;
        deviceDone_.notify_all();
    }
}

void Mixer::TakeOpened(std::uint32_t device, TimePoint tried) {
    for (;;) {
        std::thread clock;
        {
            std::lock_guard guard(lock_);
            tried_ = !device;
            if (!device) lastTry_ = tried;
            if (device && users_ > 0 && !device_ && clock_.joinable()) {
                // The silent clock hands over to the device where the sounds are.
                clock = StopClock();
            } else {
                const bool taken = device && users_ > 0 && !device_;
                if (taken) {
                    device_ = device;
                    // Still paused, its callback has not run: starting it with the lock held cannot wait on
                    // the lock.
                    SDL_PauseAudioDevice(device_, 0);
                }
                opening_ = false;
                deviceAwaited = false;
                deviceDone_.notify_all();
                if (taken || !device) return;
                break;
            }
        }
        clockStop_.notify_all();
        clock.join();
    }
    // Nobody wants it any more.
    CloseDevice(device);
}

void Mixer::Stop() {
    std::thread clock;
    {
        std::lock_guard guard(lock_);
        if (users_ == 0 || --users_ > 0) return;
        clock = StopClock();
        if (device_) GiveDeviceThread(std::exchange(device_, 0));
    }
    clockStop_.notify_all();
    if (clock.joinable()) clock.join();
}

void Mixer::TakeUpSoundServerAnswer() {
    std::unique_lock guard(lock_);
    // Whoever opens the device or waits for it settles it; a device still being closed is let finish first.
    if (opening_ || starting_ || !jobs_.empty() || deviceBusy_) return;
    if (serverAwaited_) {
        if (!SoundServerAnswerCame()) return;
        serverAwaited_ = false;
    }
    deviceAwaited = false;
    if (users_ == 0 || device_) return;
    // Nothing waited for: the mix keeps time on its silent clock until the device thread has opened it.
    AskForDevice(guard, std::chrono::steady_clock::now());
}

void Mixer::AwaitClosesAtExit() {
    Mixer& mixer = Get();
    std::unique_lock guard(mixer.lock_);
    mixer.deviceDone_.wait_for(guard, ClosedAtExitWithin, [&mixer] { return mixer.closing_ == 0; });
}

void Mixer::KeepTimeWithoutDevice() {
    if (users_ > 0 && !device_ && !clock_.joinable() && !pulled_)
        clock_ = std::thread(&Mixer::KeepTime, this, clockRun_);
}

std::thread Mixer::StopClock() {
    ++clockRun_;
    return std::exchange(clock_, std::thread());
}

void Mixer::KeepTime(unsigned run) {
    const ThreadSignalStack signalStack;
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(DeviceFrames) / MixRate));
    std::vector<std::int16_t> nowhere(static_cast<std::size_t>(DeviceFrames) * MixChannels);
    auto next = Clock::now();
    std::unique_lock guard(lock_);
    while (run == clockRun_) {
        next += period;
        if (clockStop_.wait_until(guard, next, [this, run] { return run != clockRun_; })) break;
        if (!pulled_) MixLocked(nowhere.data(), DeviceFrames);
    }
}

void Mixer::Add(MixSource* source) {
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void Mixer::Remove(MixSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void Mixer::MixLocked(std::int16_t* out, std::size_t frames) {
    accumulator_.assign(frames * MixChannels, 0.0f);
    for (MixSource* source : sources_)
        source->MixInto(accumulator_.data(), frames);
    for (std::size_t i = 0; i < frames * MixChannels; ++i)
        out[i] = ToSample(accumulator_[i]);
}

void Mixer::Mix(std::int16_t* out, std::size_t frames) {
    std::lock_guard guard(lock_);
    MixLocked(out, frames);
}

void Mixer::SetPulled(bool pulled) {
    std::lock_guard guard(lock_);
    pulled_ = pulled;
}

void Mixer::DeviceCallback(void* user, std::uint8_t* stream, int bytes) {
    auto* mixer = static_cast<Mixer*>(user);
    const std::size_t frames = static_cast<std::size_t>(bytes) / (sizeof(std::int16_t) * MixChannels);
    std::lock_guard guard(mixer->lock_);
    if (mixer->pulled_) {
        std::fill(stream, stream + bytes, std::uint8_t{0});
        return;
    }
    mixer->MixLocked(reinterpret_cast<std::int16_t*>(stream), frames);
}

void TakeUpSoundServerAnswer() {
    if (deviceAwaited.load(std::memory_order_relaxed)) Mixer::Get().TakeUpSoundServerAnswer();
}

} // namespace win32::detail

namespace win32::testing {

bool SoundServerAwaited() {
    return detail::deviceAwaited.load();
}

void UsePulledSound(bool on) {
    detail::Mixer::Get().SetPulled(on);
}

void PullSound(std::int16_t* samples, std::size_t frames) {
    detail::Mixer::Get().Mix(samples, frames);
}

} // namespace win32::testing
