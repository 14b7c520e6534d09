/*
 * Writes a small application of two 320 × 200 frames, loads and starts it, then checks the main
 * window and the frame window inside it through pixels, rectangles and run state: border fill,
 * frame placement under each header flag, maximize and restore, mouse mapping, closing and
 * destruction. The MainWindow fixture's Start must run before a test reads main_ or frame_,
 * because both come from Services() only after the first application step. MainWindowPlacement
 * creates just the library context and the main window, with no application, to check where the
 * window is put. The LibraryContext test checks context creation when allocations fail.
 */
#include "shell/main_window.h"

#include "runtime/startup/loader/loader_fixture.h"
#include "loop/application_state_machine.h"
#include "loop/game_loop.h"
#include "core/command_line.h"
#include "core/frame_run_state.h"
#include "shell/frame_window.h"
#include "shell/window_placement.h"
#include "support/scene_fixture.h"

#include "appwriter/frame_writer.h"
#include "vtrs2/app_window.h"
#include "vtrs2/memory_surfaces.h"
#include "vtrs2/memory_testing.h"
#include "vtrs2/surface.h"
#include "win32/window_testing.h"

#include <gtest/gtest.h>

namespace {

using namespace vtrrt;
using namespace win32;

// COLORREF values are 0x00BBGGRR; the three colours differ so that a pixel read tells the first
// frame, the second frame and the border apart.
constexpr COLORREF FirstColour = 0x00C06020;
constexpr COLORREF SecondColour = 0x0040A030;
constexpr COLORREF Border = 0x000000FF;

// Gives the main window a client area of the size asked, as a user dragging its edges would.
void SetClientSize(HWND window, int width, int height) {
    // AdjustWindowRectEx grows the wanted client rectangle by the caption, borders and the menu
    // bar if one is set, so the outer size passed to SetWindowPos yields exactly width × height
    // inside; the window is always put at 10, 10.
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)),
                       GetMenu(window) != nullptr,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 10, 10, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
}

// Only WM_PAINT is drained, so the windows draw before a pixel is read while every other queued
// message stays where it is.
void PaintAll() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
        DispatchMessageW(&msg);
}

// A loaded application of two 320 × 200 frames, in its main and frame windows, started.
class MainWindow : public ::testing::Test {
protected:
    // flags1 and flags2 go into the header and secondFrameFlags only into the second frame; the
    // first frame is always plain. Error boxes stay off until TearDown turns them back on.
    void Start(std::uint16_t flags1 = 0, std::uint16_t flags2 = 0, std::uint32_t secondFrameFlags = 0) {
        GetCommandLineOptions().errorBoxes = 0;
        appwriter::ApplicationDescription d;
        d.header->windowWidth = 320;
        d.header->windowHeight = 200;
        d.header->flags1 = flags1;
        d.header->flags2 = flags2;
        d.header->borderColour = Border;
        d.frames.push_back(appwriter::DescribeFrame(320, 200, FirstColour));
        d.frames.push_back(appwriter::DescribeFrame(320, 200, SecondColour, {}, appwriter::StringForm::Wide,
                                                    secondFrameFlags));
        bytes_ = appwriter::WriteApplication(d);
        ASSERT_NO_FATAL_FAILURE(scene::LoadAndStart(bytes_, app_));
        // The first step must answer 1 before the window handles are taken from Services(), since
        // the windows only exist once it has run.
        ASSERT_EQ(RunApplicationStep(app_.get(), 0), 1);
        main_ = Services().mainWindow;
        frame_ = Services().frameWindow;
    }
    void TearDown() override {
        // As the program ends: the application closed first, then the main window and the context.
        scene::EndAndClose(app_);
        GetCommandLineOptions().errorBoxes = 1;
    }
    // Coordinates are in the frame window's client area, not the main window's.
    COLORREF FramePixel(int x, int y) {
        PaintAll();
        return win32::testing::ReadWindowPixel(frame_, x, y);
    }

    std::vector<std::uint8_t> bytes_;
    loadertest::RecordPtr app_;
    HWND main_ = nullptr;
    HWND frame_ = nullptr;
};

