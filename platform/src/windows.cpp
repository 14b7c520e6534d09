// Window classes, window creation and destruction, geometry, styles and per-window data.
#include "handle_storage.h"
#include "menu_internal.h"
#include "win32/kernel.h"
#include "window_internal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_set>

namespace win32 {
namespace {

// Guards the live-window set. It is taken by Win, FreeWindow, CreateWindowExW and
// UnregisterClassW. Being recursive, the same thread may lock it again while already holding it.
std::recursive_mutex registryLock;
// Every WindowObject created and not yet freed. An HWND is the object's own address, so Win looks
// the handle up here and gives null for a freed one instead of touching dead memory.
// CreateWindowExW inserts the object before any message is sent. FreeWindow erases it just before
// deleting it.
std::unordered_set<WindowObject*>& LiveWindows() {
    static std::unordered_set<WindowObject*> live;
    return live;
}
// Only non-child windows live here. CreateWindowExW inserts at the front, SetWindowPos moves
// entries to the front or back, and GetWindow and GetTopWindow read neighbours from it.
std::vector<HWND>& TopLevelWindows() {
    static std::vector<HWND> tops; // front = top of the z-order
    return tops;
}

// Class names compare without regard to case: the table is keyed by the folded name.
std::u16string ClassKey(LPCWSTR name) {
    // A null or empty name gives an empty key, which RegisterClassExW refuses. Because the key is
    // folded, "MDIClient" and "mdiclient" land on the same entry.
    std::u16string out;
    for (; name && *name; ++name)
        out.push_back(static_cast<char16_t>(FoldCase(*name)));
    return out;
}

// A null pointer becomes an empty string, so later code never has to test the stored text for
// null.
std::u16string Copy(LPCWSTR text) {
    return text ? std::u16string(text) : std::u16string();
}

// Keyed by the folded name and owning each ClassObject. Windows keep a raw pointer to their
// ClassObject, and erasing an entry frees it. That is why UnregisterClassW refuses while any live
// window still uses the class.
std::map<std::u16string, std::unique_ptr<ClassObject>>& Classes() {
    static std::map<std::u16string, std::unique_ptr<ClassObject>> classes;
    return classes;
}

// Frame sizes of the non-client area. Top-level windows get the same insets so that window and client
// rectangles stay consistent although the window manager draws the real decoration.
constexpr int kThickFrame = 4;
constexpr int kDialogFrame = 3;
constexpr int kBorder = 1;
constexpr int kEdge = 2;
// Only the top inset takes the caption and menu bar. For a style with WS_THICKFRAME and WS_CAPTION
// plus a menu, FrameInsets gives 4 on the left, right and bottom and 4+19+19 = 42 on top.
constexpr int kCaption = 19;
constexpr int kMenuBar = 19;
// The least client area of a top-level window the user sizes.
constexpr int kLeastClientWidth = 160;
// With the thick-frame-plus-menu insets of 4, 42, 4, 4, LeastTrackSize gives 4+4+160 = 168 by
// 42+4+120 = 166 as the smallest window size.
constexpr int kLeastClientHeight = 120;

// Declared ahead because RegisterSystemClasses and FreeWindow use them before their definitions
// further down.
LRESULT MdiClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ForgetProperties(WindowObject* w);

// Created on the MDI client's WM_CREATE and kept in the first pointer-sized slot of its extra
// bytes, which AddSystemClass sizes to sizeof(void*). It is deleted on WM_NCDESTROY. The active
// handle may outlive its child, so every reader passes it through Win first.
struct MdiClientState {
    HWND active = nullptr;
};

// Class atoms come from the range of string atoms; the lowest one no registered class holds.
ATOM FreeClassAtom() {
    // The candidate is a 16-bit ATOM, so after 0xFFFF it wraps to 0 and the loop ends. Each
    // candidate is checked against every registered class, so the first gap is reused: with 0xC000
    // and 0xC002 taken, the next class gets 0xC001.
    constexpr ATOM FirstClassAtom = 0xC000;
    for (ATOM atom = FirstClassAtom; atom != 0; ++atom) {
        const bool taken = std::any_of(Classes().begin(), Classes().end(),
                                       [&](const auto& entry) { return entry.second->atom == atom; });
        if (!taken) return atom;
    }
    // Zero means every atom in the range is taken. RegisterClassExW treats it as failure.
    return 0;
}

// Runs once, lazily, from FindClass and RegisterClassExW. The system classes therefore exist and
// hold their names before any user class is added. The flag is set before the registrations so a
// call that comes back in during them returns at once.
void RegisterSystemClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    AddSystemClass(u"mdiclient", MdiClientProc, sizeof(void*));
    RegisterDialogClasses();
}

ClassObject* FindClass(LPCWSTR name) {
    RegisterSystemClasses();
    // A value below 0x10000 in place of a string pointer is an atom. A null pointer gives atom 0,
    // which the "atom &&" test keeps from matching any class.
    if (!name || reinterpret_cast<ULONG_PTR>(name) < 0x10000) {
        const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        for (auto& [key, cls] : Classes())
            if (atom && cls->atom == atom) return cls.get();
        return nullptr;
    }
    auto it = Classes().find(ClassKey(name));
    return it == Classes().end() ? nullptr : it->second.get();
}

// A child leaves its parent's children list. A top-level window leaves the z-order list, even
// though its parent field holds its owner.
void Unlink(WindowObject* w, HWND self) {
    auto& list = w->parent && IsChild(w) ? Win(w->parent)->children : TopLevelWindows();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
}

// The window width minus the side insets, floored at 0. For a 640 by 480 window with insets 4, 42,
// 4, 4, the client is 632 wide and 434 high. The menu bar counts only for top-level windows, since
// a child's menu argument is its id.
int ClientWidth(const WindowObject* w) {
    const RECT in = FrameInsets(w->style, w->exStyle, w->menu && !IsChild(w));
    return std::max<LONG>(0, (w->rect.right - w->rect.left) - in.left - in.right);
}
int ClientHeight(const WindowObject* w) {
    const RECT in = FrameInsets(w->style, w->exStyle, w->menu && !IsChild(w));
    return std::max<LONG>(0, (w->rect.bottom - w->rect.top) - in.top - in.bottom);
}

// The last step of destruction, reached from DestroyTree after WM_NCDESTROY. It unlinks the
// window, cancels its timers and input, sorts out its posted messages and frees its DC, menu, SDL
// window and properties. Only then does it drop the window from the live set and delete it, so Win
// fails for the handle from that point on.
void FreeWindow(HWND handle) {
    WindowObject* w = Win(handle);
    if (!w) return;
    Unlink(w, handle);
    RemoveWindowTimers(handle);
    ForgetInputWindow(handle);
    // Keys still on their way are the keyboard's, not the window's: they go where the keyboard is now. A
    // dialog closed by a key's press would otherwise take the key's release with it, and the key would
    // stay down for the program.
    HWND heir = KeyboardWindow();
    // The rerouted keys stay in this window's queue. They can only go to a window served by that
    // same queue, and never to the window being freed.
    if (heir && (heir == handle || heir->queue != w->queue)) heir = nullptr;
    {
        // The posted list is changed under its queue's own lock.
        std::lock_guard guard(w->queue->lock);
        auto& q = w->queue->posted;
        for (MSG& m : q)
            if (m.hwnd == handle && heir && m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST)
                m.hwnd = heir;
        // Once the key messages have been handed on, whatever else still names the handle is
        // dropped. No message is left to reach a freed window.
        q.erase(std::remove_if(q.begin(), q.end(), [&](const MSG& m) { return m.hwnd == handle; }), q.end());
    }
    FreeDc(w->ownDc);
    ForgetMenuWindow(handle);
    // A menu still set on a window goes with it; one taken off before stays its owner's to destroy.
    if (HMENU menu = IsChild(w) ? nullptr : w->menu) {
        // The field is cleared before DestroyMenu runs, so the window never names a destroyed
        // menu.
        w->menu = nullptr;
        DestroyMenu(menu);
    }
    DestroySdlWindow(w);
    ForgetProperties(w);
    {
        std::lock_guard guard(registryLock);
        // The handle leaves the live set under the registry lock and before the object is deleted.
        LiveWindows().erase(w);
    }
    detail::DeleteHandleObject(w);
}

// The destroying flag is set first. A DestroyWindow issued from a WM_DESTROY handler, or reached
// again through the owner walk, then returns at once, and IsWindow already answers FALSE. The
// order is: activation handed on, parent repainted, WM_DESTROY, children, owned top-level windows,
// WM_NCDESTROY, free.
void DestroyTree(HWND handle) {
    WindowObject* w = Win(handle);
    if (!w || w->destroying) return;
    w->destroying = true;
    if (!IsChild(w)) PassActivationFrom(handle);
    if (IsChild(w) && (w->style & WS_VISIBLE) && Win(w->parent)) {
        RECT r = w->rect;
        InvalidateRect(w->parent, &r, TRUE);
    }
    SendMessageW(handle, WM_DESTROY, 0, 0);
    // Iterates over a copy because each child's FreeWindow unlinks it from w->children during the
    // loop.
    for (HWND child : std::vector<HWND>(Win(handle) ? w->children : std::vector<HWND>{}))
        DestroyTree(child);
    // Owned windows are gathered first and destroyed after. Each destruction erases an entry from
    // TopLevelWindows, which would break a loop over that list.
    std::vector<HWND> owned;
    for (HWND top : TopLevelWindows())
        if (Win(top) && Win(top)->owner == handle) owned.push_back(top);
    for (HWND top : owned)
        DestroyTree(top);
    // WM_NCDESTROY comes only after the whole subtree is gone. MdiClientProc frees its state on
    // this message.
    if (Win(handle)) SendMessageW(handle, WM_NCDESTROY, 0, 0);
    FreeWindow(handle);
}

// Every window under this one paints again: they moved with it in their top-level window's backing, which
// keeps no picture of them there, and a window that clips its children hands them none of its own update.
void InvalidateDescendants(HWND window) {
    // Depth first: every descendant, at any depth, is invalidated in full.
    WindowObject* w = Win(window);
    if (!w) return;
    for (HWND child : w->children) {
        InvalidateRect(child, nullptr, TRUE);
        InvalidateDescendants(child);
    }
}

// Expects a live handle. Nothing is sent when the visibility already matches, so WM_SHOWWINDOW
// means a real change and its handler still sees the old bit. The handler may destroy the window,
// so w is fetched again.
void SendShow(HWND handle, bool show) {
    WindowObject* w = Win(handle);
    const bool visible = (w->style & WS_VISIBLE) != 0;
    if (visible == show) return;
    SendMessageW(handle, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!(w = Win(handle))) return;
    if (show)
        w->style |= WS_VISIBLE;
    else
        w->style &= ~WS_VISIBLE;
    // A top-level window's SDL window follows the new bit, and hiding hands activation on. A child
    // instead makes its parent repaint the area it covers.
    if (!IsChild(w)) {
        if (show) DescribeStateBeforeShowing(w);
        SyncSdlWindow(w);
        if (!show) PassActivationFrom(handle);
    } else if (Win(w->parent)) {
        RECT r = w->rect;
        InvalidateRect(w->parent, &r, TRUE);
    }
    // A window just shown paints all of its area again.
    if (show) InvalidateRect(handle, nullptr, TRUE);
}

} // namespace

