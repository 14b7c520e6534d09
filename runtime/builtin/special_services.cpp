// The special object's tests and changes of the application's global values and strings, its menu items and
// menu bar, menu commands posted, programs run, embedded files released and the clipboard written.
#include "builtin/special_services.h"
#include "core/hosts.h"

#include "builtin/system_objects.h"
#include "core/frame_run_state.h"
#include "core/runtime_services.h"
#include "events/dispatch.h"
#include "events/expression.h"
#include "events/parameters.h"
#include "startup/event_program.h"
#include "startup/player_globals.h"

#include "vtrs2/containers.h"
#include "vtrs2/memory.h"
#include "win32/clipboard.h"
#include "win32/kernel.h"
#include "win32/menu.h"
#include "win32/shell.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// Bits of the options word given to ExecuteProgram.
constexpr std::uint16_t WaitForProgram = 0x1;
constexpr std::uint16_t HideWhileWaiting = 0x2;
// Milliseconds waited for the program between two message pumps.
constexpr DWORD ProgramWaitStep = 200;
// Record numbers of the first of six integer and six double comparisons. The distance below gives
// the operator: record -30 compared as integers gives -28 - (-30) = 2, and record -36 compared as
// doubles gives -34 - (-36) = 2.
constexpr std::int16_t FirstIntegerTest = -28;
constexpr std::int16_t FirstDoubleTest = -34;

// A global number of an event: 0-based as stored, or 1-based from an expression (with the parameter code of
// such expressions); -1 when there is none.
std::int32_t GlobalNumber(const std::uint8_t* p, std::int16_t expressionCode) {
    if (!p) return -1;
    const std::int64_t n = GetIntParameter(p);
    if (ParameterCode(p) != expressionCode) return static_cast<std::int32_t>(n);
    // A stored 0 stays 0, while an expression giving 3 becomes 2. An expression giving 0 or less
    // yields -1.
    return n >= 1 ? static_cast<std::int32_t>(n - 1) : -1;
}

// A global value slot that may be written, grown to the number; null for numbers out of bounds or when the
// list cannot grow.
TypedValue* WritableGlobal(std::int32_t index) {
    ApplicationRecord* app = CurrentApplication();
    // Grows the list to index + 1 entries, so slot 7 of a three-entry list can be written.
    if (index < 0 || index >= GlobalNumberLimit || !ReserveGlobalValues(app, index + 1)) return nullptr;
    return GetGlobalValueSlot(app, index);
}

// A double constant: an expression, else the 8 bytes at 4, else a 32-bit constant.
double DoubleParameter(const std::uint8_t* p) {
    const StoredParameter parameter(p);
    if (!p) return 0;
    if (IsExpressionParameterCode(parameter.Code())) return EvaluateExpressionParameter(p)->ToDouble();
    // A stored double is kept as its 8 raw bytes and reinterpreted with bit_cast; a parameter too
    // short for them is read as an integer and converted.
    if (parameter.HoldsField<std::uint64_t>(ParamValueAt))
        return std::bit_cast<double>(parameter.At<std::uint64_t>(ParamValueAt));
    return GetIntParameter(p);
}

// --- conditions ---

int CompareGlobalValue(std::uint8_t* record) {
    // A number of -1 reads as Int(0) through ReadGlobalValue.
    const TypedValue v = ReadGlobalValue(GlobalNumber(ParameterAt(record, 0), ParamGlobalValueNumber));
    return CompareWithParameter(v, ParameterAt(record, 1)) ? 1 : 0;
}

int CompareGlobalString(std::uint8_t* record) {
    const std::int32_t n = GlobalNumber(ParameterAt(record, 0), ParamGlobalStringNumber);
    const WCHAR* text = GetGlobalString(CurrentApplication(), n);
    return CompareWithParameter(TypedValue::String(const_cast<WCHAR*>(text)), ParameterAt(record, 1)) ? 1 : 0;
}