TEST_F(MainWindow, FramesShowInAVisibleChildOfTheMainWindow) {
    Start();
    EXPECT_TRUE(IsWindowVisible(main_));
    ASSERT_NE(frame_, nullptr);
    EXPECT_TRUE(IsWindowVisible(frame_));
    EXPECT_EQ(GetParent(frame_), main_);
    EXPECT_EQ(GetWindowLongPtrW(frame_, GWLP_ID), FrameWindowId);
    EXPECT_EQ(CurrentRunState()->frameWindow, frame_);
    EXPECT_EQ(GetFocus(), frame_);
    RECT client{};
    GetClientRect(main_, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_EQ(FramePixel(160, 100), FirstColour);
    // Asking for the next frame and taking one step moves the run to the second frame, so the same
    // pixel must now show its colour.
    CurrentRunState()->exitCode = ExitNextFrame;
    ASSERT_EQ(RunApplicationStep(app_.get(), 0), 1);
    EXPECT_EQ(FramePixel(160, 100), SecondColour);
}

TEST_F(MainWindow, BorderColourFillsTheMainWindowAroundTheFrame) {
    Start();
    // A 400 × 300 client area leaves 80 across and 100 down around the 320 × 200 frame, so the
    // frame sits at 40, 50: main-window pixels 5, 5 and 395, 150 fall in the border, and 200, 150
    // falls in the frame.
    SetClientSize(main_, 400, 300);
    EXPECT_EQ(FramePixel(0, 0), FirstColour);
    EXPECT_EQ(FramePixel(319, 199), FirstColour);
    EXPECT_EQ(win32::testing::ReadWindowPixel(main_, 5, 5), Border);
    EXPECT_EQ(win32::testing::ReadWindowPixel(main_, 395, 150), Border);
    EXPECT_EQ(win32::testing::ReadWindowPixel(main_, 200, 150), FirstColour);
}

// The frame keeps the first frame's picture, so its surface would show the first colour; over the desktop
// its own background fills it.
TEST_F(MainWindow, AFrameOverTheDesktopTakesItsBackgroundColourIntoTheFrameSurface) {
    // The flags go on the second frame only; the step below moves the run onto it before the work
    // surface is read.
    Start(0, 0, FrameShowDesktop | FrameKeepPicture);
    CurrentRunState()->exitCode = ExitNextFrame;
    ASSERT_EQ(RunApplicationStep(app_.get(), 0), 1);
    cSurface* surface = Services().frameLibraryWindow->workSurface;
    ASSERT_NE(surface, nullptr);
    for (const POINT p : {POINT{0, 0}, POINT{319, 199}}) {
        COLORREF colour = 0;
        ASSERT_TRUE(surface->GetPixel(p.x, p.y, colour));
        EXPECT_EQ(colour, SecondColour);
    }
}

TEST_F(MainWindow, MousePositionsAreInThePlayAreaNotTheBorderAroundIt) {
    Start();
    SetClientSize(main_, 400, 300); // the frame is centred with a border of 40 and 50
    POINT screen{10, 20};
    // The point is turned into screen coordinates from the frame window, so the expected 10, 20
    // must come back without the 40, 50 border added.
    ClientToScreen(frame_, &screen);
    SetCursorPos(screen.x, screen.y);
    UpdateMousePosition();
    EXPECT_EQ(CurrentRunState()->mouseX, 10);
    EXPECT_EQ(CurrentRunState()->mouseY, 20);
}

struct FitCase {
    const char* name;
    std::uint16_t flags1, flags2;
    RECT wanted; // in a 400 × 300 client area
};

class FrameWindowFit : public MainWindow, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FrameWindowFit, FollowsTheHeaderWhenTheMainWindowIsSized) {
    Start(GetParam().flags1, GetParam().flags2);
    SetClientSize(main_, 400, 300);
    const RECT r = RectInParent(frame_);
    const RECT& wanted = GetParam().wanted;
    EXPECT_EQ(r.left, wanted.left);
    EXPECT_EQ(r.top, wanted.top);
    EXPECT_EQ(r.right, wanted.right);
    EXPECT_EQ(r.bottom, wanted.bottom);
}

