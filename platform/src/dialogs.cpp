// The dialog manager: templates read into windows of the dialog class and its controls, the modal loop,
// the default handling of dialogs and their keyboard navigation.
#include "dialog_internal.h"
#include "template_reader.h"
#include "win32/font.h"
#include "win32/gdi.h"
#include "win32/resource.h"
#include "window_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace win32 {

namespace testing {
namespace {
// Set only through SetDialogShownHook. Create calls it once for each dialog that is not placed
// inside its owner, after that dialog is shown or left hidden.
void (*dialogShownHook)(HWND) = nullptr;
} // namespace
// A null hook turns the call off. Each call replaces the hook set before it.
void SetDialogShownHook(void (*hook)(HWND dialog)) {
    dialogShownHook = hook;
}
} // namespace testing

namespace {

// Byte offset in the dialog window's extra data that holds its DialogState pointer. It is written
// on WM_NCCREATE, read by StateOf and cleared on WM_NCDESTROY.
constexpr int kStateSlot = 3 * sizeof(LONG_PTR);
// A template whose first two words are 1 and this value uses the extended layout. Any other pair
// is read as the low and high halves of the dialog's style.
constexpr WORD kExtendedSignature = 0xFFFF;
// Template point sizes become pixels at this many pixels per inch.
constexpr int kScreenDpi = 96;
// The largest font a template may ask for: larger than any dialog shows, and small enough that measuring the
// dialog's base units (every letter drawn once) stays quick whatever size the template's bytes say.
constexpr WORD kLargestPointSize = 144;

// ---- templates ----

struct ItemSpec {
    DWORD style = 0, exStyle = 0;
    SHORT x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::u16string className;
    std::u16string text;
    std::optional<WORD> textResource; // a title given by number (an icon)
    // Points into the template's own bytes, so those bytes must still exist when the control is
    // created. It is null when the item declares no creation data.
    const BYTE* creationData = nullptr;
};

// A template as read. pointSize, weight, italic, charSet and face are read only when the style has
// DS_SETFONT; otherwise they keep these defaults.
struct DialogSpec {
    DWORD style = 0, exStyle = 0;
    SHORT x = 0, y = 0, cx = 0, cy = 0;
    std::u16string className;
    std::u16string title;
    WORD pointSize = 0;
    WORD weight = FW_NORMAL;
    BYTE italic = 0, charSet = DEFAULT_CHARSET;
    std::u16string face;
    std::vector<ItemSpec> items;
};

// Only these four ordinals are known. Any other number yields null, and ReadClass then rejects the
// template.
const char16_t* ClassOfOrdinal(WORD ordinal) {
    switch (ordinal) {
    case DialogClassButton:
        return u"Button";
    case DialogClassEdit:
        return u"Edit";
    case DialogClassStatic:
        return u"Static";
    case DialogClassListBox:
        return u"ListBox";
    default:
        return nullptr;
    }
}

// A class given by name is kept as written. A class given by number becomes its name, or fails
// when the number is unknown.
bool ReadClass(TemplateReader& r, std::u16string& name) {
    std::optional<WORD> ordinal;
    if (!r.TextOrNumber(name, ordinal)) return false;
    if (ordinal) {
        const char16_t* known = ClassOfOrdinal(*ordinal);
        if (!known) return false;
        name = known;
    }
    return true;
}

// Each item starts on a 4-byte boundary. The extended layout reads a help id, then the extended
// style, then the style; the classic layout reads the style, then the extended style. The help id
// is read only to move past it.
bool ReadItem(TemplateReader& r, bool extended, ItemSpec& item) {
    r.AlignToDword();
    DWORD helpId = 0;
    if (extended) {
        if (!r.Dword(helpId) || !r.Dword(item.exStyle) || !r.Dword(item.style)) return false;
    } else if (!r.Dword(item.style) || !r.Dword(item.exStyle)) {
        return false;
    }
    if (!r.Short(item.x) || !r.Short(item.y) || !r.Short(item.cx) || !r.Short(item.cy)) return false;
    if (extended) {
        if (!r.Dword(item.id)) return false;
    } else {
        WORD id = 0;
        // Classic items hold a 16-bit id; extended items hold a 32-bit one.
        if (!r.Word(id)) return false;
        item.id = id;
    }
    if (!ReadClass(r, item.className) || item.className.empty()) return false;
    if (!r.TextOrNumber(item.text, item.textResource)) return false;
    // Count of creation-data bytes that follow. They are skipped here, and a pointer to them is
    // kept for CreateWindowExW.
    WORD extra = 0;
    if (!r.Word(extra)) return false;
    item.creationData = extra ? r.Here() : nullptr;
    return r.Skip(extra);
}

// Any short read anywhere returns nullopt, so a template is taken whole or not at all.
std::optional<DialogSpec> ReadTemplate(const BYTE* data, std::size_t size) {
    if (!data) return std::nullopt;
    TemplateReader r(data, size);
    DialogSpec d;
    WORD version = 0, signature = 0;
    if (!r.Word(version) || !r.Word(signature)) return std::nullopt;
    const bool extended = version == 1 && signature == kExtendedSignature;
    WORD count = 0;
    if (extended) {
        DWORD helpId = 0;
        if (!r.Dword(helpId) || !r.Dword(d.exStyle) || !r.Dword(d.style)) return std::nullopt;
    } else {
        // In the classic layout the two words already read are the style itself.
        d.style = static_cast<DWORD>(version) | (static_cast<DWORD>(signature) << 16);
        if (!r.Dword(d.exStyle)) return std::nullopt;
    }
    if (!r.Word(count) || !r.Short(d.x) || !r.Short(d.y) || !r.Short(d.cx) || !r.Short(d.cy))
        return std::nullopt;
    std::u16string menu;
    std::optional<WORD> menuNumber;
    // The menu is read only to move past it. The class shares menuNumber, so a class given by
    // number leaves className empty.
    if (!r.TextOrNumber(menu, menuNumber) || !r.TextOrNumber(d.className, menuNumber) || !r.Text(d.title))
        return std::nullopt;
    if (d.style & DS_SETFONT) {
        if (!r.Word(d.pointSize)) return std::nullopt;
        if (extended && (!r.Word(d.weight) || !r.Byte(d.italic) || !r.Byte(d.charSet))) return std::nullopt;
        if (!r.Text(d.face)) return std::nullopt;
    }
    // The item count from the header sizes the vector. One item that fails to read discards the
    // whole template.
    d.items.resize(count);
    for (ItemSpec& item : d.items)
        if (!ReadItem(r, extended, item)) return std::nullopt;
    return d;
}

// ---- dialog state ----

struct DialogState {
    DLGPROC proc = nullptr;
    HFONT font = nullptr;
    // True only when DialogFont created the font. Only then is it deleted, on WM_NCDESTROY or when
    // the window cannot be created.
    bool ownsFont = false;
    // These defaults stay when MeasureBaseUnits cannot measure the font.
    int baseX = 4, baseY = 8; // dialog base units, in pixels
    bool modal = false;
    // Set by EndDialog. RunModal's loop stops on it.
    bool ended = false;
    INT_PTR result = 0;
    HWND owner = nullptr;
    // True only when disabling the owner found it enabled. Only then is the owner enabled again,
    // so an owner that was already disabled stays disabled.
    bool ownerWasEnabled = false;
    // Saved on WM_KILLFOCUS and WM_ACTIVATE. WM_SETFOCUS restores it.
    HWND lastFocus = nullptr;
    WORD defaultId = IDOK;
};

// Returns null for any window whose class procedure is not DialogWindowProc, so no other class's
// extra data is ever read as a state.
DialogState* StateOf(HWND dialog) {
    if (!Win(dialog) || dialog->cls->wc.lpfnWndProc != DialogWindowProc) return nullptr;
    return reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, kStateSlot));
}

