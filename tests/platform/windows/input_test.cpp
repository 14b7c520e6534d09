/*
 * Drives the layer's input translation by pushing SDL events and pumping the message loop, then
 * checking the Win32 messages the windows record. It covers key messages with their lParam bits,
 * characters, key state, focus and capture, mouse routing and double clicks, the wheel,
 * window-manager events, drag and drop, and activation. Most tests use the WindowTest fixture:
 * Push queues an SDL event, and Pump runs the queue and returns what each window heard as Seen
 * records. It also covers how input is redirected when a dialog disables its owner or goes away
 * while a key is down.
 */
#include "recorder.h"
#include "support/param_names.h"

#include <algorithm>
#include <cstring>

using namespace windows_test;

namespace {

// One key: the SDL scancode and keycode pushed, and the virtual key, hardware scan code and
// extended flag its messages must carry.
struct KeyCase {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    WPARAM vk;
    int scan;
    bool extended;
};

class KeyTranslation : public WindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTranslation, KeyBecomesKeyDownAndUpWithItsVirtualKeyAndScanCode) {
    const KeyCase& k = GetParam();
    Push(KeyEvent(SDL_KEYDOWN, Id(), k.scancode, k.sym));
    Push(KeyEvent(SDL_KEYUP, Id(), k.scancode, k.sym));
    // Letter, digit and Return keys also produce WM_CHAR. Those are removed so only the key-down
    // and key-up remain.
    auto seen = Pump();
    seen.erase(std::remove_if(seen.begin(), seen.end(), [](const Seen& s) { return s.message == WM_CHAR; }),
               seen.end());
    ASSERT_EQ(seen.size(), 2u);
    // Alt and F10 are system keys, so they come as WM_SYSKEYDOWN and WM_SYSKEYUP.
    const bool system = k.vk == VK_MENU || k.vk == VK_F10;
    EXPECT_EQ(seen[0].message, system ? WM_SYSKEYDOWN : WM_KEYDOWN);
    EXPECT_EQ(seen[0].wParam, k.vk);
    // Repeat count 1 in the low word, the scan code in bits 16..23, and the extended flag in bit
    // 24. For example, 'A' gives 1 | 0x1E << 16 = 0x001E0001.
    const LPARAM down = 1 | (LPARAM(k.scan) << 16) | (k.extended ? LPARAM(1) << 24 : 0);
    // Pressing Alt itself sets the Alt-held context bit 29 on its key-down; its key-up is expected
    // without it.
    const LPARAM altBit = k.vk == VK_MENU ? LPARAM(1) << 29 : 0;
    EXPECT_EQ(seen[0].lParam, down | altBit);
    EXPECT_EQ(seen[1].message, system ? WM_SYSKEYUP : WM_KEYUP);
    // A release sets bit 30, key was down, and bit 31, being released: 3 << 30.
    EXPECT_EQ(seen[1].lParam, down | (LPARAM(3) << 30));
}

// Keypad Enter shares VK_RETURN and scan code 0x1C with the main Return key and differs only by
// the extended bit.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTranslation,
    ::testing::Values(KeyCase{SDL_SCANCODE_A, SDLK_a, 'A', 0x1E, false},
                      KeyCase{SDL_SCANCODE_Z, SDLK_z, 'Z', 0x2C, false},
                      KeyCase{SDL_SCANCODE_1, SDLK_1, '1', 0x02, false},
                      KeyCase{SDL_SCANCODE_0, SDLK_0, '0', 0x0B, false},
                      KeyCase{SDL_SCANCODE_SPACE, SDLK_SPACE, VK_SPACE, 0x39, false},
                      KeyCase{SDL_SCANCODE_RETURN, SDLK_RETURN, VK_RETURN, 0x1C, false},
                      KeyCase{SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, VK_RETURN, 0x1C, true},
                      KeyCase{SDL_SCANCODE_LEFT, SDLK_LEFT, VK_LEFT, 0x4B, true},
                      KeyCase{SDL_SCANCODE_UP, SDLK_UP, VK_UP, 0x48, true},
                      KeyCase{SDL_SCANCODE_F1, SDLK_F1, VK_F1, 0x3B, false},
                      KeyCase{SDL_SCANCODE_F10, SDLK_F10, VK_F10, 0x44, false},
                      KeyCase{SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, VK_SHIFT, 0x2A, false},
                      KeyCase{SDL_SCANCODE_RCTRL, SDLK_RCTRL, VK_CONTROL, 0x1D, true},
                      KeyCase{SDL_SCANCODE_LALT, SDLK_LALT, VK_MENU, 0x38, false},
                      KeyCase{SDL_SCANCODE_KP_4, SDLK_KP_4, 0x64, 0x4B, false}),
    [](const auto& info) { return test_support::Numbered("Scancode", info.param.scancode); });

