// SDL events turned into window messages: keys, characters, mouse, wheel, window changes and dropped files;
// the keyboard state, focus, capture and cursors that go with them.
#include "handle_storage.h"
#include "kernel/console_control.h"
#include "menu_internal.h"
#include "win32/kernel.h"
#include "window_internal.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace win32 {

struct CursorObject {
    SDL_SystemCursor kind;
    SDL_Cursor* sdl = nullptr;
};

struct DropObject {
    std::vector<std::u16string> files;
    POINT point{};
};

namespace {

struct KeyInfo {
    SDL_Scancode scancode;
    BYTE vk;
    BYTE scan;
    bool extended;
};

// Virtual key and PC scan code of each key; letters and digits are added from their ranges below.
constexpr KeyInfo kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x1B, 0x01, false},       {SDL_SCANCODE_MINUS, 0xBD, 0x0C, false},
    {SDL_SCANCODE_EQUALS, 0xBB, 0x0D, false},       {SDL_SCANCODE_BACKSPACE, 0x08, 0x0E, false},
    {SDL_SCANCODE_TAB, 0x09, 0x0F, false},          {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0x1B, false}, {SDL_SCANCODE_RETURN, 0x0D, 0x1C, false},
    {SDL_SCANCODE_LCTRL, 0xA2, 0x1D, false},        {SDL_SCANCODE_SEMICOLON, 0xBA, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, 0xDE, 0x28, false},   {SDL_SCANCODE_GRAVE, 0xC0, 0x29, false},
    {SDL_SCANCODE_LSHIFT, 0xA0, 0x2A, false},       {SDL_SCANCODE_BACKSLASH, 0xDC, 0x2B, false},
    {SDL_SCANCODE_COMMA, 0xBC, 0x33, false},        {SDL_SCANCODE_PERIOD, 0xBE, 0x34, false},
    {SDL_SCANCODE_SLASH, 0xBF, 0x35, false},        {SDL_SCANCODE_RSHIFT, 0xA1, 0x36, false},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37, false},  {SDL_SCANCODE_LALT, 0xA4, 0x38, false},
    {SDL_SCANCODE_SPACE, 0x20, 0x39, false},        {SDL_SCANCODE_CAPSLOCK, 0x14, 0x3A, false},
    {SDL_SCANCODE_F1, 0x70, 0x3B, false},           {SDL_SCANCODE_F2, 0x71, 0x3C, false},
    {SDL_SCANCODE_F3, 0x72, 0x3D, false},           {SDL_SCANCODE_F4, 0x73, 0x3E, false},
    {SDL_SCANCODE_F5, 0x74, 0x3F, false},           {SDL_SCANCODE_F6, 0x75, 0x40, false},
    {SDL_SCANCODE_F7, 0x76, 0x41, false},           {SDL_SCANCODE_F8, 0x77, 0x42, false},
    {SDL_SCANCODE_F9, 0x78, 0x43, false},           {SDL_SCANCODE_F10, 0x79, 0x44, false},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 0x45, false}, {SDL_SCANCODE_SCROLLLOCK, 0x91, 0x46, false},
    {SDL_SCANCODE_KP_7, 0x67, 0x47, false},         {SDL_SCANCODE_KP_8, 0x68, 0x48, false},
    {SDL_SCANCODE_KP_9, 0x69, 0x49, false},         {SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A, false},
    {SDL_SCANCODE_KP_4, 0x64, 0x4B, false},         {SDL_SCANCODE_KP_5, 0x65, 0x4C, false},
    {SDL_SCANCODE_KP_6, 0x66, 0x4D, false},         {SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E, false},
    {SDL_SCANCODE_KP_1, 0x61, 0x4F, false},         {SDL_SCANCODE_KP_2, 0x62, 0x50, false},
    {SDL_SCANCODE_KP_3, 0x63, 0x51, false},         {SDL_SCANCODE_KP_0, 0x60, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x53, false},    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, 0x56, false},
    {SDL_SCANCODE_F11, 0x7A, 0x57, false},          {SDL_SCANCODE_F12, 0x7B, 0x58, false},
    {SDL_SCANCODE_PAUSE, 0x13, 0x45, false},        {SDL_SCANCODE_KP_ENTER, 0x0D, 0x1C, true},
    {SDL_SCANCODE_RCTRL, 0xA3, 0x1D, true},         {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0x35, true},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C, 0x37, true},   {SDL_SCANCODE_RALT, 0xA5, 0x38, true},
    {SDL_SCANCODE_HOME, 0x24, 0x47, true},          {SDL_SCANCODE_UP, 0x26, 0x48, true},
    {SDL_SCANCODE_PAGEUP, 0x21, 0x49, true},        {SDL_SCANCODE_LEFT, 0x25, 0x4B, true},
    {SDL_SCANCODE_RIGHT, 0x27, 0x4D, true},         {SDL_SCANCODE_END, 0x23, 0x4F, true},
    {SDL_SCANCODE_DOWN, 0x28, 0x50, true},          {SDL_SCANCODE_PAGEDOWN, 0x22, 0x51, true},
    {SDL_SCANCODE_INSERT, 0x2D, 0x52, true},        {SDL_SCANCODE_DELETE, 0x2E, 0x53, true},
    {SDL_SCANCODE_LGUI, 0x5B, 0x5B, true},          {SDL_SCANCODE_RGUI, 0x5C, 0x5C, true},
    {SDL_SCANCODE_APPLICATION, 0x5D, 0x5D, true},
};

// PC scan codes of the letters A..Z and of the digits 1..9, 0.
constexpr BYTE kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                  0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                  0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

