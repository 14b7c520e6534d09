// The layer's window records, class table and per-thread message queues.
#pragma once

#include "gdi_internal.h"
#include "win32/user.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Surface;
struct SDL_SysWMmsg;
struct _XDisplay;

namespace win32 {

struct ClassObject {
    std::u16string name;
    ATOM atom = 0; // the class's own from registration to unregistration
    WNDCLASSEXW wc{};
    bool system = false;
};

struct MessageQueue;

struct WindowObject {
    ClassObject* cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::vector<HWND> children; // front = top of the z-order
    RECT rect{}; // in the parent's client coordinates; screen coordinates for top-level windows
    LONG_PTR id = 0;
    HMENU menu = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;
    std::u16string title;
    struct Property {
        ATOM atom;
        bool ownsAtom; // named by a string: the property added the atom and deletes it again
        HANDLE value;
    };
    std::vector<Property> properties;
    bool destroying = false;
    // Mouse input passes through it to the window below (statics and group boxes).
    bool mouseTransparent = false;
    bool enabled = true;
    // A modal dialog's window, which has its owner disabled while it shows: the window manager is told so.
    bool modal = false;
    int showState = SIZE_RESTORED;
    RECT normal{}; // the restored rectangle while maximized (or in a state of the manager's own)
    bool hasUpdate = false;
    bool updateErase = false;
    RECT update{}; // client coordinates
    MessageQueue* queue = nullptr;
    DeviceContextObject* ownDc = nullptr;
    // Top-level windows only: the SDL window and the backing bitmap of the client area.
    SDL_Window* sdl = nullptr;
    BitmapObject* backing = nullptr;
    bool dirty = false;
    // At this tick (0: none) the window is presented whole once more: the window system changed it lately,
    // and each further change puts it off.
    std::uint32_t wholeWhenSettled = 0;
    // The size X last gave the window itself, told in a ConfigureNotify of its own (not one a window manager
    // sent), or the size it was made at: a move keeps what was shown, a change of size does not.
    SIZE xConfigured{};
    // Raised at every drawing into the backing, so that what was shown there can be known to be still there.
    std::uint64_t drawings = 0;
    // The areas of the backing drawing changed since the last present, while not the whole of it (`dirty`).
    std::vector<RECT> drawn;
    // The SDL surface last presented to, with its pixels and size: a surface SDL made again (the window's
    // size changed) holds nothing yet, and is presented whole.
    SDL_Surface* shownSurface = nullptr;
    void* shownPixels = nullptr;
    // Kept between presents, so that a present allocates nothing: the backing bitmap as an SDL surface over
    // its pixels, and in full screen the layout at the window's own size that is scaled onto the screen.
    SDL_Surface* backingView = nullptr;
    SDL_Surface* layout = nullptr;
    SIZE shownSize{};
    bool presented = false;
    bool fullScreen = false; // shown in SDL's desktop full screen
    // Full screen without a window manager to give it: the window covers the display itself, without the
    // border it had (which it gets back when it leaves).
    bool coversDisplay = false;
    bool borderedBeforeCover = false;
    // With a window manager: the state it was last asked for or was seen to give (it owns the maximized
    // window's place and size), and the least size it was told the window takes.
    enum class WmShow { Normal, Maximized, Minimized };
    WmShow wmShown = WmShow::Normal;
    bool wmAsking = false;       // the state its style says is to be asked for
    std::uint32_t wmAskedAt = 0; // when a state was last asked for, on SDL's clock (0: never)
    SIZE wmLeast{};
    // The decorations the manager gives the window shown normal (left, top, right, bottom), once known.
    RECT frame{};
    bool frameAsked = false;
    bool frameKnown = false;
    // The manager's full-screen state: for the program's own full screen, whether the manager was seen to
    // give it (so that its end is the manager's doing) and, once left, whether the manager still has it on;
    // for a window the manager made full screen itself, whether it holds it so (its normal place kept in
    // `normal` meanwhile).
    bool fullScreenGiven = false;
    bool fullScreenLeaving = false;
    bool wmFullScreen = false;
    // Maximized by the manager along one side only (on its own, or on its way to a maximize it gives in
    // steps): its normal place kept in `normal` meanwhile too.
    bool wmHalfMaximized = false;
    // Where the SDL window was last put or seen by the manager, and its size, while known.
    POINT wmOrigin{};
    SIZE wmSize{};
    bool wmPlaceKnown = false;
    // The manager moved or sized the window since the place was last taken.
    bool wmPlaceReported = false;
    // The place and size the program has for the SDL window, asked of the manager when the program next
    // reads its messages (so that a change made in steps is asked for whole), and the X request that asked
    // last: until the manager has answered it, what it says of the window is older than the program's.
    POINT wmWantedOrigin{};
    SIZE wmWantedSize{};
    bool wmPlaceWanted = false;
    unsigned long wmAskedSerial = 0;
    bool wmAnswered = true;
    // Shown, or asked for a place, and not yet seen where the manager put it; asked for it once more.
    bool wmRecheck = false;
    bool wmRechecking = false;
    // The manager's frame around the window while it does not hold the window (drawn elsewhere meanwhile):
    // its changes are heard, so that the window's place is taken once the frame holds it again.
    unsigned long wmFrameWatched = 0;
    // The manager was seen to show the window normal (so that it keeps a normal place of its own for it).
    bool wmNormalSeen = false;
    // WM_SETICON's small and big icons; not owned.
    HICON icons[2] = {};
};

struct Timer {
    HWND window;
    UINT_PTR id;
    UINT period;
    TIMERPROC proc;
    DWORD due;
};

struct MessageQueue {
    std::mutex lock;
    std::deque<MSG> posted;
    bool quit = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    DWORD lastMessageTime = 0;
};

MessageQueue& ThreadQueue();
WindowObject* Win(HWND window); // null when the handle is not a live window
bool IsChild(const WindowObject* w);
HWND TopLevelOf(HWND window);
// Client rectangle of a window in its top-level window's backing coordinates.
RECT ClientInTopLevel(HWND window);
// Insets of the non-client area that a style gives: left, top, right, bottom.
RECT FrameInsets(DWORD style, DWORD exStyle, bool menu);
// The sizes a window accepts, as its procedure answers WM_GETMINMAXINFO.
MINMAXINFO MinMaxOf(HWND window);
// An outer size brought within the sizes the window accepts (its procedure may destroy it while it answers:
// then nothing).
std::optional<SIZE> AcceptedTrackSize(HWND window, LONG width, LONG height);
DWORD LayerTime();
// Starts SDL's video part once; a process that has no display ends there (detail::EndRunWithoutDisplay).
void EnsureVideo();
// Makes the atom of the decorations' hints (_MOTIF_WM_HINTS) on an X server that has none yet (no window
// manager has run there): SDL describes a window's decorations by it where it exists, and else marks every
// window it makes transient for the root window, which a manager started later takes for a dialog of a
// group. Nothing off X.
void NameDecorationHints();
// Has a lost X display connection end the run with its temporary folders removed (after video starts).
void WatchDisplayConnection();
// SDL's X connection, found through any top-level window of the layer; none without one or off X.
_XDisplay* LayerDisplay();
// A window's SDL window as X knows it: its connection and X window; none off X or before SDL made it.
struct XWindow {
    _XDisplay* display = nullptr;
    unsigned long window = 0;
};
XWindow XWindowOf(WindowObject* w);
// A property of 32-bit items of that type on the window, at most that many; none off X or when it is not
// there so.
std::vector<unsigned long> WindowProperty(const XWindow& x, const char* name, unsigned long type, long most);
// The window's states as the window manager keeps them (_NET_WM_STATE's atoms); none off X.
std::vector<unsigned long> WindowManagerStates(const XWindow& x);
// Waits at most that long for input from the window system; whether an SDL event is waiting.
bool WaitForSdlInput(int milliseconds);
// Once SDL's X driver runs: X errors are reported on stderr and the run goes on (x_errors.cpp).
void IgnoreXErrors();
// After SDL has set a window's title: its old-style X title (WM_NAME) written again in a form X reads
// (x_title.cpp); nothing off X.
void WriteOldStyleXTitle(SDL_Window* sdl, const std::string& utf8);
// The desktop's size, and the screen's: the set display mode's while one is set, else the desktop's.
SIZE DesktopSize();
SIZE ScreenSize();
bool DisplayModeSet();
// Whether a top-level window is shown in desktop full screen: a pop-up covering the set mode's screen.
bool CoversSetScreen(const WindowObject* w);
// A point of an SDL window (full-screen scaling undone) in the window's own layout: menu bar rows first.
POINT FromSdlWindow(WindowObject* w, int x, int y);
// A point of the window's own layout where it shows on its SDL window (scaled there in full screen).
POINT ToSdlWindow(WindowObject* w, int x, int y);
// Copies a bitmap onto an SDL surface at a point of it, and reads a surface's colour at a point (CLR_INVALID
// outside it).
void BlitBitmap(const BitmapObject& bitmap, SDL_Surface* target, POINT at);
COLORREF SurfaceColour(SDL_Surface* surface, int x, int y);
bool UsingFakeClock();
void PumpSdlEvents();
void PresentDirtyWindows();
// The window system changed the window (its size, full screen, what shows of it): it is presented whole now,
// and once more when the changes have stopped for a while.
void PresentWholeAfterChange(WindowObject* w);
void ResizeBacking(WindowObject* w);
// Where a top-level window's SDL window has its top-left corner on the screen as the program has the window:
// the menu bar's, above the client area.
POINT SdlOrigin(WindowObject* w);
void CreateSdlWindow(WindowObject* w);
void DestroySdlWindow(WindowObject* w);
void SyncSdlWindow(WindowObject* w);
// A window in desktop full screen that the window system left smaller than the display covers the display
// itself.
void CoverDisplayWhenNotFull(WindowObject* w);
// With a window manager (window_manager.cpp): whether it frames this top-level window.
bool Managed(const WindowObject* w);
// Whether the manager holds the window's place in a state of its own (its full screen, a maximize along one
// side): the window's normal place is kept for its end.
bool ManagerHoldsPlace(const WindowObject* w);
// Whether the manager keeps the window minimized now, as its own records say.
bool ManagerKeepsMinimized(WindowObject* w);
// Whether the manager has taken the window (mapped by the program and not let go since), as it says.
bool ManagerHasWindow(WindowObject* w);
// Puts a managed window's SDL window at a point of the screen, shown or about to be: the manager's
// decorations go around it there rather than push it aside.
void MoveManagedWindow(WindowObject* w, POINT origin);
// The place and size of a window shown normal (its SDL window's), told the manager when they are not those
// it was last told or seen to give: at once for a window not shown yet, else when the program next reads
// its messages.
void PlaceManagedWindow(WindowObject* w, POINT origin, SIZE size);
// Asks the manager for its full screen for the window, or for its end, as any client asks for a state; SDL's
// own full screen is not used, which SDL leaves itself as the window is minimized or goes to another desktop
// and asks for again as it comes back.
void AskManagerForFullScreen(WindowObject* w, bool on);
// The program took its window out of the manager's full screen: the manager's state is followed from there.
void LeftManagerFullScreen(WindowObject* w);
// Tells the manager the least size of the SDL window of a window the user sizes.
void TellManagerLeastSize(WindowObject* w, SIZE least);
// The manager is to be asked for the state the window's style says (maximized, minimized or neither) when
// it has not been yet; whether the manager holds the window's place and size meanwhile (maximized,
// minimized, or on its way to or from either).
bool AskWindowManagerForShow(WindowObject* w);
// Asks the manager for the states and places the windows came to since the program last read its messages.
void SendWindowManagerRequests();
// The manager minimized, maximized or restored the window on its own (its buttons, a double click on its
// title, a task list giving it back): the window is told through the system command its procedure may act on
// or refuse.
void FollowWindowManagerShow(HWND top);
// The manager moved or sized the window: its place and size, as the manager has them now, are the window's.
void TakeWindowManagerPlace(HWND top);
// Takes the place of every window the manager moved or sized since: once the events read at a time are
// through, so that a change the manager makes in steps (a move, then a size) is taken whole.
void TakeReportedPlaces();
// An X event SDL passes on that may tell of the manager's answer to a window's place, or of a change of its
// states (_NET_WM_STATE): a full screen the manager ended is the window's at once, through the system
// command its procedure may act on; one the manager made itself is told through SC_WMFULLSCREEN, which the
// procedure may make its own full screen of, and keeps the window's normal place for its end meanwhile.
void FollowWindowManagerEvent(const SDL_SysWMmsg* message);
// The least size the user may give a window: its frame and menu bar around a usable client area.
POINT LeastTrackSize(const WindowObject* w);
// The decorations a window manager gives a top-level window around its SDL window (left, top, right, bottom):
// those it says of the window shown, or told when asked once before the window first showed; from a manager
// that tells them only once a window shows, those it gives the window's owner; none without one.
RECT ManagerDecorations(WindowObject* w);
// Where the player sees a top-level window on the screen: its SDL window (menu bar and client area) and the
// decorations a window manager gives it around it.
RECT SeenBox(WindowObject* w);
// The work area of the display a box of the screen lies on most (the nearest when it lies on none).
RECT WorkAreaAround(const RECT& box);
// A coordinate moved so that a length from it ends by `high`, but not before `low`: where the length cannot
// lie wholly between them, its start is kept inside.
inline LONG Within(LONG at, LONG length, LONG low, LONG high) {
    return std::max(low, std::min(at, high - length));
}
// The work area (the display less a window manager's panels) of the screen a top-level window's owner is on,
// its own without an owner: the one most of it lies on, as its rectangle and as the player sees it.
RECT OwnerWorkArea(HWND window);
// Moves a top-level window the least way that puts it inside its owner's work area, as its rectangle says
// and as the player sees it; where it cannot hold it, its left and top edges (its title) are kept inside.
void KeepOnWorkArea(HWND window);
HWND WindowFromSdlId(std::uint32_t id);
// A top-level window with an owner as a window manager should treat it (x_window_manager.cpp): its owner's
// transient with no minimize box (told once the SDL window is made), modal when it is (told before each
// showing).
void DescribeOwnedWindow(WindowObject* w);
void DescribeStateBeforeShowing(WindowObject* w);
// Whether an X event SDL passes on tells that the keyboard focus moved, to another window or into a grab.
bool KeyboardFocusMoved(const SDL_SysWMmsg* message);
// The key an X event SDL passes on was pressed or let go by (x_keyboard.cpp): its X key code (0: the event
// is no key's), and whether it went down.
struct XKeyEvent {
    std::uint8_t code = 0;
    bool press = false;
};
XKeyEvent XKeyOf(const SDL_SysWMmsg* message);
// Whether the X server has the key of that code down now; none off X.
std::optional<bool> XKeyDown(std::uint8_t code);
// A top-level window going out of sight or away while active hands the activation and the keyboard to
// its owner, as a closed dialog gives them back to the window it was opened over.
void PassActivationFrom(HWND top);
void ForgetInputWindow(HWND window);
// The window the keys go to now: the focus, or the top-level window that holds the keyboard; or none.
HWND KeyboardWindow();
void RemoveWindowTimers(HWND window);
void UpdateSyncKeyState(const MSG& msg);
// The keys across a modal dialog, for the time it runs. Those down as it begins stay the program's: their
// repeats meanwhile are no window's, and a held arrow walks on once it ends. Those pressed while it runs are
// the dialog's: at its end they are up for the program, and what the keyboard says of them is dropped until
// they are let go, so the key that closed a dialog does not also act on the window behind it.
class ModalKeys {
public:
    ModalKeys();
    ~ModalKeys();
    ModalKeys(const ModalKeys&) = delete;
    ModalKeys& operator=(const ModalKeys&) = delete;

    // Whether the key has been down since the dialog began, not let go or pressed again since.
    bool HeldSinceStart(BYTE vk) const;

private:
    std::array<bool, 256> down_{};
    std::array<std::uint32_t, 256> presses_{};
};
// A class of the layer itself, made when the first class is looked up.
void AddSystemClass(const WCHAR* name, WNDPROC proc, int extraBytes);
// The dialog and control classes (dialog_controls.cpp).
void RegisterDialogClasses();
// Scroll bars (scroll_bar.cpp): their thickness, the system metric of both kinds.
constexpr int ScrollBarThickness = 12;
LRESULT ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_SETICON and WM_GETICON of the default window procedure (icons.cpp).
LRESULT SetWindowIcon(WindowObject* w, WPARAM kind, HICON icon);
HICON WindowIcon(const WindowObject* w, WPARAM kind);

} // namespace win32