TEST_F(WindowTest, KeyStateFollowsRetrievedMessagesAndAsyncStateFollowsTheDevice) {
    Push(KeyEvent(SDL_KEYDOWN, Id(), SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE); // takes the SDL event in, retrieves nothing
    // A negative state means the high bit is set, that is, the key is down. The asynchronous state
    // follows the device as soon as the SDL event is taken in.
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0) << "the key message has not been retrieved yet";
    // GetKeyState changes only as key messages are retrieved, which Pump does.
    Pump();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    // The left-hand virtual key is down and the right-hand one is not, since only the left Shift
    // was pressed.
    EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
    EXPECT_GE(GetKeyState(VK_RSHIFT), 0);
    Push(KeyEvent(SDL_KEYUP, Id(), SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
    Pump();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetAsyncKeyState(VK_SHIFT), 0);
}

TEST_F(WindowTest, AltHeldMakesSystemKeysWithTheContextBit) {
    Push(KeyEvent(SDL_KEYDOWN, Id(), SDL_SCANCODE_LALT, SDLK_LALT));
    Push(KeyEvent(SDL_KEYDOWN, Id(), SDL_SCANCODE_X, SDLK_x));
    Push(KeyEvent(SDL_KEYUP, Id(), SDL_SCANCODE_X, SDLK_x));
    Push(KeyEvent(SDL_KEYUP, Id(), SDL_SCANCODE_LALT, SDLK_LALT));
    auto seen = Pump();
    // Alt down, X down, X up and Alt up, plus one WM_SYSCHAR. Its place is found by search rather
    // than fixed here.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[1].message, WM_SYSKEYDOWN);
    EXPECT_EQ(seen[1].wParam, WPARAM('X'));
    EXPECT_TRUE(seen[1].lParam & (LPARAM(1) << 29));
    EXPECT_EQ(seen[2].message, WM_SYSKEYUP);
    const auto syschar =
        std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.message == WM_SYSCHAR; });
    ASSERT_NE(syschar, seen.end()) << "Alt with a letter is a system character";
    // The character is lower-case 'x' because Shift is not held, while the key-down carries the
    // virtual key 'X'.
    EXPECT_EQ(syschar->wParam, WPARAM('x'));
}

TEST_F(WindowTest, RepeatedKeyDownHasThePreviousStateBit) {
    Push(KeyEvent(SDL_KEYDOWN, Id(), SDL_SCANCODE_B, SDLK_b));
    Push(KeyEvent(SDL_KEYDOWN, Id(), SDL_SCANCODE_B, SDLK_b));
    Push(KeyEvent(SDL_KEYUP, Id(), SDL_SCANCODE_B, SDLK_b));
    auto seen = Pump();
    ASSERT_EQ(seen.size(), 3u);
    // Bit 30 is the previous key state: clear on the first press, set on the repeated one.
    EXPECT_FALSE(seen[0].lParam & (LPARAM(1) << 30));
    EXPECT_TRUE(seen[1].lParam & (LPARAM(1) << 30));
}

TEST_F(WindowTest, TextAndControlKeysBecomeCharacters) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = Id();
    std::strcpy(text.text.text, "a\xC3\xA9"); // "aé"
    Push(text);
    Push(KeyEvent(SDL_KEYDOWN, Id(), SDL_SCANCODE_RETURN, SDLK_RETURN));
    Push(KeyEvent(SDL_KEYUP, Id(), SDL_SCANCODE_RETURN, SDLK_RETURN));
    auto seen = Pump();
    std::vector<WPARAM> chars;
    for (const Seen& s : seen)
        if (s.message == WM_CHAR) chars.push_back(s.wParam);
    // The text event yields one WM_CHAR per UTF-16 unit, 'a' and 0xE9, and Return yields a
    // carriage return.
    EXPECT_EQ(chars, (std::vector<WPARAM>{'a', 0xE9, '\r'}));
}