KeyInfo Lookup(const SDL_Keysym& key) {
    // Letters follow the keyboard layout, as virtual keys do; everything else follows the key's position.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z)
        return {key.scancode, static_cast<BYTE>('A' + (key.sym - SDLK_a)), kLetterScan[key.sym - SDLK_a],
                false};
    if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z) {
        const int i = key.scancode - SDL_SCANCODE_A;
        return {key.scancode, static_cast<BYTE>('A' + i), kLetterScan[i], false};
    }
    if (key.scancode >= SDL_SCANCODE_1 && key.scancode <= SDL_SCANCODE_0) {
        const int i = key.scancode - SDL_SCANCODE_1; // 1..9 then 0
        return {key.scancode, static_cast<BYTE>(i == 9 ? '0' : '1' + i), static_cast<BYTE>(0x02 + i), false};
    }
    for (const KeyInfo& k : kKeys)
        if (k.scancode == key.scancode) return k;
    return {key.scancode, 0, 0, false};
}

// The generic key that messages carry for a left or right modifier.
BYTE Generic(BYTE vk) {
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) return VK_SHIFT;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) return VK_CONTROL;
    if (vk == VK_LMENU || vk == VK_RMENU) return VK_MENU;
    return vk;
}

struct InputState {
    std::array<BYTE, 256> async{};
    std::array<BYTE, 256> sync{};
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    POINT cursor{0, 0};
    int showCount = 0;
    HCURSOR current = nullptr;
    // The last button press, for double clicks.
    HWND clickWindow = nullptr;
    UINT clickButton = 0;
    DWORD clickTime = 0;
    POINT clickPoint{};
    bool clickWasDouble = false;
    std::map<std::uint32_t, std::vector<std::u16string>> drops;
    // Alt went down in that window, and no other key, no button and no move of the keyboard focus since.
    bool altAlone = false;
    HWND altWindow = nullptr;
    // Alt was let go in the window it went down in, alone: its release selects the menu bar.
    bool altReleasedAlone = false;
    // Keys pressed while a modal dialog ran and down when it ended, and keys pressed while a menu is open:
    // the dialog or the menu had them, so no window hears of them again (neither their repeats nor their
    // release) until they are let go.
    std::array<bool, 256> heldBack{};
    // How often each key went down, its repeats aside: a key down as a modal dialog began and not pressed
    // since is still the one held then.
    std::array<std::uint32_t, 256> presses{};
    // The modal dialogs running, the innermost last.
    std::vector<const ModalKeys*> modal;
    // The X key code of each key, learnt from the X server's own presses SDL passes on just before the key
    // events it makes of them (0: not known).
    std::array<std::uint8_t, SDL_NUM_SCANCODES> xKeys{};
    // The X key code of the press SDL has just passed on, for the key event that follows it.
    std::uint8_t xPressPassedOn = 0;
    // Keys still down on the keyboard that SDL reported let go as the keyboard moved from one of the
    // program's windows to another (SDL lets every key go when a window loses the keyboard): they stay as
    // they were for the program, and as SDL no longer knows them down, the X server tells when they are let
    // go; SDL's next report of one down is its repeat.
    std::array<bool, SDL_NUM_SCANCODES> kept{};
};

InputState& State() {
    static InputState state;
    return state;
}

constexpr DWORD kDoubleClickTime = 500;
constexpr BYTE kDown = 0x80;
constexpr BYTE kToggled = 0x01;
// The virtual keys of the mouse buttons run from the left button's (1) to the second extra button's (6).
constexpr BYTE kLastButtonKey = 0x06;

void SetKey(std::array<BYTE, 256>& keys, BYTE vk, bool down) {
    if (down && !(keys[vk] & kDown)) keys[vk] ^= kToggled;
    keys[vk] = static_cast<BYTE>(down ? (keys[vk] | kDown) : (keys[vk] & ~kDown));
}

void SetModifier(std::array<BYTE, 256>& keys, BYTE vk, bool down) {
    SetKey(keys, vk, down);
    const BYTE generic = Generic(vk);
    if (generic == vk) return;
    const BYTE left = generic == VK_SHIFT ? VK_LSHIFT : generic == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
    const bool either = (keys[left] & kDown) || (keys[left + 1] & kDown);
    SetKey(keys, generic, either);
}

// A key that is down on the keyboard and not the program's: up for it until it is let go.
void HoldBack(BYTE vk) {
    InputState& s = State();
    s.heldBack[vk] = true;
    SetModifier(s.async, vk, false);
    if (s.sync[vk] & kDown) SetModifier(s.sync, vk, false);
}

WPARAM MouseKeys(const std::array<BYTE, 256>& keys) {
    WPARAM mk = 0;
    if (keys[VK_LBUTTON] & kDown) mk |= MK_LBUTTON;
    if (keys[VK_RBUTTON] & kDown) mk |= MK_RBUTTON;
    if (keys[VK_MBUTTON] & kDown) mk |= MK_MBUTTON;
    if (keys[VK_SHIFT] & kDown) mk |= MK_SHIFT;
    if (keys[VK_CONTROL] & kDown) mk |= MK_CONTROL;
    return mk;
}

// The deepest visible, enabled window under a point of a top-level window's client area.
HWND HitTest(HWND window, POINT clientPoint) {
    for (HWND child : window->children) {
        if (!(child->style & WS_VISIBLE) || !child->enabled || child->mouseTransparent ||
            !PtInRect(&child->rect, clientPoint))
            continue;
        const RECT in = FrameInsets(child->style, child->exStyle, false);
        POINT inner{clientPoint.x - child->rect.left - in.left, clientPoint.y - child->rect.top - in.top};
        RECT client;
        GetClientRect(child, &client);
        if (!PtInRect(&client, inner)) return child;
        return HitTest(child, inner);
    }
    return window;
}

// A point of a top-level window's SDL window in its client coordinates: the menu bar is above the client.
POINT FromSdl(HWND top, int x, int y) {
    return POINT{x, y - MenuBarHeight(top)};
}