template <bool Double> int GlobalAgainstConstant(std::uint8_t* record) {
    // Here the global number is taken as stored, without GlobalNumber's conversion from 1-based
    // expressions.
    const TypedValue v = ReadGlobalValue(GetIntParameter(ParameterAt(record, 0)));
    // A string global fails every numeric comparison.
    if (v.IsString()) return 0;
    const int op = (Double ? FirstDoubleTest : FirstIntegerTest) - GetI16(record + RecordNumber);
    const std::uint8_t* constant = ParameterAt(record, 1);
    const TypedValue against =
        Double ? TypedValue::Double(DoubleParameter(constant)) : TypedValue::Int(GetIntParameter(constant));
    return CompareValues(v, against, op) ? 1 : 0;
}

HMENU Menu() {
    return ApplicationWindows().CurrentMenuHandle();
}

// The state of a menu item, or null without a menu or item.
bool MenuItemState(std::uint8_t* record, UINT* state) {
    HMENU menu = Menu();
    if (!menu) return false;
    *state = GetMenuState(menu, static_cast<UINT>(GetIntParameter(ParameterAt(record, 0))), MF_BYCOMMAND);
    // GetMenuState returns 0xFFFFFFFF when the menu has no item with that command.
    return *state != 0xFFFFFFFF;
}

int MenuItemChecked(std::uint8_t* record) {
    UINT state = 0;
    // Without a menu the test fails before Negatable is applied, so the negated form fails too.
    if (!Menu()) return 0;
    return Negatable(record, MenuItemState(record, &state) && (state & MF_CHECKED));
}

int MenuItemEnabled(std::uint8_t* record) {
    UINT state = 0;
    if (!Menu()) return 0;
    return Negatable(record, MenuItemState(record, &state) && !(state & MF_GRAYED));
}

int MenuBarVisible(std::uint8_t* record) {
    return Negatable(record, Services().mainWindow && GetMenu(Services().mainWindow));
}

int ClipboardHoldsText(std::uint8_t* record) {
    return Negatable(record, IsClipboardFormatAvailable(CF_UNICODETEXT));
}

// --- actions on global values ---

void SetGlobalValueAction(std::uint8_t* record) {
    const std::int32_t n = GlobalNumber(ParameterAt(record, 0), ParamGlobalValueNumber);
    const TypedValue v = GetValueParameter(ParameterAt(record, 1));
    // Global values hold numbers: a string result would point at a string freed with the loop.
    if (v.IsString()) return;
    if (TypedValue* slot = WritableGlobal(n)) CopyTypedValue(*slot, v);
}

template <void (TypedValue::*Operation)(const TypedValue&)>
void ChangeGlobalValueAction(std::uint8_t* record) {
    const std::int32_t n = GlobalNumber(ParameterAt(record, 0), ParamGlobalValueNumber);
    const TypedValue v = GetValueParameter(ParameterAt(record, 1));
    TypedValue* slot = WritableGlobal(n);
    // The change is skipped when either the stored value or the operand is a string.
    if (slot && !slot->IsString() && !v.IsString()) (slot->*Operation)(v);
}

template <bool Double> TypedValue Constant(std::uint8_t* record) {
    const std::uint8_t* p = ParameterAt(record, 1);
    return Double ? TypedValue::Double(DoubleParameter(p)) : TypedValue::Int(GetIntParameter(p));
}

template <bool Double> void SetGlobalConstant(std::uint8_t* record) {
    const TypedValue v = Constant<Double>(record);
    if (TypedValue* slot = WritableGlobal(GlobalNumber(ParameterAt(record, 0), ParamGlobalValueNumber)))
        CopyTypedValue(*slot, v);
}

