// The files being written under a name of their own, kept where the end of the run finds them without
// allocating or taking a lock.
#include "kernel/unfinished_files.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace win32::detail {

namespace {

enum SlotState : int { SlotFree, SlotFilling, SlotHeld, SlotRemoving };

// A slot's path is written only while its state is SlotFilling, and read only once it is SlotHeld.
struct UnfinishedSlot {
    std::atomic<int> state{SlotFree};
    pid_t owner = 0;
    std::array<char, PATH_MAX> path{};
};

// A run writes one such file at a time; a few more leave room for plug-ins and threads of its own.
constexpr std::size_t MaxUnfinishedFiles = 16;
std::array<UnfinishedSlot, MaxUnfinishedFiles> slots;

// Absolute, so that a change of the current folder meanwhile does not point the removal elsewhere.
std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof folder)) return {};
    return std::string(folder) + "/" + path;
}

void RemoveHeld() {
    const pid_t self = getpid();
    for (UnfinishedSlot& slot : slots) {
        int expected = SlotHeld;
        // A child made by fork alone has nothing of its parent's to remove.
        if (slot.owner != self || !slot.state.compare_exchange_strong(expected, SlotRemoving)) continue;
        unlink(slot.path.data());
        slot.state.store(SlotFree, std::memory_order_release);
    }
}

} // namespace

void NoteUnfinishedFile(const std::string& path) {
    const std::string absolute = Absolute(path);
    if (absolute.empty() || absolute.size() >= PATH_MAX) return;
    for (UnfinishedSlot& slot : slots) {
        int expected = SlotFree;
        if (!slot.state.compare_exchange_strong(expected, SlotFilling)) continue;
        slot.owner = getpid();
        std::memcpy(slot.path.data(), absolute.c_str(), absolute.size() + 1);
        slot.state.store(SlotHeld, std::memory_order_release);
        return;
    }
}

void DropUnfinishedFile(const std::string& path) {
    const std::string absolute = Absolute(path);
    for (UnfinishedSlot& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) != SlotHeld || slot.path.data() != absolute) continue;
        int expected = SlotHeld;
        if (slot.state.compare_exchange_strong(expected, SlotRemoving))
            slot.state.store(SlotFree, std::memory_order_release);
    }
}

void RemoveUnfinishedFiles(std::chrono::milliseconds within) {
    struct Removal {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
    };
    auto removal = std::make_shared<Removal>();
    try {
        std::thread([removal] {
            RemoveHeld();
            std::lock_guard guard(removal->lock);
            removal->done = true;
            removal->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the removal is tried here, at the risk of its wait.
        RemoveHeld();
        return;
    }
    std::unique_lock guard(removal->lock);
    removal->ended.wait_for(guard, within, [&] { return removal->done; });
}

} // namespace win32::detail