// --- shared helpers of the layer ---

void AddSystemClass(const WCHAR* name, WNDPROC proc, int extraBytes) {
    // Marked as a system class so UnregisterClassW refuses it. Double clicks are on, and the extra
    // bytes are sized by the caller. Registering a name again replaces the earlier entry in the
    // map.
    auto cls = std::make_unique<ClassObject>();
    cls->name = Copy(name);
    cls->system = true;
    cls->wc.cbSize = sizeof(WNDCLASSEXW);
    cls->wc.style = CS_DBLCLKS;
    cls->wc.lpfnWndProc = proc;
    cls->wc.cbWndExtra = extraBytes;
    cls->atom = FreeClassAtom();
    Classes()[ClassKey(name)] = std::move(cls);
}

// The validity test used throughout the layer. It returns the pointer itself only while the object
// is in the live set, and null for null or freed handles.
WindowObject* Win(HWND window) {
    if (!window) return nullptr;
    std::lock_guard guard(registryLock);
    return LiveWindows().count(window) ? window : nullptr;
}

// Tests the WS_CHILD style bit of one window. Top-level and owned windows both answer false.
bool IsChild(const WindowObject* w) {
    return (w->style & WS_CHILD) != 0;
}

// Climbs parent links while the window is a child and its parent is live. It returns the first
// non-child, or the highest live ancestor if the chain breaks, and null for a dead handle.
HWND TopLevelOf(HWND window) {
    WindowObject* w = Win(window);
    while (w && IsChild(w) && Win(w->parent))
        w = Win(w->parent);
    return w;
}