POINT ToClient(HWND window, POINT topPoint) {
    const RECT client = ClientInTopLevel(window);
    return POINT{topPoint.x - client.left, topPoint.y - client.top};
}

HWND KeyTarget(HWND top) {
    InputState& s = State();
    if (Win(s.focus) && TopLevelOf(s.focus) == top) return s.focus;
    return top;
}

void TrackCursor(HWND top, int x, int y) {
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    State().cursor = POINT{origin.x + x, origin.y + y};
}

// The top-level window that holds the keyboard in the layer: the focus's, or the active one, or else the
// first shown window that takes input (SDL reports keys only for the program's own windows).
HWND KeyboardTopLevel() {
    InputState& s = State();
    if (Win(s.focus)) return TopLevelOf(s.focus);
    if (Win(s.active)) return s.active;
    for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT))
        if (IsWindowVisible(top) && IsWindowEnabled(top)) return top;
    return nullptr;
}

// Alt that is no longer alone, pressed or let go: the keyboard focus moved (the window manager's keys,
// Alt+Tab, reach the program only so), or a menu took it.
void ForgetAltAlone() {
    InputState& s = State();
    s.altAlone = false;
    s.altReleasedAlone = false;
}

bool IsAlt(BYTE vk) {
    return vk == VK_LMENU || vk == VK_RMENU;
}

void TrackAlt(const SDL_KeyboardEvent& e, BYTE vk, HWND top) {
    InputState& s = State();
    const bool down = e.type == SDL_KEYDOWN;
    if (!IsAlt(vk)) {
        if (down) s.altAlone = false; // a key between
        return;
    }
    if (down) {
        if (e.repeat) return;
        s.altAlone = true;
        s.altWindow = top;
        s.altReleasedAlone = false;
        return;
    }
    s.altReleasedAlone = s.altAlone && s.altWindow == top;
    s.altAlone = false;
}

// The window that takes the input of a top-level window: the window itself while it is enabled; while a
// modal dialog has it disabled, the topmost shown, enabled window it owns, directly or through others (the
// dialog's own prompt), or none.
HWND InputHolder(HWND top) {
    if (!Win(top) || IsWindowEnabled(top)) return Win(top);
    for (HWND other = GetTopWindow(nullptr); other; other = GetWindow(other, GW_HWNDNEXT)) {
        if (other == top || other->destroying || !IsWindowVisible(other) || !IsWindowEnabled(other)) continue;
        for (HWND owner = Win(other->owner); owner; owner = Win(owner->owner))
            if (owner == top) return other;
    }
    return nullptr;
}

void Activate(HWND top, bool active);

// What a click on a disabled window, or its activation by the window manager, does: the dialog that holds
// it comes forward with the keyboard.
void BringForward(HWND holder) {
    InputState& s = State();
    if (Win(s.active) != holder) {
        if (HWND previous = Win(s.active)) Activate(previous, false);
        if (Win(holder)) Activate(holder, true);
    }
    // Minimized with the window it holds, it comes back with it.
    if (IsIconic(holder)) ShowWindow(holder, SW_RESTORE);
    if (!Win(holder) || !holder->sdl) return;
    SDL_RaiseWindow(holder->sdl);
    // Without a window manager nobody else moves the X focus.
    if (SDL_GetKeyboardFocus() != holder->sdl) SDL_SetWindowInputFocus(holder->sdl);
}

// A release SDL makes of a key still down on the keyboard because the keyboard moved to another window of
// the program: the key is kept as it was, for the window the keyboard went to.
bool KeptAcrossWindows(const SDL_KeyboardEvent& e) {
    InputState& s = State();
    const SDL_Scancode code = e.keysym.scancode;
    if (e.type != SDL_KEYUP || code <= SDL_SCANCODE_UNKNOWN || code >= SDL_NUM_SCANCODES || !s.xKeys[code])
        return false;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    if (!focus || SDL_GetWindowID(focus) == e.windowID || XKeyDown(s.xKeys[code]) != true) return false;
    s.kept[code] = true;
    return true;
}

