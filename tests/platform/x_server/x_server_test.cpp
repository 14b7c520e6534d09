// The window layer on a private Xvfb: what a window destroyed under pending X traffic leaves behind, where
// the keyboard goes once a dialog or a message box has closed, and the message box as a dialog of the
// layer's own.
#include "x_title_reader.h"

#include "support/dialog_driver.h"
#include "support/section_dc.h"
#include "support/x_display.h"
#include "win32/dialog.h"
#include "win32/font.h"
#include "win32/gdi.h"
#include "win32/kernel.h"
#include "win32/msgbox.h"
#include "win32/user.h"
#include "win32/window_testing.h"
#include "window_manager_hints.h"
#include "x_pump.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace win32;

using x_server_test::Pump;
using x_server_test::PumpUntil;

// One X server for the whole binary, stopped once every test has run: SDL's video starts once per process
// and keeps its connection.
class XServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/bin/Xvfb") || !display_.Start(800, 600)) return;
        setenv("DISPLAY", display_.Name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        x_server_test::RegisterWindowClass(u"XServerTest");
        started = true;
    }
    static inline bool started = false;

private:
    vtrtest::VirtualDisplay display_;
};

const auto* const xServer = ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

class XServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XServerEnvironment::started) GTEST_SKIP() << "needs Xvfb";
        main_ = Top(u"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0);
        ASSERT_NE(main_, nullptr);
        ASSERT_NE(win32::testing::XWindowOf(main_), 0u) << "SDL did not start on the X server";
    }
    void TearDown() override {
        if (main_) DestroyWindow(main_);
        Pump();
    }
    static HWND Top(const char16_t* title, DWORD style, HWND owner, int x) {
        return CreateWindowExW(0, u"XServerTest", title, style, x, 0, 200, 150, owner, nullptr, nullptr,
                               nullptr);
    }
    HWND main_ = nullptr;
};

// A request that names a window already destroyed (here an event sent to it) is answered with BadWindow,
// which must not end the run.
TEST_F(XServer, ARequestNamingADestroyedWindowIsReportedAndTheRunGoesOn) {
    HWND dialog = Top(u"dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, main_, 220);
    ASSERT_NE(dialog, nullptr);
    Pump();
    const unsigned long gone = win32::testing::XWindowOf(dialog);
    ASSERT_NE(gone, 0u);
    DestroyWindow(dialog);
    Pump();
    const int before = win32::testing::XErrorsSeen();
    ::testing::internal::CaptureStderr();
    win32::testing::SendXClientMessage(gone);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(win32::testing::XErrorsSeen(), before + 1);
    EXPECT_NE(said.find("X error ignored"), std::string::npos) << said;
    EXPECT_NE(said.find("BadWindow"), std::string::npos) << said;
    // The layer goes on talking to the server.
    HWND another = Top(u"another", WS_POPUP | WS_VISIBLE, main_, 220);
    EXPECT_NE(win32::testing::XWindowOf(another), 0u);
    DestroyWindow(another);
    Pump();
}

// With no window manager to move it, the X focus goes back to the window a dialog was opened over when the
// dialog goes, so that keys reach the program again without a click.
TEST_F(XServer, AClosedDialogGivesTheXFocusBackToItsOwner) {
    HWND dialog = Top(u"dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, main_, 220);
    ASSERT_NE(dialog, nullptr);
    SDL_Window* dialogSdl = SDL_GetWindowFromID(win32::testing::SdlWindowId(dialog));
    SDL_Window* mainSdl = SDL_GetWindowFromID(win32::testing::SdlWindowId(main_));
    ASSERT_TRUE(dialogSdl && mainSdl);
    ASSERT_TRUE(PumpUntil([&] { return SDL_GetWindowFlags(dialogSdl) & SDL_WINDOW_SHOWN; }));
    SDL_SetWindowInputFocus(dialogSdl);
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == dialog; }))
        << "the dialog never had the keyboard";
    DestroyWindow(dialog);
    EXPECT_EQ(GetActiveWindow(), main_);
    EXPECT_TRUE(PumpUntil([&] { return SDL_GetKeyboardFocus() == mainSdl; }))
        << "the X focus stayed where the dialog was";
}

