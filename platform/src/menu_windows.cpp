// Popup menus as windows of their own on the screen: their SDL windows, where a window's layout shows on the
// screen, and the work area popups lie on.
#include "menu_internal.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <optional>

namespace win32 {
namespace {

// The work area tests stand in for the system's.
std::optional<RECT>& WorkAreaOverride() {
    static std::optional<RECT> area;
    return area;
}

SIZE SizeOf(const RECT& r) {
    return SIZE{std::max<LONG>(1, r.right - r.left), std::max<LONG>(1, r.bottom - r.top)};
}

SDL_Window* NewPopupWindow(const RECT& box) {
    EnsureVideo();
    const SIZE size = SizeOf(box);
    // SDL reads the hint as it makes the window; the popup-menu flag makes an override-redirect window on X.
    SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
    return SDL_CreateWindow("", box.left, box.top, size.cx, size.cy,
                            SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU |
                                SDL_WINDOW_SKIP_TASKBAR);
}

// SDL shows a window on an X server without a window manager by giving it the keyboard focus, which the
// window whose menu is open would lose (and with it the menu): on X the window is mapped as it is, raised
// above the others; elsewhere SDL shows it.
void ShowWithoutFocus(SDL_Window* sdl) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11) {
        XMapRaised(info.info.x11.display, info.info.x11.window);
        XFlush(info.info.x11.display);
        return;
    }
    SDL_ShowWindow(sdl);
}

int DisplayAt(POINT p) {
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && p.x >= bounds.x && p.x < bounds.x + bounds.w &&
            p.y >= bounds.y && p.y < bounds.y + bounds.h)
            return i;
    }
    return 0;
}

// The display a box lies on most, or the nearest to its centre when it lies on none.
int DisplayAround(const RECT& box) {
    const int count = SDL_GetNumVideoDisplays();
    const POINT centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    int best = 0;
    long long mostArea = 0, leastDistance = -1;
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        const RECT display{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
        RECT common{};
        if (IntersectRect(&common, &display, &box)) {
            const long long area =
                static_cast<long long>(common.right - common.left) * (common.bottom - common.top);
            if (area > mostArea) {
                mostArea = area;
                best = i;
            }
            continue;
        }
        if (mostArea > 0) continue;
        const long long dx = std::max<long long>({0, display.left - centre.x, centre.x - display.right + 1});
        const long long dy = std::max<long long>({0, display.top - centre.y, centre.y - display.bottom + 1});
        if (leastDistance < 0 || dx * dx + dy * dy < leastDistance) {
            leastDistance = dx * dx + dy * dy;
            best = i;
        }
    }
    return best;
}

RECT UsableBounds(int display) {
    SDL_Rect area{};
    if (SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0) {
        const SIZE desktop = DesktopSize();
        return RECT{0, 0, desktop.cx, desktop.cy};
    }
    return RECT{area.x, area.y, area.x + area.w, area.y + area.h};
}

} // namespace

MenuWindow::MenuWindow(const RECT& screenBox) : sdl_(NewPopupWindow(screenBox)) {}

MenuWindow::~MenuWindow() {
    if (sdl_) SDL_DestroyWindow(sdl_);
}

void MenuWindow::Place(const RECT& screenBox) {
    if (!sdl_) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl_, &width, &height);
    const SIZE size = SizeOf(screenBox);
    if (width != size.cx || height != size.cy) {
        // Made again at its new size rather than sized: SDL's surface of a sized window keeps the old size
        // until the window system has answered.
        SDL_DestroyWindow(sdl_);
        sdl_ = NewPopupWindow(screenBox);
        shown_ = false;
        return;
    }
    SDL_SetWindowPosition(sdl_, screenBox.left, screenBox.top);
}

void MenuWindow::Show(const BitmapObject& picture) {
    if (!sdl_) return;
    if (!shown_) {
        ShowWithoutFocus(sdl_);
        shown_ = true;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_);
    if (!surface) return;
    BlitBitmap(picture, surface, POINT{0, 0});
    SDL_UpdateWindowSurface(sdl_);
}

std::uint32_t MenuWindow::SdlId() const {
    return sdl_ ? SDL_GetWindowID(sdl_) : 0;
}

COLORREF MenuWindow::Pixel(int x, int y) const {
    SDL_Surface* surface = sdl_ && shown_ ? SDL_GetWindowSurface(sdl_) : nullptr;
    return surface ? SurfaceColour(surface, x, y) : 0xFFFFFFFF;
}

POINT SdlPointOnScreen(std::uint32_t sdlId, int x, int y) {
    SDL_Window* sdl = SDL_GetWindowFromID(sdlId);
    int left = 0, top = 0;
    if (sdl) SDL_GetWindowPosition(sdl, &left, &top);
    return POINT{left + x, top + y};
}

POINT LayoutToScreen(HWND top, POINT layoutPoint) {
    WindowObject* w = Win(top);
    if (!w || !w->sdl) {
        POINT p{layoutPoint.x, layoutPoint.y - MenuBarHeight(w)};
        ClientToScreen(top, &p);
        return p;
    }
    const POINT shown = ToSdlWindow(w, layoutPoint.x, layoutPoint.y);
    return SdlPointOnScreen(SDL_GetWindowID(w->sdl), shown.x, shown.y);
}

POINT ScreenToLayout(HWND top, POINT screenPoint) {
    WindowObject* w = Win(top);
    if (!w || !w->sdl) {
        POINT p = screenPoint;
        ScreenToClient(top, &p);
        return POINT{p.x, p.y + MenuBarHeight(w)};
    }
    const POINT origin = SdlPointOnScreen(SDL_GetWindowID(w->sdl), 0, 0);
    return FromSdlWindow(w, screenPoint.x - origin.x, screenPoint.y - origin.y);
}

RECT WorkAreaAt(POINT screenPoint) {
    if (WorkAreaOverride()) return *WorkAreaOverride();
    EnsureVideo();
    return UsableBounds(DisplayAt(screenPoint));
}

RECT WorkAreaAround(const RECT& box) {
    if (WorkAreaOverride()) return *WorkAreaOverride();
    EnsureVideo();
    return UsableBounds(DisplayAround(box));
}

namespace testing {

void SetWorkArea(const RECT* area) {
    WorkAreaOverride() = area ? std::optional<RECT>(*area) : std::nullopt;
}

} // namespace testing

} // namespace win32
