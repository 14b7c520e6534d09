// The layer's one sound mix: every playing buffer and MIDI device adds itself into 16-bit stereo frames at
// 44.1 kHz, fed to one SDL audio device (or pulled by tests).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace win32::detail {

constexpr int MixRate = 44100;
constexpr int MixChannels = 2;

// One thing that may sound; it stays in the mix from its creation to its release and is called with the
// mixer's lock held.
class MixSource {
public:
    virtual ~MixSource() = default;
    // Adds `frames` stereo frames at the mix rate into `out` (interleaved, full scale 1.0).
    virtual void MixInto(float* out, std::size_t frames) = 0;
};

class Mixer {
public:
    static Mixer& Get();

    // Counts one more user of the mix. For the first, the SDL audio device is asked of the device thread and
    // waited for a moment, the sound server's answer included: a local server answers and its device opens
    // well within it, so that the game starts with its sound. Until the device has opened, and without one,
    // the mix still runs at its rate, unheard, so that the sounds keep their time; a device that opens later
    // takes over from there. A device that failed is tried again at most every few seconds, and only its
    // first failure is reported.
    bool Start();
    // The last user gone, the silent clock is stopped and the device handed to the device thread to close, so
    // that nothing here waits for a sound server.
    void Stop();
    // The lock of every source's state and of the source list.
    std::mutex& Lock() { return lock_; }
    // Both with the lock held.
    void Add(MixSource* source);
    void Remove(MixSource* source);

    // Once a sound server has answered (or been given up on), or the device thread is free again, asks for
    // the device that waited for it; the device thread opens it, beside whoever calls.
    void TakeUpSoundServerAnswer();

    // Mixes the next frames into `out` (2 values per frame).
    void Mix(std::int16_t* out, std::size_t frames);
    void SetPulled(bool pulled);
    bool Pulled() const { return pulled_; }

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    Mixer() = default;
    static void DeviceCallback(void* user, std::uint8_t* stream, int bytes);
    void MixLocked(std::int16_t* out, std::size_t frames);
    // With the lock held (let go while it waits), neither a device nor one asked for: asks the device thread
    // for the device, waiting until `until` at most for the thread to be free, for the sound server's answer
    // and for the device to open. What has not come by then is taken up where the program reads its messages.
    void AskForDevice(std::unique_lock<std::mutex>& guard, TimePoint until);
    // With the lock held: the device thread is given a device to close, or 0 to open one.
    void GiveDeviceThread(std::uint32_t closing);
    // The device thread: opens and closes the SDL audio device, one call after the other, so that a sound
    // server that answers slowly or not at all holds up that thread alone.
    void RunDevice();
    // On the device thread: opens the SDL audio device (paused), or says once why it could not.
    std::uint32_t OpenDevice();
    // On the device thread: the device opened (0: it did not, tried at `tried`) takes over from the silent
    // clock where the mix still has users; else it is closed again.
    void TakeOpened(std::uint32_t device, TimePoint tried);
    static void CloseDevice(std::uint32_t device);
    // At the process's end: a device being closed is waited for a moment, no longer.
    static void AwaitClosesAtExit();
    // With the lock held: the silent clock started where the mix has users but no device, and stopped (the
    // thread given back, to be joined without the lock).
    void KeepTimeWithoutDevice();
    std::thread StopClock();
    // The silent clock: mixes into nothing at the mix rate while there is no device, until `run` is over.
    void KeepTime(unsigned run);

    std::thread clock_;
    std::condition_variable clockStop_;
    unsigned clockRun_ = 0; // the clock running ends once this has changed
    bool reported_ = false; // on the device thread
    bool tried_ = false;    // a device failed to open at lastTry_
    TimePoint lastTry_{};

    std::thread deviceThread_;
    std::condition_variable deviceWork_;
    std::condition_variable deviceDone_;
    std::deque<std::uint32_t> jobs_; // devices to close; 0 asks for one to open
    bool deviceBusy_ = false;        // a job is under way
    bool opening_ = false;           // a device asked for and not come back
    int closing_ = 0;                // devices given to be closed and not closed yet
    bool starting_ = false;          // a start waits for the device
    bool serverAwaited_ = false;     // the sound server's answer, before the device can be asked for

    std::mutex lock_;
    std::vector<MixSource*> sources_;
    std::vector<float> accumulator_;
    std::uint32_t device_ = 0;
    int users_ = 0;
    bool pulled_ = false;
};

// Where the program reads its messages: asks for the sound device once the sound server it waits for has
// answered, or the device thread is free; cheap when the device waits for nothing.
void TakeUpSoundServerAnswer();

} // namespace win32::detail
