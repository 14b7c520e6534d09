// The "ListBox" control: a column of text items inside a sunken frame, one selected, scrolled so that the
// selection stays in view; clicks, the arrow and page keys and the wheel move through it, and with
// LBS_NOTIFY its parent hears of selection changes and double clicks. With WS_VSCROLL a vertical scroll bar
// stands along its right edge while it holds more items than rows, and scrolls it.
#include "dialog_internal.h"
#include "win32/font.h"
#include "win32/gdi.h"
#include "win32/kernel.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace win32 {

namespace {

// The rows start this far in from every client edge, so filling a selected row leaves the sunken
// frame from DrawEdge showing.
constexpr int kInset = 2;     // of the items inside the frame
constexpr int kTextInset = 2; // of an item's text
// Each WHEEL_DELTA of wheel motion moves the top row by this many rows. A delta of 120 scrolls up
// 3 rows, and -240 scrolls down 6.
constexpr int kWheelRows = 3;

// Items added by LB_ADDSTRING start with data 0. LB_SETITEMDATA replaces it.
struct ListItem {
    std::u16string text;
    LPARAM data = 0;
};

// A selected value of -1 means nothing is selected. top is the index of the first row shown, which
// ScrollTo keeps within 0..max(0, Count - rows). A null font draws with the DC's own font.
struct ListState {
    HFONT font = nullptr;
    std::vector<ListItem> items;
    int selected = -1;
    int top = 0;
    HWND bar = nullptr; // the scroll bar while one shows
};

int Count(const ListState& s) {
    return static_cast<int>(s.items.size());
}

// WPARAM is unsigned, so an index of -1 wraps to a huge value and fails this same test, with no
// separate sign check needed.
bool Valid(const ListState& s, WPARAM index) {
    return index < s.items.size();
}

// The font is measured through a fresh DC on every call. The result is at least 1, so the
// divisions in VisibleRows and IndexAt never divide by zero.
int ItemHeight(HWND window, const ListState& s) {
    HDC dc = GetDC(window);
    if (s.font) SelectFont(dc, s.font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    ReleaseDC(window, dc);
    return std::max<int>(1, metrics.tmHeight + 1);
}

// Counts whole rows only, never fewer than 1. For a client height of 100 and an item height of 17,
// (100 - 4) / 17 gives 5 rows.
int VisibleRows(HWND window, const ListState& s) {
    RECT client;
    GetClientRect(window, &client);
    return std::max(1, (client.bottom - client.top - 2 * kInset) / ItemHeight(window, s));
}

// Where the rows end on the right: before the scroll bar while one shows.
int RowsRight(HWND window, const ListState& s) {
    RECT client;
    GetClientRect(window, &client);
    return client.right - kInset - (s.bar ? GetSystemMetrics(SM_CXVSCROLL) : 0);
}

// The scroll bar shows while there are more items than rows (with WS_VSCROLL), its thumb at the top row.
void SyncBar(HWND window, ListState& s) {
    const int rows = VisibleRows(window, s);
    // Rows depend on the size and the font, so this runs again after WM_SIZE, WM_SETFONT and each
    // change to the number of items.
    const bool wanted = (GetWindowLongPtrW(window, GWL_STYLE) & WS_VSCROLL) && Count(s) > rows;
    if (!wanted) {
        if (s.bar) DestroyWindow(std::exchange(s.bar, nullptr));
        return;
    }
    RECT client;
    GetClientRect(window, &client);
    const int width = GetSystemMetrics(SM_CXVSCROLL);
    const int x = client.right - kInset - width, height = client.bottom - 2 * kInset;
    if (!s.bar)
        s.bar = CreateWindowExW(0, u"ScrollBar", u"", WS_CHILD | WS_VISIBLE | SBS_VERT, x, kInset, width,
                                height, window, nullptr, nullptr, nullptr);
    else
        SetWindowPos(s.bar, nullptr, x, kInset, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // If the scroll bar window could not be made, none shows, and RowsRight gives the rows the
    // full width.
    if (!s.bar) return;
    // A range of 0..Count-1 with a page of rows lets the thumb reach Count - rows, the same
    // highest top that ScrollTo allows. With 20 items and 5 rows that is 15.
    const SCROLLINFO info{
        sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, Count(s) - 1, static_cast<UINT>(rows), s.top, 0};
    SetScrollInfo(s.bar, SB_CTL, &info, TRUE);
}

// With 20 items and 5 rows the highest top is 15, so ScrollTo(-3) gives 0 and ScrollTo(18) gives
// 15. When nothing actually moves, there is no redraw.
void ScrollTo(HWND window, ListState& s, int top) {
    const int highest = std::max(0, Count(s) - VisibleRows(window, s));
    top = std::clamp(top, 0, highest);
    if (top == s.top) return;
    s.top = top;
    if (s.bar) SetScrollPos(s.bar, SB_CTL, top, TRUE);
    InvalidateRect(window, nullptr, TRUE);
}

// A step of the scroll bar: a row, a page, or where the thumb is held.
void Scrolled(HWND window, ListState& s, WPARAM code) {
    const int rows = VisibleRows(window, s);
    // Only the low word, the kind of step, is used. A dragged thumb's place is read as nTrackPos
    // from the bar itself.
    switch (LOWORD(code)) {
    case SB_LINEUP:
        ScrollTo(window, s, s.top - 1);
        break;
    case SB_LINEDOWN:
        ScrollTo(window, s, s.top + 1);
        break;
    case SB_PAGEUP:
        ScrollTo(window, s, s.top - rows);
        break;
    case SB_PAGEDOWN:
        ScrollTo(window, s, s.top + rows);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        if (s.bar && GetScrollInfo(s.bar, SB_CTL, &info)) ScrollTo(window, s, info.nTrackPos);
        break;
    }
    default:
        break;
    }
}

// Scrolls as little as it can. A selection above the view becomes the top row, and one below it
// becomes the bottom row. With top 0, 5 rows and selection 7, ScrollTo(3) shows rows 3..7.
void KeepInView(HWND window, ListState& s) {
    if (s.selected < 0) return;
    const int rows = VisibleRows(window, s);
    if (s.selected < s.top)
        ScrollTo(window, s, s.selected);
    else if (s.selected >= s.top + rows)
        ScrollTo(window, s, s.selected - rows + 1);
}

// The control id goes in the low word and the code in the high word. Without LBS_NOTIFY the parent
// hears nothing.
void Notify(HWND window, WORD code) {
    if (!(GetWindowLongPtrW(window, GWL_STYLE) & LBS_NOTIFY)) return;
    SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), code),
                 reinterpret_cast<LPARAM>(window));
}

