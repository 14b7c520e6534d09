/*
 * Checks the Win32 window layer against its expected behaviour: posting, peeking, sending and
 * quitting; the order of creation and destruction; timers driven by a fake clock; invalidation and
 * painting; close and quit requests arriving as SDL events; geometry, placement and monitors;
 * window data slots; subclassing; MDI; and menu bars. Most tests use the WindowTest fixture with
 * its window top and the Recorder class, whose messages are read back as Seen entries through
 * Log(), while Pump() dispatches what is queued and returns what arrived. Tests clear Log() just
 * before the step they check, so indexes count from that step.
 */
#include "recorder.h"
#include "win32/kernel.h"

#include <algorithm>

using namespace windows_test;

namespace {

// Messages to two windows share one queue, so the order of posting across windows must survive
// dispatch, not only the order for each window.
TEST_F(WindowTest, PostedMessagesReachTheirWindowsInPostingOrder) {
    HWND child = Child(10, 10, 20, 20);
    PostMessageW(child, WM_USER + 1, 1, 2);
    PostMessageW(top, WM_USER + 2, 3, 4);
    PostMessageW(child, WM_USER + 3, 5, 6);
    auto seen = Pump();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].window, child);
    EXPECT_EQ(seen[0].message, WM_USER + 1);
    EXPECT_EQ(seen[0].lParam, 2);
    EXPECT_EQ(seen[1].window, top);
    EXPECT_EQ(seen[1].message, WM_USER + 2);
    EXPECT_EQ(seen[2].window, child);
}

