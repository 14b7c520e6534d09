// Top-level windows as SDL windows: their backing bitmaps, presentation, system metrics and test access.
#include "display/video_drivers.h"
#include "menu_internal.h"
#include "win32/kernel.h"
#include "window_internal.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace win32 {
namespace {
constexpr const char* kWindowKey = "win32.window";
} // namespace

void EnsureVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return;
    // The system's own window framebuffer: an accelerated one would have SDL make the window again at its
    // first present, where it was created rather than where it was moved since.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL's quit event then means only an interrupt or termination signal (see PumpSdlEvents).
    SDL_SetHint("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0");
    if (std::string why; !detail::StartVideoDrivers(why)) detail::EndRunWithoutDisplay(why);
    WatchDisplayConnection();
    IgnoreXErrors();
    NameDecorationHints();
    // The window system's own events: the keyboard grabs of a window manager show only there.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

SIZE DesktopSize() {
    static const SIZE desktop = [] {
        SDL_DisplayMode mode{};
        EnsureVideo();
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
            mode.w = 1024, mode.h = 768;
        return SIZE{mode.w, mode.h};
    }();
    return desktop;
}

POINT SdlOrigin(WindowObject* w) {
    const RECT in = FrameInsets(w->style, w->exStyle, w->menu != nullptr);
    return POINT{w->rect.left + in.left, w->rect.top + in.top - MenuBarHeight(w)};
}