HFONT DialogFont(const DialogSpec& d, DialogState& state) {
    if (!(d.style & DS_SETFONT)) return GetStockFont(SYSTEM_FONT);
    LOGFONTW lf{};
    const WORD points = std::min(d.pointSize, kLargestPointSize);
    // Rounds points to pixels; the negative height asks for that character height. Example: 8
    // points gives (768 + 36) / 72 = 11, so lfHeight is -11.
    lf.lfHeight = -static_cast<LONG>((points * kScreenDpi + 36) / 72);
    lf.lfWeight = d.weight;
    lf.lfItalic = d.italic;
    lf.lfCharSet = d.charSet;
    // lf was zeroed, so copying at most LF_FACESIZE - 1 characters leaves the name terminated.
    std::copy_n(d.face.begin(), std::min<std::size_t>(d.face.size(), LF_FACESIZE - 1), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    // On failure the stock font is used, and ownsFont stays false so it is never deleted.
    if (!font) return GetStockFont(SYSTEM_FONT);
    state.ownsFont = true;
    return font;
}

// The dialog's base units: the average width of the letters, and the font's height.
void MeasureBaseUnits(DialogState& state) {
    static constexpr char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{};
    TEXTMETRICW metrics{};
    if (!GetFontTextExtentW(state.font, kLetters, 52, &size) || !GetFontTextMetricsW(state.font, &metrics))
        return;
    // size.cx / 26 is twice the average width of the 52 letters, so adding 1 and halving rounds
    // that average. Example: cx 300 gives 11, then (11 + 1) / 2 = 6. The max keeps units from
    // reaching zero.
    state.baseX = std::max<LONG>(1, (size.cx / 26 + 1) / 2);
    state.baseY = std::max<LONG>(1, metrics.tmHeight);
}

// Dialog units to pixels, rounded: four horizontal and eight vertical units to a base unit.
int UnitsX(const DialogState& s, int units) {
    // Rounds halves away from zero, since division truncates toward zero. Example: baseX 6 and 10
    // units give (60 + 2) / 4 = 15; -10 units give -15.
    return (units * s.baseX + (units < 0 ? -2 : 2)) / 4;
}
// Example: baseY 13 and 14 units give (182 + 4) / 8 = 23.
int UnitsY(const DialogState& s, int units) {
    return (units * s.baseY + (units < 0 ? -4 : 4)) / 8;
}

// A box of a template: its position and its size are each converted.
RECT ToPixels(const DialogState& s, SHORT x, SHORT y, SHORT cx, SHORT cy) {
    // The size is converted on its own, so rounding the size does not depend on the position.
    const int left = UnitsX(s, x), top = UnitsY(s, y);
    return RECT{left, top, left + UnitsX(s, cx), top + UnitsY(s, cy)};
}

// A dialog's window is at most as large as a maximized window (the screen and its frame), whatever size its
// template asks for: the window's pixels are allocated, erased and drawn, so a template's 32767 units would
// cost gigabytes and seconds.
RECT Bounded(RECT box) {
    // Only the width and height are clamped. The left and top edges stay where they are.
    box.right = box.left + std::min<LONG>(box.right - box.left, GetSystemMetrics(SM_CXMAXTRACK));
    box.bottom = box.top + std::min<LONG>(box.bottom - box.top, GetSystemMetrics(SM_CYMAXTRACK));
    return box;
}

// Where the dialog's window goes: centred on its owner (or the screen) when it asks, else at its position
// from the owner's client area.
RECT PlaceDialog(const DialogSpec& d, const DialogState& s, HWND owner) {
    // The template's size is the client area. AdjustWindowRectEx grows it by the frame, which
    // makes frame.left and frame.top negative.
    RECT client = ToPixels(s, 0, 0, d.cx, d.cy);
    RECT frame = client;
    AdjustWindowRectEx(&frame, d.style, FALSE, d.exStyle);
    const RECT size = Bounded(RECT{0, 0, frame.right - frame.left, frame.bottom - frame.top});
    const int width = size.right, height = size.bottom;
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Centring uses the owner's whole window rectangle, not its client area.
    if (owner) GetWindowRect(owner, &around);
    POINT at{};
    if (d.style & DS_CENTER) {
        // A dialog larger than the area around it gets a negative offset. KeepOnWorkArea in Create
        // moves it back onto the screen.
        at = POINT{around.left + (around.right - around.left - width) / 2,
                   around.top + (around.bottom - around.top - height) / 2};
    } else {
        const RECT offset = ToPixels(s, d.x, d.y, 0, 0);
        // The template's position is where the client area's corner goes, so the window's corner
        // moves up and left by the frame.
        at = POINT{offset.left + frame.left, offset.top + frame.top};
        if (owner) ClientToScreen(owner, &at);
    }
    return RECT{at.x, at.y, at.x + width, at.y + height};
}

// Returns false on the first control that cannot be created, leaving the earlier ones in place;
// Create then destroys the dialog with them. Each item's id goes in as the HMENU, and its creation
// data as the creation parameter.
bool MakeItems(HWND dialog, HINSTANCE instance, const DialogSpec& d, const DialogState& s) {
    for (const ItemSpec& item : d.items) {
        const RECT r = ToPixels(s, item.x, item.y, item.cx, item.cy);
        HWND control = CreateWindowExW(item.exStyle, item.className.c_str(), item.text.c_str(),
                                       (item.style | WS_CHILD) & ~WS_POPUP, r.left, r.top, r.right - r.left,
                                       r.bottom - r.top, dialog, reinterpret_cast<HMENU>(item.id), instance,
                                       const_cast<BYTE*>(item.creationData));
        if (!control) return false;
        // The first control is the first of the tab order and of the z-order.
        SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
        // FALSE asks the control not to redraw, since the dialog is not shown yet.
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
    }
    return true;
}

// A control the keyboard can reach: shown by its own style (the dialog may not show yet) and enabled.
bool Usable(HWND control) {
    return control && (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(control);
}

// Only direct children, in z-order from the top. Controls nested inside other controls are not
// included.
std::vector<HWND> Controls(HWND dialog) {
    std::vector<HWND> all;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        all.push_back(c);
    return all;
}

DWORD StyleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
}

// Focus given by the dialog's keys: an edit has its whole text selected.
void FocusControl(HWND control) {
    if (!control) return;
    // A control that answers DLGC_HASSETSEL gets the range 0 to -1, which selects all of its text.
    if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
    SetFocus(control);
}

HWND Create(HINSTANCE instance, const BYTE* data, std::size_t size, HWND owner, DLGPROC proc, LPARAM param,
            bool modal) {
    const std::optional<DialogSpec> d = ReadTemplate(data, size);
    if (!d) return nullptr;
    // A modeless dialog of WS_CHILD lies inside its owner, as a part of it.
    const bool inside = (d->style & WS_CHILD) && owner && !modal;
    auto state = std::make_unique<DialogState>();
    state->proc = proc;
    state->modal = modal;
    // A popup's owner is always a top-level window, found from whatever window was passed.
    state->owner = owner && !inside ? TopLevelOf(owner) : nullptr;
    state->font = DialogFont(*d, *state);
    MeasureBaseUnits(*state);
    const RECT place =
        inside ? Bounded(ToPixels(*state, d->x, d->y, d->cx, d->cy)) : PlaceDialog(*d, *state, state->owner);
    // Raw pointer that stays valid after release below, because the window then owns the state.
    DialogState* kept = state.get();
    // WS_VISIBLE is removed so the window shows only after WM_INITDIALOG and placement. WS_CHILD
    // or WS_POPUP is forced to match how the dialog is placed.
    const DWORD style = inside ? (d->style & ~(WS_VISIBLE | WS_POPUP)) | WS_CHILD
                               : (d->style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
    HWND dialog = CreateWindowExW(d->exStyle, u"#32770", d->title.c_str(), style, place.left, place.top,
                                  place.right - place.left, place.bottom - place.top,
                                  inside ? owner : state->owner, nullptr, instance, state.get());
    if (!dialog) {
        // The window never took the state, so unique_ptr frees it. The font is deleted here.
        if (kept->ownsFont) DeleteFont(kept->font);
        return nullptr;
    }
    state.release(); // the window owns it now
    SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(kept->font), FALSE);
    if (!MakeItems(dialog, instance, *d, *kept)) {
        DestroyWindow(dialog);
        return nullptr;
    }
    // The first enabled, visible tab stop; it is null when there is none.
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    // A nonzero answer asks for the default focus. The procedure may destroy the dialog during
    // WM_INITDIALOG, so its life is checked before focusing and again after.
    if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dialog))
        FocusControl(first);
    if (!IsWindow(dialog)) return nullptr;
    // Centred on its owner, or where its procedure put it, a dialog shows whole on its owner's screen, as
    // the player sees it: an owner partly off the screen would take it there too.
    if (!inside) KeepOnWorkArea(dialog);
    if (modal) {
        // The owner takes no input from before the dialog shows, and the window manager shows the dialog
        // as the one its owner waits on.
        if (kept->owner) kept->ownerWasEnabled = EnableWindow(kept->owner, FALSE) == FALSE;
        dialog->modal = true;
    }
    // A modal dialog always shows; a modeless one shows only if its template asked for WS_VISIBLE.
    if (modal || (d->style & WS_VISIBLE)) ShowWindow(dialog, SW_SHOW);
    if (testing::dialogShownHook && !inside) testing::dialogShownHook(dialog);
    return dialog;
}