TEST_F(WindowTest, PeekFiltersByWindowAndRangeAndLeavesTheRest) {
    HWND child = Child(0, 0, 5, 5);
    PostMessageW(top, WM_USER + 1, 0, 0);
    PostMessageW(child, WM_USER + 2, 0, 0);
    MSG msg;
    // PM_NOREMOVE with a window filter must skip top's earlier message and return the child's,
    // leaving both queued.
    ASSERT_TRUE(PeekMessageW(&msg, child, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    // A null window with a range of exactly WM_USER + 2 picks the child's message by number alone,
    // and PM_REMOVE takes it out, so only top's message is left for Pump.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, child);
    EXPECT_EQ(Messages(Pump()), std::vector<UINT>{WM_USER + 1});
}

TEST_F(WindowTest, SentMessageRunsAtOnceAndReturnsTheProcedureResult) {
    static LRESULT answer = 0;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // The procedure has no captures, so it converts to the plain WNDPROC pointer the class needs;
    // with 40 and 2 it returns 42.
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        return m == WM_USER ? static_cast<LRESULT>(wp + lp) : DefWindowProcW(w, m, wp, lp);
    };
    wc.lpszClassName = u"Adder";
    RegisterClassExW(&wc);
    // The class is registered as Adder but named here in lower case, so creation only succeeds if
    // class lookup ignores case.
    HWND adder = CreateWindowExW(0, u"adder", nullptr, WS_CHILD, 0, 0, 1, 1, top, nullptr, nullptr, nullptr);
    ASSERT_NE(adder, nullptr) << "class names compare without case";
    answer = SendMessageW(adder, WM_USER, 40, 2);
    EXPECT_EQ(answer, 42);
}

TEST_F(WindowTest, QuitEndsGetMessageAfterWaitingMessages) {
    PostMessageW(top, WM_USER, 0, 0);
    // The quit is requested after a message is already queued, so GetMessageW must first return
    // that message and only then report the quit.
    PostQuitMessage(7);
    MSG msg;
    EXPECT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER);
    // GetMessageW returns FALSE for the quit, still filling msg with WM_QUIT and the exit code 7
    // from PostQuitMessage as wParam.
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(WindowTest, CreationSendsCreationMessagesInOrderWithTheParameter) {
    // Clearing the log leaves only this window's creation messages, so indexes 0 to 2 are the
    // first three it got.
    Log().clear();
    int token = 0;
    HWND w = CreateWindowExW(0, u"Recorder", u"t", WS_CHILD, 1, 2, 30, 40, top, nullptr, nullptr, &token);
    ASSERT_NE(w, nullptr);
    ASSERT_GE(Log().size(), 3u);
    EXPECT_EQ(Log()[0].message, WM_NCCREATE);
    EXPECT_EQ(Log()[1].message, WM_CREATE);
    // The last argument of CreateWindowExW comes back as the creation parameter of WM_CREATE,
    // compared by address.
    EXPECT_EQ(Log()[1].createParam, &token);
    EXPECT_EQ(Log()[2].message, WM_SIZE);
    // A borderless child's client area equals its window size, so WM_SIZE packs width 30 and
    // height 40.
    EXPECT_EQ(Log()[2].lParam, MAKELPARAM(30, 40));
}

TEST_F(WindowTest, CreationRefusedByTheProcedureGivesNoWindow) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // Returning -1 from WM_CREATE refuses creation; every other message goes to the default
        // procedure.
        return m == WM_CREATE ? -1 : DefWindowProcW(w, m, wp, lp);
    };
    wc.lpszClassName = u"Refuser";
    RegisterClassExW(&wc);
    EXPECT_EQ(CreateWindowExW(0, u"Refuser", nullptr, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(
        CreateWindowExW(0, u"NoSuchClass", nullptr, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    // Each of the three cases must yield a null handle: a refused WM_CREATE, an unknown class
    // name, and WS_CHILD with no parent.
    EXPECT_EQ(
        CreateWindowExW(0, u"Recorder", nullptr, WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr)
        << "a child needs a parent";
}

TEST_F(WindowTest, DestroyingAParentDestroysItsChildrenAfterIt) {
    HWND parent = Child(0, 0, 50, 50);
    HWND a =
        CreateWindowExW(0, u"Recorder", nullptr, WS_CHILD, 0, 0, 5, 5, parent, nullptr, nullptr, nullptr);
    // The windows form a chain parent, a, b, so destruction must walk two levels down.
    HWND b = CreateWindowExW(0, u"Recorder", nullptr, WS_CHILD, 0, 0, 5, 5, a, nullptr, nullptr, nullptr);
    Log().clear();
    EXPECT_TRUE(DestroyWindow(parent));
    std::vector<HWND> destroyed;
    for (const Seen& s : Log())
        if (s.message == WM_DESTROY) destroyed.push_back(s.window);
    // WM_DESTROY reaches the parent first and then each descendant, going down the chain.
    EXPECT_EQ(destroyed, (std::vector<HWND>{parent, a, b}));
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(b));
    // Destroying the parent also unlinks it from top, which is left with no child.
    EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);
}

TEST_F(WindowTest, MessagesPostedToADestroyedWindowAreDropped) {
    HWND child = Child(0, 0, 5, 5);
    PostMessageW(child, WM_USER, 0, 0);
    // The message is already queued when the window goes, so Pump must drop it rather than
    // dispatch to a dead handle.
    DestroyWindow(child);
    EXPECT_TRUE(Pump().empty());
    // Posting to the destroyed handle fails outright.
    EXPECT_FALSE(PostMessageW(child, WM_USER, 0, 0));
}

TEST_F(WindowTest, TimerFiresAtItsPeriodOnceEvenWhenLate) {
    // SetTimer with a window returns the id it was given, 11.
    EXPECT_EQ(SetTimer(top, 11, 100, nullptr), 11u);
    // At 99 ms the 100 ms period has not run out yet; one more millisecond makes it due.
    win32::testing::AdvanceFakeClock(99);
    EXPECT_TRUE(Pump().empty());
    win32::testing::AdvanceFakeClock(1);
    auto seen = Pump();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, WM_TIMER);
    EXPECT_EQ(seen[0].wParam, 11u);
    // The clock jumps from 100 to 450, skipping the periods due at 200, 300 and 400, yet only one
    // WM_TIMER is queued.
    win32::testing::AdvanceFakeClock(350);
    EXPECT_EQ(Pump().size(), 1u) << "missed periods do not pile up";
    win32::testing::AdvanceFakeClock(100);
    EXPECT_EQ(Pump().size(), 1u);
    // KillTimer succeeds once; after that no tick arrives even 1000 ms later, and a second kill of
    // id 11 fails.
    EXPECT_TRUE(KillTimer(top, 11));
    win32::testing::AdvanceFakeClock(1000);
    EXPECT_TRUE(Pump().empty());
    EXPECT_FALSE(KillTimer(top, 11));
}

TEST_F(WindowTest, TimerWithAProcedureCallsItInsteadOfTheWindow) {
    // The counter is static because the callback must have no captures to convert to a timer
    // procedure, and it is reset since a static outlives one run of the test.
    static int calls = 0;
    calls = 0;
    SetTimer(top, 3, 10, [](HWND, UINT message, UINT_PTR id, DWORD) {
        if (message == WM_TIMER && id == 3) ++calls;
    });
    win32::testing::AdvanceFakeClock(10);
    // When a timer has a procedure, the tick calls it directly and no WM_TIMER reaches the window.
    EXPECT_TRUE(Pump().empty());
    EXPECT_EQ(calls, 1);
    KillTimer(top, 3);
}

TEST_F(WindowTest, TimersOfADestroyedWindowStop) {
    HWND child = Child(0, 0, 5, 5);
    // The timer is never killed, so only destroying the window stops it.
    SetTimer(child, 1, 10, nullptr);
    DestroyWindow(child);
    win32::testing::AdvanceFakeClock(50);
    EXPECT_TRUE(Pump().empty());
}

TEST_F(WindowTest, InvalidatedWindowGetsOnePaintWithTheUnitedRectangle) {
    // Two separate dirty rectangles: their union spans from (1,1) of a to (20,12) of b.
    RECT a{1, 1, 5, 5}, b{10, 10, 20, 12};
    InvalidateRect(top, &a, FALSE);
    // Only the second call asks for erasing, which is enough for one WM_ERASEBKGND with the single
    // paint.
    InvalidateRect(top, &b, TRUE);
    RECT update;
    ASSERT_TRUE(GetUpdateRect(top, &update, FALSE));
    const RECT expected{1, 1, 20, 12};
    EXPECT_TRUE(EqualRect(&update, &expected));
    auto seen = Pump(true);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.message == WM_PAINT; }),
              1);
    EXPECT_EQ(
        std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.message == WM_ERASEBKGND; }), 1);
    // Handling the paint validates the window, so no update region remains.
    EXPECT_FALSE(GetUpdateRect(top, &update, FALSE));
}