namespace {

SIZE ClientSize(WindowObject* w) {
    RECT client;
    GetClientRect(w, &client);
    return SIZE{client.right, client.bottom};
}

SIZE SdlSize(WindowObject* w) {
    const SIZE client = ClientSize(w);
    return SIZE{std::max<LONG>(1, client.cx), std::max<LONG>(1, client.cy) + MenuBarHeight(w)};
}

// Where a window's own layout (menu bar and client area) lies on its SDL surface: the whole surface, or in
// full screen the largest rectangle of the layout's ratio, centred.
SDL_Rect ShownRect(WindowObject* w, int surfaceWidth, int surfaceHeight) {
    const SIZE own = SdlSize(w);
    if (!w->fullScreen || (own.cx == surfaceWidth && own.cy == surfaceHeight))
        return SDL_Rect{0, 0, own.cx, own.cy};
    int width = surfaceWidth, height = surfaceHeight;
    if (static_cast<long long>(own.cx) * surfaceHeight >= static_cast<long long>(own.cy) * surfaceWidth)
        height = std::max(1, static_cast<int>(static_cast<long long>(own.cy) * surfaceWidth / own.cx));
    else
        width = std::max(1, static_cast<int>(static_cast<long long>(own.cx) * surfaceHeight / own.cy));
    return SDL_Rect{(surfaceWidth - width) / 2, (surfaceHeight - height) / 2, width, height};
}

// The backing bitmap as an SDL surface over its pixels, made again only when the bitmap is another.
SDL_Surface* BackingView(WindowObject* w) {
    const BitmapObject& b = *w->backing;
    SDL_Surface*& view = w->backingView;
    if (view &&
        (view->pixels != b.bits || view->w != b.width || view->h != b.height || view->pitch != b.stride)) {
        SDL_FreeSurface(view);
        view = nullptr;
    }
    if (!view) {
        view = SDL_CreateRGBSurfaceWithFormatFrom(b.bits, b.width, b.height, 32, b.stride,
                                                  SDL_PIXELFORMAT_RGB888);
        if (view) SDL_SetSurfaceBlendMode(view, SDL_BLENDMODE_NONE);
    }
    return view;
}

// The window's layout at its own size for a scaled presentation, made again only when its size or the
// screen's format changes.
SDL_Surface* LayoutSurface(WindowObject* w, SIZE own, Uint32 format) {
    SDL_Surface*& layout = w->layout;
    if (layout && (layout->w != own.cx || layout->h != own.cy || layout->format->format != format)) {
        SDL_FreeSurface(layout);
        layout = nullptr;
    }
    if (!layout) layout = SDL_CreateRGBSurfaceWithFormat(0, own.cx, own.cy, 32, format);
    return layout;
}

void Compose(WindowObject* w, SDL_Surface* target) {
    if (SDL_Surface* view = BackingView(w)) {
        SDL_Rect place{0, MenuBarHeight(w), w->backing->width, w->backing->height};
        SDL_BlitSurface(view, nullptr, target, &place);
    }
    ForEachMenuLayer(w, [&](const BitmapObject& layer, POINT at) { BlitBitmap(layer, target, at); });
}

// Copies the window's picture to its SDL window: the whole of it (no areas named), or only the areas of the
// backing that were drawn, with what the menus show over them: all that a game's loop changes most of the
// time.
void Present(WindowObject* w, const std::vector<RECT>& drawn) {
    if (!w->sdl || !w->backing || !(w->style & WS_VISIBLE)) return;
    SDL_Surface* screen = SDL_GetWindowSurface(w->sdl);
    // SDL may have no surface for a window while its size changes: it is presented whole once it has one.
    if (!screen) {
        w->dirty = true;
        return;
    }
    const SDL_Rect shown = ShownRect(w, screen->w, screen->h);
    const SIZE own = SdlSize(w);
    const bool unscaled = shown.w == own.cx && shown.h == own.cy && shown.x == 0 && shown.y == 0;
    const bool sameSurface = screen == w->shownSurface && screen->pixels == w->shownPixels &&
                             screen->w == w->shownSize.cx && screen->h == w->shownSize.cy;
    w->shownSurface = screen;
    w->shownPixels = screen->pixels;
    w->shownSize = SIZE{screen->w, screen->h};
    // A window never presented, or on a new surface, shows nothing yet of its own: it is presented whole.
    if (unscaled && !drawn.empty() && w->presented && sameSurface) {
        std::vector<SDL_Rect> areas;
        for (const RECT& r : drawn) {
            SDL_Rect area{r.left, r.top + MenuBarHeight(w), r.right - r.left, r.bottom - r.top};
            if (!SDL_IntersectRect(&area, &shown, &area)) continue;
            SDL_SetClipRect(screen, &area);
            Compose(w, screen);
            areas.push_back(area);
        }
        SDL_SetClipRect(screen, nullptr);
        if (!areas.empty() &&
            SDL_UpdateWindowSurfaceRects(w->sdl, areas.data(), static_cast<int>(areas.size())) != 0)
            w->dirty = true;
        return;
    }
    if (unscaled) {
        Compose(w, screen);
    } else if (SDL_Surface* layout = LayoutSurface(w, own, screen->format->format)) {
        Compose(w, layout);
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
        SDL_Rect place = shown;
        SDL_BlitScaled(layout, nullptr, screen, &place);
    }
    // A surface SDL made again meanwhile takes nothing: the window is presented whole on the next one.
    if (SDL_UpdateWindowSurface(w->sdl) != 0) w->dirty = true;
    w->presented = true;
}

// What the SDL window surface shows at a point of it, or CLR_INVALID.
COLORREF SurfacePixel(WindowObject* top, int x, int y) {
    SDL_Surface* screen = top && top->sdl && top->presented ? SDL_GetWindowSurface(top->sdl) : nullptr;
    if (!screen) return 0xFFFFFFFF;
    const SIZE own = SdlSize(top);
    if (top->fullScreen && (x < 0 || y < 0 || x >= own.cx || y >= own.cy)) return 0xFFFFFFFF;
    const POINT shown = ToSdlWindow(top, x, y);
    return SurfaceColour(screen, shown.x, shown.y);
}

} // namespace

void BlitBitmap(const BitmapObject& bitmap, SDL_Surface* target, POINT at) {
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(bitmap.bits, bitmap.width, bitmap.height, 32,
                                                             bitmap.stride, SDL_PIXELFORMAT_RGB888);
    if (!source) return;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_Rect place{at.x, at.y, bitmap.width, bitmap.height};
    SDL_BlitSurface(source, nullptr, target, &place);
    SDL_FreeSurface(source);
}

