/*
 * Works out and applies where the main window and the top application's frame window sit.
 * UpdateScreenSize caches the size of the monitor holding the main window in Services(), and the
 * clipping and centring below read that cache, so it is refreshed before they run. WantedFrameRect
 * picks the frame's rectangle from the header flags: kept at its current corner, centred in the
 * visible client area, stretched over the client area, or fitted with its aspect ratio kept.
 * PlaceWindowsForFrame sizes the windows before the first showing, ShowWindowsForFrame shows them,
 * and ShowDesktopBehindFrame maximizes, fits and then fills the work surface.
 */
#include "shell/window_placement.h"

#include "builtin/sub_application.h"

#include "shell/extension_services.h"

#include "core/application_record.h"
#include "core/frame_record.h"
#include "core/header_flags.h"
#include "core/runtime_services.h"
#include "shell/main_window.h"
#include "startup/display_mode.h"

#include "vtrs2/app_context.h"
#include "vtrs2/app_window.h"
#include "vtrs2/surface.h"
#include "win32/user.h"

#include <algorithm>

namespace vtrrt {

using namespace win32;

// The window rectangle is read in screen coordinates, and its two corners are mapped as two POINTs
// into the parent's client coordinates; with no parent the target is the screen, so the rectangle
// stays in screen coordinates.
RECT RectInParent(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

namespace {

// This is the nearest monitor's full rectangle, not its work area. With no window, or when the
// lookup fails, it falls back to the primary screen's size with its origin at 0,0.
RECT MonitorRect(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (window && GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
        return info.rcMonitor;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

int Width(const RECT& r) {
    return r.right - r.left;
}
int Height(const RECT& r) {
    return r.bottom - r.top;
}

// The part of a window's client area that is on the screen, in client coordinates; the whole client area
// when none of it is.
RECT ClientOnScreen(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    RECT onScreen = client;
    OffsetRect(&onScreen, origin.x, origin.y);
    // The screen is taken to start at 0,0 with the cached size. Example: an 800x600 client at
    // screen (100,-50) on a 1920x1080 screen intersects to (100,0)-(900,550).
    const RECT screen{0, 0, Services().screenWidth, Services().screenHeight};
    if (!IntersectRect(&onScreen, &onScreen, &screen)) return client;
    // Moved back by the origin, that example gives (0,50)-(800,600): the top 50 rows that are off
    // the screen are left out.
    OffsetRect(&onScreen, -origin.x, -origin.y);
    return onScreen;
}

// The display size of the current frame, or the application's window size before a frame is loaded.
SIZE FrameSize(const ApplicationRecord& app) {
    if (const FrameRecord* frame = app.run.frame) return SIZE{frame->displayWidth, frame->displayHeight};
    return SIZE{app.header.windowWidth, app.header.windowHeight};
}

// Where the top application's frame goes in the main window's client area.
RECT WantedFrameRect(const ApplicationRecord& app, HWND main, const RECT& current) {
    RECT client{};
    GetClientRect(main, &client);
    const SIZE frame = FrameSize(app);
    // When the frame is not fitted, its size stays the frame's own, and only its position is
    // chosen.
    if (!(app.header.flags1 & HeaderFitFrame)) {
        if (app.header.flags2 & HeaderNoCentring)
            return RECT{current.left, current.top, current.left + frame.cx, current.top + frame.cy};
        const RECT area = ClientOnScreen(main);
        // Example: an area (0,50)-(800,600) and a 640x480 frame give x = 0 + (800-640)/2 = 80 and
        // y = 50 + (550-480)/2 = 85. A frame larger than the area gets a negative offset and
        // overhangs both sides equally.
        const LONG x = area.left + (Width(area) - frame.cx) / 2;
        const LONG y = area.top + (Height(area) - frame.cy) / 2;
        return RECT{x, y, x + frame.cx, y + frame.cy};
    }
    // Without KeepRatio, or with any side zero or negative, the frame takes the whole client area;
    // this also keeps the divisions below from dividing by zero.
    if (!(app.header.flags1 & HeaderKeepRatio) || frame.cx <= 0 || frame.cy <= 0 || client.right <= 0 ||
        client.bottom <= 0)
        return client;
    // The side whose ratio to the client area is the larger fills it; the other follows the frame's ratio.
    LONG width = client.right, height = client.bottom;
    // Cross products in 64 bits compare the two ratios without overflow. Example: a 640x480 frame
    // in a 1000x600 client gives 384000 < 480000, so width = 640*600/480 = 800 and height stays
    // 600. The max keeps each side at least one pixel.
    if (static_cast<long long>(frame.cx) * client.bottom >= static_cast<long long>(frame.cy) * client.right)
        height =
            std::max<LONG>(1, static_cast<LONG>(static_cast<long long>(frame.cy) * client.right / frame.cx));
    else
        width =
            std::max<LONG>(1, static_cast<LONG>(static_cast<long long>(frame.cx) * client.bottom / frame.cy));
    // The fitted rectangle is centred in the client area, whose origin is always 0,0; the example
    // above gives (100,0)-(900,600).
    const LONG x = (client.right - width) / 2, y = (client.bottom - height) / 2;
    return RECT{x, y, x + width, y + height};
}

} // namespace

// The screen size is cached before the extension services start. The result is always 0.
int InitSystemInfo() {
    UpdateScreenSize();
    InitExtensionServices();
    return 0;
}

// The monitor is the one holding the main window; before that window exists it is the primary
// screen.
void UpdateScreenSize() {
    RuntimeServices& services = Services();
    const RECT screen = MonitorRect(services.mainWindow);
    services.screenWidth = Width(screen);
    services.screenHeight = Height(screen);
}

// The header gives the client size. AdjustWindowRectEx adds the current style's borders and
// caption, and the menu bar when one is attached, so the style and menu must be set first. The
// result is clipped to the monitor and its corner kept at or above 0.
void CenterMainWindow(const ApplicationRecord& app) {
    const HWND main = Services().mainWindow;
    if (!main) return;
    RECT r{0, 0, app.header.windowWidth, app.header.windowHeight};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(main, GWL_STYLE)), GetMenu(main) != nullptr,
                       static_cast<DWORD>(GetWindowLongPtrW(main, GWL_EXSTYLE)));
    const RECT monitor = MonitorRect(main);
    const LONG width = std::min(Width(r), Width(monitor));
    const LONG height = std::min(Height(r), Height(monitor));
    const LONG x = std::max<LONG>(0, monitor.left + (Width(monitor) - width) / 2);
    const LONG y = std::max<LONG>(0, monitor.top + (Height(monitor) - height) / 2);
    SetWindowPos(main, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// This uses the same rectangle as FitFrameWindow without moving anything or checking for
// sub-applications. It returns an empty rectangle when there is no frame window or that window has
// no parent.
RECT FitFrameRect(const ApplicationRecord& app) {
    const HWND main = app.frameWindow ? GetParent(app.frameWindow) : nullptr;
    if (!main) return RECT{0, 0, 0, 0};
    return WantedFrameRect(app, main, RectInParent(app.frameWindow));
}

void FitFrameWindow() {
    const ApplicationRecord* app = CurrentApplication();
    // A frame whose library window is an MDI client is laid out by the MDI code, not here.
    if (!app || !app->frameWindow || (GetAppWindowFlags(app->frameLibraryWindow) & AppWindowMdiClient))
        return;
    // Sub-applications keep the size their object gives them (the sub-application object sizes them).
    if (app->parent || (app->header.flags2 & HeaderMdi)) return;
    const HWND main = GetParent(app->frameWindow);
    if (!main) return;
    const RECT current = RectInParent(app->frameWindow);
    const RECT wanted = WantedFrameRect(*app, main, current);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (wanted.left == current.left && wanted.top == current.top) flags |= SWP_NOMOVE;
    if (Width(wanted) == Width(current) && Height(wanted) == Height(current)) flags |= SWP_NOSIZE;
    // Only the parts that changed are passed to SetWindowPos, and nothing at all happens when
    // neither position nor size changed.
    if ((flags & SWP_NOMOVE) && (flags & SWP_NOSIZE)) return;
    // A maximized frame window keeps its place, but it is still repainted and its display surface
    // resynced.
    if (!IsZoomed(app->frameWindow))
        SetWindowPos(app->frameWindow, nullptr, wanted.left, wanted.top, Width(wanted), Height(wanted),
                     flags);
    InvalidateRect(app->frameWindow, nullptr, TRUE);
    SyncDisplaySurfaceSize(app->frameLibraryWindow);
}

// The cache is refreshed first, and a maximized window is left alone. Example: on a 1280x720
// screen, an 800x600 window at (1000,100) gets x = min(1000, 480) = 480 and y = min(100, 120) =
// 100. Only the right and bottom edges are pulled in; a negative corner stays.
void KeepMainWindowOnScreen() {
    UpdateScreenSize();
    const HWND main = Services().mainWindow;
    if (!main || IsZoomed(main)) return;
    const RuntimeServices& services = Services();
    RECT r{};
    GetWindowRect(main, &r);
    const LONG width = std::min(Width(r), services.screenWidth);
    const LONG height = std::min(Height(r), services.screenHeight);
    const LONG x = std::min(r.left, services.screenWidth - width);
    const LONG y = std::min(r.top, services.screenHeight - height);
    if (x != r.left || y != r.top || width != Width(r) || height != Height(r))
        SetWindowPos(main, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// This runs only for the top application. The main window is restyled and centred only while it is
// still hidden, and the frame window is fitted only before it is visible.
void PlaceWindowsForFrame(ApplicationRecord& app) {
    if (app.parent) return;
    const HWND main = Services().mainWindow;
    if (main && !IsWindowVisible(main)) {
        // The menu bar is already on the window, so that centring counts it.
        ApplyMainWindowStyle(main, app);
        CenterMainWindow(app);
    }
    if (app.frameWindow && !(GetWindowLongPtrW(app.frameWindow, GWL_STYLE) & WS_VISIBLE)) FitFrameWindow();
}

namespace {

// A sub-application's window takes its stored size and shows unless it is drawn into its parent, is hidden
// by its object, or full screen is on.
void ShowSubApplicationWindow(ApplicationRecord& app) {
    const HWND window = app.frameWindow;
    if (!window) return;
    SizeSubApplicationWindow(app);
    if (app.subAppVisible && !(app.subAppOptions & SubAppInParentSurface) && !Services().fullScreen)
        ShowWindow(window, SW_SHOW);
}

} // namespace

// A sub-application is only sized and shown. The main window opens maximized only with
// StartMaximized set and NeverMaximize clear, and WM_QUERYNEWPALETTE realizes the palette on that
// first showing.
void ShowWindowsForFrame(ApplicationRecord& app) {
    if (app.parent) {
        ShowSubApplicationWindow(app);
        return;
    }
    const HWND main = Services().mainWindow;
    // A display driver's full screen shows the frame in the main window and keeps the frame window hidden.
    if (app.frameWindow && !DriverFullScreen()) {
        ShowWindow(app.frameWindow, SW_SHOW);
        InvalidateRect(app.frameWindow, nullptr, TRUE);
    }
    if (main && !IsWindowVisible(main)) {
        const bool maximized =
            (app.header.flags1 & HeaderStartMaximized) && !(app.header.flags2 & HeaderNeverMaximize);
        ShowWindow(main, maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
        SendMessageW(main, WM_QUERYNEWPALETTE, 0, 0);
    }
    if (main) InvalidateRect(main, nullptr, TRUE);
}

// This fills the frame library window's work surface with the frame's background colour. It does
// nothing unless that window is still registered, it has a work surface, and a frame is loaded.
void CaptureScreenBehindWindow() {
    const RuntimeServices& services = Services();
    AppWindow* window = services.frameLibraryWindow;
    if (!window || !FindAppWindow(services.frameWindow) || !window->workSurface || !services.frame) return;
    window->workSurface->Fill(services.frame->background);
}

// The main window is maximized before the fitting, so that the frame is placed in the maximized
// client area, and only then is the surface filled.
void ShowDesktopBehindFrame(ApplicationRecord& app) {
    const FrameRecord* frame = Services().frame;
    if (!frame || !(frame->flags & FrameShowDesktop)) return;
    const HWND main = Services().mainWindow;
    if (!app.parent && main && !IsWindowVisible(main) && (app.header.flags1 & HeaderStartMaximized) &&
        !(app.header.flags2 & HeaderNeverMaximize))
        ShowWindow(main, SW_SHOWMAXIMIZED);
    FitFrameWindow();
    CaptureScreenBehindWindow();
}

} // namespace vtrrt