TEST_F(WindowTest, CloseBoxBecomesCloseCommandAndDefaultHandlingDestroys) {
    HWND other = CreateWindowExW(0, u"Recorder", u"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    // Pumping first drains the creation and show messages, so the close request's messages start
    // at index 0.
    Pump();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    // The SDL window id links the pushed event to the window other.
    e.window.windowID = win32::testing::SdlWindowId(other);
    Push(e);
    auto seen = Messages(Pump());
    ASSERT_GE(seen.size(), 3u);
    // The close box comes in as WM_SYSCOMMAND, whose default handling sends WM_CLOSE, whose
    // default handling destroys the window.
    EXPECT_EQ(seen[0], WM_SYSCOMMAND);
    EXPECT_EQ(seen[1], WM_CLOSE);
    EXPECT_EQ(seen[2], WM_DESTROY);
    EXPECT_FALSE(IsWindow(other));
}

TEST_F(WindowTest, InterruptSignalClosesEveryShownTopLevelWindow) {
    HWND shown = CreateWindowExW(0, u"Recorder", u"shown", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    HWND hidden = CreateWindowExW(0, u"Recorder", u"hidden", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    Pump();
    SDL_Event e{};
    // SDL_QUIT is the interrupt request; it closes only top-level windows that are shown.
    e.type = SDL_QUIT;
    Push(e);
    Pump();
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_TRUE(IsWindow(hidden));
    // The quit left the hidden window alive, so it is destroyed here.
    DestroyWindow(hidden);
}

TEST_F(WindowTest, SetWindowPosReportsTheChangeAndTheNewClientSize) {
    // With WS_BORDER the client area is one pixel smaller than the window on each side.
    HWND child = Child(0, 0, 40, 30, WS_BORDER);
    Log().clear();
    // Moving and resizing in one call gives the changing and changed pair, then WM_MOVE, then
    // WM_SIZE last, which the next lines rely on.
    SetWindowPos(child, nullptr, 5, 6, 52, 42, SWP_NOZORDER);
    auto seen = Messages(Log());
    EXPECT_EQ(seen, (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
    // A 52 by 42 window minus a pixel on each side leaves a 50 by 40 client area.
    EXPECT_EQ(Log().back().lParam, MAKELPARAM(50, 40)) << "one-pixel border on each side";
    RECT client, window;
    GetClientRect(child, &client);
    GetWindowRect(child, &window);
    EXPECT_EQ(client.right, 50);
    EXPECT_EQ(window.right - window.left, 52);
}

// A plain TEST has no fixture, so it registers the Recorder class itself.
TEST(WindowGeometry, AdjustWindowRectMatchesTheClientOfACreatedWindow) {
    RegisterRecorder(u"Recorder", CS_DBLCLKS);
    // The styles range from a full frame with caption and sizing border to a plain popup, for
    // which the rectangle should not grow.
    for (DWORD style : {WS_OVERLAPPEDWINDOW, WS_POPUP | WS_BORDER, WS_POPUP | WS_CAPTION, WS_POPUP}) {
        RECT r{0, 0, 320, 240};
        // AdjustWindowRectEx grows the 320 by 240 client rectangle outward by the frame, pushing
        // left and top below zero.
        AdjustWindowRectEx(&r, style, FALSE, 0);
        HWND w = CreateWindowExW(0, u"Recorder", nullptr, style, 0, 0, r.right - r.left, r.bottom - r.top,
                                 nullptr, nullptr, nullptr, nullptr);
        RECT client;
        GetClientRect(w, &client);
        EXPECT_EQ(client.right, 320) << style;
        EXPECT_EQ(client.bottom, 240) << style;
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        RECT outer;
        GetWindowRect(w, &outer);
        // The client origin sits -r.left pixels inside the window's left edge, the width of the
        // left frame the adjustment added.
        EXPECT_EQ(origin.x - outer.left, -r.left);
        DestroyWindow(w);
    }
}

TEST_F(WindowTest, WindowDataSlotsHoldPointersWithinTheExtraBytes) {
    int value = 0;
    // Each set returns the slot's old value, 0 on the first write.
    EXPECT_EQ(SetWindowLongPtrW(top, 0, reinterpret_cast<LONG_PTR>(&value)), 0);
    EXPECT_EQ(GetWindowLongPtrW(top, 0), reinterpret_cast<LONG_PTR>(&value));
    // Offset 8 is the last place an eight-byte value fits in 16 extra bytes, ending exactly at
    // byte 16.
    EXPECT_EQ(SetWindowLongPtrW(top, 8, 5), 0);
    EXPECT_EQ(GetWindowLongPtrW(top, 8), 5);
    // A value at offset 12 would end past byte 16, so the write returns 0 and the read gives 0
    // instead of 5.
    EXPECT_EQ(SetWindowLongPtrW(top, 12, 5), 0) << "past the 16 extra bytes";
    EXPECT_EQ(GetWindowLongPtrW(top, 12), 0);
    SetWindowLongPtrW(top, GWLP_USERDATA, 99);
    EXPECT_EQ(GetWindowLongPtrW(top, GWLP_USERDATA), 99);
}

TEST_F(WindowTest, SubclassedProcedureReceivesMessagesAndCanCallTheOldOne) {
    // The old procedure is kept in a static because the new one must have no captures to become a
    // WNDPROC.
    static WNDPROC old = nullptr;
    static int seen = 0;
    seen = 0;
    old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_USER) ++seen;
            return CallWindowProcW(old, w, m, wp, lp);
        })));
    PostMessageW(top, WM_USER, 0, 0);
    // The new procedure counts the message and hands it on to the old one, so the log still shows
    // it exactly once.
    EXPECT_EQ(Messages(Pump()), std::vector<UINT>{WM_USER});
    EXPECT_EQ(seen, 1);
    // Putting the old procedure back keeps the static lambda out of later tests.
    SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
}