COLORREF SurfaceColour(SDL_Surface* surface, int x, int y) {
    if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0xFFFFFFFF;
    SDL_LockSurface(surface);
    const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
    Uint32 pixel = 0;
    std::memcpy(&pixel, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
    SDL_UnlockSurface(surface);
    Uint8 r, g, b;
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    return RGB(r, g, b);
}

void CreateSdlWindow(WindowObject* w) {
    const SIZE size = ClientSize(w);
    w->backing = NewBitmap(std::max<LONG>(1, size.cx), std::max<LONG>(1, size.cy), 32, true);
    EnsureVideo();
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (w->style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if ((w->style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    // A window with an owner is a dialog to the window manager, and stays out of the task list.
    const bool owned = Win(w->owner) != nullptr;
    if (owned) flags |= SDL_WINDOW_SKIP_TASKBAR;
    const POINT origin = SdlOrigin(w);
    const SIZE sdlSize = SdlSize(w);
    // The hint is read as the window is made.
    SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE,
                owned ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL");
    const std::string title = win32::ToUtf8(w->title);
    w->sdl = SDL_CreateWindow(title.c_str(), origin.x, origin.y, sdlSize.cx, sdlSize.cy, flags);
    if (!w->sdl) return;
    // The size X makes it at: a first ConfigureNotify that only moves it changes nothing it shows.
    w->xConfigured = sdlSize;
    SDL_SetWindowData(w->sdl, kWindowKey, w);
    WriteOldStyleXTitle(w->sdl, title);
    if (owned) DescribeOwnedWindow(w);
}

void DestroySdlWindow(WindowObject* w) {
    if (w->sdl) {
        SDL_SetWindowData(w->sdl, kWindowKey, nullptr);
        SDL_DestroyWindow(w->sdl);
        w->sdl = nullptr;
    }
    if (w->backingView) SDL_FreeSurface(std::exchange(w->backingView, nullptr));
    if (w->layout) SDL_FreeSurface(std::exchange(w->layout, nullptr));
    FreeBitmap(w->backing);
    w->backing = nullptr;
}

void ResizeBacking(WindowObject* w) {
    const SIZE size = ClientSize(w);
    const int width = std::max<LONG>(1, size.cx), height = std::max<LONG>(1, size.cy);
    if (!w->backing || (w->backing->width == width && w->backing->height == height)) return;
    BitmapObject* fresh = NewBitmap(width, height, 32, true);
    if (!fresh) return;
    const int rows = std::min(height, w->backing->height);
    const int bytes = std::min(width, w->backing->width) * 4;
    for (int y = 0; y < rows; ++y)
        std::memcpy(fresh->Row(y), w->backing->Row(y), static_cast<std::size_t>(bytes));
    FreeBitmap(w->backing);
    w->backing = fresh;
    w->dirty = true;
}

namespace {

// Where a window in full screen shows its layout on its SDL window, and the layout's own size; false for a
// window shown at its own size.
bool ShownScaled(WindowObject* w, SDL_Rect& shown, SIZE& own) {
    if (!w || !w->sdl || !w->fullScreen) return false;
    int surfaceWidth = 0, surfaceHeight = 0;
    SDL_GetWindowSize(w->sdl, &surfaceWidth, &surfaceHeight);
    shown = ShownRect(w, surfaceWidth, surfaceHeight);
    own = SdlSize(w);
    return shown.w > 0 && shown.h > 0 && own.cx > 0 && own.cy > 0;
}

} // namespace

POINT ToSdlWindow(WindowObject* w, int x, int y) {
    SDL_Rect shown{};
    SIZE own{};
    if (!ShownScaled(w, shown, own)) return POINT{x, y};
    return POINT{shown.x + static_cast<LONG>(static_cast<long long>(x) * shown.w / own.cx),
                 shown.y + static_cast<LONG>(static_cast<long long>(y) * shown.h / own.cy)};
}

POINT FromSdlWindow(WindowObject* w, int x, int y) {
    SDL_Rect shown{};
    SIZE own{};
    if (!ShownScaled(w, shown, own)) return POINT{x, y};
    return POINT{static_cast<LONG>(static_cast<long long>(x - shown.x) * own.cx / shown.w),
                 static_cast<LONG>(static_cast<long long>(y - shown.y) * own.cy / shown.h)};
}

// Without a window manager to give full screen (a bare X server), the window covers the display itself,
// borderless. A window manager gives full screen itself, a size on the way there included.
void CoverDisplayWhenNotFull(WindowObject* w) {
    if (!w || !w->sdl || w->coversDisplay || Managed(w)) return;
    const int display = SDL_GetWindowDisplayIndex(w->sdl);
    SDL_Rect bounds{};
    int width = 0, height = 0;
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return;
    SDL_GetWindowSize(w->sdl, &width, &height);
    if (width == bounds.w && height == bounds.h) return;
    w->borderedBeforeCover = !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_BORDERLESS);
    SDL_SetWindowBordered(w->sdl, SDL_FALSE);
    SDL_SetWindowPosition(w->sdl, bounds.x, bounds.y);
    SDL_SetWindowSize(w->sdl, bounds.w, bounds.h);
    w->coversDisplay = true;
}

namespace {

// The title as SDL shows it, set again only when it changed.
void ShowTitle(WindowObject* w) {
    const std::string title = win32::ToUtf8(w->title);
    const char* shown = SDL_GetWindowTitle(w->sdl);
    if (shown && title == shown) return;
    SDL_SetWindowTitle(w->sdl, title.c_str());
    WriteOldStyleXTitle(w->sdl, title);
}

// Full screen follows the window: in while it covers the set mode's screen, out as soon as it does not. A
// window manager gives it and holds it through a minimize or another desktop, asked once each way; without
// one the window covers the display itself.
void SyncFullScreen(WindowObject* w) {
    const bool wanted = CoversSetScreen(w);
    if (wanted == w->fullScreen) return;
    if (wanted && Managed(w)) {
        // Full screen the manager made itself is given already.
        w->fullScreenGiven = std::exchange(w->wmFullScreen, false);
        w->fullScreenLeaving = false;
        if (!w->fullScreenGiven) AskManagerForFullScreen(w, true);
    } else if (wanted) {
        CoverDisplayWhenNotFull(w);
    } else if (w->coversDisplay) {
        SDL_SetWindowBordered(w->sdl, w->borderedBeforeCover ? SDL_TRUE : SDL_FALSE);
        w->coversDisplay = false;
    } else if (Managed(w)) {
        AskManagerForFullScreen(w, false);
        LeftManagerFullScreen(w);
    }
    w->fullScreen = wanted;
    PresentWholeAfterChange(w);
}

void ShowOrHide(WindowObject* w, bool managed) {
    const Uint32 flags = SDL_GetWindowFlags(w->sdl);
    const bool shown = (flags & SDL_WINDOW_SHOWN) != 0;
    // A window the manager keeps minimized is unmapped: mapping it would have the manager give it back,
    // which only the player asks for (the program's own restore asks the manager).
    const bool keptMinimized = managed && ManagerKeepsMinimized(w);
    if ((w->style & WS_VISIBLE) && !shown && !keptMinimized) {
        // Put in place only as it first shows: a window the manager has already taken is where the manager
        // puts it (SDL hears late that the manager gave it back; and mutter takes a move of a maximized
        // window to the screen's corner for a full screen asked for).
        if (managed && !ManagerHasWindow(w)) {
            MoveManagedWindow(w, SdlOrigin(w));
            w->wmRecheck = true;
        }
        SDL_ShowWindow(w->sdl);
        w->dirty = true;
    } else if (!(w->style & WS_VISIBLE) && shown) {
        SDL_HideWindow(w->sdl);
    }
}

// The window manager reads the least size a window the user sizes takes from its hints; never above the
// size the window has, which the hints would otherwise make it grow to.
void HintLeastSize(WindowObject* w, SIZE size) {
    if (!(w->style & WS_THICKFRAME)) return;
    const POINT least = LeastTrackSize(w);
    const RECT in = FrameInsets(w->style, w->exStyle, w->menu != nullptr);
    const SIZE hint{
        std::min<LONG>(size.cx, std::max<LONG>(1, least.x - in.left - in.right)),
        std::min<LONG>(size.cy, std::max<LONG>(1, least.y - in.top - in.bottom) + MenuBarHeight(w))};
    if (hint.cx == w->wmLeast.cx && hint.cy == w->wmLeast.cy) return;
    w->wmLeast = hint;
    TellManagerLeastSize(w, hint);
}

} // namespace

RECT SeenBox(WindowObject* w) {
    if (!w->sdl) return w->rect;
    const POINT origin = SdlOrigin(w);
    const SIZE size = SdlSize(w);
    const RECT decorations = ManagerDecorations(w);
    return RECT{origin.x - decorations.left, origin.y - decorations.top,
                origin.x + size.cx + decorations.right, origin.y + size.cy + decorations.bottom};
}

void SyncSdlWindow(WindowObject* w) {
    ResizeBacking(w);
    if (!w->sdl) return;
    SyncFullScreen(w);
    ShowTitle(w);
    if (w->fullScreen) return;
    const bool managed = Managed(w);
    // A maximized (or minimized) window is where the window manager put it; what it gives comes back as the
    // window's place and size.
    if (managed && AskWindowManagerForShow(w)) {
        ShowOrHide(w, managed);
        return;
    }
    const SIZE size = SdlSize(w);
    if (managed) {
        HintLeastSize(w, size);
        PlaceManagedWindow(w, SdlOrigin(w), size);
        ShowOrHide(w, managed);
        return;
    }
    int cw = 0, ch = 0, x = 0, y = 0;
    SDL_GetWindowSize(w->sdl, &cw, &ch);
    if (cw != size.cx || ch != size.cy) {
        SDL_SetWindowSize(w->sdl, size.cx, size.cy);
        w->dirty = true;
    }
    const POINT origin = SdlOrigin(w);
    SDL_GetWindowPosition(w->sdl, &x, &y);
    if (x != origin.x || y != origin.y) SDL_SetWindowPosition(w->sdl, origin.x, origin.y);
    ShowOrHide(w, managed);
    const Uint32 flags = SDL_GetWindowFlags(w->sdl);
    if ((w->style & WS_MINIMIZE) && (w->style & WS_VISIBLE) && !(flags & SDL_WINDOW_MINIMIZED))
        SDL_MinimizeWindow(w->sdl);
    else if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)) &&
             (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)))
        SDL_RestoreWindow(w->sdl);
}

