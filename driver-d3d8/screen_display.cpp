// What the screen tells about and does to the display: modes, full screen in and out, the vertical blank
// and the scan line, and the device block other modules read.
#include "plugin/display_driver.h"
#include "screen_registry.h"
#include "screen_surface.h"
#include "window_helpers.h"

#include "win32/kernel.h"

#include <chrono>
#include <cstring>

using namespace win32;

namespace {

// The mode list is offered this many times over, in adapter order; a false return from the
// callback ends the whole enumeration, not just the current pass.
constexpr int ModeWalks = 3;
constexpr DWORD FullScreenStyle = 0x86000000; // pop-up, clipping siblings and children
// GetScanLine returns this instead of a scan line while the beam is in the vertical blank, so the
// blank reads as one fixed value rather than the raster's own line.
constexpr int ScanLineInVBlank = 32000;
// Used when the display mode reports a refresh rate of 0.
constexpr UINT UnknownRefreshRate = 60;
constexpr int VBlankPeriodsBeforeGivingUp = 2;

} // namespace

// Hands each default-adapter mode to the callback as width, height and the depth
// DisplayFormatDepth gives for its format. Modes that fail to enumerate are skipped. Nothing
// happens without a callback or without a Direct3D object for the thread.
void cD3DScreenSurface::EnumDisplayModes(EnumDisplayModesCallback callback, void* argument) {
    IDirect3D8* direct3D = Registry().GetThreadDirect3D(nullptr);
    if (!callback || !direct3D) return;
    const UINT count = direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT);
    for (int walk = 0; walk < ModeWalks; ++walk)
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE mode{};
            if (FAILED(direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, i, &mode))) continue;
            const DisplayModeInfo info{static_cast<int>(mode.Width), static_cast<int>(mode.Height),
                                       DisplayFormatDepth(mode.Format)};
            if (!callback(&info, argument)) return;
        }
}

// Returns 1 once the device is made or reset for full screen. Returns 0 when already full screen,
// without a window or Direct3D, or when the device fails. The fourth argument is ignored.
int cD3DScreenSurface::EnterFullScreen(HWND window, int newWidth, int newHeight, int) {
    cD3DScreenSurface* current = nullptr;
    IDirect3D8* direct3D = Registry().GetThreadDirect3D(&current);
    if (!direct3D || !window || fullScreen_) return 0;
    // The top-level window's style and rectangle are saved before it is restyled, because
    // LeaveFullScreen puts them back from these fields.
    const HWND top = TopLevelWindowOf(window);
    savedTopWindow_ = top;
    savedTopStyle_ = static_cast<DWORD>(GetWindowLongPtrW(top, GWL_STYLE));
    GetWindowRect(top, &savedWindowRect_);
    fullScreenWidth_ = newWidth;
    fullScreenHeight_ = newHeight;
    fullScreen_ = true;
    fullScreenFormat_ = D3DFMT_A8R8G8B8;
    SetWindowLongPtrW(top, GWL_STYLE, static_cast<LONG_PTR>(FullScreenStyle));
    SetWindowPos(top, nullptr, 0, 0, newWidth, newHeight, SWP_SHOWWINDOW | SWP_NOZORDER);
    // A drawing window that is a child of the top-level one is hidden if visible, and its style is
    // kept so LeaveFullScreen knows whether to show it again.
    if (window != top) {
        savedDrawingStyle_ = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
        if (savedDrawingStyle_ & WS_VISIBLE) ShowWindow(window, SW_HIDE);
    }
    // When the registry reports another screen current on this thread, that screen takes over the
    // saved full-screen state, and its device is the one reset.
    cD3DScreenSurface* target = current ? current : this;
    if (target != this) target->CopyFullScreenState(this);
    if (target->CreateOrResetDevice(direct3D, window)) return 1;
    // A device that cannot be had at that size: the screen goes back to its window as it was, so that the
    // caller, told of the failure, has nothing to undo here.
    LeaveFullScreen(window);
    return 0;
}