template <bool Double, bool Add> void ChangeGlobalConstant(std::uint8_t* record) {
    const TypedValue v = Constant<Double>(record);
    TypedValue* slot = WritableGlobal(GlobalNumber(ParameterAt(record, 0), ParamGlobalValueNumber));
    if (!slot || slot->IsString()) return;
    if (Add)
        slot->AddNumber(v);
    else
        slot->SubtractNumber(v);
}

void SetGlobalStringAction(std::uint8_t* record) {
    const std::int32_t n = GlobalNumber(ParameterAt(record, 0), ParamGlobalStringNumber);
    // Checked here because SetGlobalString receives the number as is; -1 from GlobalNumber is
    // rejected.
    if (n < 0 || n >= GlobalNumberLimit) return;
    // The list keeps a copy: the expression's string lives only until the loop ends.
    SetGlobalString(CurrentApplication(), n, GetStringParameter(ParameterAt(record, 1)));
}

// --- menus ---

UINT CommandOf(std::uint8_t* record) {
    return static_cast<UINT>(GetIntParameter(ParameterAt(record, 0)));
}

template <bool Enabled> void EnableItem(std::uint8_t* record) {
    if (Menu()) ApplicationWindows().SetMenuCommandEnabled(CommandOf(record), Enabled);
}
template <UINT Flags> void CheckItem(std::uint8_t* record) {
    if (HMENU menu = Menu()) CheckMenuItem(menu, CommandOf(record), MF_BYCOMMAND | Flags);
}

void ShowMenuBarAction(std::uint8_t*) {
    ApplicationWindows().ShowMenuBar();
}
void HideMenuBarAction(std::uint8_t*) {
    ApplicationWindows().HideMenuBar();
}

void SendMenuCommand(std::uint8_t* record) {
    // Posted rather than sent, so the command reaches the main window after this action has
    // returned. wParam carries the id with a zero high word, as for a menu choice.
    if (HWND main = Services().mainWindow) PostMessageW(main, WM_COMMAND, CommandOf(record), 0);
}

// --- programs ---

void ExecuteStoredProgram(std::uint8_t* record) {
    const StoredParameter p(ParameterAt(record, 0));
    // Needs a program parameter that holds a path. The options come from the parameter itself,
    // while ExecuteProgramAction takes them from a third parameter truncated to 16 bits.
    if (p.Code() != ParamProgram || !p.Holds(ProgramParamPath.wideAt)) return;
    const std::u16string file = p.Text(ProgramParamPath);
    const std::u16string parameters = p.Text(ProgramParamCommandLine);
    ExecuteProgram(p.At<std::uint16_t>(ProgramParamFlagsAt), file.c_str(), parameters.c_str());
}

void ExecuteProgramAction(std::uint8_t* record) {
    const std::u16string file = GetStringParameter(ParameterAt(record, 0));
    const std::u16string parameters = GetStringParameter(ParameterAt(record, 1));
    ExecuteProgram(static_cast<std::uint16_t>(GetIntParameter(ParameterAt(record, 2))), file.c_str(),
                   parameters.c_str());
}

// --- embedded files ---

// The stored file is copied into the temporary folder on first use; the path is not kept here (the
// usable-path expression finds it on the entry).
void MakeEmbeddedFileUsable(std::uint8_t* record) {
    const std::u16string name(GetStringParameter(ParameterAt(record, 0)));
    WCHAR path[MAX_PATH];
    // The path written to the buffer is discarded.
    if (!name.empty()) ApplicationWindows().GetEmbeddedFilePath(name.c_str(), path, MAX_PATH);
}

void ReleaseEmbeddedFile(std::uint8_t* record) {
    const std::u16string name(GetStringParameter(ParameterAt(record, 0)));
    if (!name.empty()) ApplicationWindows().ReleaseEmbeddedFilePath(name.c_str());
}

// --- clipboard ---