HWND WindowFromSdlId(std::uint32_t id) {
    SDL_Window* sdl = SDL_GetWindowFromID(id);
    return sdl ? Win(static_cast<HWND>(SDL_GetWindowData(sdl, kWindowKey))) : nullptr;
}

void MarkWindowDrawn(HWND window) {
    if (WindowObject* top = Win(TopLevelOf(window))) {
        top->dirty = true;
        ++top->drawings;
    }
}

void MarkWindowDrawn(HWND window, const RECT& backingArea) {
    WindowObject* top = Win(TopLevelOf(window));
    if (top) ++top->drawings;
    if (!top || top->dirty) return;
    // A few separate areas (the objects a loop moved, far apart) are copied apart; overlapping ones as one.
    constexpr std::size_t MostAreas = 16;
    RECT area = backingArea;
    for (std::size_t i = 0; i < top->drawn.size();) {
        if (RECT common{}; IntersectRect(&common, &top->drawn[i], &area)) {
            UnionRect(&area, &area, &top->drawn[i]);
            top->drawn[i] = top->drawn.back();
            top->drawn.pop_back();
            i = 0;
        } else {
            ++i;
        }
    }
    if (top->drawn.size() == MostAreas) {
        for (const RECT& r : top->drawn)
            UnionRect(&area, &area, &r);
        top->drawn.clear();
    }
    top->drawn.push_back(area);
}