// Returns {nullptr, 0} when the module has no dialog resource of that name or number.
std::pair<const BYTE*, std::size_t> FindTemplate(HINSTANCE instance, LPCWSTR name) {
    HRSRC found = FindResourceW(instance, name, MAKEINTRESOURCEW(RT_DIALOG));
    if (!found) return {nullptr, 0};
    return {static_cast<const BYTE*>(LockResource(LoadResource(instance, found))),
            SizeofResource(instance, found)};
}

// Returns -1 when the window is not a dialog, or when it was destroyed before EndDialog ran.
INT_PTR RunModal(HWND dialog) {
    DialogState* s = StateOf(dialog);
    if (!s) return -1;
    const ModalKeys keys;
    MSG msg{};
    while (IsWindow(dialog) && !StateOf(dialog)->ended) {
        // WM_QUIT is posted again with the same code, so the caller's own loop also sees it and
        // ends.
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            // The quit is the caller's loop's to see.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // A nonzero answer means a message hook consumed the message.
        if (CallMsgFilterW(&msg, MSGF_DIALOGBOX)) continue;
        // Returns FALSE only for messages outside this dialog; those are dispatched normally here,
        // so other windows keep working.
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    INT_PTR result = -1;
    if (DialogState* left = StateOf(dialog)) {
        result = left->result;
        // EndDialog already enabled the owner and cleared the flag, so this runs only when the
        // dialog ended some other way.
        if (left->owner && left->ownerWasEnabled) EnableWindow(left->owner, TRUE);
        DestroyWindow(dialog);
    }
    return result;
}

// Messages whose answer is what the procedure returns rather than DWLP_MSGRESULT.
bool AnswersDirectly(UINT message) {
    return message == WM_INITDIALOG || (message >= WM_CTLCOLOREDIT && message <= WM_CTLCOLORSTATIC) ||
           message == 0x0037 /* WM_QUERYDRAGICON */;
}

HWND NextInDirection(HWND dialog, HWND from, bool previous, bool inGroup) {
    return inGroup ? GetNextDlgGroupItem(dialog, from, previous) : GetNextDlgTabItem(dialog, from, previous);
}

LRESULT DefaultDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogState* s = StateOf(dialog);
    switch (message) {
    case WM_NCCREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // A missing CREATESTRUCTW stores null, so StateOf later returns null and the default
        // handling does nothing.
        SetWindowLongPtrW(dialog, kStateSlot, reinterpret_cast<LONG_PTR>(cs ? cs->lpCreateParams : nullptr));
        if (DialogState* created = StateOf(dialog))
            SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(created->proc));
        return TRUE;
    }
    case WM_NCDESTROY:
        if (s) {
            if (s->ownsFont) DeleteFont(s->font);
            delete s;
            // Cleared so that any later message finds no state instead of freed memory.
            SetWindowLongPtrW(dialog, kStateSlot, 0);
        }
        return 0;
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(dialog, &client);
        auto brush = reinterpret_cast<HBRUSH>(
            SendMessageW(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_CLOSE:
        // Closing acts as a click on IDCANCEL. The lParam is null when the dialog has no such
        // control.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return 0;
    case WM_SETFONT:
        // Only the handle is recorded; ownsFont is unchanged.
        if (s) s->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return s ? reinterpret_cast<LRESULT>(s->font) : 0;
    case DM_GETDEFID:
        return s ? MAKELONG(s->defaultId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
        if (s) s->defaultId = static_cast<WORD>(wParam);
        return TRUE;
    case WM_NEXTDLGCTL: {
        // A nonzero low word of lParam means wParam is the control itself. Otherwise a nonzero
        // wParam moves back from the focus instead of forward.
        HWND to = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                 : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0 ? TRUE : FALSE);
        FocusControl(to);
        return 0;
    }
    case WM_SETFOCUS: {
        // The saved focus is used only while it is still inside this dialog and is not the dialog
        // itself. Otherwise the first tab stop gets the focus.
        HWND to = s && IsWithin(dialog, s->lastFocus) && s->lastFocus != dialog
                      ? s->lastFocus
                      : GetNextDlgTabItem(dialog, nullptr, FALSE);
        if (to) SetFocus(to);
        return 0;
    }
    default:
        return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

// The command a key press means for the dialog, if any: Return the default (or focused) button, Escape
// IDCANCEL.
std::optional<int> KeyCommand(HWND dialog, HWND focus, WPARAM key, LRESULT code) {
    // code is the focused control's WM_GETDLGCODE answer. A control that wants every key keeps
    // Return and Escape for itself.
    if (code & DLGC_WANTALLKEYS) return std::nullopt;
    if (key == VK_ESCAPE) return IDCANCEL;
    if (key != VK_RETURN) return std::nullopt;
    // Return on a push button clicks that button.
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) return GetDlgCtrlID(focus);
    const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    // DM_GETDEFID goes through the dialog's procedure, which may answer it. Without DC_HASDEFID in
    // the high word, IDOK is used.
    return HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
}

bool DialogKey(HWND dialog, MSG& msg) {
    // Key messages go to the window with the focus, so this is the focused control, or the dialog
    // itself.
    HWND focus = msg.hwnd;
    const LRESULT code = SendMessageW(focus, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
    const WPARAM key = msg.wParam;
    if (key == VK_TAB && !(code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
        FocusControl(GetNextDlgTabItem(dialog, focus == dialog ? nullptr : focus,
                                       (GetKeyState(VK_SHIFT) & 0x8000) ? TRUE : FALSE));
        return true;
    }
    const bool arrow = key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
    // Arrows move only within the focused control's group, and never when the dialog itself has
    // the focus.
    if (arrow && !(code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) && focus != dialog) {
        FocusControl(NextInDirection(dialog, focus, key == VK_LEFT || key == VK_UP, true));
        return true;
    }
    const std::optional<int> command = KeyCommand(dialog, focus, key, code);
    if (!command) return false;
    HWND button = GetDlgItem(dialog, *command);
    // A disabled button still consumes its key, so nothing is sent.
    if (button && !IsWindowEnabled(button)) return true;
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(*command, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return true;
}

} // namespace

// Walks up through parents only while the window is a child; a top-level window ends the walk. A
// window counts as within itself.
bool IsWithin(HWND ancestor, HWND window) {
    for (WindowObject* w = Win(window); w; w = IsChild(w) ? Win(w->parent) : nullptr)
        if (w == ancestor) return true;
    return false;
}

LRESULT DialogWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // These two never reach the dialog's procedure: the state does not exist yet on the first and
    // is freed by the second.
    if (message == WM_NCCREATE || message == WM_NCDESTROY)
        return DefaultDialogMessage(dialog, message, wParam, lParam);
    if (message == WM_KILLFOCUS || message == WM_ACTIVATE) {
        // The control that had the focus gets it back when the dialog is active again.
        if (DialogState* s = StateOf(dialog); s && IsWithin(dialog, GetFocus())) s->lastFocus = GetFocus();
    }
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
    if (proc) {
        // Reset so that a procedure that handles a message without setting a result answers 0.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
        const INT_PTR handled = proc(dialog, message, wParam, lParam);
        // The procedure may destroy the dialog, so nothing else touches it afterwards.
        if (!IsWindow(dialog)) return 0;
        // For most messages the answer is DWLP_MSGRESULT. For the listed ones it is the
        // procedure's return value itself. A zero return falls through to the default handling.
        if (handled) return AnswersDirectly(message) ? handled : GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
    }
    return DefaultDialogMessage(dialog, message, wParam, lParam);
}

// Runs only the default handling, never the dialog's procedure.
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefaultDialogMessage(dialog, message, wParam, lParam);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM param) {
    // An in-memory template carries no size of its own, so reading is limited to
    // LargestIndirectTemplate bytes.
    HWND dialog = Create(instance, static_cast<const BYTE*>(dialogTemplate), LargestIndirectTemplate, owner,
                         proc, param, true);
    return dialog ? RunModal(dialog) : -1;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    const auto [data, size] = FindTemplate(instance, name);
    HWND dialog = data ? Create(instance, data, size, owner, proc, param, true) : nullptr;
    return dialog ? RunModal(dialog) : -1;
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM param) {
    return Create(instance, static_cast<const BYTE*>(dialogTemplate), LargestIndirectTemplate, owner, proc,
                  param, false);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    const auto [data, size] = FindTemplate(instance, name);
    return data ? Create(instance, data, size, owner, proc, param, false) : nullptr;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    return DialogBoxParamW(instance, reinterpret_cast<LPCWSTR>(name), owner, proc, param);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM param) {
    return DialogBoxIndirectParamW(instance, dialogTemplate, owner, proc, param);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    return CreateDialogParamW(instance, reinterpret_cast<LPCWSTR>(name), owner, proc, param);
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM param) {
    return CreateDialogIndirectParamW(instance, dialogTemplate, owner, proc, param);
}

// Only marks the dialog as ended and hides it. A modal dialog is destroyed by RunModal after its
// loop; a modeless one stays until destroyed.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* s = StateOf(dialog);
    if (!s) return FALSE;
    s->result = result;
    s->ended = true;
    if (s->modal && s->owner && s->ownerWasEnabled) {
        EnableWindow(s->owner, TRUE);
        // Cleared so that RunModal does not enable the owner a second time.
        s->ownerWasEnabled = false;
    }
    ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
    // Messages for other windows are left to the caller.
    if (!msg || !StateOf(dialog) || !IsWithin(dialog, msg->hwnd)) return FALSE;
    if (msg->message == WM_KEYDOWN && DialogKey(dialog, *msg)) return TRUE;
    TranslateMessage(msg);
    // Every message for the dialog or its descendants that is not a handled key is dispatched
    // here, so TRUE is returned for all of them.
    DispatchMessageW(msg);
    return TRUE;
}