TEST_F(WindowTest, KeysGoToTheFocusWindow) {
    HWND child = Child(0, 0, 10, 10);
    SetFocus(child);
    EXPECT_EQ(GetFocus(), child);
    Push(KeyEvent(SDL_KEYDOWN, Id(), SDL_SCANCODE_C, SDLK_c));
    Push(KeyEvent(SDL_KEYUP, Id(), SDL_SCANCODE_C, SDLK_c));
    auto seen = Pump();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].window, child);
}

// A dialog closed by a key's press (Escape) goes before the key is let go: the release, which names the
// dialog's window or no window at all, reaches the owner the keyboard went back to, and the key is up again
// for the program (else its next frame would see Escape held). Hiding the dialog hands over the same way.
class DialogClosedByAKey : public WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DialogClosedByAKey, ItsReleaseReachesTheOwnerAndTheKeyIsUpAgain) {
    // true destroys the dialog, false hides it.
    const bool destroyed = GetParam();
    HWND dialog = CreateWindowExW(0, u"Recorder", u"dialog", WS_POPUP | WS_VISIBLE, 20, 20, 80, 60, top,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    const Uint32 dialogId = win32::testing::SdlWindowId(dialog);
    // The dialog takes the activation and the keyboard before Escape is pressed, so the key-down
    // goes to it.
    SetActiveWindow(dialog);
    Pump();
    Push(KeyEvent(SDL_KEYDOWN, dialogId, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    auto seen = Pump();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].window, dialog);
    EXPECT_LT(GetKeyState(VK_ESCAPE), 0);
    if (destroyed)
        DestroyWindow(dialog);
    else
        ShowWindow(dialog, SW_HIDE);
    // Closing the dialog must hand both the activation and the focus back to its owner right away.
    EXPECT_EQ(GetActiveWindow(), top);
    EXPECT_EQ(GetFocus(), top);
    // SDL names the gone dialog's window in the release when it was destroyed, and no window when
    // it was hidden.
    Push(KeyEvent(SDL_KEYUP, destroyed ? dialogId : 0, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    seen = Pump();
    // Exactly one message: the release reaches top, and nothing else is sent.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].window, top);
    EXPECT_EQ(seen[0].message, UINT(WM_KEYUP));
    EXPECT_EQ(seen[0].wParam, WPARAM(VK_ESCAPE));
    EXPECT_GE(GetKeyState(VK_ESCAPE), 0);
    EXPECT_GE(GetAsyncKeyState(VK_ESCAPE), 0);
    // The next key, still given no window by the window system, reaches the owner too.
    Push(KeyEvent(SDL_KEYDOWN, 0, SDL_SCANCODE_A, SDLK_a));
    seen = Pump();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].window, top);
    EXPECT_EQ(seen[0].wParam, WPARAM('A'));
    Push(KeyEvent(SDL_KEYUP, 0, SDL_SCANCODE_A, SDLK_a));
    Pump();
    if (!destroyed) DestroyWindow(dialog);
}

INSTANTIATE_TEST_SUITE_P(Keys, DialogClosedByAKey, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Destroyed" : "Hidden"; });

// The release may already wait for a control of the dialog when the dialog goes: it reaches the owner
// instead of going with the dialog.
TEST_F(WindowTest, AKeyReleaseWaitingForADestroyedDialogReachesTheOwner) {
    HWND dialog = CreateWindowExW(0, u"Recorder", u"dialog", WS_POPUP | WS_VISIBLE, 20, 20, 80, 60, top,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    HWND button = CreateWindowExW(0, u"Recorder", u"", WS_CHILD | WS_VISIBLE, 0, 0, 20, 10, dialog, nullptr,
                                  nullptr, nullptr);
    const Uint32 dialogId = win32::testing::SdlWindowId(dialog);
    SetActiveWindow(dialog);
    SetFocus(button);
    Pump();
    Push(KeyEvent(SDL_KEYDOWN, dialogId, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    // Both events are queued together, so the release is already waiting when the dialog goes.
    Push(KeyEvent(SDL_KEYUP, dialogId, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    MSG msg;
    // Only the key-down is taken out, so the key-up still waits, addressed to the button.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, button);
    DestroyWindow(dialog);
    const auto seen = Pump();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].window, top);
    EXPECT_EQ(seen[0].message, UINT(WM_KEYUP));
    EXPECT_GE(GetKeyState(VK_ESCAPE), 0);
}

// What a player does to a window while a modal dialog of it is up, as SDL reports it for the window.
struct DisabledInput {
    // Names the test case.
    const char* name;
    // Builds the SDL events for the input, addressed to the given SDL window id.
    std::vector<SDL_Event> (*events)(Uint32 window);
    UINT dialogHears;             // what reaches the dialog instead, or nothing (0)
    bool bringsTheDialog;         // the dialog becomes the active window
    bool dialogMinimized = false; // the window manager minimized the dialog with its window
};

// The text is copied into the event's fixed buffer; callers pass short strings.
SDL_Event Text(Uint32 window, const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    std::strcpy(e.text.text, text);
    return e;
}

SDL_Event WindowEvent(Uint32 window, Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = event;
    return e;
}

SDL_Event Wheel(Uint32 window) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window;
    // One notch upwards.
    e.wheel.y = 1;
    return e;
}

class DisabledWindow : public WindowTest, public ::testing::WithParamInterface<DisabledInput> {};

// A window that a modal dialog has disabled takes no input and keeps none for later: its keys are the
// dialog's, as the keyboard is; a click on it, its close box and its activation by the window manager bring
// the dialog forward with the keyboard, and the window given back by the window manager brings back the
// dialog minimized with it; the pointer and the wheel do nothing.
TEST_P(DisabledWindow, TakesNoInputAndHandsTheKeyboardToItsDialog) {
    const DisabledInput& c = GetParam();
    HWND dialog = CreateWindowExW(0, u"Recorder", u"dialog", WS_POPUP | WS_VISIBLE, 20, 20, 80, 60, top,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    // Top is disabled as a modal dialog would do it. In the minimized case the dialog is minimized
    // too, as the window manager does with its owner.
    EnableWindow(top, FALSE);
    if (c.dialogMinimized) ShowWindow(dialog, SW_MINIMIZE);
    // The dialog has lost the activation (the player went to another program).
    Push(WindowEvent(win32::testing::SdlWindowId(dialog), SDL_WINDOWEVENT_FOCUS_LOST));
    Pump();
    ASSERT_EQ(GetActiveWindow(), nullptr);
    for (const SDL_Event& e : c.events(Id()))
        Push(e);
    std::vector<Seen> seen = Pump();
    // Enabling top again and pumping once more catches any input the disabled window held back for
    // later; none may reach it in either batch.
    EnableWindow(top, TRUE);
    for (const Seen& s : Pump())
        seen.push_back(s);
    std::vector<UINT> dialogHeard;
    for (const Seen& s : seen) {
        EXPECT_NE(s.window, top) << "the disabled window heard message " << s.message;
        if (s.window == dialog) dialogHeard.push_back(s.message);
    }
    if (c.dialogHears) {
        EXPECT_NE(std::find(dialogHeard.begin(), dialogHeard.end(), c.dialogHears), dialogHeard.end());
    } else {
        EXPECT_TRUE(dialogHeard.empty());
    }
    // Only the inputs marked bringsTheDialog may leave the dialog active, and then it must also
    // have the focus and be restored.
    EXPECT_EQ(GetActiveWindow() == dialog, c.bringsTheDialog);
    if (c.bringsTheDialog) {
        EXPECT_EQ(GetFocus(), dialog);
        EXPECT_FALSE(IsIconic(dialog)) << "the dialog stayed minimized";
    }
    DestroyWindow(dialog);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DisabledWindow,
    ::testing::Values(
        DisabledInput{"Key",
                      [](Uint32 w) {
                          // Keys pressed on top are the dialog's, since the dialog has the
                          // keyboard, and do not activate it.
                          return std::vector<SDL_Event>{KeyEvent(SDL_KEYDOWN, w, SDL_SCANCODE_Q, SDLK_q),
                                                        KeyEvent(SDL_KEYUP, w, SDL_SCANCODE_Q, SDLK_q)};
                      },
                      WM_KEYDOWN, false},
        DisabledInput{"Text", [](Uint32 w) { return std::vector<SDL_Event>{Text(w, "q")}; }, WM_CHAR, false},
        DisabledInput{"LeftClick",
                      [](Uint32 w) {
                          // (150, 120) lies on top, outside the dialog's rectangle from (20, 20)
                          // to (100, 80).
                          return std::vector<SDL_Event>{
                              ButtonEvent(SDL_MOUSEBUTTONDOWN, w, SDL_BUTTON_LEFT, POINT{150, 120}),
                              ButtonEvent(SDL_MOUSEBUTTONUP, w, SDL_BUTTON_LEFT, POINT{150, 120})};
                      },
                      0, true},
        DisabledInput{"RightClick",
                      [](Uint32 w) {
                          return std::vector<SDL_Event>{
                              ButtonEvent(SDL_MOUSEBUTTONDOWN, w, SDL_BUTTON_RIGHT, POINT{150, 120}),
                              ButtonEvent(SDL_MOUSEBUTTONUP, w, SDL_BUTTON_RIGHT, POINT{150, 120})};
                      },
                      0, true},
        DisabledInput{"CloseBox",
                      [](Uint32 w) { return std::vector<SDL_Event>{WindowEvent(w, SDL_WINDOWEVENT_CLOSE)}; },
                      0, true},
        DisabledInput{
            "ActivatedByTheWindowManager",
            [](Uint32 w) { return std::vector<SDL_Event>{WindowEvent(w, SDL_WINDOWEVENT_FOCUS_GAINED)}; }, 0,
            true},
        DisabledInput{
            "GivenBackByTheWindowManagerWithoutItsDialog",
            [](Uint32 w) { return std::vector<SDL_Event>{WindowEvent(w, SDL_WINDOWEVENT_RESTORED)}; }, 0,
            true, true},
        DisabledInput{"Pointer",
                      [](Uint32 w) {
                          return std::vector<SDL_Event>{MotionEvent(w, POINT{150, 120})};
                      },
                      0, false},
        DisabledInput{"Wheel", [](Uint32 w) { return std::vector<SDL_Event>{Wheel(w)}; }, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, MouseMessagesGoToTheChildUnderThePointInItsClientCoordinates) {
    // The child's client area starts at (31, 41) inside its one-pixel border.
    HWND child = Child(30, 40, 50, 20, WS_BORDER);
    Push(MotionEvent(Id(), POINT{36, 45}));
    Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, Id(), SDL_BUTTON_RIGHT, POINT{36, 45}));
    Push(ButtonEvent(SDL_MOUSEBUTTONUP, Id(), SDL_BUTTON_RIGHT, POINT{36, 45}));
    Push(MotionEvent(Id(), POINT{5, 6}));
    auto seen = Pump();
    // Motion, press and release go to the child, and the final motion at (5, 6) lies outside it
    // and goes to top.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].window, child);
    EXPECT_EQ(seen[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(seen[0].lParam, MAKELPARAM(5, 4)) << "inside the one-pixel border";
    EXPECT_EQ(seen[1].message, WM_RBUTTONDOWN);
    EXPECT_EQ(seen[1].wParam, MK_RBUTTON);
    EXPECT_EQ(seen[2].message, WM_RBUTTONUP);
    // The release's wParam is 0 because no button is held after it.
    EXPECT_EQ(seen[2].wParam, 0u);
    EXPECT_EQ(seen[3].window, top);
    EXPECT_EQ(seen[3].lParam, MAKELPARAM(5, 6));
}

// The captured child at (100, 100) gets a point to its upper left as (-10, -5). GET_X_LPARAM and
// GET_Y_LPARAM read the words as signed.
TEST_F(WindowTest, CaptureSendsTheMouseToItsWindowWithCoordinatesOutsideIt) {
    HWND child = Child(100, 100, 20, 20);
    SetCapture(child);
    Push(MotionEvent(Id(), POINT{90, 95}));
    auto seen = Pump();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].window, child);
    EXPECT_EQ(GET_X_LPARAM(seen[0].lParam), -10);
    EXPECT_EQ(GET_Y_LPARAM(seen[0].lParam), -5);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
}

// cls is the class of the clicked window, gap the milliseconds the fake clock moves between
// presses, dx how far the second press lands to the right, and second the message that press must
// give.
struct ClickCase {
    const char16_t* cls;
    DWORD gap;
    int dx;
    UINT second;
};

class DoubleClick : public WindowTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(DoubleClick, SecondPressIsADoubleClickOnlyForItsClassQuicklyAndNearby) {
    const ClickCase& c = GetParam();
    HWND child = Child(0, 0, 100, 100, 0, c.cls);
    Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, Id(), SDL_BUTTON_LEFT, POINT{10, 10}));
    Push(ButtonEvent(SDL_MOUSEBUTTONUP, Id(), SDL_BUTTON_LEFT, POINT{10, 10}));
    Pump();
    // The fake clock sets the time between presses without the test waiting.
    win32::testing::AdvanceFakeClock(c.gap);
    Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, Id(), SDL_BUTTON_LEFT, POINT{10 + c.dx, 10}));
    auto seen = Pump();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].window, child);
    EXPECT_EQ(seen[0].message, c.second);
}

