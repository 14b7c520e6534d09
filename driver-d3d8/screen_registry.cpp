// The registry's lists: searched from the first entry, each operation under the one lock, which is never
// held while anything else is called.
#include "screen_registry.h"

#include "screen_surface.h"
#include "win32/kernel.h"

#include <algorithm>
#include <new>

using namespace win32;

// Nothing uses the threads' Direct3D objects once the driver goes.
ScreenRegistry::~ScreenRegistry() {
    // A thread entry may hold a null object, because SetThreadDirect3D stores whatever it is
    // given, so null ones are skipped.
    for (const ThreadDirect3DEntry& entry : threads_)
        if (entry.direct3D) entry.direct3D->Release();
}

// Callers must already hold lock_. The returned pointer points into threads_ and stays valid only
// until that vector next grows or shrinks.
ScreenRegistry::ThreadDirect3DEntry* ScreenRegistry::FindThread(DWORD thread) {
    auto found = std::find_if(threads_.begin(), threads_.end(),
                              [&](const ThreadDirect3DEntry& e) { return e.thread == thread; });
    return found == threads_.end() ? nullptr : &*found;
}

IDirect3D8* ScreenRegistry::GetThreadDirect3D(cD3DScreenSurface** current) {
    const DWORD thread = GetCurrentThreadId();
    std::lock_guard guard(lock_);
    const ThreadDirect3DEntry* entry = FindThread(thread);
    // current may be null. A thread with no entry gets null for both results.
    if (current) *current = entry ? entry->currentScreen : nullptr;
    return entry ? entry->direct3D : nullptr;
}

void ScreenRegistry::SetThreadDirect3D(IDirect3D8* direct3D) {
    const DWORD thread = GetCurrentThreadId();
    std::lock_guard guard(lock_);
    if (ThreadDirect3DEntry* entry = FindThread(thread)) {
        // The object already stored is replaced here, not released.
        entry->direct3D = direct3D;
        return;
    }
    // A list that cannot grow skips the add.
    try {
        // A new entry starts with no current screen until SetThreadCurrentScreen gives it one.
        threads_.push_back({thread, direct3D, nullptr});
    } catch (const std::bad_alloc&) {
    }
}

void ScreenRegistry::SetThreadCurrentScreen(cD3DScreenSurface* screen) {
    const DWORD thread = GetCurrentThreadId();
    std::lock_guard guard(lock_);
    // Only a thread that has already called SetThreadDirect3D can take a screen; for any other
    // thread the call does nothing.
    if (ThreadDirect3DEntry* entry = FindThread(thread)) entry->currentScreen = screen;
}

void ScreenRegistry::RemoveThreadEntry() {
    const DWORD thread = GetCurrentThreadId();
    std::lock_guard guard(lock_);
    std::erase_if(threads_, [&](const ThreadDirect3DEntry& e) { return e.thread == thread; });
    // Swapping with an empty vector frees the storage, so an emptied list holds no memory.
    if (threads_.empty()) std::vector<ThreadDirect3DEntry>().swap(threads_);
}

void ScreenRegistry::AddScreen(IDirect3D8* direct3D, cD3DScreenSurface* screen) {
    std::lock_guard guard(lock_);
    // A pair matches only on both pointers, so one screen added under two Direct3D objects is
    // listed twice.
    const bool listed = std::any_of(screens_.begin(), screens_.end(), [&](const ScreenEntry& e) {
        return e.direct3D == direct3D && e.screen == screen;
    });
    if (listed) return;
    try {
        screens_.push_back({direct3D, screen});
    } catch (const std::bad_alloc&) {
    }
}

void ScreenRegistry::RemoveScreen(IDirect3D8* direct3D, cD3DScreenSurface* screen) {
    std::lock_guard guard(lock_);
    auto found = std::find_if(screens_.begin(), screens_.end(), [&](const ScreenEntry& e) {
        return e.direct3D == direct3D && e.screen == screen;
    });
    // An unlisted pair returns here, so every thread's current screen is left untouched.
    if (found == screens_.end()) return;
    // AddScreen keeps each pair only once, so erasing the first match removes it completely.
    screens_.erase(found);
    // Freeing the storage here is why ScreenCapacity drops to 0 once the last screen goes.
    if (screens_.empty()) std::vector<ScreenEntry>().swap(screens_);
    for (ThreadDirect3DEntry& entry : threads_)
        if (entry.currentScreen == screen) entry.currentScreen = nullptr;
}

cD3DScreenSurface* ScreenRegistry::FindScreenByWindow(IDirect3D8* direct3D, HWND window) {
    std::lock_guard guard(lock_);
    for (const ScreenEntry& entry : screens_)
        if (entry.direct3D == direct3D && entry.screen->DeviceWindow() == window) return entry.screen;
    return nullptr;
}

cD3DScreenSurface* ScreenRegistry::FindFullScreenOver(IDirect3D8* direct3D, HWND top) {
    std::lock_guard guard(lock_);
    // A screen with no device never matches, even when it is marked full-screen.
    for (const ScreenEntry& entry : screens_)
        if (entry.direct3D == direct3D && entry.screen->IsFullScreen() && entry.screen->Device() &&
            entry.screen->DeviceWindow() == top)
            return entry.screen;
    return nullptr;
}

std::size_t ScreenRegistry::ScreenCount() {
    std::lock_guard guard(lock_);
    return screens_.size();
}

std::size_t ScreenRegistry::ScreenCapacity() {
    std::lock_guard guard(lock_);
    return screens_.capacity();
}

std::size_t ScreenRegistry::ThreadCount() {
    std::lock_guard guard(lock_);
    return threads_.size();
}