// A message box shown without an owner (an error the program reports before it knows its window) takes the
// X focus when it is clicked; once it is answered the keyboard goes back to the window that had it, or keys
// would go nowhere until that window is clicked.
TEST_F(XServer, AMessageBoxWithoutAnOwnerGivesTheKeyboardBackWhenItCloses) {
    SDL_Window* mainSdl = SDL_GetWindowFromID(win32::testing::SdlWindowId(main_));
    ASSERT_NE(mainSdl, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return SDL_GetWindowFlags(mainSdl) & SDL_WINDOW_SHOWN; }));
    SDL_SetWindowInputFocus(mainSdl);
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == main_ && SDL_GetKeyboardFocus() == mainSdl; }))
        << "the window never had the keyboard";
    bool boxHadTheFocus = false;
    test_support::DialogDriver driver;
    driver.Then([&](HWND box) {
        // What a click on the box does where there is no window manager.
        SDL_Window* boxSdl = SDL_GetWindowFromID(win32::testing::SdlWindowId(box));
        for (int i = 0; i < 200 && boxSdl && SDL_GetKeyboardFocus() != boxSdl; ++i) {
            if (i % 50 == 0) SDL_SetWindowInputFocus(boxSdl);
            SDL_PumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        boxHadTheFocus = boxSdl && SDL_GetKeyboardFocus() == boxSdl;
    });
    driver.Then(test_support::DialogDriver::Idle);
    driver.Then(test_support::DialogDriver::Key(VK_RETURN));
    EXPECT_EQ(MessageBoxW(nullptr, u"The file cannot be opened.", nullptr, MB_ICONINFORMATION), IDOK);
    ASSERT_TRUE(boxHadTheFocus) << "the box never had the X focus";
    EXPECT_EQ(GetActiveWindow(), main_);
    EXPECT_TRUE(PumpUntil([&] { return SDL_GetKeyboardFocus() == mainSdl; }))
        << "the X focus stayed where the box was";
}

bool Has(const std::vector<std::string>& words, const char* word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// What a window manager is told of each window: the main window is a normal one; a window with an owner is
// its owner's transient, a dialog out of the task list with no minimize box, and modal while it is a modal
// dialog (a message box here). No window manager reads them on this server: they are what any would read.
TEST_F(XServer, AWindowWithAnOwnerIsItsTransientDialogAndAModalOneIsModal) {
    HWND popup = Top(u"popup", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, main_, 220);
    ASSERT_NE(popup, nullptr);
    Pump();
    std::optional<x_server_test::WindowManagerHints> modal;
    test_support::DialogDriver driver;
    driver.Then(
        [&](HWND box) { modal = x_server_test::ReadWindowManagerHints(win32::testing::XWindowOf(box)); });
    driver.Then(test_support::DialogDriver::Key(VK_RETURN));
    EXPECT_EQ(MessageBoxW(main_, u"Saved.", u"Position", MB_OK), IDOK);
    const unsigned long mainId = win32::testing::XWindowOf(main_);
    const struct {
        const char* name;
        std::optional<x_server_test::WindowManagerHints> hints;
        unsigned long transientFor;
        bool modal;
    } windows[] = {
        {"main window", x_server_test::ReadWindowManagerHints(mainId), 0, false},
        {"popup", x_server_test::ReadWindowManagerHints(win32::testing::XWindowOf(popup)), mainId, false},
        {"message box", modal, mainId, true},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        ASSERT_TRUE(w.hints);
        const bool owned = w.transientFor != 0;
        // SDL names the root as the transient of a window without an owner.
        if (owned) {
            EXPECT_EQ(w.hints->transientFor, w.transientFor);
        } else {
            EXPECT_NE(w.hints->transientFor, mainId);
        }
        EXPECT_EQ(w.hints->types, std::vector<std::string>{owned ? "DIALOG" : "NORMAL"});
        EXPECT_EQ(Has(w.hints->states, "SKIP_TASKBAR"), owned);
        EXPECT_EQ(Has(w.hints->states, "MODAL"), w.modal);
        EXPECT_EQ(w.hints->offersMinimize, !owned);
    }
    DestroyWindow(popup);
}

std::u16string TextOf(HWND window) {
    std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(window)), u'\0');
    GetWindowTextW(window, text.data(), static_cast<int>(text.size()) + 1);
    return text;
}