TEST_F(WindowTest, MdiClientCreatesAndDestroysChildrenWithTheCreateBlockAsParameter) {
    // No window menu, and child ids start at 50.
    CLIENTCREATESTRUCT ccs{nullptr, 50};
    HWND client = CreateWindowExW(0, u"MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 100, 80, top,
                                  nullptr, nullptr, &ccs);
    ASSERT_NE(client, nullptr);
    // CW_USEDEFAULT for position and size leaves the MDI client to place the child; 1234 is the
    // value to find in WM_CREATE.
    MDICREATESTRUCTW mdi{u"Recorder",   u"child",      nullptr,    CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, WS_CAPTION, 1234};
    Log().clear();
    auto child =
        reinterpret_cast<HWND>(SendMessageW(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mdi)));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), client);
    auto create =
        std::find_if(Log().begin(), Log().end(), [](const Seen& s) { return s.message == WM_CREATE; });
    ASSERT_NE(create, Log().end());
    // For an MDI child the creation parameter is the MDICREATESTRUCTW itself, so its lParam is
    // 1234.
    EXPECT_EQ(static_cast<const MDICREATESTRUCTW*>(create->createParam)->lParam, 1234);
    RECT r;
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 100) << "no MDI chrome: the child fills the client";
    // The child just created is the active one.
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, 0)), child);
    SendMessageW(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
    EXPECT_FALSE(IsWindow(child));
}

} // namespace