void OnKey(const SDL_KeyboardEvent& reported) {
    const KeyInfo key = Lookup(reported.keysym);
    if (!key.vk || KeptAcrossWindows(reported)) return;
    InputState& s = State();
    SDL_KeyboardEvent e = reported;
    const bool down = e.type == SDL_KEYDOWN;
    // A kept key that SDL reports down again, in the window the keyboard went to, is still the press it was.
    if (e.keysym.scancode > SDL_SCANCODE_UNKNOWN && e.keysym.scancode < SDL_NUM_SCANCODES &&
        std::exchange(s.kept[e.keysym.scancode], false) && down)
        e.repeat = 1;
    // A key let go after the window it went down in has gone (a dialog closed by that very key) and a key
    // the window system gives no window (no window manager moved the focus) reach the window that holds
    // the keyboard here: otherwise the key would stay down for the program.
    HWND top = WindowFromSdlId(e.windowID);
    if (!top) top = KeyboardTopLevel();
    const BYTE vk = Generic(key.vk);
    // Keys for a window a modal dialog has disabled are the dialog's, as the keyboard is.
    HWND holder = top ? InputHolder(top) : nullptr;
    const bool menuOpen = holder && MenuIsOpen(holder);
    if (s.heldBack[key.vk]) {
        // A press that is no repeat tells that its release was never reported: the key is the program's.
        const bool pressedAgain = down && !e.repeat;
        s.heldBack[key.vk] = down && !pressedAgain;
        if (!pressedAgain) {
            // A key held for the open menu repeats there.
            if (down && menuOpen) MenuTakesKey(holder, vk, true);
            return;
        }
    }
    const bool wasDown = (s.async[key.vk] & kDown) != 0;
    if (down && (!e.repeat || !wasDown)) ++s.presses[key.vk];
    // A key held since before a modal dialog began is not the dialog's: its repeats go to no window
    // meanwhile.
    if (down && e.repeat && !s.modal.empty() && s.modal.back()->HeldSinceStart(key.vk)) return;
    SetModifier(s.async, key.vk, down);
    if (!top) return;
    const bool alt = (s.async[VK_MENU] & kDown) != 0;
    const bool control = (s.async[VK_CONTROL] & kDown) != 0;
    LPARAM lParam = 1 | (static_cast<LPARAM>(key.scan) << 16);
    if (key.extended) lParam |= LPARAM(1) << 24;
    if (alt) lParam |= LPARAM(1) << 29;
    if (!down || wasDown) lParam |= LPARAM(1) << 30;
    if (!down) lParam |= LPARAM(1) << 31;
    const bool system = (alt && !control) || vk == VK_F10 || (vk == VK_MENU && !control);
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    if (!holder) {
        // A disabled window that no dialog holds takes nothing: the key state still follows the key.
        UpdateSyncKeyState(MSG{top, message, vk, lParam, LayerTime(), s.cursor});
        ForgetAltAlone();
        return;
    }
    if (menuOpen) {
        ForgetAltAlone(); // an Alt that closes the menu does not open it again when released
        // A key held since before the menu opened is not the menu's: it stays down for the program, which
        // hears its repeats again once the menu has closed (a held arrow walks on).
        if (down && e.repeat && wasDown) return;
        // A key pressed while the menu is open is the menu's: the program finds it up while it is held (a
        // game that asks whether Escape is down would leave its level), and hears neither its repeats nor
        // its release, the key that ends the menu included. A key let go that went down before the menu
        // opened is up for the program too.
        if (down)
            HoldBack(key.vk);
        else
            UpdateSyncKeyState(MSG{holder, message, vk, lParam, LayerTime(), s.cursor});
        // Read as the menu's own message loop would.
        MenuTakesKey(holder, vk, down);
        return;
    }
    TrackAlt(e, key.vk, holder);
    PostMessageW(KeyTarget(holder), message, vk, lParam);
}

// A kept key let go: the program hears its release, in whichever of its windows holds the keyboard.
void ReleaseKept(SDL_Scancode code) {
    State().kept[code] = false;
    SDL_KeyboardEvent up{};
    up.type = SDL_KEYUP;
    up.timestamp = SDL_GetTicks();
    SDL_Window* focus = SDL_GetKeyboardFocus();
    up.windowID = focus ? SDL_GetWindowID(focus) : 0;
    up.state = SDL_RELEASED;
    up.keysym.scancode = code;
    up.keysym.sym = SDL_GetKeyFromScancode(code);
    OnKey(up);
}

// The kept keys the X server no longer has down (all of them once the program has lost the keyboard) are
// let go.
void ReleaseKeptKeysUp(bool all) {
    InputState& s = State();
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code)
        if (s.kept[code] && (all || XKeyDown(s.xKeys[code]) != true))
            ReleaseKept(static_cast<SDL_Scancode>(code));
}

void OnText(const SDL_TextInputEvent& e) {
    HWND top = InputHolder(WindowFromSdlId(e.windowID));
    if (!top || MenuIsOpen(top)) return;
    for (char16_t c : FromUtf8(e.text))
        PostMessageW(KeyTarget(top), WM_CHAR, c, 1);
}

HWND MouseTarget(HWND top, POINT topPoint) {
    InputState& s = State();
    if (Win(s.capture) && TopLevelOf(s.capture) == top) return s.capture;
    return HitTest(top, topPoint);
}

// Whether the menu takes a mouse event at a point of the window's layout (and of the screen): always while
// it is open, and on the bar unless a window holds the capture.
bool ForMenu(HWND top, MenuMouse kind, POINT layout, POINT screen) {
    const bool onBar =
        layout.y < MenuBarHeight(top) && !(Win(State().capture) && TopLevelOf(State().capture) == top);
    if (!onBar && !MenuIsOpen(top)) {
        if (kind == MenuMouse::Move) MenuTakesMouse(top, MenuMouse::Leave, screen);
        return false;
    }
    return MenuTakesMouse(top, kind, screen);
}

// The mouse over an open menu's popup window is the menu's.
bool OnMenuWindow(std::uint32_t windowId, MenuMouse kind, int x, int y) {
    const HWND owner = MenuWindowOwner(windowId);
    if (!owner) return false;
    const POINT screen = SdlPointOnScreen(windowId, x, y);
    State().cursor = screen;
    MenuTakesMouse(owner, kind, screen);
    return true;
}

// Events carry the SDL window's coordinates: in full screen the scaling is undone first.
template <typename Event> Event InLayout(HWND top, const Event& raw) {
    Event e = raw;
    const POINT p = FromSdlWindow(Win(top), raw.x, raw.y);
    e.x = p.x;
    e.y = p.y;
    return e;
}

void OnMotion(const SDL_MouseMotionEvent& raw) {
    if (OnMenuWindow(raw.windowID, MenuMouse::Move, raw.x, raw.y)) return;
    HWND top = WindowFromSdlId(raw.windowID);
    if (!top) return;
    const SDL_MouseMotionEvent e = InLayout(top, raw);
    const POINT at = FromSdl(top, e.x, e.y);
    TrackCursor(top, at.x, at.y);
    if (!IsWindowEnabled(top)) {
        // A disabled window shows no bar item under the pointer and hears nothing of the mouse.
        MenuTakesMouse(top, MenuMouse::Leave, POINT{-1, -1});
        return;
    }
    if (ForMenu(top, MenuMouse::Move, POINT{e.x, e.y}, SdlPointOnScreen(raw.windowID, raw.x, raw.y))) return;
    HWND target = MouseTarget(top, at);
    const POINT p = ToClient(target, at);
    PostMessageW(target, WM_MOUSEMOVE, MouseKeys(State().async), MAKELPARAM(p.x, p.y));
}

