// The menu bar drawn above the client area, its popups opened with the mouse and the keyboard, owner-drawn
// items, accelerators, and the menu's life with its window.
#include "platform/windows/recorder.h"

#include "appwriter/menu_writer.h"
#include "x_focus_event.h"

#include <algorithm>
#include <ostream>

namespace {

using namespace windows_test;
using appwriter::MenuItemDesc;
using menus_test::PushKeyboardGrab;

constexpr COLORREF kClient = RGB(0, 0, 160);
constexpr COLORREF kInvalid = 0xFFFFFFFF;
constexpr WPARAM kF5 = 0x74;

struct Key {
    SDL_Scancode scancode;
    SDL_Keycode sym;
};
constexpr Key Alt{SDL_SCANCODE_LALT, SDLK_LALT};
constexpr Key F10{SDL_SCANCODE_F10, SDLK_F10};
constexpr Key Enter{SDL_SCANCODE_RETURN, SDLK_RETURN};
constexpr Key Escape{SDL_SCANCODE_ESCAPE, SDLK_ESCAPE};
constexpr Key Up{SDL_SCANCODE_UP, SDLK_UP};
constexpr Key Down{SDL_SCANCODE_DOWN, SDLK_DOWN};
constexpr Key Right{SDL_SCANCODE_RIGHT, SDLK_RIGHT};
constexpr Key Letter(char c) {
    return Key{static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a')), static_cast<SDL_Keycode>(c)};
}

POINT Centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

int Luminance(COLORREF c) {
    return (GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c)) / 10;
}

// File: Open (100), a separator, Greyed (101), More > Deep (102); Options: Sound (200, checked);
// Help (300) is a command on the bar itself.
std::vector<MenuItemDesc> SampleBar() {
    return {{u"&File",
             0,
             0,
             {{u"&Open\tCtrl+O", 100, 0, {}},
              {u"", 0, 0, {}},
              {u"&Greyed", 101, MF_GRAYED, {}},
              {u"&More", 0, 0, {{u"&Deep", 102, 0, {}}}}}},
            {u"&Options", 0, 0, {{u"&Sound", 200, MF_CHECKED, {}}}},
            {u"&Help", 300, 0, {}}};
}

class MenuBarShown : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterRecorder(u"MenuRecorder", 0);
        win32::testing::ResetInputState();
        win32::testing::UseFakeClock(true);
        top = CreateWindowExW(0, u"MenuRecorder", u"menus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 320,
                              240, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(top, nullptr);
        const std::vector<std::uint8_t> bytes = appwriter::WriteMenuTemplate(SampleBar());
        bar = LoadMenuIndirectSizedW(bytes.data(), bytes.size());
        ASSERT_TRUE(SetMenu(top, bar));
        PaintClient();
        Pump();
    }
    void TearDown() override {
        DestroyWindow(top);
        Pump();
        win32::testing::AdvanceFakeClock(10000);
        win32::testing::UseFakeClock(false);
    }
    void PaintClient() {
        HDC dc = GetDC(top);
        RECT client;
        GetClientRect(top, &client);
        HBRUSH brush = CreateSolidBrush(kClient);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        ReleaseDC(top, dc);
    }
    Uint32 Id() const { return win32::testing::SdlWindowId(top); }
    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // Bar items in SDL window coordinates, popup items on the screen.
    RECT ItemRect(HMENU menu, int position) {
        RECT r{};
        EXPECT_TRUE(win32::testing::GetShownMenuItemRect(top, menu, position, &r)) << position;
        return r;
    }
    // Where an SDL window lies on the screen.
    static RECT SdlBox(Uint32 window) {
        SDL_Window* sdl = SDL_GetWindowFromID(window);
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(sdl, &x, &y);
        SDL_GetWindowSize(sdl, &width, &height);
        return RECT{x, y, x + width, y + height};
    }
    // A bar item on the screen.
    RECT TitleOnScreen(int position) {
        RECT r = ItemRect(bar, position);
        const RECT window = SdlBox(Id());
        OffsetRect(&r, window.left, window.top);
        return r;
    }
    // Where a popup's window lies on the screen, or an empty rectangle while it is not open.
    RECT PopupBox(HMENU menu) {
        const Uint32 id = win32::testing::SdlMenuWindowId(top, menu);
        return id ? SdlBox(id) : RECT{};
    }
    // A point of an SDL window, where the devices report it.
    struct Spot {
        Uint32 window;
        POINT at;
    };
    // The centre of an item in the window it shows in: the main window's for the bar, its popup's own.
    Spot On(HMENU menu, int position) {
        const POINT centre = Centre(ItemRect(menu, position));
        if (menu == bar) return Spot{Id(), centre};
        const Uint32 popup = win32::testing::SdlMenuWindowId(top, menu);
        const RECT box = SdlBox(popup);
        return Spot{popup, POINT{centre.x - box.left, centre.y - box.top}};
    }
    void MoveTo(Spot spot) { Push(MotionEvent(spot.window, spot.at)); }
    // A click is two steps: the press opens the menu, which then reads the release.
    std::vector<Seen> Click(Spot spot) {
        Push(MotionEvent(spot.window, spot.at));
        Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, spot.window, SDL_BUTTON_LEFT, spot.at));
        std::vector<Seen> seen = Pump();
        Push(ButtonEvent(SDL_MOUSEBUTTONUP, spot.window, SDL_BUTTON_LEFT, spot.at));
        for (const Seen& s : Pump())
            seen.push_back(s);
        return seen;
    }
    std::vector<Seen> Click(POINT at) { return Click(Spot{Id(), at}); }
    std::vector<Seen> Tap(Key key, bool withAlt = false) {
        if (withAlt) Push(KeyEvent(SDL_KEYDOWN, Id(), Alt.scancode, Alt.sym));
        Push(KeyEvent(SDL_KEYDOWN, Id(), key.scancode, key.sym));
        std::vector<Seen> seen = Pump();
        Push(KeyEvent(SDL_KEYUP, Id(), key.scancode, key.sym));
        if (withAlt) Push(KeyEvent(SDL_KEYUP, Id(), Alt.scancode, Alt.sym));
        for (const Seen& s : Pump())
            seen.push_back(s);
        return seen;
    }
    int Bar() const { return GetSystemMetrics(SM_CYMENU); }
    // The File popup shows in its window (inside its outline, where no item is drawn).
    bool PopupShown() const {
        return win32::testing::ReadSdlMenuPixel(top, File(), 1, 1) == GetSysColor(COLOR_MENU);
    }
    HMENU File() const { return GetSubMenu(bar, 0); }

    HWND top = nullptr;
    HMENU bar = nullptr;
};