void SetClipboardTextAction(std::uint8_t* record) {
    const std::u16string text = GetStringParameter(ParameterAt(record, 0));
    if (!OpenClipboard(nullptr)) return;
    // The clipboard is emptied before the check, so an empty string clears it.
    EmptyClipboard();
    if (!text.empty()) {
        // Includes the terminator: "abc" needs 4 units, or 8 bytes.
        const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
        HANDLE block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
        if (void* to = GlobalLock(block)) {
            std::memcpy(to, text.c_str(), bytes);
            GlobalUnlock(block);
            // On success the clipboard owns the block; it is freed here only when SetClipboardData
            // fails.
            if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
        } else if (block) {
            // The allocation succeeded but the lock failed, so the block is released.
            GlobalFree(block);
        }
    }
    CloseClipboard();
}

void ClearClipboardAction(std::uint8_t*) {
    // Unlike SetClipboardTextAction, this opens the clipboard with the main window as owner.
    if (!OpenClipboard(Services().mainWindow)) return;
    EmptyClipboard();
    CloseClipboard();
}

} // namespace

TypedValue ReadGlobalValue(std::int32_t index) {
    // Reads come from the owner that GetGlobalValuesOwner returns and never grow the list. An
    // index out of range, or a missing list, reads as Int(0).
    const ApplicationRecord* owner = GetGlobalValuesOwner(CurrentApplication());
    if (!owner || index < 0 || index >= owner->globals.valueCount || !owner->globals.values)
        return TypedValue::Int(0);
    TypedValue v{};
    CopyTypedValue(v, owner->globals.values[index]);
    return v;
}

namespace {

// The wait for a program ends with the program, or before it when the run is asked to end or a command ends
// the frame (a quit, a restart): those act at once, as in the frame's loop, and the program runs on alone.
bool WaitGoesOn() {
    if (Services().endRequested) return false;
    const FrameRunState* s = CurrentRunState();
    return s && !LeavesFrame(s->exitCode);
}

} // namespace

void ExecuteProgram(std::uint16_t options, const WCHAR* file, const WCHAR* parameters) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOCLOSEPROCESS returns a process handle to wait on, and FLAG_NO_UI suppresses the shell's
    // error dialogs.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = u"open";
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_SHOW;
    // If the launch fails, nothing waits and there is no handle to close.
    if (!ShellExecuteExW(&info)) return;
    if (options & WaitForProgram) {
        // The application is paused for the whole wait and resumed once the windows are restored.
        RunningApplication().Pause();
        const HWND windows[] = {Services().mainWindow, Services().frameWindow};
        const bool hide = (options & HideWhileWaiting) != 0;
        // Only the windows that showed come back: a display driver's full screen keeps the frame window
        // hidden.
        bool shown[std::size(windows)] = {};
        for (std::size_t i = 0; hide && i < std::size(windows); ++i) {
            shown[i] = windows[i] && (GetWindowLongPtrW(windows[i], GWL_STYLE) & WS_VISIBLE);
            if (shown[i]) ShowWindow(windows[i], SW_HIDE);
        }
        DWORD code = STILL_ACTIVE;
        // Each pass pumps pending messages and then waits up to 200 ms for the process or for
        // input. The loop ends when the program exits, when WaitGoesOn fails, when there is no
        // handle, or when GetExitCodeProcess fails.
        while (WaitGoesOn() && info.hProcess && GetExitCodeProcess(info.hProcess, &code) &&
               code == STILL_ACTIVE) {
            MSG msg{};
            RunningApplication().PumpMessages(&msg, 0);
            MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, ProgramWaitStep, QS_ALLINPUT);
        }
        for (std::size_t i = 0; i < std::size(windows); ++i)
            if (shown[i]) ShowWindow(windows[i], SW_SHOW);
        RunningApplication().Resume();
    }
    // The handle is closed whether or not anything waited. ShellExecuteEx may leave hProcess null
    // even on success.
    if (info.hProcess) CloseHandle(info.hProcess);
}

