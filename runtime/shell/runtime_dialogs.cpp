/*
 * Runs the runtime's modal dialogs (paused, help launch, password, keyboard set-up, player
 * controls and About) through one Show helper, which loads the template by the dialog's id and
 * reports a dialog that could not be made. Each dialog procedure reaches its state through the
 * LPARAM that PrepareDialog stores in DWLP_USER; PrepareDialog also sets the child fonts and
 * applies the right-to-left options. The keyboard and controls dialogs edit a local copy of the
 * caller's words and copy it back only when they end with IDOK. Choosing the keyboard row in the
 * controls grid opens the keyboard dialog on that player's slice of the copy. The About dialog's
 * bold font is made once and kept until FreeRuntimeDialogFonts deletes it.
 */
#include "shell/runtime_dialogs.h"

#include "core/application_globals.h"
#include "core/application_record.h"
#include "core/error_message.h"
#include "core/header_flags.h"
#include "core/key_names.h"
#include "core/runtime_services.h"
#include "shell/main_window.h"
#include "shell/window_placement.h"
#include "startup/application_paths.h"
#include "startup/player_globals.h"
#include "startup/shell_services.h"

#include "vtrs2/app_window.h"
#include "win32/dialog.h"
#include "win32/font.h"
#include "win32/gdi.h"
#include "win32/kernel.h"
#include "win32/mm.h"
#include "win32/resource.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vtrrt {

using namespace win32;