std::vector<UINT> MenuMessages(const std::vector<Seen>& seen) {
    std::vector<UINT> out;
    for (const Seen& s : seen)
        if (s.message == WM_ENTERMENULOOP || s.message == WM_EXITMENULOOP || s.message == WM_INITMENU ||
            s.message == WM_INITMENUPOPUP || s.message == WM_COMMAND)
            out.push_back(s.message);
    return out;
}

// The command posted from a menu, or -1.
int Command(const std::vector<Seen>& seen) {
    for (const Seen& s : seen)
        if (s.message == WM_COMMAND && s.lParam == 0 && HIWORD(s.wParam) == 0) return LOWORD(s.wParam);
    return -1;
}

bool Has(const std::vector<Seen>& seen, UINT message) {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.message == message; });
}

TEST_F(MenuBarShown, BarIsDrawnAboveTheClientWhichStaysInPlace) {
    RECT client;
    GetClientRect(top, &client);
    const int barHeight = Bar();
    // The SDL window holds the bar and the client area; the client area starts right below the bar.
    EXPECT_NE(win32::testing::ReadSdlWindowPixel(top, 0, barHeight + client.bottom - 1), kInvalid);
    EXPECT_EQ(win32::testing::ReadSdlWindowPixel(top, 0, barHeight + client.bottom), kInvalid);
    EXPECT_EQ(win32::testing::ReadSdlWindowPixel(top, 5, barHeight), kClient);
    EXPECT_EQ(win32::testing::ReadSdlWindowPixel(top, client.right - 1, barHeight + client.bottom - 1),
              kClient);
    SDL_Window* sdl = SDL_GetWindowFromID(Id());
    int x = 0, y = 0;
    SDL_GetWindowPosition(sdl, &x, &y);
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    EXPECT_EQ(x, origin.x);
    EXPECT_EQ(y + barHeight, origin.y);

    // Each bar item shows dark text inside its rectangle over the bar's colour, and nothing is drawn past
    // the last item.
    for (int item = 0; item < GetMenuItemCount(bar); ++item) {
        const RECT r = ItemRect(bar, item);
        EXPECT_EQ(win32::testing::ReadSdlWindowPixel(top, r.left, r.top), GetSysColor(COLOR_MENUBAR));
        int darkest = 255;
        for (int py = r.top; py < r.bottom; ++py)
            for (int px = r.left; px < r.right; ++px)
                darkest = std::min(darkest, Luminance(win32::testing::ReadSdlWindowPixel(top, px, py)));
        EXPECT_LT(darkest, 100) << "item " << item;
    }
    const RECT last = ItemRect(bar, GetMenuItemCount(bar) - 1);
    for (int px = last.right; px < client.right; px += 7)
        EXPECT_EQ(win32::testing::ReadSdlWindowPixel(top, px, barHeight / 2), GetSysColor(COLOR_MENUBAR));

    // Without its menu the window shows its client area from the top.
    SetMenu(top, nullptr);
    PaintClient();
    EXPECT_EQ(win32::testing::ReadSdlWindowPixel(top, 5, 2), kClient);
    SDL_GetWindowPosition(sdl, &x, &y);
    origin = POINT{0, 0};
    ClientToScreen(top, &origin);
    EXPECT_EQ(y, origin.y);
    DestroyMenu(bar);
}

TEST_F(MenuBarShown, GreyedBarItemIsDrawnGrey) {
    EnableMenuItem(bar, 2, MF_BYPOSITION | MF_GRAYED);
    const RECT r = ItemRect(bar, 2);
    int darkest = 255;
    for (int py = r.top; py < r.bottom; ++py)
        for (int px = r.left; px < r.right; ++px)
            darkest = std::min(darkest, Luminance(win32::testing::ReadSdlWindowPixel(top, px, py)));
    EXPECT_GE(darkest, Luminance(GetSysColor(COLOR_GRAYTEXT)) - 10);
    EXPECT_LT(darkest, Luminance(GetSysColor(COLOR_MENUBAR)));
}

TEST_F(MenuBarShown, ClickOnBarItemRunsTheMenuLoopAndOpensItsPopup) {
    EXPECT_FALSE(PopupShown());
    const std::vector<Seen> seen = Click(Centre(ItemRect(bar, 0)));
    EXPECT_EQ(MenuMessages(seen), (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP}));
    for (const Seen& s : seen) {
        if (s.message == WM_INITMENU) {
            EXPECT_EQ(s.wParam, reinterpret_cast<WPARAM>(bar));
        }
        if (s.message == WM_INITMENUPOPUP) {
            EXPECT_EQ(s.wParam, reinterpret_cast<WPARAM>(File()));
            EXPECT_EQ(s.lParam, MAKELPARAM(0, FALSE));
        }
    }
    EXPECT_FALSE(Has(seen, WM_LBUTTONDOWN) || Has(seen, WM_LBUTTONUP)) << "the bar is not the client area";
    EXPECT_TRUE(PopupShown());
    // The popup is a window of its own right under the bar item, its items inside it; the window's client
    // area below shows as it was.
    const RECT box = PopupBox(File()), title = TitleOnScreen(0), open = ItemRect(File(), 0);
    EXPECT_EQ(box.top, title.bottom);
    EXPECT_EQ(box.left, title.left);
    EXPECT_GT(open.top, box.top);
    EXPECT_LT(open.bottom, box.bottom);
    EXPECT_EQ(win32::testing::ReadSdlWindowPixel(top, 12, Bar() + 8), kClient);

    // Moving onto the next bar item opens its popup instead.
    Push(MotionEvent(Id(), Centre(ItemRect(bar, 1))));
    const std::vector<Seen> moved = Pump();
    EXPECT_EQ(MenuMessages(moved), (std::vector<UINT>{WM_INITMENUPOPUP}));
    RECT r;
    EXPECT_FALSE(win32::testing::GetShownMenuItemRect(top, File(), 0, &r));
    EXPECT_EQ(win32::testing::SdlMenuWindowId(top, File()), 0u) << "its window went with it";
    EXPECT_TRUE(win32::testing::GetShownMenuItemRect(top, GetSubMenu(bar, 1), 0, &r));

    // A click outside closes the menu and reaches no window.
    const std::vector<Seen> outside = Click(POINT{300, 200});
    EXPECT_EQ(MenuMessages(outside), (std::vector<UINT>{WM_EXITMENULOOP}));
    EXPECT_FALSE(Has(outside, WM_LBUTTONDOWN));
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(win32::testing::SdlMenuWindowId(top, GetSubMenu(bar, 1)), 0u);
}