EmbeddedFileEntry* FindEmbeddedFile(std::u16string_view name) {
    ApplicationRecord* app = CurrentApplication();
    if (!app || !app->embeddedFiles) return nullptr;
    // Linear walk of the list; the first entry whose name matches, ignoring case, is returned.
    int cursor = app->embeddedFiles->GetHead();
    while (void* item = app->embeddedFiles->Next(cursor)) {
        auto* entry = static_cast<EmbeddedFileEntry*>(item);
        if (EqualsIgnoringCase(std::u16string_view(entry->name), name)) return entry;
    }
    return nullptr;
}

std::u16string ClipboardText() {
    std::u16string text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        // GlobalSize can exceed the text, so the copy stops at the first NUL inside the block and
        // never reads past it.
        const std::size_t units = GlobalSize(block) / sizeof(char16_t);
        if (const auto* from = static_cast<const char16_t*>(GlobalLock(block))) {
            text.assign(from, std::find(from, from + units, u'\0'));
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return text;
}

void InstallSpecialServiceRoutines() {
    SetConditionRoutine(TypeSpecial, ConditionCompareGlobalValue, CompareGlobalValue, nullptr);
    SetConditionRoutine(TypeSpecial, -17, MenuItemChecked, nullptr);
    SetConditionRoutine(TypeSpecial, -18, MenuItemEnabled, nullptr);
    SetConditionRoutine(TypeSpecial, -19, MenuBarVisible, nullptr);
    SetConditionRoutine(TypeSpecial, -20, CompareGlobalString, nullptr);
    SetConditionRoutine(TypeSpecial, -22, ClipboardHoldsText, nullptr);
    // Registers the six integer tests at -28 to -33 and the six double tests at -34 to -39. All
    // six of each kind share one routine, which works out the operator from the record number.
    for (std::int16_t k = 0; k < 6; ++k) {
        SetConditionRoutine(TypeSpecial, FirstIntegerTest - k, GlobalAgainstConstant<false>, nullptr);
        SetConditionRoutine(TypeSpecial, FirstDoubleTest - k, GlobalAgainstConstant<true>, nullptr);
    }
    // Several action numbers are paired with the same routine; for example, 27 and 28 both set an
    // integer constant.
    static constexpr std::array<std::pair<std::int32_t, ActionRoutine>, 29> Actions{{
        {2, ExecuteStoredProgram},
        {ActionSetGlobalValue, SetGlobalValueAction},
        {4, ChangeGlobalValueAction<&TypedValue::SubtractNumber>},
        {ActionAddToGlobalValue, ChangeGlobalValueAction<&TypedValue::AddNumber>},
        {ActionEnableMenuItem, EnableItem<true>},
        {ActionGreyMenuItem, EnableItem<false>},
        {10, CheckItem<MF_CHECKED>},
        {11, CheckItem<MF_UNCHECKED>},
        {12, ShowMenuBarAction},
        {13, HideMenuBarAction},
        {ActionSendMenuCommand, SendMenuCommand},
        {19, SetGlobalStringAction},
        {20, SetClipboardTextAction},
        {21, ClearClipboardAction},
        {22, ExecuteProgramAction},
        {25, MakeEmbeddedFileUsable},
        {26, ReleaseEmbeddedFile},
        {27, SetGlobalConstant<false>},
        {28, SetGlobalConstant<false>},
        {29, SetGlobalConstant<true>},
        {30, SetGlobalConstant<true>},
        {31, ChangeGlobalConstant<false, true>},
        {32, ChangeGlobalConstant<false, true>},
        {33, ChangeGlobalConstant<true, true>},
        {34, ChangeGlobalConstant<true, true>},
        {35, ChangeGlobalConstant<false, false>},
        {36, ChangeGlobalConstant<false, false>},
        {37, ChangeGlobalConstant<true, false>},
        {38, ChangeGlobalConstant<true, false>},
    }};
    for (const auto& [number, routine] : Actions)
        SetActionRoutine(TypeSpecial, number, routine);
}

} // namespace vtrrt