// Searches only direct children, from the top of the z-order. With duplicate ids, the first child
// found wins.
HWND GetDlgItem(HWND dialog, int id) {
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetDlgCtrlID(c) == id) return c;
    return nullptr;
}

int GetDlgCtrlID(HWND control) {
    // The id is the HMENU value that MakeItems passed at creation.
    return static_cast<int>(GetWindowLongPtrW(control, GWLP_ID));
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND control = GetDlgItem(dialog, id);
    return control ? static_cast<BOOL>(SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)))
                   : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity) {
    if (!buffer || capacity <= 0) return 0;
    // Emptied first, so a missing control still leaves an empty string.
    buffer[0] = 0;
    HWND control = GetDlgItem(dialog, id);
    if (!control) return 0;
    return static_cast<UINT>(
        SendMessageW(control, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(buffer)));
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SendMessageW(control, message, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) return FALSE;
    SendMessageW(control, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    // Gives 0, as for unchecked, when no control has that id.
    return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    const std::vector<HWND> all = Controls(dialog);
    if (all.empty()) return nullptr;
    const auto n = static_cast<std::ptrdiff_t>(all.size());
    const auto found = std::find(all.begin(), all.end(), control);
    // A control not in the list starts the search so that forward finds the first control first
    // and backwards finds the last.
    const std::ptrdiff_t from = found == all.end() ? (previous ? 0 : n - 1) : found - all.begin();
    // Stepping by n - 1 modulo n steps back one. Example: n 4 and index 1 give candidates 0, 3, 2,
    // 1 backwards, and 2, 3, 0, 1 forward.
    const std::ptrdiff_t step = previous ? n - 1 : 1;
    for (std::ptrdiff_t k = 1; k <= n; ++k) {
        HWND candidate = all[static_cast<std::size_t>((from + k * step) % n)];
        if (Usable(candidate) && (StyleOf(candidate) & WS_TABSTOP)) return candidate;
    }
    // Null when no child is both usable and a tab stop.
    return nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    const std::vector<HWND> all = Controls(dialog);
    const auto at = std::find(all.begin(), all.end(), control);
    // A control that is not a direct child gives null.
    if (at == all.end()) return nullptr;
    // The group runs from a control with WS_GROUP up to the next one with it.
    auto first = at;
    // A control with WS_GROUP begins its own group.
    while (first != all.begin() && !(StyleOf(*first) & WS_GROUP))
        --first;
    // The end is exclusive. Example: with WS_GROUP on indexes 0 and 3 and the control at 2, the
    // group is indexes 0 to 2.
    auto last = at + 1;
    while (last != all.end() && !(StyleOf(*last) & WS_GROUP))
        ++last;
    const std::vector<HWND> group(first, last);
    const auto n = static_cast<std::ptrdiff_t>(group.size());
    const std::ptrdiff_t from = std::find(group.begin(), group.end(), control) - group.begin();
    for (std::ptrdiff_t k = 1; k <= n; ++k) {
        HWND candidate = group[static_cast<std::size_t>((from + (previous ? (n - 1) * k : k)) % n)];
        if (Usable(candidate)) return candidate;
    }
    // When no other member is usable, the focus stays on the control.
    return control;
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
    DialogState* s = StateOf(dialog);
    if (!s || !rect) return FALSE;
    *rect = RECT{UnitsX(*s, rect->left), UnitsY(*s, rect->top), UnitsX(*s, rect->right),
                 UnitsY(*s, rect->bottom)};
    return TRUE;
}

} // namespace win32