TEST_F(MenuBarShown, ClickOnEnabledItemPostsItsCommandAndGreyedOneNothing) {
    Click(Centre(ItemRect(bar, 0)));
    const std::vector<Seen> greyed = Click(On(File(), 2));
    EXPECT_EQ(Command(greyed), -1);
    EXPECT_FALSE(Has(greyed, WM_EXITMENULOOP)) << "the menu stays open";
    const std::vector<Seen> separator = Click(On(File(), 1));
    EXPECT_EQ(MenuMessages(separator), std::vector<UINT>{});

    // Hovering over a popup item opens its submenu; its item is chosen like any other.
    MoveTo(On(File(), 3));
    EXPECT_EQ(MenuMessages(Pump()), (std::vector<UINT>{WM_INITMENUPOPUP}));
    const std::vector<Seen> deep = Click(On(GetSubMenu(File(), 3), 0));
    EXPECT_EQ(MenuMessages(deep), (std::vector<UINT>{WM_EXITMENULOOP, WM_COMMAND}));
    EXPECT_EQ(Command(deep), 102);
    EXPECT_FALSE(PopupShown());

    Click(Centre(ItemRect(bar, 0)));
    EXPECT_EQ(Command(Click(On(File(), 0))), 100);
    // A command on the bar itself is chosen by its click.
    EXPECT_EQ(MenuMessages(Click(Centre(ItemRect(bar, 2)))),
              (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_EXITMENULOOP, WM_COMMAND}));
}

// A press on a bar title, held while the popup opens, then let go over one of its items picks it: the window
// system reports the release to the window the press was in (which holds the pointer meanwhile), wherever
// the pointer is then.
TEST_F(MenuBarShown, APressOnATitleLetGoOverAnItemPicksIt) {
    const POINT title = Centre(ItemRect(bar, 0));
    Push(MotionEvent(Id(), title));
    Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, Id(), SDL_BUTTON_LEFT, title));
    Pump();
    ASSERT_TRUE(PopupShown());
    const RECT window = SdlBox(Id());
    POINT over = Centre(ItemRect(File(), 0));
    over = POINT{over.x - window.left, over.y - window.top};
    Push(MotionEvent(Id(), over));
    Push(ButtonEvent(SDL_MOUSEBUTTONUP, Id(), SDL_BUTTON_LEFT, over));
    EXPECT_EQ(Command(Pump()), 100);
}

// A press on a title opens its menu although the window moved between the press and its handling (a window
// manager's moves come in between).
TEST_F(MenuBarShown, APressOnATitleOpensItsMenuWhenTheWindowMovedMeanwhile) {
    const POINT title = Centre(ItemRect(bar, 0));
    Push(MotionEvent(Id(), title));
    Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, Id(), SDL_BUTTON_LEFT, title));
    MSG msg{};
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the press is read, its message waits
    RECT outer;
    GetWindowRect(top, &outer);
    MoveWindow(top, outer.left + 100, outer.top + 60, outer.right - outer.left, outer.bottom - outer.top,
               TRUE);
    Pump();
    ASSERT_TRUE(PopupShown());
    EXPECT_EQ(PopupBox(File()).top, TitleOnScreen(0).bottom);
    Tap(Escape);
}

// A popup's window goes with its title when the window moves while it is open.
TEST_F(MenuBarShown, APopupFollowsItsWindowWhenItMoves) {
    Click(Centre(ItemRect(bar, 0)));
    MoveTo(On(File(), 3));
    Pump();
    const RECT before = PopupBox(File()), deepBefore = PopupBox(GetSubMenu(File(), 3));
    RECT outer;
    GetWindowRect(top, &outer);
    MoveWindow(top, outer.left + 30, outer.top + 20, outer.right - outer.left, outer.bottom - outer.top,
               TRUE);
    Pump();
    RECT after = PopupBox(File()), deepAfter = PopupBox(GetSubMenu(File(), 3));
    OffsetRect(&after, -30, -20);
    OffsetRect(&deepAfter, -30, -20);
    EXPECT_TRUE(EqualRect(&after, &before));
    EXPECT_TRUE(EqualRect(&deepAfter, &deepBefore));
    EXPECT_EQ(PopupBox(File()).top, TitleOnScreen(0).bottom);
}

TEST_F(MenuBarShown, BarItemsPastTheWindowsEdgeAreNotShown) {
    RECT outer, client;
    GetWindowRect(top, &outer);
    MoveWindow(top, outer.left, outer.top, 60, 200, TRUE);
    PaintClient();
    GetClientRect(top, &client);
    const RECT help = ItemRect(bar, 2);
    EXPECT_GE(help.left, client.right);
    EXPECT_EQ(Command(Tap(Letter('h'), true)), -1) << "an item past the edge cannot be chosen";
}

// Where the window and its bar lie on the screen, and the work area popups may take.
struct PlacementCase {
    const char* name;
    POINT
    bar; // the bar's left end from the screen's left and top edges (negative: from the right and bottom)
    SIZE client; // the window's client area
    RECT inset;  // the work area in from the screen's edges (left, top, right, bottom)
};

class PopupPlacement : public MenuBarShown, public ::testing::WithParamInterface<PlacementCase> {
protected:
    RECT WorkArea() const {
        const RECT& in = GetParam().inset;
        return RECT{in.left, in.top, GetSystemMetrics(SM_CXSCREEN) - in.right,
                    GetSystemMetrics(SM_CYSCREEN) - in.bottom};
    }
    void TearDown() override {
        win32::testing::SetWorkArea(nullptr);
        MenuBarShown::TearDown();
    }
};