// 100 ms and at most 1 pixel apart makes a double click. 600 ms or 10 pixels apart gives a plain
// press, and so does a PlainRecorder window, which gives no double clicks at all.
INSTANTIATE_TEST_SUITE_P(Clicks, DoubleClick,
                         ::testing::Values(ClickCase{u"Recorder", 100, 0, WM_LBUTTONDBLCLK},
                                           ClickCase{u"Recorder", 100, 1, WM_LBUTTONDBLCLK},
                                           ClickCase{u"Recorder", 600, 0, WM_LBUTTONDOWN},
                                           ClickCase{u"Recorder", 100, 10, WM_LBUTTONDOWN},
                                           ClickCase{u"PlainRecorder", 100, 0, WM_LBUTTONDOWN}));

TEST_F(WindowTest, ThirdQuickPressStartsAFreshClick) {
    for (int i = 0; i < 3; ++i)
        Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, Id(), SDL_BUTTON_MIDDLE, POINT{10, 10}));
    // The third press does not pair with the double click; it starts a new click, which a fourth
    // press could complete.
    EXPECT_EQ(Messages(Pump()), (std::vector<UINT>{WM_MBUTTONDOWN, WM_MBUTTONDBLCLK, WM_MBUTTONDOWN}));
}

TEST_F(WindowTest, WheelGivesDeltaInTheHighWordOfWParam) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = Id();
    e.wheel.y = -2;
    Push(e);
    auto seen = Pump();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, WM_MOUSEWHEEL);
    // Each notch is 120 units, so -2 notches gives -240.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(seen[0].wParam), -240);
}