struct BoxCase {
    const char* name;
    UINT type;
    std::vector<const char16_t*> buttons;
    int key;     // pressed first
    int pressed; // then pressed with the mouse when the key closed nothing (0: none needed)
    int result;
};

class MessageBoxOnX : public XServer, public ::testing::WithParamInterface<BoxCase> {};

// The box shows on any X server (SDL's own needs core fonts): its caption, its text wrapped whole inside its
// item, its buttons in a row below the text; Return presses the default button, Escape is Cancel or the
// only button; nothing goes to stderr, which is the program's to write.
TEST_P(MessageBoxOnX, ShowsTheTextWholeAndAnswersTheKeys) {
    const BoxCase& c = GetParam();
    const std::u16string text = u"This file was saved by a incompatible version of the application. It "
                                u"cannot be loaded into the frame that is running now, which goes on.";
    std::u16string caption;
    RECT needed{}, item{}, textBox{};
    std::vector<std::u16string> labels;
    std::vector<RECT> buttons;
    test_support::DialogDriver driver;
    driver.Then([&](HWND d) {
        caption = TextOf(d);
        HWND label = GetDlgItem(d, 100);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(TextOf(label), text);
        GetClientRect(label, &item);
        GetWindowRect(label, &textBox);
        HDC dc = GetDC(label);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
        needed = RECT{0, 0, item.right, 0};
        DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(label, dc);
        for (HWND b = GetWindow(label, GW_HWNDNEXT); b; b = GetWindow(b, GW_HWNDNEXT)) {
            labels.push_back(TextOf(b));
            RECT r{};
            GetWindowRect(b, &r);
            buttons.push_back(r);
        }
    });
    driver.Then(test_support::DialogDriver::Key(c.key));
    if (c.pressed) driver.Then(test_support::DialogDriver::Press(c.pressed));
    ::testing::internal::CaptureStderr();
    const int result = MessageBoxW(main_, text.c_str(), u"Position", c.type);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(driver.Shown().size(), 1u);
    EXPECT_EQ(caption, u"Position");
    EXPECT_GT(needed.bottom, 0);
    EXPECT_LE(needed.bottom, item.bottom) << "the text is cut";
    ASSERT_EQ(labels.size(), c.buttons.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i], c.buttons[i]);
        EXPECT_GE(buttons[i].top, textBox.bottom) << "a button over the text";
        if (i > 0) {
            EXPECT_GT(buttons[i].left, buttons[i - 1].right) << "buttons not in a row";
        }
    }
    EXPECT_EQ(said, "") << "the program says it on stderr, not the box";
}