bool Inside(const RECT& box, const RECT& area) {
    return box.left >= area.left && box.top >= area.top && box.right <= area.right &&
           box.bottom <= area.bottom;
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Each bar popup opened by a click on its title, and File's submenu: each is a window of its own wholly on
// the work area and never over the item it opened from; a bar popup lies under its title, or above the bar
// where there is no room below, moved left as far as the work area's right edge asks; a submenu lies beside
// its item, on the right where there is room, upward from it where there is none below. The click on the
// title picks nothing.
TEST_P(PopupPlacement, EachPopupLiesOnTheWorkAreaBesideItsTitle) {
    const PlacementCase& c = GetParam();
    const RECT area = WorkArea();
    win32::testing::SetWorkArea(&area);
    RECT outer{0, 0, c.client.cx, c.client.cy};
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, TRUE, 0);
    const LONG left = c.bar.x >= 0 ? c.bar.x : GetSystemMetrics(SM_CXSCREEN) + c.bar.x;
    const LONG barTop = c.bar.y >= 0 ? c.bar.y : GetSystemMetrics(SM_CYSCREEN) + c.bar.y;
    MoveWindow(top, left + outer.left, barTop + Bar() + outer.top, outer.right - outer.left,
               outer.bottom - outer.top, TRUE);
    PaintClient();
    Pump();
    ASSERT_EQ(SdlBox(Id()).left, left);
    ASSERT_EQ(SdlBox(Id()).top, barTop);
    for (int position : {0, 1}) {
        SCOPED_TRACE(position == 0 ? "File" : "Options");
        const HMENU popup = GetSubMenu(bar, position);
        const std::vector<Seen> clicked = Click(Centre(ItemRect(bar, position)));
        EXPECT_EQ(Command(clicked), -1) << "the click on the title picked an item";
        ASSERT_NE(win32::testing::SdlMenuWindowId(top, popup), 0u) << "the popup did not open";
        const RECT box = PopupBox(popup), title = TitleOnScreen(position);
        const LONG width = box.right - box.left, height = box.bottom - box.top;
        const LONG x = std::max(area.left, std::min(title.left, area.right - width));
        const LONG y = title.bottom + height <= area.bottom ? title.bottom : title.top - height;
        EXPECT_EQ(Text(box), Text(RECT{x, y, x + width, y + height}));
        EXPECT_TRUE(Inside(box, area)) << Text(box) << " off the work area " << Text(area);
        EXPECT_FALSE(Overlap(box, title)) << Text(box) << " over its title " << Text(title);
        EXPECT_EQ(win32::testing::ReadSdlMenuPixel(top, popup, 1, 1), GetSysColor(COLOR_MENU));
        if (position == 0) {
            MoveTo(On(File(), 3));
            Pump();
            const HMENU more = GetSubMenu(File(), 3);
            const RECT deep = PopupBox(more), item = ItemRect(File(), 3);
            const LONG deepWidth = deep.right - deep.left, deepHeight = deep.bottom - deep.top;
            const LONG deepX =
                box.right - 2 + deepWidth <= area.right ? box.right - 2 : box.left + 2 - deepWidth;
            const LONG deepY =
                item.top - 2 + deepHeight <= area.bottom ? item.top - 2 : item.bottom + 2 - deepHeight;
            EXPECT_EQ(Text(deep), Text(RECT{deepX, deepY, deepX + deepWidth, deepY + deepHeight}));
            EXPECT_TRUE(Inside(deep, area)) << Text(deep) << " off the work area " << Text(area);
            EXPECT_FALSE(Overlap(deep, item)) << Text(deep) << " over its item " << Text(item);
            EXPECT_EQ(Command(Click(On(more, 0))), 102);
        } else {
            Tap(Escape);
        }
        EXPECT_EQ(win32::testing::SdlMenuWindowId(top, popup), 0u);
    }
}

void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Places, PopupPlacement,
    ::testing::Values(PlacementCase{"InTheMiddle", {200, 150}, {320, 240}, {}},
                      PlacementCase{"NearTheBottomEdge", {200, -30}, {320, 240}, {}},
                      PlacementCase{"NearTheRightEdge", {-70, 150}, {320, 240}, {}},
                      PlacementCase{"NearTheBottomRightCorner", {-70, -30}, {320, 240}, {}},
                      PlacementCase{"LeastWindow", {200, 150}, {160, 120}, {}},
                      PlacementCase{"LeastWindowAtTheBottomRight", {-160, -139}, {160, 120}, {}},
                      PlacementCase{"AboveAPanelAtTheBottom", {200, -130}, {320, 240}, {0, 0, 0, 100}},
                      PlacementCase{"PanelsOnEverySide", {-160, 40}, {320, 240}, {50, 30, 100, 60}}),
    [](const auto& info) { return std::string(info.param.name); });

class FullScreenMenu : public MenuBarShown {
protected:
    void TearDown() override {
        MenuBarShown::TearDown();
        ChangeDisplaySettingsW(nullptr, 0);
        win32::testing::SetDisplayModes(nullptr, 0);
    }
};