// The wheel scrolls what the pointer is over, whichever window has the keyboard.
TEST_F(WindowTest, TheWheelGoesToTheWindowUnderThePointer) {
    // The focused window and the window under the pointer differ. The pointer at (80, 20) lies in
    // pointed, which covers x 60..109.
    HWND typed = Child(0, 0, 50, 50);
    HWND pointed = Child(60, 0, 50, 50);
    SetFocus(typed);
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = Id();
    e.wheel.y = 1;
    e.wheel.mouseX = 80;
    e.wheel.mouseY = 20;
    Push(e);
    auto seen = Pump();
    // Then passed on to its parent by the default handling.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].window, pointed);
    EXPECT_EQ(seen[0].message, WM_MOUSEWHEEL);
}

TEST_F(WindowTest, ResizeOfTheSdlWindowSendsSizeWithTheClientSize) {
    // The SDL window is resized directly, as the window manager would, and the layer must catch up
    // from SDL's events.
    SDL_SetWindowSize(SDL_GetWindowFromID(Id()), 300, 120); // as the window manager would
    auto seen = Pump(true);
    auto size = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.message == WM_SIZE; });
    ASSERT_NE(size, seen.end());
    EXPECT_EQ(size->lParam, MAKELPARAM(300, 120));
    // Reading (299, 119) only works if the backing bitmap now spans 300 x 120.
    EXPECT_EQ(win32::testing::ReadWindowPixel(top, 299, 119), RGB(0, 0, 0)) << "the backing bitmap grew";
}