void PresentWholeAfterChange(WindowObject* w) {
    // A compositing manager (mutter) may take the window's picture from before a change of size for a while
    // and then only the parts drawn after: what a present gives whole in that time can be lost, and the
    // window would show only what moves, on black. One whole present once that while has passed without a
    // further change puts the picture right; a window dragged or sized on and on is not presented whole at
    // every frame meanwhile.
    constexpr std::uint32_t Settling = 1000;
    w->dirty = true;
    w->wholeWhenSettled = std::max<std::uint32_t>(1, LayerTime() + Settling);
}

void PresentDirtyWindows() {
    DrawPendingMenuBars();
    const std::uint32_t now = LayerTime();
    for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT)) {
        // Once more whole when the changes have settled, whatever was drawn meanwhile.
        if (top->wholeWhenSettled && static_cast<std::int32_t>(now - top->wholeWhenSettled) >= 0) {
            top->wholeWhenSettled = 0;
            top->dirty = true;
        }
        if (top->dirty) {
            top->dirty = false;
            top->drawn.clear();
            Present(top, {});
        } else if (!top->drawn.empty()) {
            const std::vector<RECT> drawn = std::move(top->drawn);
            top->drawn.clear();
            Present(top, drawn);
        }
    }
}

int GetSystemMetrics(int index) {
    const SIZE desktop = ScreenSize();
    const RECT thick = FrameInsets(WS_THICKFRAME, 0, false);
    const RECT dialog = FrameInsets(WS_DLGFRAME, 0, false);
    const RECT caption = FrameInsets(WS_CAPTION, 0, false);
    const RECT menu = FrameInsets(0, 0, true);
    switch (index) {
    case SM_CXSCREEN:
        return desktop.cx;
    case SM_CYSCREEN:
        return desktop.cy;
    case SM_CYCAPTION:
        return caption.top - dialog.top;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return FrameInsets(WS_BORDER, 0, false).left;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return dialog.left;
    case SM_CYMENU:
        return menu.top;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return thick.left;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return ScrollBarThickness;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return FrameInsets(0, WS_EX_CLIENTEDGE, false).left;
    case SM_CXMAXTRACK:
    case SM_CXMAXIMIZED:
        return desktop.cx + 2 * thick.left;
    case SM_CYMAXTRACK:
    case SM_CYMAXIMIZED:
        return desktop.cy + 2 * thick.top;
    default:
        return 0;
    }
}