void OnButton(const SDL_MouseButtonEvent& raw) {
    HWND top = WindowFromSdlId(raw.windowID);
    if (!top && !MenuWindowOwner(raw.windowID)) return;
    static constexpr struct {
        Uint8 sdl;
        int vk;
        UINT down;
    } kButtons[] = {{SDL_BUTTON_LEFT, VK_LBUTTON, WM_LBUTTONDOWN},
                    {SDL_BUTTON_RIGHT, VK_RBUTTON, WM_RBUTTONDOWN},
                    {SDL_BUTTON_MIDDLE, VK_MBUTTON, WM_MBUTTONDOWN}};
    const auto* button = std::find_if(std::begin(kButtons), std::end(kButtons),
                                      [&](const auto& b) { return b.sdl == raw.button; });
    if (button == std::end(kButtons)) return;
    InputState& s = State();
    const bool down = raw.type == SDL_MOUSEBUTTONDOWN;
    SetKey(s.async, static_cast<BYTE>(button->vk), down);
    if (down) s.altAlone = false; // a click between
    const MenuMouse menuKind = button->vk != VK_LBUTTON ? MenuMouse::OtherButton
                               : down                   ? MenuMouse::Down
                                                        : MenuMouse::Up;
    if (OnMenuWindow(raw.windowID, menuKind, raw.x, raw.y)) return;
    const SDL_MouseButtonEvent e = InLayout(top, raw);
    const POINT at = FromSdl(top, e.x, e.y);
    TrackCursor(top, at.x, at.y);
    if (!IsWindowEnabled(top)) {
        // Nothing of the click reaches a window a modal dialog has disabled: the dialog comes forward.
        if (HWND holder = InputHolder(top); down && holder) BringForward(holder);
        return;
    }
    const POINT screen = SdlPointOnScreen(raw.windowID, raw.x, raw.y);
    if (MenuIsOpen(top)) {
        MenuTakesMouse(top, menuKind, screen);
        return;
    }
    const bool onBar = at.y < 0 && !(Win(s.capture) && TopLevelOf(s.capture) == top);
    HWND target = onBar ? top : MouseTarget(top, at);
    const POINT p = ToClient(target, at);
    UINT message = down ? button->down : button->down + 1;
    if (down && Win(s.active) != top) {
        // A press in a window that is not active asks it first; it may refuse the activation or the click.
        const LRESULT answer = SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                            MAKELPARAM(onBar ? HTMENU : HTCLIENT, message));
        if (!Win(target) || !Win(top)) return;
        if (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) {
            if (HWND previous = Win(s.active)) Activate(previous, false);
            Activate(top, true);
            // The window manager's click-to-focus, done here when there is none.
            if (Win(top) && top->sdl && SDL_GetKeyboardFocus() != top->sdl) SDL_SetWindowInputFocus(top->sdl);
        }
        if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT) return;
    }
    if (onBar) {
        ForMenu(top, menuKind, POINT{e.x, e.y}, screen);
        return;
    }
    if (down) {
        const DWORD now = LayerTime();
        const int slop = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
        const bool isDouble = !s.clickWasDouble && s.clickWindow == target && s.clickButton == button->down &&
                              now - s.clickTime <= kDoubleClickTime &&
                              std::abs(p.x - s.clickPoint.x) <= slop &&
                              std::abs(p.y - s.clickPoint.y) <= slop && (target->cls->wc.style & CS_DBLCLKS);
        if (isDouble) message = button->down + 2;
        s.clickWasDouble = isDouble;
        s.clickWindow = target;
        s.clickButton = button->down;
        s.clickTime = now;
        s.clickPoint = p;
    }
    PostMessageW(target, message, MouseKeys(s.async), MAKELPARAM(p.x, p.y));
}

void OnWheel(const SDL_MouseWheelEvent& e) {
    HWND top = WindowFromSdlId(e.windowID);
    if (!top || e.y == 0 || MenuIsOpen(top) || !IsWindowEnabled(top)) return;
    const int notches = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
    // The window under the pointer takes the wheel, as a list the pointer is over scrolls whichever control
    // has the keyboard; over the menu bar, the window that has the keyboard does.
    const POINT at = FromSdl(top, e.mouseX, e.mouseY);
    TrackCursor(top, at.x, at.y);
    const POINT& c = State().cursor;
    PostMessageW(at.y < 0 ? KeyTarget(top) : MouseTarget(top, at), WM_MOUSEWHEEL,
                 MAKEWPARAM(MouseKeys(State().async), notches * WHEEL_DELTA), MAKELPARAM(c.x, c.y));
}

void Activate(HWND top, bool active) {
    InputState& s = State();
    if (active) {
        s.active = top;
        SendMessageW(top, WM_ACTIVATEAPP, TRUE, 0);
        SendMessageW(top, WM_ACTIVATE, WA_ACTIVE, 0);
        if (Win(top) && !(Win(s.focus) && TopLevelOf(s.focus) == top)) SetFocus(top);
    } else {
        // Told while its focus is still there: a dialog keeps the control that had it for its return.
        SendMessageW(top, WM_ACTIVATE, WA_INACTIVE, 0);
        if (Win(s.focus) && TopLevelOf(s.focus) == top) SetFocus(nullptr);
        SendMessageW(top, WM_ACTIVATEAPP, FALSE, 0);
        if (s.active == top) s.active = nullptr;
    }
}