// The border is chosen in the order thick frame, dialog frame, plain border, and a client edge
// adds 2. WS_CAPTION is WS_BORDER together with WS_DLGFRAME, so the caption counts only when both
// bits are set. For example, WS_CAPTION without a thick frame gives border 3 and top 3+19 = 22.
RECT FrameInsets(DWORD style, DWORD exStyle, bool menu) {
    int border = 0;
    if (style & WS_THICKFRAME)
        border = kThickFrame;
    else if (style & WS_DLGFRAME)
        border = kDialogFrame;
    else if (style & WS_BORDER)
        border = kBorder;
    if (exStyle & WS_EX_CLIENTEDGE) border += kEdge;
    int top = border;
    if ((style & WS_CAPTION) == WS_CAPTION) top += kCaption;
    if (menu) top += kMenuBar;
    return RECT{border, top, border, border};
}

POINT LeastTrackSize(const WindowObject* w) {
    const RECT in = FrameInsets(w->style, w->exStyle, w->menu && !IsChild(w));
    // A window the user sizes keeps its caption, its menu bar and a client area to play in.
    if (!IsChild(w) && (w->style & WS_THICKFRAME))
        return POINT{in.left + in.right + kLeastClientWidth, in.top + in.bottom + kLeastClientHeight};
    // A child, or a window without a thick frame, need only keep its frame and a client area of at
    // least 1 by 1.
    return POINT{in.left + in.right + 1, in.top + in.bottom + 1};
}

// Fills in defaults, then lets the window change them through WM_GETMINMAXINFO. The maximized size
// is the screen plus the insets, placed at minus the insets, so the frame falls off screen and the
// client fills it. On a 1920 by 1080 screen with insets 4, 42, 4, 4, that is 1928 by 1126 at (-4,
// -42).
MINMAXINFO MinMaxOf(HWND window) {
    MINMAXINFO info{};
    WindowObject* w = Win(window);
    if (!w) return info;
    const RECT in = FrameInsets(w->style, w->exStyle, w->menu && !IsChild(w));
    info.ptMaxSize = POINT{GetSystemMetrics(SM_CXSCREEN) + in.left + in.right,
                           GetSystemMetrics(SM_CYSCREEN) + in.top + in.bottom};
    info.ptMaxPosition = POINT{-in.left, -in.top};
    info.ptMinTrackSize = LeastTrackSize(w);
    info.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return info;
}

// MinMaxOf sends a message that may destroy the window, so liveness is checked after it. The upper
// bound is raised to the minimum when a handler sets a maximum below it, which keeps std::clamp's
// lo <= hi rule. With a minimum of 168 and a maximum of 100, every width comes out as 168.
std::optional<SIZE> AcceptedTrackSize(HWND window, LONG width, LONG height) {
    const MINMAXINFO limits = MinMaxOf(window);
    if (!Win(window)) return std::nullopt;
    return SIZE{std::clamp<LONG>(width, limits.ptMinTrackSize.x,
                                 std::max(limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x)),
                std::clamp<LONG>(height, limits.ptMinTrackSize.y,
                                 std::max(limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y))};
}

// Gives the window's client area in the coordinates of its top-level window's client area. Each
// step up adds the child's place in its parent's client plus its own insets, where children carry
// no menu. A WS_BORDER child at (10,20) of a top-level window has its client at (11,21). The
// top-level window's own position is never added.
RECT ClientInTopLevel(HWND window) {
    WindowObject* w = Win(window);
    if (!w) return RECT{};
    RECT client{0, 0, ClientWidth(w), ClientHeight(w)};
    while (IsChild(w) && Win(w->parent)) {
        const RECT in = FrameInsets(w->style, w->exStyle, false);
        OffsetRect(&client, w->rect.left + in.left, w->rect.top + in.top);
        w = Win(w->parent);
    }
    return client;
}

// --- classes ---

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    // Refuses names given as atoms, a missing procedure, and negative extra-byte counts.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpfnWndProc || !wc->lpszClassName ||
        reinterpret_cast<ULONG_PTR>(wc->lpszClassName) < 0x10000 || wc->cbWndExtra < 0 || wc->cbClsExtra < 0)
        return 0;
    // The system classes are registered first, so a user class cannot take one of their names: the
    // duplicate test below refuses it.
    RegisterSystemClasses();
    const std::u16string key = ClassKey(wc->lpszClassName);
    if (key.empty() || Classes().count(key)) return 0;
    auto cls = std::make_unique<ClassObject>();
    cls->name = Copy(wc->lpszClassName);
    cls->wc = *wc;
    // Repointed at the class's own copy of the name, so it stays valid after the caller's string
    // is gone. The unique_ptr move below keeps the ClassObject at the same address, so the pointer
    // survives.
    cls->wc.lpszClassName = cls->name.c_str();
    cls->wc.lpszMenuName = nullptr;
    cls->atom = FreeClassAtom();
    // No free atom is left, and the class is discarded.
    if (!cls->atom) return 0;
    const ATOM atom = cls->atom;
    Classes()[key] = std::move(cls);
    return atom;
}

// Accepts a name or an atom through FindClass. It erases by the key rebuilt from the stored name,
// so removing by atom works too.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    ClassObject* cls = FindClass(className);
    if (!cls || cls->system) return FALSE;
    std::lock_guard guard(registryLock);
    for (WindowObject* w : LiveWindows())
        if (w->cls == cls) return FALSE;
    Classes().erase(ClassKey(cls->name.c_str()));
    return TRUE;
}

// Copies at most capacity-1 characters and always terminates; the count returned leaves out the
// terminator. With capacity 4 and the class "mdiclient", the buffer gets "mdi" and the result is
// 3.
int GetClassNameW(HWND window, LPWSTR buffer, int capacity) {
    WindowObject* w = Win(window);
    if (!w || !buffer || capacity <= 0) return 0;
    const int n = std::min<int>(capacity - 1, static_cast<int>(w->cls->name.size()));
    std::copy_n(w->cls->name.begin(), n, buffer);
    buffer[n] = 0;
    return n;
}