// Centred: (400 − 320) / 2 = 40 and (300 − 200) / 2 = 50. Scaled to 400 wide, the height is 250
// and the top (300 − 250) / 2 = 25.
INSTANTIATE_TEST_SUITE_P(Headers, FrameWindowFit,
                         ::testing::Values(FitCase{"Centred", 0, 0, {40, 50, 360, 250}},
                                           FitCase{"NotCentred", 0, 0x80, {0, 0, 320, 200}},
                                           // 320 / 400 is the larger ratio: the width fills the client.
                                           FitCase{"ScaledKeepingRatio", 0x14, 0, {0, 25, 400, 275}},
                                           FitCase{"WholeClientArea", 0x10, 0, {0, 0, 400, 300}}),
                         [](const auto& info) { return std::string(info.param.name); });

// In a 320 × 400 client the width allows a scale of 1 and the height a scale of 2; the smaller one
// wins, so the frame stays 320 × 200 with its top at (400 − 200) / 2 = 100.
TEST_F(MainWindow, ScaledFrameKeepsItsRatioInATallClientArea) {
    Start(0x14);
    SetClientSize(main_, 320, 400);
    const RECT r = RectInParent(frame_);
    EXPECT_EQ(r.right - r.left, 320);
    EXPECT_EQ(r.bottom - r.top, 200);
    EXPECT_EQ(r.top, 100);
}