LONG DwmFlush() {
    constexpr int kDefaultRefresh = 60;
    SDL_DisplayMode mode{};
    EnsureVideo();
    const int refresh = SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate
                                                                                          : kDefaultRefresh;
    // Blanks come at whole periods of the refresh rate on the layer's clock; a fake clock never waits.
    const DWORD period = std::max(1, 1000 / refresh);
    const DWORD now = LayerTime();
    const DWORD next = (now / period + 1) * period;
    if (!UsingFakeClock() && next > now) SDL_Delay(next - now);
    return 0;
}

namespace testing {

DWORD SdlWindowId(HWND window) {
    WindowObject* w = Win(window);
    return w && w->sdl && !IsChild(w) ? SDL_GetWindowID(w->sdl) : 0;
}

COLORREF ReadWindowPixel(HWND window, int x, int y) {
    WindowObject* top = Win(TopLevelOf(window));
    if (!top || !top->backing) return 0xFFFFFFFF;
    const RECT client = ClientInTopLevel(window);
    const POINT p{client.left + x, client.top + y};
    const RECT bounds{0, 0, top->backing->width, top->backing->height};
    if (!PtInRect(&client, p) || !PtInRect(&bounds, p)) return 0xFFFFFFFF;
    return top->backing->Decode(top->backing->LoadRaw(p.x, p.y));
}

COLORREF ReadPresentedPixel(HWND window, int x, int y) {
    WindowObject* top = Win(TopLevelOf(window));
    if (!top) return 0xFFFFFFFF;
    const RECT client = ClientInTopLevel(window);
    return SurfacePixel(top, client.left + x, client.top + MenuBarHeight(top) + y);
}

COLORREF ReadSdlWindowPixel(HWND window, int x, int y) {
    WindowObject* top = Win(window);
    if (!top || IsChild(top)) return 0xFFFFFFFF;
    PresentDirtyWindows();
    return SurfacePixel(top, x, y);
}

} // namespace testing

} // namespace win32