namespace {

// Added to the extended window style when the application asks for right-to-left layout.
constexpr DWORD LayoutRtl = 0x400000;
constexpr UINT_PTR HelpTimer = 5;
constexpr UINT HelpDelayMs = 100;
// The password buffer's size in UTF-16 units; it is larger than the 9 units GetDlgItemTextW may
// write, so the read always ends inside it.
constexpr int PasswordUnits = 11;
constexpr int PasswordEditLimit = 9;
constexpr int PasswordReadUnits = 9; // at most 8 characters and the terminator
constexpr int PasswordEdit = 101;
// Key button i is FirstKeyButton + i and its name label is FirstKeyText + i, for i from 0 to 7.
constexpr int FirstKeyButton = 101, FirstKeyText = 110, KeyPrompt = 120, KeyPromptMore = 121;
// Shares its value with KeyPromptMore; GetDlgItem looks ids up per dialog, and the two belong to
// different dialogs.
constexpr int ControlsGrid = 121;
constexpr int GridColumns = 4, GridRows = 5;
constexpr int CrossInset = 4;
constexpr int CrossPen = 3;
constexpr int AboutName = 102, AboutText = 104, AboutCopyright = 105;
constexpr int JoystickMessage = 22;
constexpr int KeyCount = 8;
constexpr std::size_t ControlWords = ControlBlockWords;

// Lives across every opening of the About dialog; BoldCopy makes it and FreeRuntimeDialogFonts
// deletes it.
HFONT& AboutBoldFont() {
    static HFONT font = nullptr;
    return font;
}

HINSTANCE ProgramInstance() {
    return GetModuleHandleW(nullptr);
}

// The dialogs' titles as the program's templates give them, for the line that says one cannot be shown.
struct DialogName {
    RuntimeDialog id;
    const char16_t* title;
};
// Every id passed to Show must appear here, because ReportDialogNotShown dereferences the entry it
// finds.
constexpr std::array<DialogName, 5> DialogNames{{
    {DialogPaused, u"Application paused"},
    {DialogKeyboardSetup, u"Keyboard setup"},
    {DialogPassword, u"Enter password"},
    {DialogPlayerControls, u"Player controls"},
    {DialogAbout, u"About"},
}};

void ReportDialogNotShown(RuntimeDialog id) {
    const auto named = std::ranges::find(DialogNames, id, &DialogName::id);
    ReportErrorLine(u"the dialog \"" + std::u16string(named->title) + u"\" cannot be shown");
}

// Returns the value the dialog procedure passed to EndDialog.
INT_PTR Show(RuntimeDialog id, HWND owner, DLGPROC proc, LPARAM param) {
    UpdateScreenSize();
    const INT_PTR result =
        DialogBoxParamW(ProgramInstance(), MAKEINTRESOURCEW(static_cast<WORD>(id)), owner, proc, param);
    // None of these dialogs ends with -1: it means the dialog was never made, which the player would
    // otherwise not learn of at all.
    if (result == -1) ReportDialogNotShown(id);
    return result;
}

// What every runtime dialog does as it opens.
void PrepareDialog(HWND dialog, LPARAM param) {
    // Until this runs, DWLP_USER reads as 0, which is why the procedures check DataOf's result for
    // null.
    SetWindowLongPtrW(dialog, DWLP_USER, param);
    SetChildWindowsFont(dialog);
    ApplyDialogLayoutOptions(dialog);
}

template <typename T> T* DataOf(HWND dialog) {
    return reinterpret_cast<T*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

void ShowItem(HWND dialog, int id, bool show) {
    if (HWND item = GetDlgItem(dialog, id)) ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}

// A missing string leaves the zeroed buffer, so the result is empty; longer strings are cut to 255
// units.
std::u16string TableString(UINT id) {
    WCHAR text[256]{};
    LoadStringW(ProgramInstance(), id, text, 256);
    return text;
}

// --- the paused dialog ---

INT_PTR PausedDlgProc(HWND dialog, UINT message, WPARAM, LPARAM param) {
    // Any command closes the dialog with 1.
    switch (message) {
    case WM_INITDIALOG:
        PrepareDialog(dialog, param);
        return TRUE;
    case WM_COMMAND:
        EndDialog(dialog, 1);
        return TRUE;
    default:
        return FALSE;
    }
}

// Opens the help file a moment after the dialog shows, so that the dialog is up while it starts.
void LaunchHelp() {
    const ApplicationRecord* app = CurrentApplication();
    if (!app || !app->helpFile) return;
    // The zeroed array keeps a terminator, because the copy stops one unit short of its end.
    std::array<WCHAR, EmbeddedNameUnits> path{};
    const std::u16string_view help(app->helpFile);
    std::copy_n(help.begin(), std::min(help.size(), path.size() - 1), path.begin());
    // The path is rewritten in place before it is opened.
    RelocatePathToTempFolder(*app, path.data());
    LaunchDocument(path.data());
}

INT_PTR HelpLaunchDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM param) {
    switch (message) {
    case WM_INITDIALOG:
        PrepareDialog(dialog, param);
        // The timer fires about 100 ms after the dialog is set up.
        SetTimer(dialog, HelpTimer, HelpDelayMs, nullptr);
        return TRUE;
    case WM_TIMER:
        if (wParam != HelpTimer) return FALSE;
        // Killed before launching, so the help file opens only once.
        KillTimer(dialog, HelpTimer);
        LaunchHelp();
        return TRUE;
    case WM_COMMAND:
        EndDialog(dialog, 1);
        return TRUE;
    default:
        return FALSE;
    }
}

// --- the password ---

INT_PTR PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM param) {
    switch (message) {
    case WM_INITDIALOG:
        PrepareDialog(dialog, param);
        // Caps typing at 9 characters.
        SendDlgItemMessageW(dialog, PasswordEdit, EM_LIMITTEXT, PasswordEditLimit, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // The buffer is AskFramePassword's array, reached through DWLP_USER.
            if (auto* buffer = DataOf<WCHAR>(dialog))
                GetDlgItemTextW(dialog, PasswordEdit, buffer, PasswordReadUnits);
            EndDialog(dialog, 1);
        } else if (LOWORD(wParam) == IDCANCEL) {
            // AskFramePassword treats any result but 1 as a cancel.
            EndDialog(dialog, 2);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

int FrameWithPassword(const ApplicationRecord& app, std::u16string_view typed) {
    // Skips the current frame and frames with no or an empty password, and returns the first other
    // frame whose password matches ignoring case; for example, typing "abc" with frame 3 holding
    // "ABC" gives 3, and with no match the result is -1.
    for (std::int32_t i = 0; app.framePasswords && i < app.frameTableEntries; ++i) {
        const WCHAR* password = app.framePasswords[i];
        if (i == app.currentFrameIndex || !password || !password[0]) continue;
        if (EqualsIgnoringCase(password, typed)) return i;
    }
    return -1;
}

// --- the keyboard set-up ---

struct KeyboardSetup {
    // A copy of the caller's eight keys; index is the key being awaited, and awaiting is true only
    // while the message filter hook is installed.
    std::array<std::uint16_t, KeyCount> keys{};
    int index = 0;
    bool awaiting = false;
};

void ShowKeyNames(HWND dialog, const KeyboardSetup& setup) {
    ShowItem(dialog, KeyPrompt, false);
    ShowItem(dialog, KeyPromptMore, false);
    for (int i = 0; i < KeyCount; ++i) {
        WCHAR name[KeyNameUnits];
        GetKeyName(name, setup.keys[static_cast<std::size_t>(i)]);
        SetDlgItemTextW(dialog, FirstKeyText + i, name);
        ShowItem(dialog, FirstKeyText + i, true);
    }
}

void AwaitKey(HWND dialog, KeyboardSetup& setup, int index) {
    setup.index = index;
    // Without the hook no key can arrive, so the wait does not start and the names stay shown.
    if (!InstallMessageFilterHook()) return;
    setup.awaiting = true;
    for (int i = 0; i < KeyCount; ++i)
        ShowItem(dialog, FirstKeyText + i, false);
    ShowItem(dialog, KeyPrompt, true);
    ShowItem(dialog, KeyPromptMore, true);
}

// The wait ends with a key (Escape, or none, keeps the old one).
void EndAwait(HWND dialog, KeyboardSetup& setup, std::optional<int> key) {
    // Guards the hook's removal so it happens once per wait.
    if (!setup.awaiting) return;
    setup.awaiting = false;
    // The slot changes only for a real key that is not Escape and that KeyCanBeAssigned accepts.
    if (key && *key != VK_ESCAPE && KeyCanBeAssigned(*key))
        setup.keys[static_cast<std::size_t>(setup.index)] = static_cast<std::uint16_t>(*key);
    RemoveMessageFilterHook();
    ShowKeyNames(dialog, setup);
}

INT_PTR KeyboardSetupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM param) {
    // Null before WM_INITDIALOG stores the pointer, which is why that case uses param directly.
    KeyboardSetup* setup = DataOf<KeyboardSetup>(dialog);
    switch (message) {
    case WM_INITDIALOG:
        PrepareDialog(dialog, param);
        ShowKeyNames(dialog, *reinterpret_cast<KeyboardSetup*>(param));
        return TRUE;
    case WM_COMMAND: {
        if (!setup) return FALSE;
        const int id = LOWORD(wParam);
        // Any command during a wait, OK included, only cancels the wait; the dialog stays open.
        if (setup->awaiting)
            EndAwait(dialog, *setup, std::nullopt);
        else if (id == IDOK || id == IDCANCEL)
            EndDialog(dialog, id);
        else if (id >= FirstKeyButton && id < FirstKeyButton + KeyCount)
            AwaitKey(dialog, *setup, id - FirstKeyButton);
        return TRUE;
    }
    // Carries the key code in wParam.
    case DialogKeyMessage:
        if (setup) EndAwait(dialog, *setup, static_cast<int>(wParam));
        return TRUE;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // A click while a key is awaited counts as Escape.
        if (setup) EndAwait(dialog, *setup, VK_ESCAPE);
        return TRUE;
    case WM_DESTROY:
        // A dialog closed mid-wait still removes the hook that AwaitKey installed.
        if (setup && setup->awaiting) {
            setup->awaiting = false;
            RemoveMessageFilterHook();
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// --- the player controls ---

struct PlayerControls {
    // The first PlayerCount words hold each player's chosen row plus one, with 0 drawing no cross;
    // each player's KeyCount keys follow from PlayerCount + player * KeyCount.
    std::array<std::uint16_t, ControlWords> words{};
};

// The grid's rectangle in the dialog's client coordinates, left and right in order.
RECT GridRect(HWND dialog) {
    RECT r{};
    HWND grid = GetDlgItem(dialog, ControlsGrid);
    if (!grid || !GetWindowRect(grid, &r)) return RECT{};
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(nullptr, dialog, corners, 2);
    // The mapped corners' x values can come back reversed, so min and max restore left before
    // right; the y values are taken as mapped.
    return RECT{std::min(corners[0].x, corners[1].x), corners[0].y, std::max(corners[0].x, corners[1].x),
                corners[1].y};
}

RECT Cell(const RECT& grid, int column, int row) {
    // Integer division leaves a remainder strip: a 203-pixel grid gives 50-pixel columns and 3
    // pixels uncovered on the right.
    const LONG width = (grid.right - grid.left) / GridColumns, height = (grid.bottom - grid.top) / GridRows;
    const LONG left = grid.left + column * width, top = grid.top + row * height;
    // One pixel more each way, because Rectangle leaves out the right and bottom edges, so
    // neighbouring cells share a border line.
    return RECT{left, top, left + width + 1, top + height + 1};
}

void DrawCross(HDC dc, const RECT& cell) {
    HPEN pen = CreatePen(PS_SOLID, CrossPen, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    // The minus one moves the cross's ends inside the cell's exclusive right and bottom edges.
    const RECT in{cell.left + CrossInset, cell.top + CrossInset, cell.right - 1 - CrossInset,
                  cell.bottom - 1 - CrossInset};
    MoveToEx(dc, in.left, in.top, nullptr);
    LineTo(dc, in.right, in.bottom);
    MoveToEx(dc, in.right, in.top, nullptr);
    LineTo(dc, in.left, in.bottom);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The cell a click falls in: a column of the four players and a row of the five controls; none in the
// grid's remainders or when the grid is too small to hold its cells.
std::optional<std::pair<int, int>> CellAt(HWND dialog, POINT p) {
    const RECT grid = GridRect(dialog);
    const LONG width = (grid.right - grid.left) / GridColumns, height = (grid.bottom - grid.top) / GridRows;
    if (width <= 0 || height <= 0 || !PtInRect(&grid, p)) return std::nullopt;
    const int column = static_cast<int>((p.x - grid.left) / width);
    const int row = static_cast<int>((p.y - grid.top) / height);
    // A click in the remainder strip gives column 4 or row 5; with 50-pixel columns, an x offset
    // of 201 gives 4 and is refused.
    if (column >= GridColumns || row >= GridRows) return std::nullopt;
    return std::pair{column, row};
}

// A joystick that answers keeps its ranges; one that does not is reported and keeps the player's control.
bool ReadJoystick(HWND dialog, int joystick) {
    JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS;
    if (joyGetPosEx(static_cast<UINT>(joystick), &info) != JOYERR_NOERROR) {
        const ApplicationRecord* app = CurrentApplication();
        ShowWarningBox(dialog, TableString(JoystickMessage), app && app->name ? app->name : nullptr);
        return false;
    }
    JOYCAPSW caps{};
    JoystickRange& range = JoystickRangeOf(joystick);
    if (joyGetDevCapsW(static_cast<UINT_PTR>(joystick), &caps, sizeof caps) == JOYERR_NOERROR)
        range = {caps.wXmin, caps.wXmax, caps.wYmin, caps.wYmax};
    else
        range = {0, 0xFFFF, 0, 0xFFFF};
    return true;
}

void OnGridClick(HWND dialog, PlayerControls& controls, POINT p) {
    const std::optional<std::pair<int, int>> cell = CellAt(dialog, p);
    if (!cell) return;
    const auto [player, row] = *cell;
    // Rows below PlayerCount pick joystick number row, which must answer before the choice is
    // kept.
    if (row < PlayerCount && !ReadJoystick(dialog, row)) return;
    // Stored as row plus one; for example, player 2 clicking row 0 sets words[2] to 1.
    controls.words[static_cast<std::size_t>(player)] = static_cast<std::uint16_t>(row + 1);
    const RECT grid = GridRect(dialog);
    // Painted now so the new cross shows before the keyboard dialog opens modally over this one.
    InvalidateRect(dialog, &grid, TRUE);
    UpdateWindow(dialog);
    // The keyboard dialog edits the player's keys in this copy, so they reach the caller only if
    // this dialog also ends with IDOK.
    if (row + 1 == ControlKeyboard)
        ShowKeyboardSetupDialog(dialog,
                                &controls.words[PlayerCount + static_cast<std::size_t>(player) * KeyCount]);
}

INT_PTR PlayerControlsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM param) {
    PlayerControls* controls = DataOf<PlayerControls>(dialog);
    switch (message) {
    case WM_INITDIALOG:
        PrepareDialog(dialog, param);
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(dialog, &paint);
        // The paint DC is passed in, so DrawControlsGrid does not take its own.
        if (controls) DrawControlsGrid(dialog, dc, controls->words.data());
        EndPaint(dialog, &paint);
        return TRUE;
    }
    case WM_LBUTTONDOWN:
        if (controls) OnGridClick(dialog, *controls, POINT{GET_X_LPARAM(param), GET_Y_LPARAM(param)});
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

// --- About ---

HFONT BoldCopy(HWND dialog) {
    HFONT& bold = AboutBoldFont();
    // The first About dialog's font decides the bold copy for all later ones.
    if (bold) return bold;
    LOGFONTW lf{};
    if (!GetFontObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof lf, &lf))
        return nullptr;
    lf.lfWeight = FW_BOLD;
    bold = CreateFontIndirectW(&lf);
    return bold;
}

void CentreOnMainWindow(HWND dialog) {
    RECT around{}, box{};
    if (!Services().mainWindow || !GetWindowRect(Services().mainWindow, &around) ||
        !GetWindowRect(dialog, &box))
        return;
    const int width = box.right - box.left, height = box.bottom - box.top;
    // Centres on the main window's rectangle; a main window 800 wide at x 100 and a dialog 300
    // wide give x 350. The result may be negative when the dialog is larger.
    SetWindowPos(dialog, nullptr, around.left + (around.right - around.left - width) / 2,
                 around.top + (around.bottom - around.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM param) {
    switch (message) {
    case WM_INITDIALOG: {
        PrepareDialog(dialog, param);
        const ApplicationRecord* app = CurrentApplication();
        // An empty name leaves the template's own text.
        if (app && app->name && app->name[0]) {
            SetDlgItemTextW(dialog, AboutName, app->name);
            if (HFONT bold = BoldCopy(dialog))
                SendDlgItemMessageW(dialog, AboutName, WM_SETFONT, reinterpret_cast<WPARAM>(bold), TRUE);
        }
        if (app && app->aboutText) SetDlgItemTextW(dialog, AboutText, app->aboutText);
        if (app && app->copyright) SetDlgItemTextW(dialog, AboutCopyright, app->copyright);
        CentreOnMainWindow(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

INT_PTR ShowPausedDialog(HWND owner) {
    return Show(DialogPaused, owner, PausedDlgProc, 0);
}

INT_PTR ShowHelpLaunchDialog(HWND owner) {
    return Show(DialogPaused, owner, HelpLaunchDlgProc, 0);
}

int AskFramePassword(HWND owner) {
    // Zeroed, so a dialog that never writes it reads as empty.
    WCHAR typed[PasswordUnits]{};
    // Only OK with at least one typed character goes on to the search.
    if (Show(DialogPassword, owner, PasswordDlgProc, reinterpret_cast<LPARAM>(typed)) != 1 || !typed[0])
        return -1;
    const ApplicationRecord* app = CurrentApplication();
    return app ? FrameWithPassword(*app, typed) : -1;
}

// Returns -1 for null keys, otherwise the dialog's end code.
INT_PTR ShowKeyboardSetupDialog(HWND owner, std::uint16_t* keys) {
    if (!keys) return -1;
    KeyboardSetup setup;
    // The caller must supply at least KeyCount words.
    std::copy_n(keys, KeyCount, setup.keys.begin());
    const INT_PTR result =
        Show(DialogKeyboardSetup, owner, KeyboardSetupDlgProc, reinterpret_cast<LPARAM>(&setup));
    if (result == IDOK) std::copy(setup.keys.begin(), setup.keys.end(), keys);
    return result;
}

void ShowPlayerControlsDialog(HWND owner, std::uint16_t* controls) {
    if (!controls) return;
    PlayerControls copy;
    std::copy_n(controls, ControlWords, copy.words.begin());
    if (Show(DialogPlayerControls, owner, PlayerControlsDlgProc, reinterpret_cast<LPARAM>(&copy)) == IDOK)
        std::copy(copy.words.begin(), copy.words.end(), controls);
}

INT_PTR ShowAboutDialog(HWND owner) {
    return Show(DialogAbout, owner, AboutDlgProc, 0);
}

void ApplyDialogLayoutOptions(HWND dialog) {
    const ApplicationRecord* app = CurrentApplication();
    const std::uint32_t options = app ? ExtendedOptionFlags(*app) : 0;
    // Without either option the style is left untouched.
    if (!(options & (ExtendedRtlReading | ExtendedRtlLayout))) return;
    auto style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE));
    if (options & ExtendedRtlReading) style |= WS_EX_RTLREADING;
    if (options & ExtendedRtlLayout) style |= LayoutRtl;
    SetWindowLongPtrW(dialog, GWL_EXSTYLE, static_cast<LONG_PTR>(style));
}

void DrawControlsGrid(HWND dialog, HDC dc, const std::uint16_t* controls) {
    // A null DC means drawing outside WM_PAINT on a DC taken here and released at the end.
    const bool own = dc == nullptr;
    if (own) dc = GetDC(dialog);
    if (!dc) return;
    const RECT grid = GridRect(dialog);
    for (int column = 0; column < GridColumns; ++column) {
        for (int row = 0; row < GridRows; ++row) {
            const RECT cell = Cell(grid, column, row);
            // Uses whatever pen and brush the DC currently has selected.
            Rectangle(dc, cell.left, cell.top, cell.right, cell.bottom);
            if (controls && controls[column] == row + 1) DrawCross(dc, cell);
        }
    }
    if (own) ReleaseDC(dialog, dc);
}

void FreeRuntimeDialogFonts() {
    // Reset so the next About dialog makes a new font.
    if (AboutBoldFont()) DeleteFont(AboutBoldFont());
    AboutBoldFont() = nullptr;
}

} // namespace vtrrt