void OnWindowEvent(const SDL_WindowEvent& e) {
    HWND top = WindowFromSdlId(e.windowID);
    if (!top) return;
    // The window manager's minimize, maximize and restore are the window's before the place and size they
    // bring.
    FollowWindowManagerShow(top);
    if (!Win(top)) return;
    // The bar moved from under a pointer that did not (full screen, a maximize): the title shown under it
    // is no longer there.
    if ((e.event == SDL_WINDOWEVENT_MOVED || e.event == SDL_WINDOWEVENT_SIZE_CHANGED) && !MenuIsOpen(top))
        MenuTakesMouse(top, MenuMouse::Leave, POINT{-1, -1});
    if (!Win(top)) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
        PresentWholeAfterChange(top);
        InvalidateRect(top, nullptr, TRUE);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        // SDL makes the window's surface again, which may come at the address of the one before: it shows
        // nothing yet, and is presented whole.
        PresentWholeAfterChange(top);
        // In full screen the SDL window is the desktop's size, whatever the window's own; one that the
        // window system leaves smaller covers the display by itself.
        if (top->fullScreen) {
            if (!top->coversDisplay) CoverDisplayWhenNotFull(top);
            break;
        }
        if (Managed(top)) {
            top->wmPlaceReported = true;
            break;
        }
        // Events queued before a later size change of our own are stale: only the current size counts.
        int width = 0, height = 0;
        SDL_GetWindowSize(top->sdl, &width, &height);
        RECT client;
        GetClientRect(top, &client);
        const int bar = MenuBarHeight(top);
        if (width != e.data1 || height != e.data2 ||
            (client.right == e.data1 && client.bottom + bar == e.data2))
            break;
        RECT r{0, 0, e.data1, std::max(0, e.data2 - bar)};
        AdjustWindowRectEx(&r, top->style, top->menu != nullptr, top->exStyle);
        // A size the window does not accept is brought back within its limits.
        const std::optional<SIZE> accepted = AcceptedTrackSize(top, r.right - r.left, r.bottom - r.top);
        if (!accepted) break;
        SetWindowPos(top, nullptr, 0, 0, accepted->cx, accepted->cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    }
    case SDL_WINDOWEVENT_MOVED: {
        if (top->fullScreen) break;
        if (Managed(top)) {
            top->wmPlaceReported = true;
            break;
        }
        const RECT in = FrameInsets(top->style, top->exStyle, top->menu != nullptr);
        int x = 0, y = 0;
        SDL_GetWindowPosition(top->sdl, &x, &y);
        if (x != e.data1 || y != e.data2) break;
        const int bar = MenuBarHeight(top);
        if (top->rect.left + in.left != e.data1 || top->rect.top + in.top != e.data2 + bar)
            SetWindowPos(top, nullptr, e.data1 - in.left, e.data2 + bar - in.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    }
    // The window manager's minimize, maximize and restore come as the system commands that the window
    // procedure may act on or refuse; changes the layer made itself are already in the style. With a window
    // manager they were followed above, from the state it has now.
    case SDL_WINDOWEVENT_MINIMIZED:
        if (!Managed(top) && !(top->style & WS_MINIMIZE)) SendMessageW(top, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        if (!Managed(top) && !(top->style & WS_MAXIMIZE)) SendMessageW(top, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        if (!Managed(top) && (top->style & (WS_MINIMIZE | WS_MAXIMIZE)))
            SendMessageW(top, WM_SYSCOMMAND, SC_RESTORE, 0);
        // A window manager that minimized the dialog with its window may give the window back alone.
        if (Win(top) && !IsWindowEnabled(top))
            if (HWND holder = InputHolder(top)) BringForward(holder);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        ForgetAltAlone();
        // Kept keys let go while no window of the program had the keyboard.
        ReleaseKeptKeysUp(false);
        // A window a modal dialog has disabled, activated by the window manager (Alt+Tab to it, a click on
        // its title bar), hands the activation to the dialog.
        if (!IsWindowEnabled(top)) {
            if (HWND holder = InputHolder(top)) BringForward(holder);
            break;
        }
        if (HWND previous = Win(State().active); previous && previous != top) Activate(previous, false);
        if (Win(top)) Activate(top, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        ForgetAltAlone();
        // The keyboard left the program: it hears the kept keys no more, as SDL lets the others go.
        if (!SDL_GetKeyboardFocus()) ReleaseKeptKeysUp(true);
        CancelMenu(top);
        if (Win(top)) Activate(top, false);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        if (!MenuIsOpen(top)) MenuTakesMouse(top, MenuMouse::Leave, POINT{-1, -1});
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // A disabled window's close box closes nothing, now or once the dialog that disabled it is answered.
        if (!IsWindowEnabled(top)) {
            if (HWND holder = InputHolder(top)) BringForward(holder);
            break;
        }
        PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    default:
        break;
    }
}

HWND DropTarget(HWND top) {
    POINT p = State().cursor;
    ScreenToClient(top, &p);
    for (HWND w = HitTest(top, p); w; w = IsChild(w) ? Win(w->parent) : nullptr)
        if (w->exStyle & WS_EX_ACCEPTFILES) return w;
    return nullptr;
}

void OnDrop(const SDL_DropEvent& e) {
    InputState& s = State();
    if (e.type == SDL_DROPBEGIN) {
        s.drops[e.windowID].clear();
        return;
    }
    if (e.type == SDL_DROPFILE && e.file) {
        s.drops[e.windowID].push_back(FromUtf8(e.file ? e.file : ""));
        return;
    }
    if (e.type != SDL_DROPCOMPLETE) return;
    auto files = std::move(s.drops[e.windowID]);
    s.drops.erase(e.windowID);
    HWND top = WindowFromSdlId(e.windowID);
    HWND target = top ? DropTarget(top) : nullptr;
    if (!target || files.empty()) return;
    auto* drop = detail::NewHandleObject<DropObject>(std::move(files), State().cursor);
    ScreenToClient(target, &drop->point);
    PostMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

// A key press or release of the X server's that SDL passes on: a press names the X key of the key event
// that follows it; a release lets go a kept key of that X key, which SDL does not report.
void OnXKey(const SDL_SysWMmsg* message) {
    InputState& s = State();
    const XKeyEvent key = XKeyOf(message);
    if (key.press) s.xPressPassedOn = key.code;
    if (!key.code || key.press) return;
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code)
        if (s.kept[code] && s.xKeys[code] == key.code && XKeyDown(key.code) == false)
            ReleaseKept(static_cast<SDL_Scancode>(code));
}

} // namespace

void PumpSdlEvents() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SendWindowManagerRequests();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The X key of a press SDL passes on is the one of the key event that comes right after it.
        const std::uint8_t xPress = std::exchange(State().xPressPassedOn, 0);
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (xPress && e.type == SDL_KEYDOWN && e.key.keysym.scancode > SDL_SCANCODE_UNKNOWN &&
                e.key.keysym.scancode < SDL_NUM_SCANCODES)
                State().xKeys[e.key.keysym.scancode] = xPress;
            OnKey(e.key);
            break;
        case SDL_TEXTINPUT:
            OnText(e.text);
            break;
        case SDL_MOUSEMOTION:
            OnMotion(e.motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            OnButton(e.button);
            break;
        case SDL_MOUSEWHEEL:
            OnWheel(e.wheel);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event != SDL_WINDOWEVENT_EXPOSED || !ExposeMenuWindow(e.window.windowID))
                OnWindowEvent(e.window);
            break;
        case SDL_DROPBEGIN:
        case SDL_DROPFILE:
        case SDL_DROPCOMPLETE:
            OnDrop(e.drop);
            if (e.type == SDL_DROPFILE) SDL_free(e.drop.file);
            break;
        case SDL_SYSWMEVENT:
            OnXKey(e.syswm.msg);
            if (KeyboardFocusMoved(e.syswm.msg)) ForgetAltAlone();
            FollowWindowManagerEvent(e.syswm.msg);
            break;
        case SDL_QUIT:
            // SDL's own signal handler, there when no console control routine took the signals first: the
            // routines get an interrupt; without any, the windows close as their close boxes would.
            if (detail::QueueConsoleInterrupt()) break;
            for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT))
                if (IsWindowVisible(top)) PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        default:
            break;
        }
    }
    TakeReportedPlaces();
}