void cD3DScreenSurface::LeaveFullScreen(HWND window) {
    cD3DScreenSurface* current = nullptr;
    IDirect3D8* direct3D = Registry().GetThreadDirect3D(&current);
    // Leaving needs a saved top window, so a second call, or a call on a screen never made full
    // screen, does nothing.
    if (!direct3D || !fullScreen_ || !savedTopWindow_) return;
    // Cleared before the copy below, so the current screen receives windowed state.
    fullScreen_ = false;
    if (current) {
        if (current != this) current->CopyFullScreenState(this);
        current->CreateOrResetDevice(direct3D, window);
    } else if (deviceWindow_) {
        CreateOrResetDevice(direct3D, deviceWindow_);
    }
    // The drawing window is shown again only if it was visible when its style was saved.
    if (window != savedTopWindow_ && (savedDrawingStyle_ & WS_VISIBLE)) ShowWindow(window, SW_SHOWNORMAL);
    SetWindowLongPtrW(savedTopWindow_, GWL_STYLE, static_cast<LONG_PTR>(savedTopStyle_));
    const RECT& r = savedWindowRect_;
    SetWindowPos(savedTopWindow_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
    savedTopWindow_ = nullptr;
    // The current screen's copy of the saved window is cleared too, so neither screen can restore
    // the window a second time.
    if (current && current != this) current->savedTopWindow_ = nullptr;
}

void cD3DScreenSurface::CopyFullScreenState(cSurfaceImplementation* other) {
    // Only another D3D screen's state is copied; the drawing window's saved style is not among the
    // fields.
    if (!other || other == this || other->GetType() != SurfaceTypeD3DScreen) return;
    const auto& from = *static_cast<cD3DScreenSurface*>(other);
    savedTopWindow_ = from.savedTopWindow_;
    fullScreen_ = from.fullScreen_;
    savedWindowRect_ = from.savedWindowRect_;
    savedTopStyle_ = from.savedTopStyle_;
    fullScreenWidth_ = from.fullScreenWidth_;
    fullScreenHeight_ = from.fullScreenHeight_;
    fullScreenFormat_ = from.fullScreenFormat_;
}

// Waits for the end of the current vertical blank, then for the next one, sleeping while the beam is in
// the upper half of the screen. A raster that does not move (a stopped clock) ends the wait after two
// refresh periods instead of never.
int cD3DScreenSurface::WaitVBlank() {
    // Returns 1 at the start of a blank, and 0 without a device, on a failed raster read, or at
    // the deadline.
    if (!device_) return 0;
    D3DDISPLAYMODE mode{};
    device_->GetDisplayMode(&mode);
    const UINT refresh = mode.RefreshRate ? mode.RefreshRate : UnknownRefreshRate;
    using Clock = std::chrono::steady_clock;
    // The deadline is two periods at the mode's rate: at 60 Hz, 2 * 1000000 / 60 gives 33333
    // microseconds.
    const auto deadline =
        Clock::now() + std::chrono::microseconds(VBlankPeriodsBeforeGivingUp * 1000000 / refresh);
    // The beam position is compared with half the primary screen's height, for example 540 on a
    // 1080-line screen.
    const int halfScreen = GetSystemMetrics(SM_CYSCREEN) / 2;
    D3DRASTER_STATUS status{};
    // A blank already in progress is waited out first, so a return of 1 marks the start of a fresh
    // blank.
    do {
        if (FAILED(device_->GetRasterStatus(&status))) return 0;
    } while (status.InVBlank && Clock::now() < deadline);
    while (Clock::now() < deadline) {
        if (FAILED(device_->GetRasterStatus(&status))) return 0;
        if (status.InVBlank) return 1;
        // Far from the blank the thread sleeps a millisecond; in the lower half it polls without
        // sleeping, so the short blank is not passed over.
        if (static_cast<int>(status.ScanLine) < halfScreen) Sleep(1);
    }
    // The deadline passed without a blank being seen.
    return 0;
}

int cD3DScreenSurface::GetScanLine() {
    D3DRASTER_STATUS status{};
    // Returns -1 without a device or when the raster status cannot be read.
    if (!device_ || FAILED(device_->GetRasterStatus(&status))) return -1;
    return status.InVBlank ? ScanLineInVBlank : static_cast<int>(status.ScanLine);
}

// Reports 0 whatever the mode change.
int cD3DScreenSurface::NotifyScreenModeChange(int) {
    return 0;
}

int FillDriverInfo(void* block, cD3DScreenSurface* screen, IDirect3DTexture8* texture) {
    using display_driver::DriverInfo;
    // A null block asks for the size the caller must provide.
    if (!block) return display_driver::DriverInfoSize;
    std::uint32_t size = 0;
    // The block's first 32 bits give its size; memcpy reads them whatever the block's alignment.
    std::memcpy(&size, block, sizeof size);
    // A block that is too small is left as it is, and only the needed size is returned.
    if (size < display_driver::DriverInfoSize) return display_driver::DriverInfoSize;
    DriverInfo info{};
    info.size = display_driver::DriverInfoSize;
    info.kind = display_driver::DriverInfoKindDirect3D8;
    info.direct3D = Registry().GetThreadDirect3D(nullptr);
    // Without a screen, the device, shader version and texture limits are null or zero.
    info.device = screen ? screen->Device() : nullptr;
    info.texture = texture;
    info.pixelShaderVersion = screen ? screen->PixelShaderVersion() : 0;
    info.maxTextureWidth = static_cast<std::uint32_t>(screen ? screen->MaxTextureWidth() : 0);
    info.maxTextureHeight = static_cast<std::uint32_t>(screen ? screen->MaxTextureHeight() : 0);
    std::memcpy(block, &info, sizeof info);
    return display_driver::DriverInfoSize;
}

// The screen's block carries no texture.
int cD3DScreenSurface::GetDriverInfo(void* block) {
    return FillDriverInfo(block, this, nullptr);
}
