/*
 * Switches the top application's main window between windowed and full-screen display, and shows
 * or hides the menu bar. SwitchToFullScreen first saves the header flags, menu state, window
 * placement and area sizes in the application record. It then builds a small full-screen surface
 * and picks a display mode through FindMode and MatchDisplayMode. With a display driver it enters
 * full screen on the frame window, otherwise on the main window. SwitchToWindow and
 * RestoreDisplayModeOnClose leave full screen and delete that surface; SwitchToWindow also
 * restores the values saved on entry, so it relies on SwitchToFullScreen having run first.
 * services.fullScreen is the shared flag these functions and the menu-bar functions check or set.
 */
#include "shell/full_screen.h"

#include "core/application_record.h"
#include "core/byte_reader.h"
#include "core/command_line.h"
#include "core/frame_record.h"
#include "core/header_flags.h"
#include "core/runtime_services.h"
#include "shell/application_menu.h"
#include "shell/frame_surfaces.h"
#include "shell/main_window.h"
#include "shell/window_placement.h"
#include "startup/display_mode.h"

#include "vtrs2/app_context.h"
#include "vtrs2/app_window.h"
#include "vtrs2/banks.h"
#include "vtrs2/surface.h"
#include "vtrs2/surface_prototypes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace vtrrt {

using namespace win32;