ULONG_PTR GetClassLongPtrW(HWND window, int index) {
    WindowObject* w = Win(window);
    if (!w) return 0;
    // Only the extra-byte count is answered. Every other index gives 0.
    if (index == GCL_CBWNDEXTRA) return static_cast<ULONG_PTR>(w->cls->wc.cbWndExtra);
    return 0;
}

// --- windows ---

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    // The class must exist, and a child needs a live parent.
    ClassObject* cls = FindClass(className);
    if (!cls) return nullptr;
    if ((style & WS_CHILD) && !Win(parent)) return nullptr;
    auto* w = detail::NewHandleObject<WindowObject>();
    w->cls = cls;
    w->proc = cls->wc.lpfnWndProc;
    // Stored without WS_VISIBLE, so the SendShow at the end sees a change and sends WM_SHOWWINDOW.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->instance = instance;
    w->title = Copy(title);
    w->extra.assign(static_cast<std::size_t>(cls->wc.cbWndExtra), 0);
    w->queue = &ThreadQueue();
    // For a child, the menu argument is its control id. For a top-level window, the parent
    // argument becomes the owner, moved up to its top-level window, and the parent field holds
    // that owner too.
    if (style & WS_CHILD) {
        w->parent = parent;
        w->id = reinterpret_cast<LONG_PTR>(menu);
    } else {
        w->owner = Win(parent) ? TopLevelOf(parent) : nullptr;
        w->parent = w->owner;
        w->menu = menu;
    }
    // A default x also replaces y, and a default width also replaces height. A top-level window
    // left wholly to defaults sits at (100,100) and is 640 by 480.
    if (x == CW_USEDEFAULT) {
        x = IsChild(w) ? 0 : 100;
        y = IsChild(w) ? 0 : 100;
    }
    if (width == CW_USEDEFAULT) {
        width = 640;
        height = 480;
    }
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    {
        std::lock_guard guard(registryLock);
        // The window enters the live set before any message is sent, so Win works inside its own
        // WM_NCCREATE handler.
        LiveWindows().insert(w);
    }
    // A new window starts at the top of its z-order list.
    if (IsChild(w))
        Win(parent)->children.insert(Win(parent)->children.begin(), w);
    else
        TopLevelWindows().insert(TopLevelWindows().begin(), w);
    if (!IsChild(w)) CreateSdlWindow(w);
    if (cls->wc.style & CS_OWNDC) {
        w->ownDc = NewDc(DcKind::Window, w);
        w->ownDc->ownDc = true;
    }

    // The structure carries the requested style, WS_VISIBLE included, and the position and size
    // after default substitution but before negative sizes are floored.
    CREATESTRUCTW cs{param, instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                     title, className, exStyle};
    HWND handle = w;
    // A WM_NCCREATE handler returning 0, or one that destroys the window, ends creation. The same
    // goes for WM_CREATE returning -1. DestroyTree still sends WM_DESTROY and WM_NCDESTROY before
    // freeing.
    if (!SendMessageW(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) || !Win(handle)) {
        DestroyTree(handle);
        return nullptr;
    }
    if (SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || !Win(handle)) {
        DestroyTree(handle);
        return nullptr;
    }
    // The first WM_SIZE reports the client size, and each handler may destroy the window, hence
    // the checks after it. The final Win gives null if showing the window destroyed it.
    SendMessageW(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(ClientWidth(w), ClientHeight(w)));
    if (!Win(handle)) return nullptr;
    if (style & WS_VISIBLE) SendShow(handle, true);
    return Win(handle);
}

// Returns TRUE for a window already being destroyed, though DestroyTree then does nothing.
BOOL DestroyWindow(HWND window) {
    if (!Win(window)) return FALSE;
    DestroyTree(window);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    // Unlike Win, this answers FALSE from the moment destruction starts, before the object is
    // freed.
    return Win(window) && !window->destroying ? TRUE : FALSE;
}

