// Where a dialog shows: centred on its owner, and moved the least way that puts it whole inside the work
// area of its owner's screen, whether the dialog manager centred it, its own procedure did, or it is the
// save dialog.
#include "win32/comdlg.h"
#include "win32/dialog.h"
#include "win32/dialog_template.h"
#include "win32/window_testing.h"

#include "support/dialog_driver.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>

using namespace win32;

namespace {

using Writer = DialogTemplateWriter<256>;

constexpr DWORD Style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

constexpr Writer Centred = [] {
    Writer t(Style | DS_CENTER, 0, {0, 0, 180, 90}, u"Centred", 8, u"Helv");
    t.Item(DialogClassButton, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, {65, 70, 50, 14}, IDOK, u"OK");
    return t;
}();

constexpr Writer Placed = [] {
    Writer t(Style, 0, {0, 0, 180, 90}, u"Placed", 8, u"Helv");
    t.Item(DialogClassButton, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, {65, 70, 50, 14}, IDOK, u"OK");
    return t;
}();

INT_PTR ClosingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
        EndDialog(dialog, LOWORD(wParam));
    return message == WM_COMMAND;
}

// Centres itself on its owner as it starts, as a program's About box does.
INT_PTR SelfCentringProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG) return ClosingProc(dialog, message, wParam, lParam);
    RECT around{}, box{};
    GetWindowRect(GetWindow(dialog, GW_OWNER), &around);
    GetWindowRect(dialog, &box);
    SetWindowPos(dialog, nullptr, (around.left + around.right - (box.right - box.left)) / 2,
                 (around.top + around.bottom - (box.bottom - box.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

enum class Kind { CentredByTheDialogManager, CentredByItsProcedure, SaveAs };

// Where the owner's client area lies (from the screen's left and top edges, or with `fromFarEdges` from its
// right and bottom ones), its size, and the work area in from the screen's edges (left, top, right, bottom).
struct Place {
    const char* name;
    POINT client;
    bool fromFarEdges;
    SIZE size;
    RECT inset;
};

const Place Places[] = {
    {"InTheMiddle", {200, 150}, false, {400, 300}, {}},
    {"HangingOffTheBottomRight", {400, 300}, true, {640, 480}, {}},
    {"HangingOffTheTopLeft", {-500, -400}, false, {640, 480}, {}},
    {"OverAPanelAtTheBottom", {200, 330}, true, {400, 300}, {0, 0, 0, 100}},
    {"PanelsOnEverySide", {360, 200}, true, {640, 480}, {40, 30, 60, 50}},
};

void PrintTo(const Place& p, std::ostream* out) {
    *out << p.name;
}

void PrintTo(Kind kind, std::ostream* out) {
    static const char* const kinds[] = {"CentredByTheDialogManager", "CentredByItsProcedure", "SaveAs"};
    *out << kinds[static_cast<int>(kind)];
}

struct Shown {
    RECT box{};  // the dialog's rectangle
    RECT seen{}; // its window on the screen
};

RECT SdlBox(HWND window) {
    SDL_Window* sdl = SDL_GetWindowFromID(win32::testing::SdlWindowId(window));
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(sdl, &x, &y);
    SDL_GetWindowSize(sdl, &width, &height);
    return RECT{x, y, x + width, y + height};
}

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

bool Inside(const RECT& box, const RECT& area) {
    return box.left >= area.left && box.top >= area.top && box.right <= area.right &&
           box.bottom <= area.bottom;
}

class DialogPlacement : public ::testing::TestWithParam<std::tuple<Kind, Place>> {
protected:
    void SetUp() override {
        const Place& p = std::get<1>(GetParam());
        const LONG screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
        area_ = RECT{p.inset.left, p.inset.top, screenWidth - p.inset.right, screenHeight - p.inset.bottom};
        win32::testing::SetWorkArea(&area_);
        RECT outer{0, 0, p.size.cx, p.size.cy};
        AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
        const LONG x = p.fromFarEdges ? screenWidth - p.client.x : p.client.x;
        const LONG y = p.fromFarEdges ? screenHeight - p.client.y : p.client.y;
        owner_ = CreateWindowExW(0, u"Static", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x + outer.left,
                                 y + outer.top, outer.right - outer.left, outer.bottom - outer.top, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override {
        win32::testing::SetWorkArea(nullptr);
        if (owner_) DestroyWindow(owner_);
    }

    // Opens the dialog over the owner and notes where it shows, then cancels it.
    Shown Open(Kind kind) {
        Shown shown;
        test_support::DialogDriver driver;
        driver.Then([&](HWND dialog) {
            GetWindowRect(dialog, &shown.box);
            shown.seen = SdlBox(dialog);
        });
        driver.Then(test_support::DialogDriver::Key(VK_ESCAPE));
        if (kind == Kind::SaveAs) {
            char16_t file[260] = u"";
            OPENFILENAMEW ofn{};
            ofn.lStructSize = sizeof ofn;
            ofn.hwndOwner = owner_;
            ofn.lpstrFile = file;
            ofn.nMaxFile = 260;
            EXPECT_FALSE(GetSaveFileNameW(&ofn));
        } else {
            const DLGPROC proc = kind == Kind::CentredByItsProcedure ? SelfCentringProc : ClosingProc;
            const Writer& t = kind == Kind::CentredByItsProcedure ? Placed : Centred;
            EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Data(), owner_, proc, 0), IDCANCEL);
        }
        EXPECT_EQ(driver.Shown().size(), 1u);
        return shown;
    }

    RECT area_{};
    HWND owner_ = nullptr;
};

// The dialog lies where it would centred on its owner, moved the least way that puts it inside the work
// area: its rectangle and its window on the screen both.
TEST_P(DialogPlacement, IsCentredOnItsOwnerInsideTheWorkArea) {
    const Shown shown = Open(std::get<0>(GetParam()));
    RECT around{};
    GetWindowRect(owner_, &around);
    const LONG width = shown.box.right - shown.box.left, height = shown.box.bottom - shown.box.top;
    ASSERT_LE(width, area_.right - area_.left);
    ASSERT_LE(height, area_.bottom - area_.top);
    const LONG left = std::clamp((around.left + around.right - width) / 2, area_.left, area_.right - width);
    const LONG top = std::clamp((around.top + around.bottom - height) / 2, area_.top, area_.bottom - height);
    EXPECT_NEAR(shown.box.left, left, 1) << Text(shown.box) << " in " << Text(area_);
    EXPECT_NEAR(shown.box.top, top, 1) << Text(shown.box) << " in " << Text(area_);
    EXPECT_TRUE(Inside(shown.box, area_)) << Text(shown.box) << " off the work area " << Text(area_);
    EXPECT_TRUE(Inside(shown.seen, area_)) << Text(shown.seen) << " off the work area " << Text(area_);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Kind, Place>>& info) {
    return ::testing::PrintToString(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogPlacement,
                         ::testing::Combine(::testing::Values(Kind::CentredByTheDialogManager,
                                                              Kind::CentredByItsProcedure, Kind::SaveAs),
                                            ::testing::ValuesIn(Places)),
                         CaseName);

// A dialog larger than the work area keeps its top-left corner, where its title is, on it.
TEST(DialogLargerThanTheWorkArea, KeepsItsTitleOnIt) {
    const RECT area{300, 200, 420, 260};
    win32::testing::SetWorkArea(&area);
    HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 400, 400, 300,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    RECT box{};
    test_support::DialogDriver driver;
    driver.Then([&](HWND dialog) { GetWindowRect(dialog, &box); });
    driver.Then(test_support::DialogDriver::Key(VK_ESCAPE));
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, Centred.Data(), owner, ClosingProc, 0), IDCANCEL);
    win32::testing::SetWorkArea(nullptr);
    DestroyWindow(owner);
    EXPECT_GT(box.right - box.left, area.right - area.left);
    EXPECT_EQ(box.left, area.left);
    EXPECT_EQ(box.top, area.top);
}

} // namespace