// The event claims 300 x 120 but the SDL window was never resized, so the client area keeps the
// fixture's 200 x 150.
TEST_F(WindowTest, StaleSizeEventsOfTheSdlWindowAreIgnored) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = Id();
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 300; // not the window's size any more
    e.window.data2 = 120;
    Push(e);
    Pump();
    RECT client;
    GetClientRect(top, &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 150);
}

TEST_F(WindowTest, FocusGainedActivatesAndFocusesTheWindow) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = Id();
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    Push(e);
    auto seen = Messages(Pump(true));
    std::vector<UINT> activation;
    for (UINT m : seen)
        if (m == WM_ACTIVATEAPP || m == WM_ACTIVATE || m == WM_SETFOCUS) activation.push_back(m);
    // Activation messages must come in this order: the application first, then the window, then
    // the keyboard focus.
    EXPECT_EQ(activation, (std::vector<UINT>{WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(GetActiveWindow(), top);
}

TEST_F(WindowTest, DroppedFilesReachTheAcceptingWindowWithTheirNames) {
    HWND child = Child(0, 0, 100, 100);
    DragAcceptFiles(child, TRUE);
    // The motion places the pointer, which becomes the drop point and chooses the accepting child.
    Push(MotionEvent(Id(), POINT{20, 30}));
    SDL_Event e{};
    e.drop.windowID = Id();
    e.type = SDL_DROPBEGIN;
    Push(e);
    e.type = SDL_DROPFILE;
    // Each file event gets its own copy of its name because the same event structure is reused for
    // the next push.
    e.drop.file = SDL_strdup("/tmp/one.txt");
    Push(e);
    e.drop.file = SDL_strdup("/tmp/tw\xC3\xB6.txt");
    Push(e);
    e.type = SDL_DROPCOMPLETE;
    e.drop.file = nullptr;
    Push(e);
    auto seen = Pump();
    auto drop =
        std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.message == WM_DROPFILES; });
    ASSERT_NE(drop, seen.end());
    EXPECT_EQ(drop->window, child);
    auto handle = reinterpret_cast<HDROP>(drop->wParam);
    // Index 0xFFFFFFFF asks for the file count.
    EXPECT_EQ(DragQueryFileW(handle, 0xFFFFFFFF, nullptr, 0), 2u);
    char16_t name[32];
    // The UTF-8 name converts to 12 UTF-16 characters, one fewer than its 13 bytes, because the
    // two-byte sequence becomes one character.
    EXPECT_EQ(DragQueryFileW(handle, 1, name, 32), 12u);
    EXPECT_EQ(std::u16string(name), u"/tmp/tw\u00F6.txt");
    POINT p;
    DragQueryPoint(handle, &p);
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 30);
    DragFinish(handle);
}