// In full screen the window's layout is scaled into the screen: a popup opens right under its title where
// the player sees it there, at its own size, and the click on the title picks nothing.
TEST_F(FullScreenMenu, APopupLiesUnderItsTitleAsTheScaledWindowShowsIt) {
    const SIZE mode{640, 480};
    win32::testing::SetDisplayModes(&mode, 1);
    DEVMODEW settings{};
    settings.dmSize = sizeof settings;
    settings.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    settings.dmPelsWidth = mode.cx;
    settings.dmPelsHeight = mode.cy;
    ASSERT_EQ(ChangeDisplaySettingsW(&settings, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    SetWindowLongPtrW(top, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    SetWindowPos(top, nullptr, 0, 0, mode.cx, mode.cy, SWP_NOZORDER | SWP_FRAMECHANGED);
    PaintClient();
    Pump();
    const RECT screen = SdlBox(Id());
    ASSERT_GT(screen.right - screen.left, mode.cx) << "the window is not scaled into the screen";
    // The layout (bar and client area, the mode's size) scaled keeping its shape, centred.
    const double scale =
        std::min(double(screen.right - screen.left) / mode.cx, double(screen.bottom - screen.top) / mode.cy);
    const double left = screen.left + ((screen.right - screen.left) - mode.cx * scale) / 2;
    const double topEdge = screen.top + ((screen.bottom - screen.top) - mode.cy * scale) / 2;
    const RECT title = ItemRect(bar, 0);
    const POINT centre = Centre(title);
    const std::vector<Seen> clicked =
        Click(POINT{static_cast<LONG>(centre.x * scale + (left - screen.left)),
                    static_cast<LONG>(centre.y * scale + (topEdge - screen.top))});
    EXPECT_EQ(Command(clicked), -1);
    ASSERT_TRUE(PopupShown());
    const RECT box = PopupBox(File());
    EXPECT_NEAR(box.left, left + title.left * scale, 1);
    EXPECT_NEAR(box.top, topEdge + title.bottom * scale, 1);
    // Drawn at its own size, not scaled: its first item is as high as in a window.
    const RECT first = ItemRect(File(), 0);
    Tap(Escape);
    SetWindowLongPtrW(top, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ChangeDisplaySettingsW(nullptr, 0);
    SetWindowPos(top, nullptr, 40, 30, 320, 240, SWP_NOZORDER | SWP_FRAMECHANGED);
    Pump();
    Click(Centre(ItemRect(bar, 0)));
    const RECT windowed = ItemRect(File(), 0);
    EXPECT_EQ(first.bottom - first.top, windowed.bottom - windowed.top);
    Tap(Escape);
}

// Escape closes the popup back to its title, a second one leaves the bar; no key reaches the window
// meanwhile.
TEST_F(MenuBarShown, EscapeClosesAndKeysDoNotReachTheWindowMeanwhile) {
    Click(Centre(ItemRect(bar, 0)));
    const std::vector<Seen> down = Tap(Down);
    EXPECT_FALSE(Has(down, WM_KEYDOWN) || Has(down, WM_KEYUP));
    const std::vector<Seen> escape = Tap(Escape);
    EXPECT_EQ(MenuMessages(escape), std::vector<UINT>{});
    EXPECT_FALSE(Has(escape, WM_KEYDOWN) || Has(escape, WM_KEYUP));
    EXPECT_FALSE(PopupShown());
    const std::vector<Seen> again = Tap(Escape);
    EXPECT_EQ(MenuMessages(again), (std::vector<UINT>{WM_EXITMENULOOP}));
    EXPECT_FALSE(Has(again, WM_KEYDOWN) || Has(again, WM_KEYUP));
    EXPECT_TRUE(Has(Tap(Escape), WM_KEYDOWN)) << "closed: keys go to the window again";
}

// Closed however it closes, the menu says so as the system's does: a selection of no menu, then the loop's
// end.
TEST_F(MenuBarShown, ClosingSelectsNoMenuBeforeTheLoopEnds) {
    for (bool choose : {false, true}) {
        Click(Centre(ItemRect(bar, 0)));
        if (!choose) Tap(Escape); // back to the bar
        const std::vector<Seen> closing = choose ? Click(On(File(), 0)) : Tap(Escape);
        std::vector<Seen> ends;
        for (const Seen& s : closing)
            if (s.message == WM_MENUSELECT || s.message == WM_EXITMENULOOP) ends.push_back(s);
        ASSERT_EQ(ends.size(), 2u) << (choose ? "chosen" : "escaped");
        EXPECT_EQ(ends[0].message, WM_MENUSELECT);
        EXPECT_EQ(HIWORD(ends[0].wParam), 0xFFFF);
        EXPECT_EQ(ends[0].lParam, 0);
        EXPECT_EQ(ends[1].message, WM_EXITMENULOOP);
    }
}

TEST_F(MenuBarShown, TimersGoOnWhileTheMenuIsOpen) {
    Click(Centre(ItemRect(bar, 0)));
    SetTimer(top, 7, 50, nullptr);
    win32::testing::AdvanceFakeClock(60);
    EXPECT_TRUE(Has(Pump(), WM_TIMER));
    KillTimer(top, 7);
}

struct KeyRun {
    const char* name;
    std::vector<std::pair<Key, bool>> keys; // key, with Alt held
    int command;
};

class MenuKeys : public MenuBarShown, public ::testing::WithParamInterface<KeyRun> {};

TEST_P(MenuKeys, ChooseFromTheKeyboard) {
    std::vector<Seen> seen;
    for (const auto& [key, withAlt] : GetParam().keys)
        for (const Seen& s : Tap(key, withAlt))
            seen.push_back(s);
    EXPECT_EQ(Command(seen), GetParam().command);
    const auto count = [&](UINT m) {
        return std::count_if(seen.begin(), seen.end(), [&](auto& s) { return s.message == m; });
    };
    EXPECT_EQ(count(WM_ENTERMENULOOP), 1);
    EXPECT_EQ(count(WM_EXITMENULOOP), 1);
    EXPECT_FALSE(PopupShown());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MenuKeys,
    ::testing::Values(KeyRun{"AltMnemonicThenEnter", {{Letter('f'), true}, {Enter, false}}, 100},
                      KeyRun{"UpWrapsToSubmenuAndRightOpensIt",
                             {{Letter('f'), true}, {Up, false}, {Right, false}, {Enter, false}},
                             102},
                      KeyRun{"GreyedItemIsNotChosen",
                             {{Letter('f'), true}, {Letter('g'), false}, {Escape, false}, {Escape, false}},
                             -1},
                      KeyRun{"F10SelectsTheBarAndArrowsWalkIt",
                             {{F10, false}, {Right, false}, {Down, false}, {Enter, false}},
                             200},
                      KeyRun{"AltAloneThenBarMnemonic", {{Alt, false}, {Letter('h'), false}}, 300},
                      KeyRun{"AltClosesTheBarAgain", {{Alt, false}, {Alt, false}}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// How the File menu was opened before the key that ends it, or steps it back to the bar.
enum class Opened { ByAClick, ByAltAndALetter, ByAltAloneThenDown };

struct EndingCase {
    const char* name;
    Opened opened;
    Key key;
    bool stepsBack; // the popup closes and the bar stays selected; the same key again ends the menu
};

// The File menu opened from the keyboard or the mouse, and keys pressed as a hand presses them.
class MenuFromKeys : public MenuBarShown {
protected:
    void Open(Opened how) {
        if (how == Opened::ByAClick) {
            Click(Centre(ItemRect(bar, 0)));
        } else if (how == Opened::ByAltAndALetter) {
            Tap(Letter('f'), true);
        } else {
            Tap(Alt);
            Tap(Down);
        }
    }
    // A key as a hand presses it: down, held a while (a repeat), let go.
    void Press(Key key, bool repeat) {
        SDL_Event e = KeyEvent(SDL_KEYDOWN, Id(), key.scancode, key.sym);
        e.key.repeat = repeat ? 1 : 0;
        Push(e);
    }
    void Release(Key key) { Push(KeyEvent(SDL_KEYUP, Id(), key.scancode, key.sym)); }
    // The File popup is open (an item selected from the keyboard covers what PopupShown looks at).
    bool FileOpen() {
        RECT r{};
        return win32::testing::GetShownMenuItemRect(top, File(), 0, &r) != FALSE;
    }
    // The File title shows selected in the bar.
    bool FileTitleSelected() {
        const RECT title = ItemRect(bar, 0);
        return win32::testing::ReadSdlWindowPixel(top, title.left + 1, title.top + 1) ==
               GetSysColor(COLOR_MENUHILIGHT);
    }
};

class MenuEndingKey : public MenuFromKeys, public ::testing::WithParamInterface<EndingCase> {};

// Escape closes the popup however it was opened and leaves its title selected in the bar; Escape again
// leaves the bar. Neither press is the window's: it finds the key up while it is held (a game that asks
// whether Escape is down would otherwise leave its level) and hears neither the press, its repeats nor its
// release. Once the menu has ended no bar item is left selected and the shortcuts work.
TEST_P(MenuEndingKey, IsNotSeenByTheWindowAndLeavesNoBarSelected) {
    const EndingCase& c = GetParam();
    const auto vk = static_cast<int>(c.key.sym == SDLK_ESCAPE ? VK_ESCAPE : VK_RETURN);
    Open(c.opened);
    ASSERT_TRUE(FileOpen());
    const auto expectUnheard = [&](const std::vector<Seen>& seen, const char* what) {
        EXPECT_FALSE(Has(seen, WM_KEYDOWN) || Has(seen, WM_KEYUP) || Has(seen, WM_CHAR))
            << "the window heard " << what;
        EXPECT_GE(GetKeyState(vk), 0) << "the window finds the key down: " << what;
        EXPECT_GE(GetAsyncKeyState(vk), 0) << what;
    };
    if (c.stepsBack) {
        Press(c.key, false);
        const std::vector<Seen> first = Pump();
        EXPECT_FALSE(FileOpen());
        EXPECT_FALSE(Has(first, WM_EXITMENULOOP)) << "the first press left the bar";
        EXPECT_TRUE(FileTitleSelected()) << "the title did not stay selected";
        expectUnheard(first, "the press that closed the popup");
        Release(c.key);
        expectUnheard(Pump(), "the release of the key that closed the popup");
    }
    Press(c.key, false);
    const std::vector<Seen> pressed = Pump();
    EXPECT_FALSE(FileOpen());
    EXPECT_TRUE(Has(pressed, WM_EXITMENULOOP));
    EXPECT_FALSE(FileTitleSelected()) << "the title stayed selected";
    expectUnheard(pressed, "the key that ended the menu");
    Press(c.key, true);
    Release(c.key);
    expectUnheard(Pump(), "the repeat and the release of the key that ended the menu");
    // Nothing is left selected that would take Ctrl+Q for itself.
    constexpr Key Control{SDL_SCANCODE_LCTRL, SDLK_LCTRL};
    Press(Control, false);
    const std::vector<Seen> q = Tap(Letter('q'));
    Release(Control);
    Pump();
    EXPECT_TRUE(std::any_of(q.begin(), q.end(), [](const Seen& s) {
        return s.message == WM_KEYDOWN && s.wParam == WPARAM('Q');
    })) << "Ctrl+Q did not reach the window";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuEndingKey,
    ::testing::Values(EndingCase{"EscapeAfterAClick", Opened::ByAClick, Escape, true},
                      EndingCase{"EscapeAfterAltAndALetter", Opened::ByAltAndALetter, Escape, true},
                      EndingCase{"ReturnChoosingAnItem", Opened::ByAltAndALetter, Enter, false},
                      EndingCase{"EscapeAfterAltAloneThenDown", Opened::ByAltAloneThenDown, Escape, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct HeldKeyCase {
    const char* name;
    Opened opened;
    bool repeatsWhileOpen; // the key's repeats come while the menu is open
};

void PrintTo(const HeldKeyCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyHeldAcrossAMenu : public MenuFromKeys, public ::testing::WithParamInterface<HeldKeyCase> {};

// Right, held since before the menu opened, is not the menu's: its repeats do not walk the bar, and once two
// Escapes have ended the menu the window finds it down and hears its repeats and its release again (a
// player's held arrow walks on).
TEST_P(KeyHeldAcrossAMenu, StaysTheWindowsOnceTheMenuCloses) {
    Press(Right, false);
    ASSERT_TRUE(Has(Pump(), WM_KEYDOWN));
    Open(GetParam().opened);
    ASSERT_TRUE(FileOpen());
    if (GetParam().repeatsWhileOpen) {
        Press(Right, true);
        EXPECT_FALSE(Has(Pump(), WM_KEYDOWN)) << "the window heard a repeat while the menu was open";
        EXPECT_TRUE(FileOpen()) << "the repeat walked the bar";
    }
    Tap(Escape);
    const std::vector<Seen> ended = Tap(Escape);
    ASSERT_TRUE(Has(ended, WM_EXITMENULOOP));
    EXPECT_LT(GetAsyncKeyState(VK_RIGHT), 0) << "Right is up for the window";
    EXPECT_LT(GetKeyState(VK_RIGHT), 0) << "Right is up for the window";
    Press(Right, true);
    const std::vector<Seen> repeat = Pump();
    EXPECT_TRUE(std::any_of(repeat.begin(), repeat.end(), [](const Seen& s) {
        return s.message == WM_KEYDOWN && s.wParam == WPARAM(VK_RIGHT);
    })) << "the window did not hear Right's repeat";
    Release(Right);
    const std::vector<Seen> released = Pump();
    EXPECT_TRUE(std::any_of(released.begin(), released.end(), [](const Seen& s) {
        return s.message == WM_KEYUP && s.wParam == WPARAM(VK_RIGHT);
    })) << "the window did not hear Right's release";
    EXPECT_GE(GetAsyncKeyState(VK_RIGHT), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Menus, KeyHeldAcrossAMenu,
    ::testing::Values(HeldKeyCase{"OpenedByAClick", Opened::ByAClick, false},
                      HeldKeyCase{"OpenedByAClickRepeatingMeanwhile", Opened::ByAClick, true},
                      HeldKeyCase{"OpenedByAltAndALetterRepeatingMeanwhile", Opened::ByAltAndALetter, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What comes between Alt's press and its release in the window.
struct AltCase {
    const char* name;
    void (*between)(Uint32 window);
    bool selectsTheBar;
};

class AltAlone : public MenuBarShown, public ::testing::WithParamInterface<AltCase> {};

// Alt selects the menu bar only when its press and its release both reach the window with no other key, no
// click and no move of the keyboard focus between: a window manager that takes Alt+Tab or Alt and a drag
// grabs the keyboard from the window, which then hears only Alt.
TEST_P(AltAlone, SelectsTheBarOnlyWithNothingBetweenItsPressAndRelease) {
    const Uint32 window = Id();
    Push(KeyEvent(SDL_KEYDOWN, window, Alt.scancode, Alt.sym));
    Pump();
    GetParam().between(window);
    Pump();
    Push(KeyEvent(SDL_KEYUP, window, Alt.scancode, Alt.sym));
    const std::vector<Seen> released = Pump();
    EXPECT_EQ(Has(released, WM_ENTERMENULOOP), GetParam().selectsTheBar);
    if (Has(released, WM_ENTERMENULOOP)) Tap(Escape);
}

SDL_Event WindowEvent(Uint32 window, Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = event;
    return e;
}

INSTANTIATE_TEST_SUITE_P(
    Between, AltAlone,
    ::testing::Values(AltCase{"Nothing", [](Uint32) {}, true},
                      AltCase{"AKey",
                              [](Uint32 w) {
                                  for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
                                      SDL_Event e = KeyEvent(type, w, SDL_SCANCODE_TAB, SDLK_TAB);
                                      SDL_PushEvent(&e);
                                  }
                              },
                              false},
                      AltCase{"AClick",
                              [](Uint32 w) {
                                  const POINT at{100, GetSystemMetrics(SM_CYMENU) + 100};
                                  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
                                      SDL_Event e = ButtonEvent(type, w, SDL_BUTTON_LEFT, at);
                                      SDL_PushEvent(&e);
                                  }
                              },
                              false},
                      AltCase{
                          "TheFocusLostAndRegained",
                          [](Uint32 w) {
                              for (Uint8 event : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}) {
                                  SDL_Event e = WindowEvent(w, event);
                                  SDL_PushEvent(&e);
                              }
                          },
                          false},
                      AltCase{"AKeyboardGrab",
                              [](Uint32) {
                                  PushKeyboardGrab(true);
                                  PushKeyboardGrab(false);
                              },
                              false}),
    [](const auto& info) { return std::string(info.param.name); });

// Owner-drawn items: what the window is asked and told, in order.
struct OwnerCall {
    UINT message;
    UINT itemID;
    ULONG_PTR itemData;
    UINT itemState;
    HWND hwndItem;
    RECT rcItem;
};

std::vector<OwnerCall>& OwnerCalls() {
    static std::vector<OwnerCall> calls;
    return calls;
}

constexpr COLORREF kOwnerInk = RGB(200, 20, 20);

LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MEASUREITEM) {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        EXPECT_EQ(m->CtlType, ODT_MENU);
        m->itemWidth = 50;
        m->itemHeight = 20;
        OwnerCalls().push_back({message, m->itemID, m->itemData, 0, nullptr, {}});
        return TRUE;
    }
    if (message == WM_DRAWITEM) {
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        EXPECT_EQ(d->CtlType, ODT_MENU);
        HBRUSH brush = CreateSolidBrush(kOwnerInk);
        FillRect(d->hDC, &d->rcItem, brush);
        DeleteObject(brush);
        OwnerCalls().push_back({message, d->itemID, d->itemData, d->itemState, d->hwndItem, d->rcItem});
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::vector<OwnerCall> CallsFor(ULONG_PTR data) {
    std::vector<OwnerCall> out;
    for (const OwnerCall& c : OwnerCalls())
        if (c.itemData == data) out.push_back(c);
    return out;
}

// Shown under the pointer, a title goes when the window changes place or size under a pointer that stays
// (full screen, a maximize): the bar is no longer under it.
TEST_F(MenuBarShown, ATitleShownUnderThePointerGoesWhenTheWindowChangesUnderIt) {
    const RECT r = ItemRect(bar, 2);
    for (Uint8 change : {SDL_WINDOWEVENT_MOVED, SDL_WINDOWEVENT_SIZE_CHANGED}) {
        MoveTo(Spot{Id(), Centre(r)});
        Pump();
        ASSERT_EQ(win32::testing::ReadSdlWindowPixel(top, r.left + 1, r.top + 1),
                  GetSysColor(COLOR_MENUHILIGHT));
        Push(WindowEvent(Id(), change));
        Pump();
        EXPECT_EQ(win32::testing::ReadSdlWindowPixel(top, r.left + 1, r.top + 1), GetSysColor(COLOR_MENUBAR))
            << int(change);
    }
}

TEST(OwnerDrawnMenu, ItemsAreMeasuredOnceThenDrawnWithTheirState) {
    HWND window = MakeTopWindow(u"OwnerMenu", OwnerProc, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 300, 200);
    HMENU menu = CreateMenu();
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_OWNERDRAW | MF_CHECKED, 11, reinterpret_cast<LPCWSTR>(0xC1));
    AppendMenuW(popup, MF_OWNERDRAW | MF_GRAYED, 12, reinterpret_cast<LPCWSTR>(0xC2));
    AppendMenuW(menu, MF_OWNERDRAW | MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
                reinterpret_cast<LPCWSTR>(0xB1));
    OwnerCalls().clear();
    SetMenu(window, menu);
    Pump();

    const std::vector<OwnerCall> barCalls = CallsFor(0xB1);
    ASSERT_EQ(barCalls.size(), 2u);
    EXPECT_EQ(barCalls[0].message, static_cast<UINT>(WM_MEASUREITEM));
    EXPECT_EQ(barCalls[1].message, static_cast<UINT>(WM_DRAWITEM));
    EXPECT_EQ(barCalls[1].hwndItem, reinterpret_cast<HWND>(menu));
    EXPECT_EQ(barCalls[1].itemState, 0u);
    const RECT item = barCalls[1].rcItem;
    EXPECT_EQ(item.right - item.left, 50);
    EXPECT_EQ(item.bottom - item.top, GetSystemMetrics(SM_CYMENU));
    // The DC drew onto the bar's pixels.
    EXPECT_EQ(win32::testing::ReadSdlWindowPixel(window, item.left + 2, item.top + 2), kOwnerInk);

    // Hovering shows the item hot; it is drawn again, not measured again.
    OwnerCalls().clear();
    const Uint32 id = win32::testing::SdlWindowId(window);
    SDL_Event move = MotionEvent(id, POINT{item.left + 5, item.top + 5});
    SDL_PushEvent(&move);
    Pump();
    ASSERT_EQ(CallsFor(0xB1).size(), 1u);
    EXPECT_EQ(CallsFor(0xB1)[0].itemState, static_cast<UINT>(ODS_HOTLIGHT));

    // Opened, the bar item is selected and the popup's items are measured, then drawn with their states.
    OwnerCalls().clear();
    SDL_Event press =
        ButtonEvent(SDL_MOUSEBUTTONDOWN, id, SDL_BUTTON_LEFT, POINT{item.left + 5, item.top + 5});
    SDL_PushEvent(&press);
    Pump();
    EXPECT_EQ(CallsFor(0xB1).back().itemState, static_cast<UINT>(ODS_SELECTED));
    for (const auto& [data, state] : {std::pair<ULONG_PTR, UINT>{0xC1, ODS_CHECKED}, {0xC2, ODS_GRAYED}}) {
        const std::vector<OwnerCall> calls = CallsFor(data);
        ASSERT_EQ(calls.size(), 2u) << data;
        EXPECT_EQ(calls[0].message, static_cast<UINT>(WM_MEASUREITEM));
        EXPECT_EQ(calls[1].message, static_cast<UINT>(WM_DRAWITEM));
        EXPECT_EQ(calls[1].itemState, state);
        EXPECT_EQ(calls[1].hwndItem, reinterpret_cast<HWND>(popup));
        EXPECT_EQ(calls[1].itemID, data == 0xC1 ? 11u : 12u);
    }
    RECT first{};
    ASSERT_TRUE(win32::testing::GetShownMenuItemRect(window, popup, 0, &first));
    EXPECT_EQ(first.bottom - first.top, 20);
    // The DC drew onto the popup's window.
    const Uint32 popupId = win32::testing::SdlMenuWindowId(window, popup);
    int popupX = 0, popupY = 0;
    SDL_GetWindowPosition(SDL_GetWindowFromID(popupId), &popupX, &popupY);
    const POINT inPopup{first.left - popupX + 3, first.top - popupY + 3};
    EXPECT_EQ(win32::testing::ReadSdlMenuPixel(window, popup, inPopup.x, inPopup.y), kOwnerInk);

    // Hovering over a popup item draws it selected.
    OwnerCalls().clear();
    SDL_Event over = MotionEvent(popupId, inPopup);
    SDL_PushEvent(&over);
    Pump();
    ASSERT_FALSE(CallsFor(0xC1).empty());
    EXPECT_EQ(CallsFor(0xC1).back().itemState, static_cast<UINT>(ODS_SELECTED | ODS_CHECKED));
    EXPECT_TRUE(CallsFor(0xB1).empty()) << "nothing is measured again";

    DestroyWindow(window);
    Pump();
    EXPECT_FALSE(IsMenu(menu)) << "the window took its menu with it";
    EXPECT_FALSE(IsMenu(popup));
}

// Accelerators: each case is a key message with the Control and Shift keys' state.
struct AccelCase {
    const char* name;
    UINT message;
    WPARAM key;
    bool alt, control, shift;
    int command; // -1: nothing sent
    int result;
};

class Accelerators : public ::testing::TestWithParam<AccelCase> {
protected:
    static LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_COMMAND) commands.push_back(static_cast<int>(wp));
        return DefWindowProcW(w, m, wp, lp);
    }
    void SetUp() override {
        window = MakeTopWindow(u"AccelWindow", Proc, WS_OVERLAPPEDWINDOW, 0, 100, 100);
        HMENU menu = CreateMenu();
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 5, u"Greyed");
        SetMenu(window, menu);
        commands.clear();
    }
    void TearDown() override {
        SetKeys(false, false);
        DestroyWindow(window);
    }
    // The keys' state as the queue sees it once their messages are retrieved.
    void SetKeys(bool control, bool shift) {
        PostMessageW(window, control ? WM_KEYDOWN : WM_KEYUP, VK_CONTROL, 0);
        PostMessageW(window, shift ? WM_KEYDOWN : WM_KEYUP, VK_SHIFT, 0x2A << 16);
        MSG msg{};
        while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
        }
    }
    static inline std::vector<int> commands;
    HWND window = nullptr;
};

TEST_P(Accelerators, MatchingKeysSendTheirCommand) {
    const ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'Q', 1},
                             {FVIRTKEY, kF5, 2},
                             {FVIRTKEY | FSHIFT | FALT, 'X', 3},
                             {0, 'a', 4},
                             {FVIRTKEY, 'G', 5}};
    HACCEL table = CreateAcceleratorTableW(entries, 5);
    ASSERT_NE(table, nullptr);
    const AccelCase& c = GetParam();
    SetKeys(c.control, c.shift);
    MSG msg{window, c.message, c.key, c.alt ? LPARAM(1) << 29 : 0, 0, {}};
    EXPECT_EQ(TranslateAcceleratorW(window, table, &msg), c.result);
    if (c.command < 0)
        EXPECT_TRUE(commands.empty());
    else
        EXPECT_EQ(commands, (std::vector<int>{static_cast<int>(MAKEWPARAM(c.command, 1))}));
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    EXPECT_FALSE(DestroyAcceleratorTable(table));
    EXPECT_EQ(TranslateAcceleratorW(window, table, &msg), 0) << "a destroyed table translates nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Accelerators,
    ::testing::Values(AccelCase{"ControlQ", WM_KEYDOWN, 'Q', false, true, false, 1, 1},
                      AccelCase{"QWithoutControl", WM_KEYDOWN, 'Q', false, false, false, -1, 0},
                      AccelCase{"F5", WM_KEYDOWN, kF5, false, false, false, 2, 1},
                      AccelCase{"F5WithShiftIsAnotherKey", WM_KEYDOWN, kF5, false, false, true, -1, 0},
                      AccelCase{"ShiftAltX", WM_SYSKEYDOWN, 'X', true, false, true, 3, 1},
                      AccelCase{"ShiftXWithoutAlt", WM_KEYDOWN, 'X', false, false, true, -1, 0},
                      AccelCase{"Character", WM_CHAR, 'a', false, false, false, 4, 1},
                      AccelCase{"KeyUpIsNoAccelerator", WM_KEYUP, kF5, false, false, false, -1, 0},
                      AccelCase{"GreyedItemSendsNothing", WM_KEYDOWN, 'G', false, false, false, -1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MenuLife, SetMenuRefusesADeadMenuAndDestroyWindowTakesTheSetOne) {
    HWND window = MakeTopWindow(u"MenuLife", DefWindowProcW, WS_OVERLAPPEDWINDOW, 0, 200, 100);
    HMENU dead = CreateMenu();
    DestroyMenu(dead);
    EXPECT_FALSE(SetMenu(window, dead));
    EXPECT_EQ(GetMenu(window), nullptr);

    HMENU kept = CreateMenu();
    HMENU set = CreateMenu();
    HMENU popup = CreatePopupMenu();
    AppendMenuW(set, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"P");
    ASSERT_TRUE(SetMenu(window, kept));
    ASSERT_TRUE(SetMenu(window, set)); // the menu taken off stays its owner's
    DestroyWindow(window);
    EXPECT_FALSE(IsMenu(set));
    EXPECT_FALSE(IsMenu(popup));
    EXPECT_TRUE(IsMenu(kept));
    DestroyMenu(kept);
}

} // namespace