// Returns whether the window was visible before the call.
BOOL ShowWindow(HWND window, int command) {
    WindowObject* w = Win(window);
    if (!w) return FALSE;
    const BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        SendShow(window, false);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        SendShow(window, true);
        // SendShow may destroy the window, so w is fetched again. The normal rectangle is saved
        // only when the window is not maximized, so minimizing a maximized window keeps its
        // pre-maximize rectangle for SW_RESTORE.
        if ((w = Win(window)) && !(w->style & WS_MINIMIZE)) {
            if (!(w->style & WS_MAXIMIZE)) w->normal = w->rect;
            w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
            w->showState = SIZE_MINIMIZED;
            SyncSdlWindow(w);
            SendMessageW(window, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        break;
    case SW_SHOWMAXIMIZED: {
        SendShow(window, true);
        if (!(w = Win(window)) || (w->style & WS_MAXIMIZE)) break;
        // An already-minimized window saved its rectangle when it minimized. One the manager holds
        // a place for keeps the place already recorded.
        if (!(w->style & WS_MINIMIZE) && !ManagerHoldsPlace(w)) w->normal = w->rect;
        w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        w->showState = SIZE_MAXIMIZED;
        // A maximized child fills its parent's client area with its frame pushed outside it: it
        // sits at minus the insets and is sized to the client plus the insets.
        if (IsChild(w) && Win(w->parent)) {
            RECT area;
            GetClientRect(w->parent, &area);
            const RECT in = FrameInsets(w->style, w->exStyle, false);
            SetWindowPos(window, nullptr, -in.left, -in.top, area.right + in.left + in.right,
                         area.bottom + in.top + in.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (Managed(w)) {
            // The window manager maximizes it, inside its work area and with its decorations: the place and
            // size it gives come back as the window's own.
            SyncSdlWindow(w);
        } else {
            // An unmanaged top-level window takes the MinMaxOf placement, which the window may
            // have changed through WM_GETMINMAXINFO.
            const MINMAXINFO info = MinMaxOf(window);
            SetWindowPos(window, nullptr, info.ptMaxPosition.x, info.ptMaxPosition.y, info.ptMaxSize.x,
                         info.ptMaxSize.y, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        break;
    }
    case SW_RESTORE:
        SendShow(window, true);
        // Nothing happens unless the window was minimized or maximized. The client rectangle is
        // measured before the move, so the comparison is with the minimized or maximized client.
        if ((w = Win(window)) && (w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            w->showState = SIZE_RESTORED;
            const RECT n = w->normal;
            const RECT before = ClientInTopLevel(window);
            SetWindowPos(window, nullptr, n.left, n.top, n.right - n.left, n.bottom - n.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            // A restore that keeps the client size still tells the window it is restored.
            const RECT after = ClientInTopLevel(window);
            if ((w = Win(window)) && after.right - after.left == before.right - before.left &&
                after.bottom - after.top == before.bottom - before.top)
                SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(ClientWidth(w), ClientHeight(w)));
        }
        break;
    // Every other command only shows the window and leaves its minimized or maximized state as it
    // is.
    default:
        SendShow(window, true);
        break;
    }
    return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
    // A window is visible only if it and every parent up to its top-level window have WS_VISIBLE.
    // Owners are not looked at.
    for (WindowObject* w = Win(window); w; w = IsChild(w) ? Win(w->parent) : nullptr)
        if (!(w->style & WS_VISIBLE)) return FALSE;
    return Win(window) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
    return Win(window) && (window->style & WS_MINIMIZE) ? TRUE : FALSE;
}
BOOL IsZoomed(HWND window) {
    return Win(window) && (window->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    WindowObject* w = Win(window);
    if (!w) return FALSE;
    // Returns the previous disabled state. The enabled flag and WS_DISABLED are kept in step here,
    // and IsWindowEnabled reads the flag.
    const BOOL wasDisabled = w->enabled ? FALSE : TRUE;
    w->enabled = enable != FALSE;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
    return Win(window) && window->enabled ? TRUE : FALSE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    // A repaint argument of FALSE becomes SWP_NOREDRAW.
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// Added to the flags that WM_WINDOWPOSCHANGED receives, telling the handler the client kept its
// size or the window kept its place.
constexpr UINT kNoClientSize = 0x0800;
constexpr UINT kNoClientMove = 0x1000;

// The request is completed with the current place or size where the flags say so.
// WM_WINDOWPOSCHANGING may then rewrite any field, flags included, before the result is applied
// and reported in WM_WINDOWPOSCHANGED.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    WindowObject* w = Win(window);
    if (!w) return FALSE;
    WINDOWPOS pos{window, insertAfter, x, y, width, height, flags};
    if (flags & SWP_NOMOVE) {
        pos.x = w->rect.left;
        pos.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        pos.cx = w->rect.right - w->rect.left;
        pos.cy = w->rect.bottom - w->rect.top;
    }
    SendMessageW(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!(w = Win(window))) return FALSE;
    const RECT old = w->rect;
    const RECT oldClient = ClientInTopLevel(window);
    // Negative sizes become zero.
    w->rect = RECT{pos.x, pos.y, pos.x + std::max(0, pos.cx), pos.y + std::max(0, pos.cy)};
    if (!(pos.flags & SWP_NOZORDER)) {
        auto& list = IsChild(w) && Win(w->parent) ? Win(w->parent)->children : TopLevelWindows();
        list.erase(std::remove(list.begin(), list.end(), window), list.end());
        // Only HWND_BOTTOM sends the window to the back. Any other insertAfter value brings it to
        // the top of its list.
        if (pos.hwndInsertAfter == HWND_BOTTOM)
            list.push_back(window);
        else
            list.insert(list.begin(), window);
    }
    const RECT client = ClientInTopLevel(window);
    const bool sized = (client.right - client.left) != (oldClient.right - oldClient.left) ||
                       (client.bottom - client.top) != (oldClient.bottom - oldClient.top);
    const bool moved = old.left != w->rect.left || old.top != w->rect.top;
    // For a top-level window, ClientInTopLevel always starts at (0,0), so carried can only be true
    // for a child, either when it moves or when its insets change.
    const bool carried = client.left != oldClient.left || client.top != oldClient.top;
    if (!sized) pos.flags |= kNoClientSize;
    if (!moved) pos.flags |= kNoClientMove;
    if (!IsChild(w)) SyncSdlWindow(w);
    if (pos.flags & SWP_SHOWWINDOW) SendShow(window, true);
    if (pos.flags & SWP_HIDEWINDOW) SendShow(window, false);
    // Showing or hiding may destroy the window, so liveness is checked again.
    if (!(w = Win(window))) return FALSE;
    // A top-level window moved keeps its picture: its backing is its client area wherever it stands. A child
    // moved shows elsewhere in its parent's.
    if (!(pos.flags & SWP_NOREDRAW) && (sized || (moved && IsChild(w)))) {
        InvalidateRect(window, nullptr, TRUE);
        // Descendants repaint only when the client area moved within the top-level window.
        if (carried) InvalidateDescendants(window);
        // A visible child moved or resized makes its parent repaint both the old and the new area.
        if (IsChild(w) && Win(w->parent) && (w->style & WS_VISIBLE)) {
            RECT both;
            UnionRect(&both, &old, &w->rect);
            InvalidateRect(w->parent, &both, TRUE);
        }
    }
    SendMessageW(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    WindowObject* w = Win(window);
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, ClientWidth(w), ClientHeight(w)};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    WindowObject* w = Win(window);
    if (!w || !rect) return FALSE;
    *rect = w->rect;
    if (IsChild(w) && Win(w->parent)) {
        POINT origin{0, 0};
        ClientToScreen(w->parent, &origin);
        OffsetRect(rect, origin.x, origin.y);
    }
    return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    // For a 640 by 480 client with insets 4, 42, 4, 4, the rectangle (0,0,640,480) grows to
    // (-4,-42,644,484).
    const RECT in = FrameInsets(style, exStyle, menu != FALSE);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
    WindowObject* w = Win(window);
    if (!w || !point) return FALSE;
    // The screen point is the client's offset in the top-level client, plus the top-level window's
    // position, plus its insets. TopLevelOf of a live window is live, so top is never null here.
    const RECT client = ClientInTopLevel(window);
    WindowObject* top = Win(TopLevelOf(window));
    const RECT in = FrameInsets(top->style, top->exStyle, top->menu != nullptr);
    point->x += client.left + top->rect.left + in.left;
    point->y += client.top + top->rect.top + in.top;
    return TRUE;
}

// Subtracts the screen position of the client origin, found by mapping (0,0).
BOOL ScreenToClient(HWND window, POINT* point) {
    POINT origin{0, 0};
    if (!point || !ClientToScreen(window, &origin)) return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    POINT shift{0, 0}, back{0, 0};
    // A null window stands for the screen and adds no shift.
    if ((from && !ClientToScreen(from, &shift)) || (to && !ClientToScreen(to, &back))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    shift.x -= back.x;
    shift.y -= back.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += shift.x;
        points[i].y += shift.y;
    }
    // Packs the x shift in the low word and the y shift in the high word, each cut to 16 bits. A
    // shift of (-5,10) gives 0x000AFFFB.
    return static_cast<int>(static_cast<WORD>(shift.x) | static_cast<DWORD>(static_cast<WORD>(shift.y))
                                                             << 16);
}

BOOL TranslateMDISysAccel(HWND client, MSG* msg) {
    constexpr WPARAM F4 = 0x73, F6 = 0x75;
    // Only key-down messages with Control held are taken. The high bit of GetKeyState means the
    // key is down.
    if (!msg || !Win(client) || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    if (!(GetKeyState(VK_CONTROL) & 0x8000) || (msg->wParam != F4 && msg->wParam != F6)) return FALSE;
    const auto active = reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, 0));
    if (!active) return FALSE;
    // Control+F4 posts a close to the active child. Control+F6 moves to the next child, and with
    // Shift also held it moves to the previous one.
    if (msg->wParam == F4)
        PostMessageW(active, WM_SYSCOMMAND, SC_CLOSE, 0);
    else
        SendMessageW(client, WM_MDINEXT, reinterpret_cast<WPARAM>(active),
                     (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0);
    return TRUE;
}

HWND GetParent(HWND window) {
    WindowObject* w = Win(window);
    if (!w) return nullptr;
    // A child gives its parent and a top-level window gives its owner, which may be null.
    return IsChild(w) ? w->parent : w->owner;
}

HWND GetAncestor(HWND window, UINT flags) {
    WindowObject* w = Win(window);
    if (!w) return nullptr;
    // GA_PARENT gives null for a top-level window. Every other flag gives the top-level window,
    // without following owners.
    if (flags == GA_PARENT) return IsChild(w) ? w->parent : nullptr;
    return TopLevelOf(window);
}

HWND GetWindow(HWND window, UINT relation) {
    WindowObject* w = Win(window);
    if (!w) return nullptr;
    if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (relation == GW_OWNER) return IsChild(w) ? nullptr : w->owner;
    const auto& list = IsChild(w) && Win(w->parent) ? Win(w->parent)->children : TopLevelWindows();
    auto it = std::find(list.begin(), list.end(), window);
    if (it == list.end()) return nullptr;
    // The front of each list is the top, so GW_HWNDNEXT is the window just below. Relations not
    // handled here give null.
    if (relation == GW_HWNDNEXT) return (it + 1 == list.end()) ? nullptr : *(it + 1);
    if (relation == GW_HWNDPREV) return it == list.begin() ? nullptr : *(it - 1);
    return nullptr;
}

HWND GetTopWindow(HWND window) {
    // A null handle asks for the topmost top-level window.
    if (!window) return TopLevelWindows().empty() ? nullptr : TopLevelWindows().front();
    return GetWindow(window, GW_CHILD);
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    WindowObject* w = Win(window);
    if (!w) return 0;
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(GetParent(window));
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA:
        return w->userData;
    default:
        break;
    }
    // Indices not handled by the switch read the extra bytes. The whole LONG_PTR must fit, so with
    // 8 extra bytes and an 8-byte LONG_PTR only index 0 works. memcpy keeps unaligned offsets
    // readable.
    if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) return 0;
    LONG_PTR value;
    std::memcpy(&value, w->extra.data() + index, sizeof value);
    return value;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    WindowObject* w = Win(window);
    if (!w) return 0;
    // Read first so the previous value can be returned.
    const LONG_PTR old = GetWindowLongPtrW(window, index);
    switch (index) {
    case GWLP_WNDPROC:
        // A null procedure is ignored, but the current one is still returned.
        if (value) w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_HINSTANCE:
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWLP_ID:
        w->id = value;
        return old;
    case GWL_STYLE:
        // The visible bit follows ShowWindow; other bits take effect at once, the frame included.
        w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
        // The maximize and minimize bits are the window's state: the sizes it reports from now on follow
        // them, as when a full-screen switch gives a window its windowed style back.
        w->showState = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                       : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                  : SIZE_RESTORED;
        if (!IsChild(w)) SyncSdlWindow(w);
        return old;
    case GWL_EXSTYLE:
        w->exStyle = static_cast<DWORD>(value);
        return old;
    case GWLP_USERDATA:
        w->userData = value;
        return old;
    default:
        break;
    }
    // An index below zero, or one that runs past the extra bytes, changes nothing and returns 0.
    if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) return 0;
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
}

BOOL SetMenu(HWND window, HMENU menu) {
    WindowObject* w = Win(window);
    // A null menu is allowed and removes the bar. Children and handles that are not menus are
    // refused.
    if (!w || IsChild(w) || (menu && !IsMenu(menu))) return FALSE;
    const RECT before = ClientInTopLevel(window);
    w->menu = menu;
    MenuBarChanged(window);
    SyncSdlWindow(w);
    const RECT after = ClientInTopLevel(window);
    // WM_SIZE is sent, carrying the current show state, only when the bar changed the client size.
    if (after.right - after.left != before.right - before.left ||
        after.bottom - after.top != before.bottom - before.top) {
        InvalidateRect(window, nullptr, TRUE);
        SendMessageW(window, WM_SIZE, static_cast<WPARAM>(w->showState),
                     MAKELPARAM(after.right - after.left, after.bottom - after.top));
    }
    return TRUE;
}

HMENU GetMenu(HWND window) {
    WindowObject* w = Win(window);
    return w && !IsChild(w) ? w->menu : nullptr;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    WindowObject* w = Win(window);
    if (!w) return FALSE;
    // A top-level window shows its title through its SDL window, while a child repaints.
    w->title = Copy(text);
    if (!IsChild(w))
        SyncSdlWindow(w);
    else
        InvalidateRect(window, nullptr, TRUE); // a control shows its text
    return TRUE;
}

int GetWindowTextLengthW(HWND window) {
    WindowObject* w = Win(window);
    // The length is capped at INT32_MAX so the cast to int cannot overflow.
    return w ? static_cast<int>(std::min<std::size_t>(w->title.size(), INT32_MAX)) : 0;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity) {
    WindowObject* w = Win(window);
    if (!w || !buffer || capacity <= 0) return 0;
    // Truncated to capacity-1 characters and always terminated.
    const int n = std::min<int>(capacity - 1, static_cast<int>(w->title.size()));
    std::copy_n(w->title.begin(), n, buffer);
    buffer[n] = 0;
    return n;
}

// --- properties ---

namespace {

ATOM PropertyAtom(LPCWSTR name) {
    const auto value = reinterpret_cast<ULONG_PTR>(name);
    // Integer atoms are used as they are. A named string is only looked up, never added, so an
    // unknown name gives atom 0, which FindProperty never matches.
    if (value < 0x10000) return static_cast<ATOM>(value);
    return GlobalFindAtomW(name);
}

auto FindProperty(WindowObject* w, ATOM atom) {
    // Atom 0 matches no property.
    return std::find_if(w->properties.begin(), w->properties.end(),
                        [&](const WindowObject::Property& p) { return atom && p.atom == atom; });
}

// Releases the atom reference that SetPropW added for each named property. Integer atoms were
// never added, so they are not deleted.
void ForgetProperties(WindowObject* w) {
    for (const WindowObject::Property& p : w->properties)
        if (p.ownsAtom) GlobalDeleteAtom(p.atom);
    w->properties.clear();
}

} // namespace

BOOL SetPropW(HWND window, LPCWSTR name, HANDLE value) {
    WindowObject* w = Win(window);
    if (!w || !name) return FALSE;
    // An existing property only has its value replaced, so its atom reference is added once.
    if (auto it = FindProperty(w, PropertyAtom(name)); it != w->properties.end()) {
        it->value = value;
        return TRUE;
    }
    const bool named = reinterpret_cast<ULONG_PTR>(name) >= 0x10000;
    // A named property adds an atom reference of its own and is marked as owning it, so removal
    // releases it. An integer atom is kept as given.
    const ATOM atom = named ? GlobalAddAtomW(name) : PropertyAtom(name);
    if (!atom) return FALSE;
    w->properties.push_back({atom, named, value});
    return TRUE;
}

HANDLE GetPropW(HWND window, LPCWSTR name) {
    WindowObject* w = Win(window);
    if (!w || !name) return nullptr;
    auto it = FindProperty(w, PropertyAtom(name));
    return it == w->properties.end() ? nullptr : it->value;
}

HANDLE RemovePropW(HWND window, LPCWSTR name) {
    WindowObject* w = Win(window);
    if (!w || !name) return nullptr;
    auto it = FindProperty(w, PropertyAtom(name));
    if (it == w->properties.end()) return nullptr;
    // Copied before the erase so the value and atom survive it.
    const WindowObject::Property p = *it;
    w->properties.erase(it);
    if (p.ownsAtom) GlobalDeleteAtom(p.atom);
    return p.value;
}

// --- the MDI client: children without MDI chrome inside the frame's client area ---

namespace {

// Tells the children that lose and gain the activation: without MDI chrome, activation is what MDI keeps.
void ActivateMdiChild(MdiClientState* state, HWND child) {
    // A freed active child counts as none. Both children get WM_MDIACTIVATE with the deactivated
    // window in wParam and the activated one in lParam. The new child is checked again because the
    // old one's handler may have destroyed it.
    HWND old = Win(state->active);
    if (old == child) return;
    state->active = child;
    if (old)
        SendMessageW(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    if (Win(child))
        SendMessageW(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
}

// The children an arrangement places: the visible ones, bottom of the z-order first, iconic or not.
std::vector<HWND> ArrangedChildren(HWND client, bool iconic) {
    std::vector<HWND> out;
    // The children list keeps the top at its front, so walking it backwards lists the bottom
    // first.
    for (auto it = client->children.rbegin(); it != client->children.rend(); ++it)
        if (((*it)->style & WS_VISIBLE) && ((IsIconic(*it) != FALSE) == iconic)) out.push_back(*it);
    return out;
}

void Place(HWND child, int x, int y, int width, int height) {
    // A maximized child is restored first so its style stops saying maximized. Sizes below 1
    // become 1.
    if (IsZoomed(child)) ShowWindow(child, SW_RESTORE);
    SetWindowPos(child, nullptr, x, y, std::max(1, width), std::max(1, height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Each child one caption lower and to the right of the one below it, the top one at the end.
void Cascade(HWND client) {
    const std::vector<HWND> children = ArrangedChildren(client, false);
    RECT area;
    GetClientRect(client, &area);
    // If step were 23 in an 800 by 600 area with four children, width = max(400, 731) = 731 and
    // height = max(300, 531) = 531. Places would be min(69,69)/23+1 = 4, so the offsets run 0, 23,
    // 46, 69, with the top child at 69.
    const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    const int n = static_cast<int>(children.size());
    const int width = std::max<int>(area.right / 2, area.right - (n - 1) * step);
    const int height = std::max<int>(area.bottom / 2, area.bottom - (n - 1) * step);
    // Past the room left, the cascade starts again from the corner.
    const int places =
        std::max(1, std::min(area.right - width, area.bottom - height) / std::max(1, step) + 1);
    for (int i = 0; i < n; ++i)
        Place(children[static_cast<std::size_t>(i)], (i % places) * step, (i % places) * step, width, height);
}

// Strips over the whole client area: one above another (horizontal) or side by side.
void Tile(HWND client, bool horizontal) {
    const std::vector<HWND> children = ArrangedChildren(client, false);
    RECT area;
    GetClientRect(client, &area);
    const int n = static_cast<int>(children.size());
    for (int i = 0; i < n; ++i) {
        const HWND child = children[static_cast<std::size_t>(n - 1 - i)]; // the top child first
        if (horizontal) {
            // Integer division makes the strips meet exactly: three strips over a height of 600
            // run 0 to 200, 200 to 400 and 400 to 600.
            const int top = area.bottom * i / n, bottom = area.bottom * (i + 1) / n;
            Place(child, 0, top, area.right, bottom - top);
        } else {
            const int left = area.right * i / n, right = area.right * (i + 1) / n;
            Place(child, left, 0, right - left, area.bottom);
        }
    }
}

// Minimized children in a row along the bottom of the client area.
void ArrangeIcons(HWND client) {
    constexpr int kIconWidth = 160;
    RECT area;
    GetClientRect(client, &area);
    const int height = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    int x = 0, y = area.bottom - height;
    for (HWND child : ArrangedChildren(client, true)) {
        // Icons fill rows from the bottom left and move up a row when the next one would pass the
        // right edge. The first icon of a row is placed even if it is wider than the area.
        if (x > 0 && x + kIconWidth > area.right) {
            x = 0;
            y -= height;
        }
        SetWindowPos(child, nullptr, x, y, kIconWidth, height, SWP_NOZORDER | SWP_NOACTIVATE);
        x += kIconWidth;
    }
}

LRESULT MdiClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read before the switch. It is null until WM_CREATE stores it.
    auto state = reinterpret_cast<MdiClientState*>(GetWindowLongPtrW(window, 0));
    switch (message) {
    case WM_CREATE:
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(new MdiClientState));
        return 0;
    case WM_NCDESTROY:
        delete state;
        // Cleared so a later read of slot 0 gets null instead of freed memory.
        SetWindowLongPtrW(window, 0, 0);
        return 0;
    case WM_MDICREATE: {
        const auto* mdi = reinterpret_cast<const MDICREATESTRUCTW*>(lParam);
        if (!mdi || !state) return 0;
        RECT client;
        GetClientRect(window, &client);
        const bool defPos = mdi->x == CW_USEDEFAULT;
        const bool defSize = mdi->cx == CW_USEDEFAULT;
        // The child loses its caption, thick frame and popup bits and is forced to be a visible
        // child. A default position is (0,0), and a default size fills the client. The structure
        // itself goes along as the creation parameter.
        const DWORD style = (mdi->style & ~(WS_CAPTION | WS_THICKFRAME | WS_POPUP)) | WS_CHILD | WS_VISIBLE;
        HWND child = CreateWindowExW(
            0, mdi->szClass, mdi->szTitle, style, defPos ? 0 : mdi->x, defPos ? 0 : mdi->y,
            defSize ? client.right : mdi->cx, defSize ? client.bottom : mdi->cy, window, nullptr,
            reinterpret_cast<HINSTANCE>(mdi->hOwner), const_cast<MDICREATESTRUCTW*>(mdi));
        if (child && Win(window)) ActivateMdiChild(state, child);
        // Returns the new child, or null if creation failed or the child was destroyed during it.
        return reinterpret_cast<LRESULT>(Win(child));
    }
    case WM_MDIDESTROY: {
        HWND child = reinterpret_cast<HWND>(wParam);
        // The active field is cleared first so ActivateMdiChild sends nothing to the dying child.
        // Afterwards the first remaining child in the list, the top of the z-order, becomes
        // active.
        if (state && state->active == child) state->active = nullptr;
        DestroyWindow(child);
        if (state && Win(window) && !state->active) {
            for (HWND other : Win(window)->children) {
                if (other != child) {
                    ActivateMdiChild(state, other);
                    break;
                }
            }
        }
        return 0;
    }
    case WM_MDIACTIVATE:
        // Only the client's own live children can be activated.
        if (state && Win(reinterpret_cast<HWND>(wParam)) &&
            GetParent(reinterpret_cast<HWND>(wParam)) == window)
            ActivateMdiChild(state, reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_MDIGETACTIVE: {
        HWND active = state ? Win(state->active) : nullptr;
        // lParam, when given, points to a BOOL that receives whether the active child is
        // maximized.
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = active && IsZoomed(active) ? TRUE : FALSE;
        return reinterpret_cast<LRESULT>(active);
    }
    case WM_MDINEXT: {
        // Next: the child behind the given one comes up and the given one goes to the bottom; previous: the
        // bottom child comes up.
        HWND from = wParam ? reinterpret_cast<HWND>(wParam) : (state ? Win(state->active) : nullptr);
        auto& list = window->children;
        auto at = std::find(list.begin(), list.end(), from);
        // Needs at least two children and a starting child among them.
        if (!state || list.size() < 2 || at == list.end()) return 0;
        // With children A, B, C from top down and "next" from A, A goes to the bottom, giving B,
        // C, A, and B becomes active. "Previous" leaves A where it is and brings C up, giving C,
        // A, B.
        HWND to = lParam ? list.back() : (at + 1 == list.end() ? list.front() : *(at + 1));
        if (!lParam) SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetWindowPos(to, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ActivateMdiChild(state, to);
        return 0;
    }
    case WM_MDIMAXIMIZE:
        // Only the client's own live children are maximized.
        if (Win(reinterpret_cast<HWND>(wParam)) && GetParent(reinterpret_cast<HWND>(wParam)) == window)
            ShowWindow(reinterpret_cast<HWND>(wParam), SW_MAXIMIZE);
        return 0;
    case WM_MDICASCADE:
        Cascade(window);
        return TRUE;
    case WM_MDITILE:
        Tile(window, (wParam & MDITILE_HORIZONTAL) != 0);
        return TRUE;
    case WM_MDIICONARRANGE:
        ArrangeIcons(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

LRESULT DefFrameProcW(HWND window, HWND mdiClient, UINT message, WPARAM wParam, LPARAM lParam) {
    // On WM_SIZE the MDI client is resized to fill the frame's client area, and DefWindowProcW is
    // not called for that message.
    if (message == WM_SIZE && Win(mdiClient)) {
        RECT client;
        GetClientRect(window, &client);
        MoveWindow(mdiClient, 0, 0, client.right, client.bottom, TRUE);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT DefMDIChildProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// --- rectangles ---

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(RECT* rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL IsRectEmpty(const RECT* rect) {
    // A null rectangle counts as empty, as does zero or negative width or height.
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top ? TRUE : FALSE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom
               ? TRUE
               : FALSE;
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    // (0,0,10,10) with (5,5,20,20) gives (5,5,10,10). (0,0,10,10) with (10,0,20,10) has zero
    // width, so the output is zeroed and FALSE is returned.
    if (IsRectEmpty(&r)) {
        SetRectEmpty(out);
        return FALSE;
    }
    *out = r;
    return TRUE;
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return FALSE;
    // Empty inputs are ignored, not stretched to: (0,0,0,0) with (5,5,10,10) gives (5,5,10,10),
    // not (0,0,10,10).
    if (IsRectEmpty(a)) {
        *out = IsRectEmpty(b) ? RECT{} : *b;
    } else if (IsRectEmpty(b)) {
        *out = *a;
    } else {
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    return IsRectEmpty(out) ? FALSE : TRUE;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL InflateRect(RECT* rect, int dx, int dy) {
    if (!rect) return FALSE;
    // A negative amount shrinks the rectangle.
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL PtInRect(const RECT* rect, POINT point) {
    // The left and top edges are inside; the right and bottom edges are not, so (10,5) is outside
    // (0,0,10,10).
    return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
                   point.y < rect->bottom
               ? TRUE
               : FALSE;
}

} // namespace win32