TEST(Cursor, ShowCursorCountsAndLoadsStockCursors) {
    // ShowCursor returns the counter after its change, so one increment minus 1 gives the starting
    // value. The calls below must bring it back to base.
    const int base = ShowCursor(TRUE) - 1;
    EXPECT_EQ(ShowCursor(FALSE), base);
    EXPECT_EQ(ShowCursor(FALSE), base - 1);
    EXPECT_EQ(ShowCursor(TRUE), base);
    EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
    // Stock cursors load by identifier, and different identifiers give different cursors.
    EXPECT_NE(LoadCursorW(nullptr, IDC_WAIT), LoadCursorW(nullptr, IDC_ARROW));
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    SetCursor(wait);
    EXPECT_EQ(GetCursor(), wait);
}

} // namespace

namespace {

// Answers every click's activation query by refusing activation and discarding the click; all
// other messages are recorded.
LRESULT RefusesClicks(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_MOUSEACTIVATE) return MA_NOACTIVATEANDEAT;
    return RecordProc(w, m, wp, lp);
}

TEST_F(WindowTest, InactiveWindowThatRefusesActivationEatsTheClick) {
    HWND other = MakeTopWindow(u"ClickRefuser", RefusesClicks, WS_POPUP | WS_VISIBLE, 300, 50, 50);
    Pump();
    SDL_Event e =
        ButtonEvent(SDL_MOUSEBUTTONDOWN, win32::testing::SdlWindowId(other), SDL_BUTTON_LEFT, POINT{5, 5});
    Push(e);
    // The click is eaten, so neither window records anything, and the refusing window is not
    // activated.
    EXPECT_TRUE(Pump().empty());
    EXPECT_NE(GetActiveWindow(), other);
    // A click on top, which accepts activation, reaches it and makes it active.
    Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, Id(), SDL_BUTTON_LEFT, POINT{5, 5}));
    EXPECT_EQ(Messages(Pump()), std::vector<UINT>{WM_LBUTTONDOWN});
    EXPECT_EQ(GetActiveWindow(), top) << "a click activates the window that accepts it";
    DestroyWindow(other);
}

TEST_F(WindowTest, WindowManagerMinimizeAndRestoreComeAsSystemCommands) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = Id();
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    Push(e);
    auto seen = Pump(true);
    ASSERT_FALSE(seen.empty());
    // The window-manager minimize arrives as SC_MINIMIZE before anything else, and the window is
    // iconic afterwards.
    EXPECT_EQ(seen[0].message, WM_SYSCOMMAND);
    EXPECT_EQ(seen[0].wParam, SC_MINIMIZE);
    EXPECT_TRUE(IsIconic(top));
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    Push(e);
    seen = Pump(true);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].wParam, SC_RESTORE);
    EXPECT_FALSE(IsIconic(top));
}