namespace {

// Bit in the extended option flags that asks the mode search to keep the screen's height-to-width
// ratio.
constexpr std::uint32_t ExtendedKeepRatio = 0x1;
constexpr std::size_t RatioToleranceOffset = 4;
// Floor of the ratio tolerance: with a per-cent tolerance of 0 and a target ratio of 0.75,
// max(0.005, 0) gives 0.005.
constexpr double LeastTolerance = 0.005;
constexpr int FullScreenSurfaceSide = 32;
// Depth paired with the current screen size when neither search pass finds a mode.
constexpr int FallbackDepth = 32;
// Set on the frame library window while a switch is under way; the frame's own options are put
// back once it ends or is undone.
constexpr int OptionSwitching = AppWindowNoPaint;
constexpr int OptionStretch = AppWindowStretch;

// Both switches refuse to run while the application fades in or out.
bool Fading(const ApplicationRecord& app) {
    return app.runState == StateFadeIn || app.runState == StateFadeOut;
}

bool DriverKind() {
    return (Services().displayFlags & DisplayDriverFlag) != 0;
}

// No driver flag gives DriverKindNone; the Direct3D 8 flag picks Direct3D 8, otherwise Direct3D 9
// is assumed.
int DriverKindOfFlags() {
    if (!DriverKind()) return DriverKindNone;
    return (Services().displayFlags & DisplayDirect3D8Flag) ? DriverKindDirect3D8 : DriverKindDirect3D9;
}

// The per-cent tolerance that follows the option word in the extended options.
std::uint16_t RatioTolerance(const ApplicationRecord& app) {
    // Stays 0 when there are no extended options or the seek past the option word fails.
    std::uint16_t tolerance = 0;
    if (app.extendedOptions.data) {
        ByteReader r({app.extendedOptions.data, app.extendedOptions.size});
        if (r.Seek(RatioToleranceOffset)) r.U16(tolerance);
    }
    return tolerance;
}

// Candidates of a pass are ordered by a key compared as a whole, so that the mode found does not depend on
// the order the display lists its modes in: pass 0 takes the smallest mode (by area, then width, then
// depth), pass 1 the nearest (by the sum of the two distances, then the width's, then depth).
using ModeKey = std::tuple<long long, long long, long long>;

// Tuples compare element by element. For example, wanted 640x480 and mode 800x600x32 give (480000,
// 800, 32) in pass 0 and (160+120=280, 160, 32) in pass 1.
ModeKey KeyOf(const ModeSearch& s, int width, int height, int depth) {
    if (s.pass == 0) return {static_cast<long long>(width) * height, width, depth};
    const long long dw = std::llabs(static_cast<long long>(width) - s.wantedWidth);
    const long long dh = std::llabs(static_cast<long long>(height) - s.wantedHeight);
    return {dw + dh, dw, depth};
}

AppWindow* FrameLibraryWindow(const ApplicationRecord& app) {
    return app.frameLibraryWindow;
}

// Surface 0 of the frame library window, or null when the application has none.
cSurface* FrameWorkSurface(const ApplicationRecord& app) {
    return app.frameLibraryWindow ? GetWindowSurface(app.frameLibraryWindow, 0) : nullptr;
}

// Does nothing when there is no current menu.
void CheckFullScreenItem(bool checked) {
    if (HMENU menu = CurrentMenu().menu)
        CheckMenuItem(menu, CommandFullScreen, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

// Repaints both the main and frame windows, erasing their backgrounds.
void InvalidateWindows(const ApplicationRecord& app) {
    if (Services().mainWindow) InvalidateRect(Services().mainWindow, nullptr, TRUE);
    if (app.frameWindow) InvalidateRect(app.frameWindow, nullptr, TRUE);
}

// Pass 0 over the modes, then pass 1 when the frame is fitted to the window; else the screen at 32 bits.
ModeSearch FindMode(cSurface& surface, const ApplicationRecord& app, const ModeSearch& start) {
    // bestDepth 0 means no mode was taken. Pass 1 restarts from the caller's search, so only the
    // pass number differs between the two runs.
    ModeSearch search = start;
    surface.EnumDisplayModes(MatchDisplayMode, &search);
    if (search.bestDepth == 0 && (app.header.flags1 & HeaderFitFrame)) {
        search = start;
        search.pass = 1;
        surface.EnumDisplayModes(MatchDisplayMode, &search);
    }
    if (search.bestDepth == 0) {
        search.bestWidth = Services().screenWidth;
        search.bestHeight = Services().screenHeight;
        search.bestDepth = FallbackDepth;
    }
    return search;
}

// Depths other than 8, 15, 24 and 32, such as 16, all take the default code.
int DisplayCodeOfDepth(int depth) {
    switch (depth) {
    case 8:
        return 3;
    case 15:
        return 6;
    case 24:
        return 4;
    case 32:
        return 8;
    default:
        return 7;
    }
}

// The prototype follows the application's depth: a screen type with a driver, a DIB type without.
// Any failure deletes the new surface and returns null, and the caller then undoes the switch.
cSurface* MakeFullScreenSurface(const ApplicationRecord& app) {
    cSurface* prototype = nullptr;
    GetSurfacePrototype(&prototype, app.surfaceDepth, DriverKind() ? PublicTypeScreen : PublicTypeDib,
                        DriverKindOfFlags());
    cSurface* surface = NewSurface();
    if (surface && prototype && surface->Create(FullScreenSurfaceSide, FullScreenSurfaceSide, prototype))
        return surface;
    DeleteSurface(surface);
    return nullptr;
}

// A failed switch leaves the window as it was: its style, the header word, the menu and the frame window.
void UndoFailedSwitch(ApplicationRecord& app, int frameOptions, bool frameHidden) {
    // Reverses what SwitchToFullScreen changed before failing. Stretching is restored only when
    // the saved header asked to fit the frame.
    RuntimeServices& services = Services();
    DeleteSurface(app.fullScreenSurface);
    app.fullScreenSurface = nullptr;
    if (frameHidden && app.frameWindow) ShowWindow(app.frameWindow, SW_SHOW);
    int options = frameOptions;
    if (app.savedHeaderOptions & HeaderFitFrame) options |= OptionStretch;
    SetAppWindowFlags(FrameLibraryWindow(app), options);
    app.header.flags1 = app.savedHeaderOptions;
    if (app.menuWasShown) ShowMenuBar();
    ApplyMainWindowStyle(services.mainWindow, app);
    services.fullScreen = 0;
}

// The display-mode code of the full-screen mode's depth, with the driver the full-screen surface is made by.
void TakeDisplayModeOfDepth(const cSurface& surface, int depth) {
    // Example: depth 32 through Direct3D 9 gives 8 | DisplayDriverFlag. The library is only called
    // when the code differs from the current flags; its answer replaces the flags, and its low
    // four bits become the display type.
    RuntimeServices& services = Services();
    int code = DisplayCodeOfDepth(depth);
    if (surface.GetDriverKind() == DriverKindDirect3D9)
        code |= DisplayDriverFlag;
    else if (surface.GetDriverKind() == DriverKindDirect3D8)
        code |= DisplayDriverFlag | DisplayDirect3D8Flag;
    if (code == services.displayFlags) return;
    const int answer = SetAppDisplayMode(services.libraryContext, code);
    services.displayFlags = static_cast<WORD>(answer);
    services.displayType = static_cast<WORD>(answer & 0xF);
}

} // namespace

// Returns 0 for an exact match or for null input, and 1 for every other mode; the best candidate
// so far is kept in the ModeSearch.
int MatchDisplayMode(const DisplayModeInfo* mode, void* argument) {
    auto* s = static_cast<ModeSearch*>(argument);
    if (!mode || !s) return 0;
    // Ratio filter, example: a 1920x1080 screen gives a target of 0.5625. A 1024x768 mode has
    // 0.75, which is off by 0.1875 and rejected at a 0.005 tolerance. Modes of zero width skip the
    // test.
    if (s->keepRatio && mode->width > 0) {
        const double d =
            static_cast<double>(mode->height) / static_cast<double>(mode->width) - s->targetRatio;
        if (d < -s->tolerance || d > s->tolerance) return 1;
    }
    if (mode->width == s->wantedWidth && mode->height == s->wantedHeight &&
        mode->bitsPerPixel == s->wantedDepth) {
        s->bestWidth = mode->width;
        s->bestHeight = mode->height;
        s->bestDepth = mode->bitsPerPixel;
        return 0;
    }
    // Shallower modes are never taken. Pass 0 also rejects modes smaller on either side; pass 1
    // accepts them and ranks them by distance.
    if (mode->bitsPerPixel < s->wantedDepth) return 1;
    if (s->pass == 0 && (mode->width < s->wantedWidth || mode->height < s->wantedHeight)) return 1;
    // Only a strictly smaller key replaces the best, so on a tie the earlier mode stays.
    if (s->bestDepth != 0 && KeyOf(*s, mode->width, mode->height, mode->bitsPerPixel) >=
                                 KeyOf(*s, s->bestWidth, s->bestHeight, s->bestDepth))
        return 1;
    s->bestWidth = mode->width;
    s->bestHeight = mode->height;
    s->bestDepth = mode->bitsPerPixel;
    return 1;
}

void SwitchToFullScreen(int setDisplayMode) {
    ApplicationRecord* top = TopApplication();
    RuntimeServices& services = Services();
    if (!top || !services.mainWindow) return;
    ApplicationRecord& app = *top;
    // Set before the early returns, so a refused switch also leaves no full-screen depth recorded.
    app.fullScreenDepth = -1;
    if (services.fullScreen || Fading(app) || GetCommandLineOptions().noFullScreen) return;
    const HWND main = services.mainWindow;
    const bool driver = DriverKind();
    // Saved before anything is changed, so UndoFailedSwitch and SwitchToWindow can restore the
    // header and menu state.
    app.savedHeaderOptions = app.header.flags1;
    app.menuWasShown = GetMenu(main) != nullptr ? 1 : 0;
    const int frameOptions = GetAppWindowFlags(FrameLibraryWindow(app));

    ModeSearch start;
    start.wantedWidth = app.header.windowWidth;
    start.wantedHeight = app.header.windowHeight;
    start.wantedDepth = app.surfaceDepth;
    // Example: a 1280x1024 screen gives a target of 0.8, and a 5 per-cent tolerance gives 0.04.
    if (!GetCommandLineOptions().noKeepRatio && (ExtendedOptionFlags(app) & ExtendedKeepRatio) &&
        services.screenWidth > 0) {
        start.keepRatio = 1;
        start.targetRatio = static_cast<double>(services.screenHeight) / services.screenWidth;
        start.tolerance = std::max(LeastTolerance, RatioTolerance(app) * start.targetRatio / 100.0);
    }
    // With a driver, the texture bank is freed before the mode changes; SwitchToWindow does the
    // same on the way back.
    if (driver && services.libraryContext) FreeBank(services.libraryContext->banks, BankTextures);

    // A main window not yet shown gets its menu bar, is centred and is shown here, before its
    // placement is recorded below.
    if (!IsWindowVisible(main)) {
        if ((app.header.flags1 & HeaderMenuBar) && !(app.header.flags1 & HeaderNoMenuBar)) {
            ShowMenuBar();
            if (driver) app.menuWasShown = 1;
        }
        CenterMainWindow(app);
        if (driver) {
            app.header.flags1 |= HeaderFullScreen;
            ApplyMainWindowStyle(main, app);
        }
        ShowWindow(main, (app.header.flags1 & HeaderStartMaximized) ? SW_SHOWMAXIMIZED : SW_SHOW);
    }
    app.savedPlacement = WINDOWPLACEMENT{};
    app.savedPlacement.length = sizeof(WINDOWPLACEMENT);
    GetWindowPlacement(main, &app.savedPlacement);
    bool frameHidden = false;
    // The running state: the main window keeps no caption or frame while it covers the screen.
    app.header.flags1 |= HeaderFullScreen;
    // With a driver, the menu flag is swapped for the no-menu flag and the visible frame window is
    // hidden. frameHidden lets UndoFailedSwitch show it again.
    if (driver) {
        app.header.flags1 =
            static_cast<std::uint16_t>((app.header.flags1 & ~HeaderMenuBar) | HeaderNoMenuBar);
        ApplyMainWindowStyle(main, app);
        CenterMainWindow(app);
        HideMenuBar();
        if (app.frameWindow && IsWindowVisible(app.frameWindow)) {
            ShowWindow(app.frameWindow, SW_HIDE);
            frameHidden = true;
        }
    }
    AppWindow* mainWindow = services.mainLibraryWindow;
    // The old area and screen sizes let the area grow later by exactly the change in screen size.
    app.savedAreaWidth = mainWindow ? mainWindow->areaWidth : 0;
    app.savedAreaHeight = mainWindow ? mainWindow->areaHeight : 0;
    const int oldScreenWidth = services.screenWidth, oldScreenHeight = services.screenHeight;
    SetAppWindowFlags(FrameLibraryWindow(app), frameOptions | OptionSwitching);

    // An existing full-screen surface is reused.
    if (!app.fullScreenSurface) app.fullScreenSurface = MakeFullScreenSurface(app);
    if (!app.fullScreenSurface) {
        UndoFailedSwitch(app, frameOptions, frameHidden);
        return;
    }
    const ModeSearch found = FindMode(*app.fullScreenSurface, app, start);
    if (services.vsync) app.fullScreenSurface->NotifyScreenModeChange(1);
    // With a driver, the frame window goes full screen; otherwise the main window does.
    const HWND target = driver ? app.frameWindow : main;
    if (!app.fullScreenSurface->EnterFullScreen(target, found.bestWidth, found.bestHeight, found.bestDepth)) {
        UndoFailedSwitch(app, frameOptions, frameHidden);
        return;
    }
    services.fullScreen = 1;
    app.fullScreenDepth = found.bestDepth;
    // A running frame's work surface takes over the full-screen surface's state.
    if (app.run.frame)
        if (cSurface* work = FrameWorkSurface(app)) work->CopyFullScreenState(*app.fullScreenSurface);
    if (setDisplayMode) TakeDisplayModeOfDepth(*app.fullScreenSurface, found.bestDepth);

    UpdateScreenSize();
    if (mainWindow) {
        // Example: a 640x480 area with the screen going from 1024x768 to 1920x1080 becomes
        // 1536x792.
        mainWindow->areaWidth = app.savedAreaWidth + services.screenWidth - oldScreenWidth;
        mainWindow->areaHeight = app.savedAreaHeight + services.screenHeight - oldScreenHeight;
    }
    SetAppWindowFlags(FrameLibraryWindow(app), frameOptions);
    SetWindowPos(main, nullptr, 0, 0, services.screenWidth, services.screenHeight, SWP_NOZORDER);
    if (!driver && !IsZoomed(main)) {
        ShowWindow(main, SW_SHOWMAXIMIZED);
        ShowWindow(main, SW_SHOWNORMAL);
    }
    CheckFullScreenItem(true);
    InvalidateWindows(app);
}

void SwitchToWindow() {
    ApplicationRecord* top = TopApplication();
    RuntimeServices& services = Services();
    // Runs only while in full screen.
    if (!top || Fading(*top) || !services.fullScreen) return;
    ApplicationRecord& app = *top;
    const HWND main = services.mainWindow;
    const bool driver = DriverKind();
    if (driver && services.libraryContext) FreeBank(services.libraryContext->banks, BankTextures);
    int frameOptions = GetAppWindowFlags(FrameLibraryWindow(app));
    SetAppWindowFlags(FrameLibraryWindow(app), frameOptions | OptionSwitching);
    // Fit-to-frame stretching is set again before the surface leaves full screen.
    if (app.savedHeaderOptions & HeaderFitFrame) {
        app.header.flags1 |= HeaderFitFrame;
        SetAppWindowFlags(FrameLibraryWindow(app), frameOptions | OptionSwitching | OptionStretch);
        frameOptions |= OptionStretch;
    }
    // With a driver, the work surface leaves full screen on the frame window. Without one, the
    // full-screen surface leaves on the main window and hands its state to the work surface.
    if (app.fullScreenSurface) {
        cSurface* work = FrameWorkSurface(app);
        if (driver) {
            if (work) work->LeaveFullScreen(app.frameWindow);
        } else {
            app.fullScreenSurface->LeaveFullScreen(main);
            if (work) work->CopyFullScreenState(*app.fullScreenSurface);
        }
        DeleteSurface(app.fullScreenSurface);
        app.fullScreenSurface = nullptr;
    }
    services.fullScreen = 0;
    app.fullScreenDepth = -1;
    if (AppWindow* mainWindow = services.mainLibraryWindow) {
        mainWindow->areaWidth = app.savedAreaWidth;
        mainWindow->areaHeight = app.savedAreaHeight;
    }
    // The menu is shown again only with a driver, the only case in which the switch hid it.
    if (driver && app.menuWasShown) ShowMenuBar();
    // The saved header goes back before the style is applied, so the window gets its windowed
    // style again.
    app.header.flags1 = app.savedHeaderOptions;
    if (main) {
        ApplyMainWindowStyle(main, app);
        CenterMainWindow(app);
        SetWindowPlacement(main, &app.savedPlacement);
    }
    UpdateScreenSize();
    SetAppWindowFlags(FrameLibraryWindow(app), frameOptions);
    if (app.frameWindow && !IsWindowVisible(app.frameWindow)) ShowWindow(app.frameWindow, SW_SHOW);
    // With a driver, the frame's surface is reattached to the frame library window before the
    // frame's window surface is destroyed.
    if (driver && app.run.frame && app.run.frame->surface)
        AttachWindowSurface(FrameLibraryWindow(app), app.run.frame->surface);
    if (app.run.frame) DestroyWindowSurface(*app.run.frame);
    SyncDisplaySurfaceSize(FrameLibraryWindow(app));
    InvalidateWindows(app);
    // WM_QUERYNEWPALETTE lets the main window realize its palette again.
    if (main) SendMessageW(main, WM_QUERYNEWPALETTE, 0, 0);
    CheckFullScreenItem(false);
}

void RestoreDisplayModeOnClose(ApplicationRecord& app) {
    // Only a top-level application that holds a full-screen surface is affected. Unlike
    // SwitchToWindow, nothing saved is restored here.
    if (app.parent || !app.fullScreenSurface) return;
    app.fullScreenSurface->LeaveFullScreen(Services().mainWindow);
    DeleteSurface(app.fullScreenSurface);
    app.fullScreenSurface = nullptr;
    Services().fullScreen = 0;
    app.fullScreenDepth = -1;
}

void ShowMenuBar() {
    RuntimeServices& services = Services();
    const HWND window = services.mainWindow;
    const HMENU menu = CurrentMenu().menu;
    // Returns when there is no window or menu, or when the menu is already attached.
    if (!window || !menu || GetMenu(window) == menu) return;
    // Example: in a windowed, unzoomed window with no menu and SM_CYMENU of 20, the window moves
    // up 10 and grows by 20, so the client area keeps its size.
    if (!services.fullScreen && !GetMenu(window) && !IsZoomed(window)) {
        RECT outer{};
        GetWindowRect(window, &outer);
        const int grow = GetSystemMetrics(SM_CYMENU);
        MoveWindow(window, outer.left, outer.top - grow / 2, outer.right - outer.left,
                   outer.bottom - outer.top + grow, TRUE);
    }
    const ApplicationRecord* app = CurrentApplication();
    if (app) UpdateMenuStates(menu, *app);
    // The item that hides the bar is checked while the bar shows, as the other switches are while on.
    CheckMenuItem(menu, CommandMenuBar, MF_BYCOMMAND | MF_CHECKED);
    if (services.mainLibraryWindow)
        SetAppWindowMenu(services.mainLibraryWindow, menu, 0);
    else
        SetMenu(window, menu);
    // An MDI application's window menu is handed to its client by the MDI services once they keep one.
    DrawMenuBar(window);
    // When the frame library window still shows the frame's surface, that surface is reattached
    // and the frame window repainted.
    if (app && app->run.frame && app->run.frame->surface && app->frameLibraryWindow &&
        GetWindowSurface(app->frameLibraryWindow, 0) == app->run.frame->surface) {
        AttachWindowSurface(app->frameLibraryWindow, app->run.frame->surface);
        if (app->frameWindow) InvalidateRect(app->frameWindow, nullptr, TRUE);
    }
}

void HideMenuBar() {
    RuntimeServices& services = Services();
    const HWND window = services.mainWindow;
    // Does nothing when the main window has no menu.
    if (!window || !GetMenu(window)) return;
    CheckMenuItem(GetMenu(window), CommandMenuBar, MF_BYCOMMAND | MF_UNCHECKED);
    if (services.mainLibraryWindow)
        SetAppWindowMenu(services.mainLibraryWindow, nullptr, 0);
    else
        SetMenu(window, nullptr);
    // In full screen or when zoomed, the size is left alone; otherwise the window shrinks by the
    // menu height and moves down half of it, reversing ShowMenuBar.
    if (services.fullScreen || IsZoomed(window)) return;
    RECT outer{};
    GetWindowRect(window, &outer);
    const int shrink = GetSystemMetrics(SM_CYMENU);
    MoveWindow(window, outer.left, outer.top + shrink / 2, outer.right - outer.left,
               outer.bottom - outer.top - shrink, TRUE);
}

} // namespace vtrrt