TEST_F(MainWindow, MaximizeDropsCaptionAndFrameAndCentresTheFrameRestoreGivesThemBack) {
    Start();
    SendMessageW(main_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(IsZoomed(main_));
    EXPECT_EQ(GetWindowLongPtrW(main_, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
    RECT client{};
    GetClientRect(main_, &client);
    EXPECT_EQ(client.right, Services().screenWidth);
    const RECT r = RectInParent(frame_);
    // The maximized client area is the screen's width, so the centred left edge is half of what
    // remains beside the 320-wide frame.
    EXPECT_EQ(r.left, (Services().screenWidth - 320) / 2);
    SendMessageW(main_, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(main_));
    EXPECT_EQ(GetWindowLongPtrW(main_, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), WS_CAPTION | WS_THICKFRAME);
}

// A window manager may give a window its maximized size before it says the window is maximized (fluxbox,
// one side at a time): the maximize then changes no size, and the frame is centred in the client area the
// window has rather than left where it would be centred on the screen.
TEST_F(MainWindow, AMaximizeThatFindsTheWindowAtItsSizeCentresTheFrameInItsClientArea) {
    Start();
    // The window is given the screen's size before the maximize arrives, so the maximize itself
    // finds nothing left to resize.
    SetWindowPos(main_, nullptr, 0, 0, Services().screenWidth, Services().screenHeight, SWP_NOZORDER);
    SendMessageW(main_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(IsZoomed(main_));
    RECT client{};
    GetClientRect(main_, &client);
    const RECT r = RectInParent(frame_);
    EXPECT_EQ(r.left, (client.right - 320) / 2);
    EXPECT_EQ(r.top, (client.bottom - 200) / 2);
}

TEST_F(MainWindow, DestroyingTheMainWindowTakesTheFrameWindowAndTheContext) {
    Start();
    DestroyMainWindow();
    EXPECT_FALSE(IsWindow(frame_));
    EXPECT_EQ(Services().frameWindow, nullptr);
    EXPECT_EQ(app_->frameLibraryWindow, nullptr);
    EXPECT_EQ(Services().libraryContext, nullptr);
    const CIndexList* contexts = GetThreadContexts();
    // The thread's context list may be absent altogether or present and empty; either counts as no
    // context.
    EXPECT_TRUE(!contexts || contexts->GetCount() == 0);
}

TEST_F(MainWindow, CloseRequestEndsTheApplicationThroughTheFrameEnd) {
    Start();
    // The close asks the quit command, which ends the application when it is delivered.
    SendMessageW(main_, WM_CLOSE, 0, 0);
    MSG msg{};
    while (PeekMessageW(&msg, main_, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    // After the close has been delivered the exit code reads ExitError, and the next step answers
    // 0, leaves the state at StateQuit and clears the running frame.
    EXPECT_EQ(CurrentRunState()->exitCode, ExitError);
    EXPECT_EQ(RunApplicationStep(app_.get(), 0), 0);
    EXPECT_EQ(app_->runState, StateQuit);
    EXPECT_EQ(app_->run.frame, nullptr);
}

TEST(LibraryContext, WithoutOneTheRunCannotInitialize) {
    // With allocations made to fail, creation answers 23 and leaves no context behind; once the
    // failures are switched off with (0, 0), creation answers 0.
    SetAllocationFailures(0, 2);
    EXPECT_EQ(CreateLibraryContext(nullptr), 23);
    SetAllocationFailures(0, 0);
    EXPECT_EQ(Services().libraryContext, nullptr);
    EXPECT_EQ(CreateLibraryContext(nullptr), 0);
    EXPECT_NE(Services().libraryContext, nullptr);
    // DestroyMainWindow also releases the context, even though this test made no main window.
    DestroyMainWindow();
    EXPECT_EQ(Services().libraryContext, nullptr);
}

// The main window alone, placed for an application's window size.
class MainWindowPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        // The screen size is read before the window is made, since the placement tests measure
        // against Services().screenWidth and screenHeight.
        UpdateScreenSize();
        ASSERT_EQ(CreateLibraryContext(nullptr), 0);
        ASSERT_EQ(CreateMainWindow(app_), 0);
        main_ = Services().mainWindow;
    }
    void TearDown() override { DestroyMainWindow(); }
    // A zeroed record: each placement test sets the header's window size itself before calling
    // CenterMainWindow.
    ApplicationRecord app_{};
    HWND main_ = nullptr;
};

TEST_F(MainWindowPlacement, CreatedHiddenAtHalfTheScreenAQuarterIn) {
    RECT r{};
    GetWindowRect(main_, &r);
    EXPECT_FALSE(IsWindowVisible(main_));
    EXPECT_EQ(r.left, Services().screenWidth / 4);
    EXPECT_EQ(r.right - r.left, Services().screenWidth / 2);
    EXPECT_EQ(Services().mainLibraryWindow->window, main_);
}

TEST_F(MainWindowPlacement, CentringSizesTheClientAreaAndCentresOnTheScreen) {
    app_.header.windowWidth = 320;
    app_.header.windowHeight = 200;
    CenterMainWindow(app_);
    RECT client{}, outer{};
    GetClientRect(main_, &client);
    GetWindowRect(main_, &outer);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_EQ(outer.left, (Services().screenWidth - (outer.right - outer.left)) / 2);
    EXPECT_EQ(outer.top, (Services().screenHeight - (outer.bottom - outer.top)) / 2);
}

TEST_F(MainWindowPlacement, CentringNeverGoesPastTheScreen) {
    // A 30000 × 30000 request is larger than any screen, so centring clamps the outer rectangle to
    // the whole screen at 0, 0.
    app_.header.windowWidth = 30000;
    app_.header.windowHeight = 30000;
    CenterMainWindow(app_);
    RECT outer{};
    GetWindowRect(main_, &outer);
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    EXPECT_EQ(outer.right, Services().screenWidth);
    EXPECT_EQ(outer.bottom, Services().screenHeight);
}

TEST_F(MainWindowPlacement, KeptOnScreenMovesBackAndShrinksToTheScreen) {
    const int w = Services().screenWidth, h = Services().screenHeight;
    // A 300 × 200 window at w − 50, h − 40 hangs off the right and bottom edges; it is moved back
    // to w − 300, h − 200 and keeps its size.
    SetWindowPos(main_, nullptr, w - 50, h - 40, 300, 200, SWP_NOZORDER);
    KeepMainWindowOnScreen();
    RECT r{};
    GetWindowRect(main_, &r);
    EXPECT_EQ(r.left, w - 300);
    EXPECT_EQ(r.top, h - 200);
    EXPECT_EQ(r.right, w);
    // A window larger than the screen is not only moved but shrunk to w × h at the left edge.
    SetWindowPos(main_, nullptr, 100, 100, w + 500, h + 500, SWP_NOZORDER);
    KeepMainWindowOnScreen();
    GetWindowRect(main_, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, h);
}

} // namespace