// Selects by the user's hand: the parent hears of a change.
void Choose(HWND window, ListState& s, int index) {
    // An index out of range is clamped, so Key can pass one past either end. Choosing the item
    // already selected scrolls it into view and sends no LBN_SELCHANGE.
    if (Count(s) == 0) return;
    index = std::clamp(index, 0, Count(s) - 1);
    if (index == s.selected) {
        KeepInView(window, s);
        return;
    }
    s.selected = index;
    KeepInView(window, s);
    InvalidateRect(window, nullptr, TRUE);
    Notify(window, LBN_SELCHANGE);
}

void Paint(HWND window, const ListState& s) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    RECT frame = client;
    DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
    if (s.font) SelectFont(dc, s.font);
    SetBkMode(dc, TRANSPARENT);
    const int height = ItemHeight(window, s);
    const bool focused = GetFocus() == window;
    const int right = RowsRight(window, s);
    // A row is drawn only if it fits whole above the bottom inset, so a last row that would be cut
    // off is left blank.
    for (int i = s.top, y = kInset; i < Count(s) && y + height <= client.bottom - kInset; ++i, y += height) {
        RECT row{kInset, y, right, y + height};
        const bool selected = i == s.selected;
        // While the list lacks focus, the selection keeps a button-face background in window-text
        // colour, and no focus rectangle is drawn.
        if (selected) FillRect(dc, &row, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(selected && focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT text{row.left + kTextInset, row.top, row.right - kTextInset, row.bottom};
        const std::u16string& t = s.items[static_cast<std::size_t>(i)].text;
        DrawTextW(dc, t.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (selected && focused) DrawFocusRect(dc, &row);
    }
    EndPaint(window, &paint);
}

// y is counted from the top inset. With item height 17 and top 4, a click at y 40 gives (40 - 2) /
// 17 = 2, which is item 6. Clicks above the rows or past the last item give -1.
int IndexAt(HWND window, const ListState& s, LPARAM lParam) {
    const int y = GET_Y_LPARAM(lParam) - kInset;
    if (y < 0) return -1;
    const int index = s.top + y / ItemHeight(window, s);
    return index < Count(s) ? index : -1;
}

// With no selection, at is -1, so Down selects item 0 and Up is held at 0. Page keys move by rows
// - 1: with 5 rows, PageDown from 2 selects 6. Every key returns 0.
LRESULT Key(HWND window, ListState& s, WPARAM key) {
    const int rows = VisibleRows(window, s);
    const int at = s.selected < 0 ? -1 : s.selected;
    switch (key) {
    case VK_UP:
        Choose(window, s, std::max(0, at - 1));
        break;
    case VK_DOWN:
        Choose(window, s, at + 1);
        break;
    case VK_PRIOR:
        Choose(window, s, std::max(0, at - rows + 1));
        break;
    case VK_NEXT:
        Choose(window, s, at + rows - 1);
        break;
    case VK_HOME:
        Choose(window, s, 0);
        break;
    case VK_END:
        Choose(window, s, Count(s) - 1);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT ItemMessage(HWND window, ListState& s, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // The new item always goes at the end, and its index is returned. A null text adds an empty
    // item.
    case LB_ADDSTRING: {
        const auto* text = reinterpret_cast<LPCWSTR>(lParam);
        s.items.push_back(ListItem{text ? std::u16string(text) : std::u16string(), 0});
        SyncBar(window, s);
        InvalidateRect(window, nullptr, TRUE);
        return Count(s) - 1;
    }
    // The font stays. The scroll bar goes, since no items remain.
    case LB_RESETCONTENT:
        s.items.clear();
        s.selected = -1;
        s.top = 0;
        SyncBar(window, s);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    // Any invalid index, -1 included, clears the selection and returns LB_ERR. Unlike Choose, this
    // sends no LBN_SELCHANGE.
    case LB_SETCURSEL:
        s.selected = Valid(s, wParam) ? static_cast<int>(wParam) : -1;
        KeepInView(window, s);
        InvalidateRect(window, nullptr, TRUE);
        return s.selected < 0 ? LB_ERR : s.selected;
    case LB_GETCURSEL:
        return s.selected;
    case LB_GETTEXTLEN:
        return Valid(s, wParam) ? static_cast<LRESULT>(s.items[wParam].text.size()) : LB_ERR;
    // The buffer must hold the text plus a terminator; LB_GETTEXTLEN gives the length to size it
    // by.
    case LB_GETTEXT: {
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        if (!Valid(s, wParam) || !buffer) return LB_ERR;
        const std::u16string& text = s.items[wParam].text;
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
        return static_cast<LRESULT>(text.size());
    }
    case LB_GETCOUNT:
        return Count(s);
    case LB_GETTOPINDEX:
        return s.top;
    case LB_GETITEMDATA:
        return Valid(s, wParam) ? s.items[wParam].data : LB_ERR;
    case LB_SETITEMDATA:
        if (!Valid(s, wParam)) return LB_ERR;
        s.items[wParam].data = lParam;
        return 0;
    // The search starts after wParam and wraps around: with 4 items and wParam 2 it checks 3, 0,
    // 1, 2. An invalid wParam such as -1 starts at item 0. The match ignores case.
    case LB_FINDSTRINGEXACT: {
        const auto* text = reinterpret_cast<LPCWSTR>(lParam);
        if (!text || s.items.empty()) return LB_ERR;
        const int start = Valid(s, wParam) ? static_cast<int>(wParam) + 1 : 0;
        for (int k = 0; k < Count(s); ++k) {
            const int i = (start + k) % Count(s);
            if (EqualsIgnoringCase(s.items[static_cast<std::size_t>(i)].text, text)) return i;
        }
        return LB_ERR;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Every message is handled against the ListState that WithControlState gives for this window.
    return WithControlState<ListState>(window, message, wParam, lParam, [&](ListState& state) -> LRESULT {
        ListState* s = &state;
        switch (message) {
        case WM_SETFONT:
            s->font = reinterpret_cast<HFONT>(wParam);
            SyncBar(window, *s);
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_SIZE:
            SyncBar(window, *s);
            return 0;
        case WM_VSCROLL:
            // lParam names the scroll bar that sent the message, so only this list's own bar
            // scrolls it.
            if (s->bar && reinterpret_cast<HWND>(lParam) == s->bar) Scrolled(window, *s, wParam);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s->font);
        // Returning 1 skips erasing, because Paint fills the whole client area itself.
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint(window, *s);
            return 0;
        // The selected row's colours depend on focus, so gaining or losing focus redraws the list.
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_GETDLGCODE:
            // Asking for the arrow keys keeps the dialog from using them to move between controls.
            return DLGC_WANTARROWS;
        case WM_KEYDOWN:
            return Key(window, *s, wParam);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // A click takes focus even on an empty area. A double click on an item selects it and
            // then sends LBN_DBLCLK.
            SetFocus(window);
            const int index = IndexAt(window, *s, lParam);
            if (index >= 0) Choose(window, *s, index);
            if (index >= 0 && message == WM_LBUTTONDBLCLK) Notify(window, LBN_DBLCLK);
            return 0;
        }
        case WM_MOUSEWHEEL:
            // The division truncates, so a delta of 60 scrolls nothing. A negative delta scrolls
            // down.
            ScrollTo(window, *s, s->top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * kWheelRows);
            return 0;
        default:
            return ItemMessage(window, *s, message, wParam, lParam);
        }
    });
}

} // namespace win32
