/*
 * Tests the runtime's dialogs by scripting them: each test queues steps on a DialogDriver, then
 * calls a dialog function, and the driver runs the steps against the open dialog, typing keys,
 * pressing buttons, posting clicks or reading items, before the return value and changed data are
 * checked. The fixture installs an ApplicationRecord of three frames, two with passwords, as the
 * current application, and after each test removes it, frees the dialogs' fonts and resets input
 * state. Free tests cover key names and which keys may be assigned, and small helpers read item
 * text and visibility and find cells in the player-controls grid.
 */
#include "core/application_globals.h"
#include "core/application_record.h"
#include "core/key_names.h"
#include "core/runtime_services.h"
#include "shell/runtime_dialogs.h"
#include "startup/player_globals.h"
#include "startup/shell_services.h"

#include "support/dialog_driver.h"
#include "support/param_names.h"
#include "win32/dialog.h"
#include "win32/font.h"
#include "win32/gdi.h"
#include "win32/shell_testing.h"
#include "win32/window_testing.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace win32;
using namespace vtrrt;
using Driver = test_support::DialogDriver;

namespace {

// Test name, Windows virtual-key code, and the name GetKeyName must write for it.
struct KeyNameCase {
    const char* name;
    int key;
    const char16_t* expected;
};

class KeyNames : public ::testing::TestWithParam<KeyNameCase> {};

TEST_P(KeyNames, NameTheKey) {
    // Filling with '?' first makes a name written without its terminator, or not written at all,
    // show up as stray characters.
    WCHAR buffer[KeyNameUnits];
    std::fill(std::begin(buffer), std::end(buffer), u'?');
    GetKeyName(buffer, GetParam().key);
    EXPECT_EQ(std::u16string(buffer), std::u16string(GetParam().expected));
}

// Keys with their own name give it, and the number pad's digits add "(Num. keypad)"; other keys
// fall back to the character they type, such as ';' for 0xBA or '+' for the pad's plus, and 0x5B
// types nothing, so its name must be a lone terminator.
const KeyNameCase keyNameCases[] = {
    {"NumberPadZero", 0x60, u"0 (Num. keypad)"},
    {"NumberPadNine", 0x69, u"9 (Num. keypad)"},
    {"F1", 0x70, u"F1"},
    {"F12", 0x7B, u"F12"},
    {"F24", 0x87, u"F24"},
    {"Backspace", 0x08, u"Backspace"},
    {"Tab", 0x09, u"Tab"},
    {"Clear", 0x0C, u"Clear"},
    {"Enter", 0x0D, u"Enter"},
    {"Space", 0x20, u"Space bar"},
    {"PageDown", 0x22, u"Page Down"},
    {"DownArrow", 0x28, u"Down Arrow"},
    {"Select", 0x29, u"Select"},
    {"Execute", 0x2B, u"Execute"},
    {"Delete", 0x2E, u"Del"},
    {"Escape", 0x1B, u"Escape"},
    {"LetterFallsBackToItsCharacter", 'Q', u"Q"},
    {"DigitFallsBackToItsCharacter", '7', u"7"},
    {"SemicolonKey", 0xBA, u";"},
    {"NumberPadPlus", 0x6B, u"+"},
    {"KeyThatTypesNothing", 0x5B, u""},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyNames, ::testing::ValuesIn(keyNameCases),
                         [](const ::testing::TestParamInfo<KeyNameCase>& info) { return info.param.name; });

// The first list holds the key codes of Alt, Print Screen, Caps Lock, Escape, Help, Pause, Scroll
// Lock and Num Lock; the second holds Up, 'A', F1, number pad 0 and Space, all of which may be
// assigned.
TEST(KeysThatCannotBeAssigned, AreAltPrintScreenTheLocksEscapeHelpAndPause) {
    for (int key : {0x12, 0x2C, 0x14, 0x1B, 0x2F, 0x13, 0x91, 0x90})
        EXPECT_FALSE(KeyCanBeAssigned(key)) << key;
    for (int key : {0x26, int{'A'}, 0x70, 0x60, 0x20})
        EXPECT_TRUE(KeyCanBeAssigned(key)) << key;
}

std::u16string ItemText(HWND dialog, int id) {
    // The zeroed buffer makes a failed read give an empty string; at most 127 characters are read.
    WCHAR text[128]{};
    GetDlgItemTextW(dialog, id, text, 128);
    return text;
}

bool ItemShown(HWND dialog, int id) {
    // Only the item's own WS_VISIBLE bit is tested, not whether its parent shows.
    return (GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

// The runtime's dialogs over an application of three frames, two with passwords.
class RuntimeDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        win32::testing::ResetInputState();
        // Frame 0 has no password, frame 1 "Secret" and frame 2 "abcdefgh"; the record points into
        // the fixture's strings, which must outlive every dialog.
        passwords = {nullptr, password1.data(), password2.data()};
        app.framePasswords = passwords.data();
        app.frameTableEntries = 3;
        app.currentFrameIndex = 0;
        app.name = name.data();
        app.aboutText = about.data();
        app.copyright = copyright.data();
        // TearDown clears this again, so no later test sees a record whose strings are gone.
        SetCurrentApplication(&app);
    }
    void TearDown() override {
        SetCurrentApplication(nullptr);
        FreeRuntimeDialogFonts();
        win32::testing::ResetInputState();
    }
    // Queues the steps in order on the driver; call it before the dialog function, since the steps
    // are run while that dialog is open.
    void Script(std::initializer_list<Driver::Step> steps) {
        for (const Driver::Step& step : steps)
            driver.Then(step);
    }

    std::u16string password1 = u"Secret", password2 = u"abcdefgh";
    std::u16string name = u"Space Game", about = u"A game about space.", copyright = u"(c) Nobody";
    std::array<WCHAR*, 3> passwords{};
    ApplicationRecord app{};
    Driver driver;
};

TEST_F(RuntimeDialogs, APasswordOpensItsFrameWhateverTheCase) {
    // "sECRET" matches frame 1's "Secret" whatever the case, and AskFramePassword returns that
    // frame's index, 1.
    Script({Driver::Type(u"sECRET"), Driver::Key(VK_RETURN)});
    EXPECT_EQ(AskFramePassword(nullptr), 1);
}

TEST_F(RuntimeDialogs, TheCurrentFramesOwnPasswordNeverMatches) {
    // With frame 1 current, its own password gives -1, as if nothing matched.
    app.currentFrameIndex = 1;
    Script({Driver::Type(u"secret"), Driver::Key(VK_RETURN)});
    EXPECT_EQ(AskFramePassword(nullptr), -1);
}

TEST_F(RuntimeDialogs, PasswordsAreReadToEightCharactersAndCancelGivesNone) {
    Script({Driver::Type(u"ABCDEFGHIJK"), Driver::Key(VK_RETURN)}); // nine fit the edit, eight are read
    // The eight read, "ABCDEFGH", match frame 2's "abcdefgh" whatever the case, giving 2.
    EXPECT_EQ(AskFramePassword(nullptr), 2);
    // Each Script is queued after the previous dialog closed, so it drives only the next call.
    Script({Driver::Type(u"secret"), Driver::Press(IDCANCEL)});
    EXPECT_EQ(AskFramePassword(nullptr), -1);
    Script({Driver::Key(VK_RETURN)});
    EXPECT_EQ(AskFramePassword(nullptr), -1) << "nothing typed";
}

// Up, Down, Left and Right as Windows key codes, then 'A' to 'D': the eight keys the set-up dialog
// edits.
constexpr std::uint16_t Arrows[8] = {0x26, 0x28, 0x25, 0x27, 'A', 'B', 'C', 'D'};

TEST_F(RuntimeDialogs, AKeyPressedForAButtonBecomesItsKeyOnOk) {
    std::array<std::uint16_t, 8> keys;
    std::copy(std::begin(Arrows), std::end(Arrows), keys.begin());
    bool awaitingShown = false;
    std::u16string before, after;
    // Button 103 starts a wait for keys[2], the left key, whose name item 112 shows; while it
    // waits, item 120 is shown in place of 112.
    Script({[&](HWND d) { before = ItemText(d, 112); },
            Driver::Press(103), // Left
            [&](HWND d) { awaitingShown = ItemShown(d, 120) && !ItemShown(d, 112); }, Driver::Key('J'),
            [&](HWND d) {
                after = ItemText(d, 112);
                EXPECT_TRUE(ItemShown(d, 112));
                EXPECT_FALSE(ItemShown(d, 120));
            },
            Driver::Press(IDOK)});
    EXPECT_EQ(ShowKeyboardSetupDialog(nullptr, keys.data()), IDOK);
    EXPECT_EQ(before, u"Left Arrow");
    EXPECT_TRUE(awaitingShown);
    EXPECT_EQ(after, u"J");
    // After OK, keys[2] holds 'J' and keys[0] is still Up.
    EXPECT_EQ(keys[2], 'J');
    EXPECT_EQ(keys[0], 0x26);
}

TEST_F(RuntimeDialogs, EscapeAClickAKeyThatCannotBeAssignedOrACommandKeepTheOldKey) {
    std::array<std::uint16_t, 8> keys;
    std::copy(std::begin(Arrows), std::end(Arrows), keys.begin());
    // Every wait here ends without a new key: on Escape, a click in the dialog, Caps Lock (which
    // cannot be assigned), and a second button pressed while waiting; the 'K' typed after that
    // lands in no wait, so every key still equals Arrows.
    Script({Driver::Press(101), Driver::Key(VK_ESCAPE),    // Escape is the wait's, not the dialog's
            Driver::Press(102), Driver::ClickDialog(2, 2), // a click counts as Escape
            Driver::Press(104), Driver::Key(VK_CAPITAL), Driver::Press(105),
            Driver::Press(106), // the second command stops the wait
            Driver::Key('K'), Driver::Press(IDOK)});
    EXPECT_EQ(ShowKeyboardSetupDialog(nullptr, keys.data()), IDOK);
    EXPECT_TRUE(std::equal(keys.begin(), keys.end(), std::begin(Arrows)));
}

TEST_F(RuntimeDialogs, CancelKeepsTheKeysAsTheyWere) {
    std::array<std::uint16_t, 8> keys;
    std::copy(std::begin(Arrows), std::end(Arrows), keys.begin());
    // 'Z' is typed for keys[0], but Cancel leaves the caller's array unchanged.
    Script({Driver::Press(101), Driver::Key('Z'), Driver::Press(IDCANCEL)});
    EXPECT_EQ(ShowKeyboardSetupDialog(nullptr, keys.data()), IDCANCEL);
    EXPECT_EQ(keys[0], 0x26);
}

// The grid's rectangle and a point in one of its cells, in the dialog's client coordinates.
RECT GridOf(HWND dialog) {
    // The grid is control 121; its window rectangle is in screen coordinates, so both corners are
    // mapped into the dialog's client area, where the posted mouse messages are read.
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, 121), &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(nullptr, dialog, corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

Driver::Step ClickCell(int column, int row) {
    return [column, row](HWND d) {
        const RECT g = GridOf(d);
        // Cells are a quarter of the grid wide and a fifth high, in whole pixels: for a 200 by 150
        // grid a cell is 50 by 30, and cell (2, 4) is clicked at left + 125, top + 135.
        const int w = (g.right - g.left) / 4, h = (g.bottom - g.top) / 5;
        // wParam 1 is MK_LBUTTON; the click is posted, so it is handled when the dialog next reads
        // its messages.
        PostMessageW(d, WM_LBUTTONDOWN, 1, MAKELPARAM(g.left + column * w + w / 2, g.top + row * h + h / 2));
    };
}

std::array<std::uint16_t, ControlBlockWords> TwoKeyboardPlayers() {
    std::array<std::uint16_t, ControlBlockWords> controls{};
    // The first four words are one choice per player, a 1-based row of the grid: players 1 and 2
    // take 5, and players 3 and 4 take 1.
    controls[0] = controls[1] = 5;
    controls[2] = controls[3] = 1;
    for (std::size_t k = 0; k < 8; ++k)
        controls[4 + 2 * 8 + k] = static_cast<std::uint16_t>('1' + k); // player 3's keys
    return controls;
}

TEST_F(RuntimeDialogs, ChoosingKeyboardForPlayerThreeOpensItsKeysAndCancelThereKeepsThem) {
    auto controls = TwoKeyboardPlayers();
    std::u16string upKeyShown;
    // Cell (2, 4) is player 3's column at choice 5; choosing it opens the keyboard set-up for that
    // player's keys above the controls dialog, so two dialogs are shown.
    Script({ClickCell(2, 4),
            [&](HWND keyboard) { upKeyShown = ItemText(keyboard, 110); }, // the keyboard set-up is on top
            Driver::Press(101), Driver::Key('X'), Driver::Press(IDCANCEL), Driver::Press(IDOK)});
    ShowPlayerControlsDialog(nullptr, controls.data());
    ASSERT_EQ(driver.Shown().size(), 2u);
    EXPECT_EQ(upKeyShown, u"1") << "player 3's up key";
    // Player 3's choice becomes 5 after OK, and its first key is still '1' because the set-up was
    // cancelled.
    EXPECT_EQ(controls[2], 5);
    EXPECT_EQ(controls[4 + 16], '1');
}

TEST_F(RuntimeDialogs, AJoystickThatIsNotThereKeepsThePlayersControlAndTheRemaindersDoNothing) {
    auto controls = TwoKeyboardPlayers();
    // Joystick 0's ranges are set so that the test can check they are left unchanged.
    JoystickRangeOf(0) = {1, 2, 3, 4};
    ::testing::internal::CaptureStderr();
    // Cell (0, 0) is player 1's choice 1; with no joystick present, the runtime's message goes to
    // the captured stderr, and player 1's choice is kept.
    Script({ClickCell(0, 0),
            [](HWND d) {
                // Past the fourth column (the grid's width is seldom a multiple of four) and below the grid.
                const RECT g = GridOf(d);
                PostMessageW(d, WM_LBUTTONDOWN, 1, MAKELPARAM(g.right - 1, g.top + 2));
                PostMessageW(d, WM_LBUTTONDOWN, 1, MAKELPARAM(g.left + 2, g.bottom + 3));
            },
            Driver::Idle,
            [](HWND d) {
                // A grid narrower than its four columns has no cells to click in.
                const RECT g = GridOf(d);
                // A width of 3 makes the column width 3 / 4 = 0, so no point falls in a cell.
                SetWindowPos(GetDlgItem(d, 121), nullptr, 0, 0, 3, g.bottom - g.top,
                             SWP_NOMOVE | SWP_NOZORDER);
                const RECT narrow = GridOf(d);
                PostMessageW(d, WM_LBUTTONDOWN, 1, MAKELPARAM(narrow.left + 1, narrow.top + 2));
                PostMessageW(d, WM_LBUTTONDOWN, 1, MAKELPARAM(narrow.left + 2, narrow.bottom - 2));
            },
            Driver::Press(IDOK)});
    ShowPlayerControlsDialog(nullptr, controls.data());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Joystick not connected or driver not installed."), std::string::npos) << said;
    // None of the clicks changed anything: the whole block equals a fresh copy.
    EXPECT_EQ(controls, TwoKeyboardPlayers());
    EXPECT_EQ(JoystickRangeOf(0).xMax, 2u) << "the ranges stay";
    // Only the controls dialog was shown; no keyboard set-up opened.
    EXPECT_EQ(driver.Shown().size(), 1u);
}

TEST_F(RuntimeDialogs, TheGridShowsEachPlayersControlCrossed) {
    auto controls = TwoKeyboardPlayers();
    RECT grid{};
    std::vector<std::pair<POINT, bool>> probes; // a point and whether the reference has black there
    Script({[&](HWND d) {
                // UpdateWindow makes the dialog paint before its pixels are read.
                UpdateWindow(d);
                grid = GridOf(d);
                // The cell size is worked out as ClickCell does, so the probes follow the same
                // division of the grid.
                const int w = (grid.right - grid.left) / 4, h = (grid.bottom - grid.top) / 5;
                for (int column = 0; column < 4; ++column) {
                    for (int row = 0; row < 5; ++row) {
                        const int left = grid.left + column * w, top = grid.top + row * h;
                        // A cell is crossed when the player's choice equals its row plus one: with
                        // TwoKeyboardPlayers that is row 4 in columns 0 and 1, and row 0 in
                        // columns 2 and 3.
                        const bool crossed = controls[static_cast<std::size_t>(column)] == row + 1;
                        // The cross runs from 4 pixels inside one corner to 4 inside the other: its middle
                        // is the cell's centre, and a point a quarter along it lies on it too.
                        const int cx = left + w / 2, cy = top + h / 2;
                        // For a 50 by 30 cell, the centre is at (left + 25, top + 15) and the
                        // quarter point at (left + 14, top + 9).
                        const int qx = left + 4 + (w - 8) / 4, qy = top + 4 + (h - 8) / 4;
                        for (POINT p : {POINT{cx, cy}, POINT{qx, qy}}) {
                            const COLORREF c = win32::testing::ReadWindowPixel(d, p.x, p.y);
                            probes.push_back({p, c == RGB(0, 0, 0)});
                            EXPECT_EQ(c == RGB(0, 0, 0), crossed) << column << "," << row;
                        }
                        // Every cell is outlined (the grid's own frame lies over the outer lines).
                        if (column > 0) {
                            // The line between two columns lies on the cell's left edge, and the
                            // line between rows on its top edge.
                            EXPECT_EQ(win32::testing::ReadWindowPixel(d, left, top + h / 2), RGB(0, 0, 0))
                                << column << "," << row;
                        }
                        if (row > 0) {
                            EXPECT_EQ(win32::testing::ReadWindowPixel(d, left + w / 4, top), RGB(0, 0, 0))
                                << column << "," << row;
                        }
                    }
                }
            },
            Driver::Press(IDCANCEL)});
    ShowPlayerControlsDialog(nullptr, controls.data());
    // Only the step fills probes, so a non-empty list shows the step ran.
    EXPECT_FALSE(probes.empty());
}

TEST_F(RuntimeDialogs, AboutShowsTheNameInBoldAndTheTwoTexts) {
    std::u16string shownName, shownAbout, shownCopyright, title;
    LONG nameWeight = 0, textWeight = 0;
    Script({[&](HWND d) {
                shownName = ItemText(d, 102);
                shownAbout = ItemText(d, 104);
                shownCopyright = ItemText(d, 105);
                WCHAR caption[32]{};
                GetWindowTextW(d, caption, 32);
                title = caption;
                LOGFONTW lf{};
                // GetFontObjectW fills a LOGFONTW for the font each item reports through
                // WM_GETFONT; the same lf is reused for the second item.
                GetFontObjectW(reinterpret_cast<HFONT>(SendDlgItemMessageW(d, 102, WM_GETFONT, 0, 0)),
                               sizeof lf, &lf);
                nameWeight = lf.lfWeight;
                GetFontObjectW(reinterpret_cast<HFONT>(SendDlgItemMessageW(d, 104, WM_GETFONT, 0, 0)),
                               sizeof lf, &lf);
                textWeight = lf.lfWeight;
            },
            Driver::Key(VK_RETURN)});
    EXPECT_EQ(ShowAboutDialog(nullptr), IDOK);
    EXPECT_EQ(title, u"About");
    EXPECT_EQ(shownName, u"Space Game");
    EXPECT_EQ(shownAbout, u"A game about space.");
    EXPECT_EQ(shownCopyright, u"(c) Nobody");
    // 700 is the bold weight and 400 the normal one.
    EXPECT_EQ(nameWeight, 700);
    EXPECT_EQ(textWeight, 400);
}

// An About text of four lines in the dialog's font is shown whole: its item is tall enough for the lines
// the text wraps to, and the copyright below starts past it.
TEST_F(RuntimeDialogs, AboutShowsAFourLineTextWholeAboveTheCopyright) {
    about = u"Five spinners, a glass panel and a tune on a title, and two scrolling levels where a player "
            u"collects gems beside bouncing balls and runs for the exit.";
    // Assigning the longer text can move the string's buffer, so the record is pointed at it
    // again.
    app.aboutText = about.data();
    RECT needed{}, item{}, text{}, below{};
    Script({[&](HWND d) {
                HWND control = GetDlgItem(d, 104);
                GetClientRect(control, &item);
                GetWindowRect(control, &text);
                GetWindowRect(GetDlgItem(d, 105), &below);
                HDC dc = GetDC(control);
                HGDIOBJ old =
                    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
                // The measuring rectangle has the item's client width and no height; DT_CALCRECT
                // with DT_WORDBREAK grows its bottom to the height the wrapped text needs, in the
                // font the item uses.
                needed = RECT{0, 0, item.right, 0};
                DrawTextW(dc, about.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK);
                // The old font is put back before the device context is released.
                SelectObject(dc, old);
                ReleaseDC(control, dc);
            },
            Driver::Key(VK_RETURN)});
    EXPECT_EQ(ShowAboutDialog(nullptr), IDOK);
    ASSERT_GT(needed.bottom, 0);
    EXPECT_LE(needed.bottom, item.bottom) << "the text wraps to more lines than its item shows";
    EXPECT_LE(text.bottom, below.top);
}

TEST_F(RuntimeDialogs, ThePausedDialogClosesWithOneWhateverTheCommand) {
    // Escape and OK both close the dialog with 1.
    Script({Driver::Key(VK_ESCAPE)});
    EXPECT_EQ(ShowPausedDialog(nullptr), 1);
    Script({Driver::Press(IDOK)});
    EXPECT_EQ(ShowPausedDialog(nullptr), 1);
}

TEST_F(RuntimeDialogs, TheHelpFileOpensWhileThePausedDialogShows) {
    const std::filesystem::path opened = std::filesystem::temp_directory_path() / "vtr-help-opened.txt";
    // Removing the file first keeps a file left by an earlier run from passing the check.
    std::filesystem::remove(opened);
    std::u16string help = opened.u16string();
    app.helpFile = help.data();
    FreeShellResources();                       // no document of an earlier test is still open
    win32::testing::SetDocumentOpener("touch"); // stands for the desktop's opener: it leaves a file
    bool seenOpened = false;
    // The first step waits 120 ms and two idle steps let the dialog handle what it has queued, so
    // the help file is opened while the dialog shows; the next step then polls for up to 200 × 10
    // ms, two seconds.
    Script({[](HWND) { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }, Driver::Idle,
            Driver::Idle,
            [&](HWND) {
                for (int i = 0; i < 200 && !std::filesystem::exists(opened); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                seenOpened = std::filesystem::exists(opened);
            },
            Driver::Press(IDOK)});
    EXPECT_EQ(ShowHelpLaunchDialog(nullptr), 1);
    // The opener is reset and shell resources freed, so later tests get the default opener and no
    // open document.
    win32::testing::SetDocumentOpener(nullptr);
    FreeShellResources();
    EXPECT_TRUE(seenOpened);
    std::filesystem::remove(opened);
    // helpFile pointed into the local help string, which ends with this test.
    app.helpFile = nullptr;
}

} // namespace