void UpdateSyncKeyState(const MSG& msg) {
    InputState& s = State();
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        BYTE vk = static_cast<BYTE>(msg.wParam);
        const BYTE scan = static_cast<BYTE>(msg.lParam >> 16);
        const bool extended = (msg.lParam >> 24) & 1;
        if (vk == VK_SHIFT)
            vk = scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
        else if (vk == VK_CONTROL)
            vk = extended ? VK_RCONTROL : VK_LCONTROL;
        else if (vk == VK_MENU)
            vk = extended ? VK_RMENU : VK_LMENU;
        SetModifier(s.sync, vk, down);
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
        SetKey(s.sync, VK_LBUTTON, msg.message != WM_LBUTTONUP);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
        SetKey(s.sync, VK_RBUTTON, msg.message != WM_RBUTTONUP);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_MBUTTONUP:
        SetKey(s.sync, VK_MBUTTON, msg.message != WM_MBUTTONUP);
        break;
    default:
        break;
    }
}

bool AltPressedAlone() {
    return std::exchange(State().altReleasedAlone, false);
}

ModalKeys::ModalKeys() {
    InputState& s = State();
    for (int vk = 0; vk < 256; ++vk)
        down_[vk] = (s.async[vk] & kDown) != 0;
    presses_ = s.presses;
    s.modal.push_back(this);
}

bool ModalKeys::HeldSinceStart(BYTE vk) const {
    const InputState& s = State();
    return down_[vk] && presses_[vk] == s.presses[vk] && (s.async[vk] & kDown);
}

ModalKeys::~ModalKeys() {
    InputState& s = State();
    std::erase(s.modal, this);
    for (int vk = 0; vk < 256; ++vk) {
        const auto k = static_cast<BYTE>(vk);
        // Buttons are left alone, the generic modifiers follow their left and right keys, and a key held
        // since the dialog began stays the program's.
        const bool button = k >= VK_LBUTTON && k <= kLastButtonKey;
        if (button || k == VK_SHIFT || k == VK_CONTROL || k == VK_MENU || HeldSinceStart(k)) continue;
        // Still down on the keyboard: its release is yet to come. A key already let go has its release
        // among the queued messages, which clears the program's state of it.
        if (s.async[k] & kDown) HoldBack(k);
        if (s.sync[k] & kDown) SetModifier(s.sync, k, false);
    }
}

namespace {

// Where the activation goes when the active top-level window hides or goes: to its owner, as a dialog's
// goes back to the window it was opened over; from a window without one (a message box shown with no
// owner), to the topmost other window that takes input, as no window manager may be there to pick one.
HWND ActivationHeir(HWND top) {
    WindowObject* w = Win(top);
    if (!w) return nullptr;
    if (w->owner) return Win(w->owner);
    for (HWND other = GetTopWindow(nullptr); other; other = GetWindow(other, GW_HWNDNEXT))
        if (other != top && !other->destroying && other->owner != top && IsWindowVisible(other) &&
            IsWindowEnabled(other))
            return other;
    return nullptr;
}

} // namespace

void PassActivationFrom(HWND top) {
    InputState& s = State();
    WindowObject* w = Win(top);
    if (!w || IsChild(w) || Win(s.active) != top) return;
    Activate(top, false);
    HWND heir = ActivationHeir(top);
    if (!heir || !IsWindowVisible(heir) || !IsWindowEnabled(heir) || Win(s.active)) return;
    Activate(heir, true);
    // Without a window manager nobody else gives the X focus back.
    if (Win(heir) && heir->sdl) SDL_SetWindowInputFocus(heir->sdl);
}

HWND KeyboardWindow() {
    if (HWND focus = Win(State().focus)) return focus;
    HWND top = KeyboardTopLevel();
    return top && !top->destroying ? top : nullptr;
}