namespace {

TEST_F(WindowTest, MaximizeFillsTheScreenAndRestoreGivesTheRectangleBack) {
    HWND w = CreateWindowExW(0, u"Recorder", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    Log().clear();
    // Maximizing must say so in WM_SIZE with SIZE_MAXIMIZED and fill the screen width with the
    // client area.
    ShowWindow(w, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(w));
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, GetSystemMetrics(SM_CXSCREEN));
    auto size =
        std::find_if(Log().rbegin(), Log().rend(), [](const Seen& s) { return s.message == WM_SIZE; });
    ASSERT_NE(size, Log().rend());
    EXPECT_EQ(size->wParam, SIZE_MAXIMIZED);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ASSERT_TRUE(GetWindowPlacement(w, &placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    // The placement keeps the normal rectangle from before maximizing, starting at x = 10.
    EXPECT_EQ(placement.rcNormalPosition.left, 10);
    ShowWindow(w, SW_RESTORE);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 10);
    // Restoring gives back left 10 and right 10 + 300 = 310.
    EXPECT_EQ(r.right, 310);
    EXPECT_FALSE(IsZoomed(w));
    placement.showCmd = SW_SHOWMAXIMIZED;
    // A placement that is maximized with a new normal rectangle; restoring then uses 0 to 100, not
    // the old one.
    placement.rcNormalPosition = RECT{0, 0, 100, 100};
    ASSERT_TRUE(SetWindowPlacement(w, &placement));
    EXPECT_TRUE(IsZoomed(w));
    ShowWindow(w, SW_RESTORE);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right, 100);
    DestroyWindow(w);
}

// A maximized window given a style without the maximize bit (a full-screen switch giving the windowed style
// back) is no longer maximized: the sizes it reports next say restored, so its window procedure does not
// maximize it again.
TEST_F(WindowTest, AStyleWithoutTheMaximizeBitEndsTheMaximizedState) {
    HWND w = CreateWindowExW(0, u"Recorder", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    ShowWindow(w, SW_MAXIMIZE);
    ASSERT_TRUE(IsZoomed(w));
    // WS_MAXIMIZE is cast to LONG_PTR before ~, so the mask keeps every bit of the wider value set
    // except that one.
    SetWindowLongPtrW(w, GWL_STYLE, GetWindowLongPtrW(w, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_MAXIMIZE));
    EXPECT_FALSE(IsZoomed(w));
    Log().clear();
    // After the style change, a plain move must report SIZE_RESTORED and a normal show state in
    // the placement.
    SetWindowPos(w, nullptr, 10, 20, 300, 200, SWP_NOZORDER);
    auto size =
        std::find_if(Log().rbegin(), Log().rend(), [](const Seen& s) { return s.message == WM_SIZE; });
    ASSERT_NE(size, Log().rend());
    EXPECT_EQ(size->wParam, SIZE_RESTORED);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ASSERT_TRUE(GetWindowPlacement(w, &placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    DestroyWindow(w);
}

TEST_F(WindowTest, DeferredMovesAreMadeTogetherAtTheEnd) {
    HWND a = Child(0, 0, 10, 10);
    HWND b = Child(0, 0, 10, 10);
    // The batch holds moves that take effect only at EndDeferWindowPos.
    HDWP batch = BeginDeferWindowPos(2);
    batch = DeferWindowPos(batch, a, nullptr, 5, 6, 20, 20, SWP_NOZORDER);
    // SWP_NOSIZE makes the zero width and height here be ignored, so b only moves.
    batch = DeferWindowPos(batch, b, nullptr, 50, 60, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    RECT r;
    GetWindowRect(a, &r);
    EXPECT_EQ(r.left, 0) << "nothing moves before the end";
    EXPECT_TRUE(EndDeferWindowPos(batch));
    GetWindowRect(a, &r);
    EXPECT_EQ(r.right - r.left, 20);
    GetWindowRect(b, &r);
    EXPECT_EQ(r.top, 60);
}

TEST_F(WindowTest, TheMonitorOfAWindowIsTheScreen) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // The nearest monitor to top must cover exactly the screen metrics and be primary.
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST), &info));
    EXPECT_EQ(info.rcMonitor.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(info.rcMonitor.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(info.dwFlags & MONITORINFOF_PRIMARY);
}

} // namespace

namespace {

TEST_F(WindowTest, MenuBarTakesItsHeightFromTheClientArea) {
    HMENU menu = CreateMenu();
    Log().clear();
    // A menu bar takes its height from the client area inside an outer size that stays the same;
    // the test expects top to be 150 pixels tall.
    EXPECT_TRUE(SetMenu(top, menu));
    EXPECT_EQ(GetMenu(top), menu);
    RECT client, outer;
    GetClientRect(top, &client);
    GetWindowRect(top, &outer);
    EXPECT_EQ(client.bottom, 150 - GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(outer.bottom - outer.top, 150) << "the window keeps its size";
    // The change of client size is reported with a WM_SIZE.
    auto size = std::find_if(Log().begin(), Log().end(), [](const Seen& s) { return s.message == WM_SIZE; });
    ASSERT_NE(size, Log().end());
    SetMenu(top, nullptr);
    GetClientRect(top, &client);
    EXPECT_EQ(client.bottom, 150);
    // A child window cannot take a menu, so SetMenu fails.
    EXPECT_FALSE(SetMenu(Child(0, 0, 5, 5), menu)) << "children have no menu bar";
    DestroyMenu(menu);
}

} // namespace

TEST_F(WindowTest, MapWindowPointsMovesBetweenClientAreasAndTheScreen) {
    HWND child = Child(7, 9, 40, 30, WS_BORDER);
    RECT r{};
    GetWindowRect(child, &r);
    // Mapping from the screen to the parent's client turns the child's window rectangle back into
    // 7, 9, 7 + 40 = 47.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 7);
    EXPECT_EQ(r.top, 9);
    EXPECT_EQ(r.right, 47);
    POINT p{1, 2};
    POINT screen = p;
    ClientToScreen(child, &screen);
    // Mapping one point from the child to the screen must agree with ClientToScreen.
    MapWindowPoints(child, nullptr, &p, 1);
    EXPECT_EQ(p.x, screen.x);
    EXPECT_EQ(p.y, screen.y);
    DestroyWindow(child);
    // On a destroyed window the mapping returns 0 and sets ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(MapWindowPoints(child, nullptr, &p, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}