// Limits the window: maximized it is 300 x 200 at (7, 8), and the user may size it to at most 320
// x 240.
LRESULT SmallMaximum(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_GETMINMAXINFO) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lp);
        info->ptMaxSize = POINT{300, 200};
        info->ptMaxPosition = POINT{7, 8};
        info->ptMaxTrackSize = POINT{320, 240};
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

TEST_F(WindowTest, MaximizeAndUserSizingKeepTheSizesTheWindowAccepts) {
    HWND w = MakeTopWindow(u"SmallMaximum", SmallMaximum, WS_POPUP | WS_VISIBLE, 0, 100, 100);
    // Asks for 500 x 400, which the window's maximum tracking size cuts back to 320 x 240.
    SDL_SetWindowSize(SDL_GetWindowFromID(win32::testing::SdlWindowId(w)), 500, 400);
    Pump();
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 320);
    EXPECT_EQ(r.bottom - r.top, 240);
    // Maximizing uses the maximized size and position from the same answer, not the tracking
    // limit.
    ShowWindow(w, SW_MAXIMIZE);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 7);
    EXPECT_EQ(r.right - r.left, 300);
    DestroyWindow(w);
}

// A window the user sizes keeps its caption, its menu bar and a client area of at least 160 x 120 however
// small it is dragged; one the user does not size (a caption-less pop-up) takes the size it is given.
TEST_F(WindowTest, UserSizingLeavesASizableWindowItsMenuBarAndAClientAreaToPlayIn) {
    struct Case {
        const char* name;
        DWORD style;
        bool menu;
        SIZE least; // of the client area
    };
    const Case cases[] = {{"sizable with a menu bar", WS_OVERLAPPEDWINDOW, true, {160, 120}},
                          {"sizable", WS_OVERLAPPEDWINDOW, false, {160, 120}},
                          {"a pop-up", WS_POPUP, false, {40, 20}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = MakeTopWindow(u"Recorder", RecordProc, c.style | WS_VISIBLE, 0, 400, 300);
        HMENU menu = c.menu ? CreateMenu() : nullptr;
        if (menu) {
            AppendMenuW(menu, MF_STRING, 1, u"&File");
            SetMenu(w, menu);
        }
        Pump();
        // The menu bar's height is added to the requested height in the menu case.
        const int bar = menu ? GetSystemMetrics(SM_CYMENU) : 0;
        SDL_SetWindowSize(SDL_GetWindowFromID(win32::testing::SdlWindowId(w)), 40, 20 + bar);
        Pump();
        RECT client;
        GetClientRect(w, &client);
        // The sizable windows are held at a 160 x 120 client area, while the pop-up takes the 40 x
        // 20 it is given.
        EXPECT_EQ(client.right, c.least.cx);
        EXPECT_EQ(client.bottom, c.least.cy);
        EXPECT_EQ(GetMenu(w), menu);
        DestroyWindow(w);
        Pump();
    }
}

TEST_F(WindowTest, MdiChildrenAreToldWhenTheyGainOrLoseTheActivation) {
    HWND client = CreateWindowExW(0, u"mdiclient", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 100, 80, top,
                                  nullptr, nullptr, nullptr);
    // Lets the MDI client place and size each child itself.
    MDICREATESTRUCTW mdi{u"Recorder",   u"", nullptr, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, 0,   0};
    auto first =
        reinterpret_cast<HWND>(SendMessageW(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mdi)));
    // The log is cleared so only messages caused by the second creation are examined.
    Log().clear();
    auto second =
        reinterpret_cast<HWND>(SendMessageW(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mdi)));
    std::vector<HWND> told;
    // Creating the second child tells the first it is losing the activation and the second it is
    // gaining it. Both messages name the second child in lParam.
    for (const Seen& s : Log())
        if (s.message == WM_MDIACTIVATE) {
            told.push_back(s.window);
            EXPECT_EQ(reinterpret_cast<HWND>(s.lParam), second);
        }
    EXPECT_EQ(told, (std::vector<HWND>{first, second}));
    SendMessageW(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(first), 0);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, 0)), first);
    // Destroying the active first child leaves the second as the active one.
    SendMessageW(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(first), 0);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, 0)), second);
}

} // namespace