// A text larger than the screen, both ways, is cut: the box lies on the screen, and its button inside it,
// below the text.
TEST_F(XServer, ABoxLargerThanTheScreenKeepsItsButtonOnTheScreen) {
    std::u16string text(300, u'W');
    for (int i = 0; i < 200; ++i)
        text += u"\nanother line";
    RECT box{}, textBox{}, button{};
    std::vector<COLORREF> belowText;
    test_support::DialogDriver driver;
    driver.Then([&](HWND d) {
        GetWindowRect(d, &box);
        GetWindowRect(GetDlgItem(d, 100), &textBox);
        GetWindowRect(GetDlgItem(d, IDOK), &button);
        // The rows between the text and the button: no text is drawn there.
        POINT below{textBox.left, textBox.bottom};
        ScreenToClient(d, &below);
        for (int x = below.x; x < below.x + 200; ++x)
            belowText.push_back(win32::testing::ReadWindowPixel(d, x, below.y + 1));
    });
    driver.Then(test_support::DialogDriver::Key(VK_RETURN));
    EXPECT_EQ(MessageBoxW(main_, text.c_str(), u"Position", MB_OK), IDOK);
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    EXPECT_GE(box.left, screen.left);
    EXPECT_GE(box.top, screen.top);
    EXPECT_LE(box.right, screen.right);
    EXPECT_LE(box.bottom, screen.bottom);
    EXPECT_GT(textBox.bottom - textBox.top, screen.bottom / 2) << "the text takes what room there is";
    EXPECT_GE(button.top, textBox.bottom);
    ASSERT_FALSE(belowText.empty());
    EXPECT_EQ(std::count(belowText.begin(), belowText.end(), belowText.front()), belowText.size())
        << "the cut text runs on below its place";
    EXPECT_GE(button.left, box.left);
    EXPECT_LE(button.right, box.right);
    EXPECT_LE(button.bottom, box.bottom);
}

// A box of a window hanging off the screen's bottom right corner, its text taller than the work area (the
// screen less a panel at its bottom): the box lies whole in the work area, its button inside it.
TEST_F(XServer, ABoxOfAWindowOffTheScreensCornerLiesInTheWorkArea) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const RECT area{0, 0, width, height - 60};
    win32::testing::SetWorkArea(&area);
    SetWindowPos(main_, nullptr, width - 100, height - 50, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    std::u16string text = u"The position cannot be loaded.";
    for (int i = 0; i < 100; ++i)
        text += u"\nanother line";
    RECT box{}, button{};
    test_support::DialogDriver driver;
    driver.Then([&](HWND d) {
        GetWindowRect(d, &box);
        GetWindowRect(GetDlgItem(d, IDOK), &button);
    });
    driver.Then(test_support::DialogDriver::Key(VK_RETURN));
    EXPECT_EQ(MessageBoxW(main_, text.c_str(), u"Position", MB_OK), IDOK);
    win32::testing::SetWorkArea(nullptr);
    const auto inside = [&](const RECT& r) {
        return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
    };
    EXPECT_TRUE(inside(box)) << box.left << "," << box.top << " - " << box.right << "," << box.bottom;
    EXPECT_TRUE(inside(button)) << button.left << "," << button.top << " - " << button.right << ","
                                << button.bottom;
}