void ForgetInputWindow(HWND window) {
    InputState& s = State();
    if (s.focus == window) s.focus = nullptr;
    if (s.active == window) s.active = nullptr;
    if (s.capture == window) s.capture = nullptr;
    if (s.clickWindow == window) s.clickWindow = nullptr;
    if (s.altWindow == window) s.altWindow = nullptr;
}

UINT MapVirtualKeyW(UINT code, UINT mapType) {
    // The characters of the keys that are not letters or digits, as a US keyboard types them.
    static constexpr std::pair<UINT, WCHAR> kOther[] = {
        {VK_SPACE, u' '}, {0x6A, u'*'},   {0x6B, u'+'},      {0x6D, u'-'},      {0x6E, u'.'},  {0x6F, u'/'},
        {0xBA, u';'},     {0xBB, u'='},   {0xBC, u','},      {0xBD, u'-'},      {0xBE, u'.'},  {0xBF, u'/'},
        {0xC0, u'`'},     {0xDB, u'['},   {0xDC, u'\\'},     {0xDD, u']'},      {0xDE, u'\''}, {0xE2, u'\\'},
        {VK_BACK, 0x08},  {VK_TAB, 0x09}, {VK_RETURN, 0x0D}, {VK_ESCAPE, 0x1B},
    };
    if (mapType != MAPVK_VK_TO_CHAR) return 0;
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return code;
    if (code >= VK_NUMPAD0 && code <= VK_NUMPAD0 + 9) return u'0' + (code - VK_NUMPAD0);
    for (const auto& [key, c] : kOther)
        if (key == code) return c;
    return 0;
}

SHORT GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    const BYTE k = State().sync[static_cast<std::size_t>(virtualKey)];
    return static_cast<SHORT>(((k & kDown) ? 0xFF80 : 0) | (k & kToggled));
}

BOOL GetKeyboardState(BYTE* keys) {
    if (!keys) return FALSE;
    const auto& sync = State().sync;
    std::copy(sync.begin(), sync.end(), keys);
    return TRUE;
}

SHORT GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    return (State().async[static_cast<std::size_t>(virtualKey)] & kDown) ? static_cast<SHORT>(0x8000) : 0;
}

HWND SetFocus(HWND window) {
    InputState& s = State();
    if (window && !Win(window)) return nullptr;
    HWND old = Win(s.focus);
    if (old == window) return old;
    s.focus = window;
    if (old) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (Win(window) && s.focus == window) {
        s.active = TopLevelOf(window);
        SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND GetFocus() {
    return Win(State().focus);
}
HWND GetActiveWindow() {
    return Win(State().active);
}

HWND SetActiveWindow(HWND window) {
    const HWND previous = GetActiveWindow();
    const HWND top = Win(window) ? TopLevelOf(window) : nullptr;
    if (!top || top == previous) return previous;
    if (previous) Activate(previous, false);
    Activate(top, true);
    return previous;
}

HWND SetCapture(HWND window) {
    InputState& s = State();
    HWND old = Win(s.capture);
    if (!Win(window)) return old;
    s.capture = window;
    if (old && old != window) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(SDL_TRUE);
    return old;
}

BOOL ReleaseCapture() {
    InputState& s = State();
    HWND old = Win(s.capture);
    s.capture = nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(SDL_FALSE);
    if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    return Win(State().capture);
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    *point = State().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    State().cursor = POINT{x, y};
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WarpMouseGlobal(x, y);
    return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    static CursorObject arrow{SDL_SYSTEM_CURSOR_ARROW};
    static CursorObject wait{SDL_SYSTEM_CURSOR_WAIT};
    if (instance) return nullptr;
    const auto id = reinterpret_cast<ULONG_PTR>(name);
    if (id == IDC_ARROW_ID) return &arrow;
    if (id == IDC_WAIT_ID) return &wait;
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    InputState& s = State();
    HCURSOR old = s.current;
    s.current = cursor;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return old;
    if (cursor) {
        if (!cursor->sdl) cursor->sdl = SDL_CreateSystemCursor(cursor->kind);
        if (cursor->sdl) SDL_SetCursor(cursor->sdl);
    }
    SDL_ShowCursor(cursor && s.showCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return old;
}

HCURSOR GetCursor() {
    return State().current;
}

int ShowCursor(BOOL show) {
    InputState& s = State();
    s.showCount += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(s.showCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return s.showCount;
}

void DragAcceptFiles(HWND window, BOOL accept) {
    if (WindowObject* w = Win(window))
        w->exStyle = accept ? (w->exStyle | WS_EX_ACCEPTFILES) : (w->exStyle & ~WS_EX_ACCEPTFILES);
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT capacity) {
    if (!drop) return 0;
    if (index == 0xFFFFFFFF) return static_cast<UINT>(drop->files.size());
    if (index >= drop->files.size()) return 0;
    const std::u16string& name = drop->files[index];
    if (!buffer) return static_cast<UINT>(name.size());
    if (capacity == 0) return 0;
    const UINT n = std::min<UINT>(capacity - 1, static_cast<UINT>(name.size()));
    std::copy_n(name.begin(), n, buffer);
    buffer[n] = 0;
    return n;
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
    if (!drop || !point) return FALSE;
    *point = drop->point;
    return TRUE;
}

void DragFinish(HDROP drop) {
    detail::DeleteHandleObject(drop);
}

namespace testing {
void ResetInputState() {
    InputState& s = State();
    s.async.fill(0);
    s.sync.fill(0);
    s.capture = nullptr;
    s.clickWindow = nullptr;
    s.clickButton = 0;
    s.clickTime = 0;
    s.clickPoint = POINT{};
    s.clickWasDouble = false;
    s.altAlone = false;
    s.altWindow = nullptr;
    s.altReleasedAlone = false;
    s.heldBack.fill(false);
    s.presses.fill(0);
    s.kept.fill(false);
}
} // namespace testing

} // namespace win32