// The old-style title (WM_NAME), which window managers and tools read when they know no other, holds a title
// that Latin-1 can hold in Latin-1 (STRING), another as compound text that gives it back whole; the UTF-8
// title (_NET_WM_NAME) holds its UTF-8 bytes. So from the window's creation and after its title changes.
TEST_F(XServer, TheOldStyleTitleIsLatin1WhereItFitsAndCompoundTextElsewhere) {
    using x_server::TitleProperty;
    const std::string latin = "D\xc3\xa9mo", wider = "D\xc3\xa9mo \xe2\x98\x83 \xe6\x97\xa5\xe6\x9c\xac";
    HWND titled = Top(u"D\u00e9mo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 220);
    ASSERT_NE(titled, nullptr);
    Pump();
    const x_server::XTitle created =
        x_server::ReadXTitle(win32::testing::XWindowOf(titled), TitleProperty::OldStyle);
    EXPECT_EQ(created.encoding, "STRING");
    EXPECT_EQ(created.bytes, "D\xe9mo") << "Latin-1 from the window's creation";
    for (const std::string& title : {wider, latin}) {
        SCOPED_TRACE(title);
        SetWindowTextW(titled, FromUtf8(title).c_str());
        Pump();
        const unsigned long window = win32::testing::XWindowOf(titled);
        const x_server::XTitle old = x_server::ReadXTitle(window, TitleProperty::OldStyle);
        EXPECT_EQ(old.encoding, title == latin ? "STRING" : "COMPOUND_TEXT");
        if (title == latin) {
            EXPECT_EQ(old.bytes, "D\xe9mo");
        }
        EXPECT_EQ(old.text, title);
        const x_server::XTitle utf8 = x_server::ReadXTitle(window, TitleProperty::Utf8);
        EXPECT_EQ(utf8.encoding, "UTF8_STRING");
        EXPECT_EQ(utf8.bytes, title);
    }
    DestroyWindow(titled);
    Pump();
}

// A box without a caption is captioned "Error".
TEST_F(XServer, ABoxWithoutACaptionIsCaptionedError) {
    std::u16string caption;
    test_support::DialogDriver driver;
    driver.Then([&](HWND d) { caption = TextOf(d); });
    driver.Then(test_support::DialogDriver::Key(VK_RETURN));
    EXPECT_EQ(MessageBoxW(main_, u"Not enough memory!", nullptr, MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(caption, u"Error");
}

// A window moved keeps its picture, and on a bare server X moves it itself and tells it (a ConfigureNotify of
// its own): what was presented in it stays, so the move is not followed by presents of the whole window. A
// point of the presented picture is spoilt, as a compositing manager that kept an older picture would show
// it; only a present of the whole window puts it right.
TEST_F(XServer, AMoveByTheServerIsNotPresentedWhole) {
    SDL_Window* sdl = SDL_GetWindowFromID(win32::testing::SdlWindowId(main_));
    ASSERT_NE(sdl, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN; }));
    // Past the one present whole that follows the window's showing once its changes have settled.
    x_server_test::PumpFor(std::chrono::milliseconds(1500));
    SDL_Surface* surface = SDL_GetWindowSurface(sdl);
    ASSERT_NE(surface, nullptr);
    constexpr COLORREF Spoilt = RGB(255, 0, 255);
    SDL_Rect spot{60, 60, 1, 1};
    SDL_FillRect(surface, &spot, SDL_MapRGB(surface->format, 255, 0, 255));
    RECT was{};
    GetWindowRect(main_, &was);
    int shownX = 0, shownY = 0;
    SDL_GetWindowPosition(sdl, &shownX, &shownY);
    ASSERT_TRUE(SetWindowPos(main_, nullptr, was.left + 40, was.top + 30, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    ASSERT_TRUE(PumpUntil([&] {
        int x = 0, y = 0;
        SDL_GetWindowPosition(sdl, &x, &y);
        return x == shownX + 40 && y == shownY + 30;
    })) << "the server did not move the window";
    // What the server tells of the move.
    x_server_test::PumpFor(std::chrono::milliseconds(300));
    // A little drawn elsewhere, as a game's loop draws what moved.
    vtrtest::DrawALittle(main_);
    EXPECT_EQ(SDL_GetWindowSurface(sdl), surface);
    EXPECT_EQ(win32::testing::ReadPresentedPixel(main_, 60, 60), Spoilt);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxOnX,
    ::testing::Values(
        BoxCase{"OkByEscape", MB_OK | MB_ICONERROR, {u"OK"}, VK_ESCAPE, 0, IDOK},
        BoxCase{"YesNoDefaultNoByReturn", MB_YESNO | MB_DEFBUTTON2, {u"Yes", u"No"}, VK_RETURN, 0, IDNO},
        BoxCase{"YesNoIgnoresEscape", MB_YESNO, {u"Yes", u"No"}, VK_ESCAPE, IDYES, IDYES},
        BoxCase{"CancelByEscape", MB_YESNOCANCEL, {u"Yes", u"No", u"Cancel"}, VK_ESCAPE, 0, IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
