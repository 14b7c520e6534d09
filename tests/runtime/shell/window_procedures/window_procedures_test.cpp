/*
 * Drives the runtime's window procedures with real messages. It covers the main window with its
 * menu and frame window, the menu-pause hook that pauses a running frame during menus and modal
 * loops, the window title, and the main window style chosen from header flags. It also covers an
 * MDI main window whose client stands in for the frame window, and docked sub-applications laid
 * out around that client. The event raisers are swapped for lambdas that write into the global
 * Calls object, so each test reads from `seen` what the shell raised. The application, frame and
 * run-state records live in the fixtures and are made current in SetUp. Exit codes and pause
 * counts are read straight from the FrameRunState. Commands that are posted rather than sent only
 * land after Pump or PumpMessages.
 */
#include "core/application_record.h"
#include "core/command_line.h"
#include "core/frame_record.h"
#include "core/frame_run_state.h"
#include "core/runtime_services.h"
#include "loop/application_state_machine.h"
#include "loop/menu_pause_hook.h"
#include "loop/pause.h"
#include "shell/application_menu.h"
#include "shell/extension_services.h"
#include "shell/frame_window.h"
#include "shell/main_window.h"
#include "shell/mdi_client.h"
#include "shell/shell_events.h"
#include "shell/window_hooks.h"
#include "shell/window_placement.h"
#include "shell/window_procedures.h"
#include "shell/window_title.h"

#include "appwriter/menu_writer.h"
#include "support/dialog_driver.h"
#include "support/scene.h"
#include "vtrs2/app_window.h"
#include "vtrs2/palettes.h"

#include "win32/user.h"
#include "win32/window_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vtrformat;

namespace {

using namespace win32;
using namespace vtrrt;

// Log of what the event raisers were asked to do, plus two switches that the menuCommand and
// quitRequest lambdas return.
struct Calls {
    std::vector<int> keys;
    std::vector<std::tuple<UINT, int, int>> clicks;
    std::vector<int> wheels;
    std::vector<int> commands;
    // Returned from menuCommand: true means the event took the command, so the shell does not
    // carry it out (the Restart in EventsMayRefuseTheQuitOrTakeTheCommand leaves the exit code at
    // 0).
    bool takeCommands = false;
    // Returned from quitRequest: true stops the Quit command from ending the application.
    bool refuseQuit = false;
    int quitRequests = 0;
};
// Global because the raisers are captureless lambdas; it is set in SetUp and cleared in TearDown,
// so the raisers must only fire while a test runs.
Calls* calls = nullptr;

// A top-level application with a running frame, shown in a main window with the runtime's menu.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        calls = &seen;
        // The raisers are process-wide; the saved set is put back in TearDown so that later suites
        // see their own.
        savedRaisers = EventRaisers();
        EventRaisers() = {};
        EventRaisers().keyDown = [](int key) { calls->keys.push_back(key); };
        EventRaisers().mouseClick = [](UINT m, int x, int y) { calls->clicks.emplace_back(m, x, y); };
        EventRaisers().mouseWheel = [](int d) { calls->wheels.push_back(d); };
        EventRaisers().menuCommand = [](int id) {
            calls->commands.push_back(id);
            return calls->takeCommands;
        };
        EventRaisers().quitRequest = [] {
            ++calls->quitRequests;
            return calls->refuseQuit;
        };
        GetCommandLineOptions() = {};
        app.header.windowWidth = 320;
        app.header.windowHeight = 200;
        app.header.flags1 = 0x100; // menu bar wanted
        // Menu with Restart 1010, Quit 1008, Samples 1020, Music 1021 and Help 1023; the tests
        // below send these ids as commands.
        menuBytes = appwriter::WriteMenuData(
            {{u"&File", 0, 0, {{u"&Restart", 1010, 0, {}}, {u"&Quit", 1008, 0, {}}}},
             {u"&Options",
              0,
              0,
              {{u"&Samples", 1020, 0, {}}, {u"&Music", 1021, 0, {}}, {u"&Help", 1023, 0, {}}}}},
            {});
        // The record points into menuBytes, which the fixture keeps alive for the whole test.
        app.menuData = {menuBytes.data(), static_cast<std::uint32_t>(menuBytes.size())};
        // Key, click and command events are raised only in the run-frame state, as
        // NothingIsRaisedWithoutARunningFrame shows.
        app.runState = StateRunFrame;
        app.run.frame = &frame;
        frame.runState = &state;
        frame.displayWidth = 320;
        frame.displayHeight = 200;
        SetCurrentApplication(&app);
        // Order matters: the library context comes first, then the main window, then the frame
        // window, which is created inside the main window.
        ASSERT_EQ(CreateLibraryContext(nullptr), 0);
        ASSERT_EQ(CreateMainWindow(app), 0);
        window = Services().mainWindow;
        ASSERT_EQ(CreateFrameWindow(window, 0x42000000, 4), 0);
        frameWindow = Services().frameWindow;
    }
    void TearDown() override {
        // CloseWindows ends the windows made in SetUp before the raisers and the options are
        // restored.
        scene::CloseWindows();
        EventRaisers() = savedRaisers;
        GetCommandLineOptions() = {};
        calls = nullptr;
    }

    // Delivers what the procedures posted to the window (menu commands from the close box or shortcuts).
    void Pump() {
        MSG msg{};
        // Only messages for the main window are taken; the Quit command from the close box is
        // posted there.
        while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }

    Calls seen;
    ShellEventRaisers savedRaisers;
    ApplicationRecord app{};
    FrameRecord frame{};
    FrameRunState state{};
    std::vector<std::uint8_t> menuBytes;
    HWND window = nullptr;
    HWND frameWindow = nullptr;
};

TEST_F(MainWindowTest, MinimizePausesAndRestoreResumes) {
    // The minimize takes pauseCount from 0 to 1, and the restore brings it back to 0.
    SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(state.pauseCount, 1);
    EXPECT_TRUE(IsIconic(window));
    SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_EQ(state.pauseCount, 0);
}

TEST_F(MainWindowTest, MinimizeKeepsRunningWhenTheHeaderSaysSo) {
    // With bit 0x2000 of flags2 set, minimizing leaves the pause count at 0.
    app.header.flags2 = 0x2000;
    SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(state.pauseCount, 0);
}

TEST_F(MainWindowTest, CloseBoxSendsQuitWhichEndsTheApplication) {
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(state.exitCode, 0); // posted, not yet run
    Pump();
    EXPECT_EQ(seen.commands, std::vector<int>{1008});
    EXPECT_EQ(seen.quitRequests, 1);
    // Quit ends the frame with ExitError and parameter 1, the same pair WM_DESTROY sets; the
    // window itself is not destroyed by the command.
    EXPECT_EQ(state.exitCode, ExitError);
    EXPECT_EQ(state.exitParameter, 1);
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(MainWindowTest, CloseBoxDoesNothingWithNox) {
    GetCommandLineOptions().noCloseCommand = 1;
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
    EXPECT_TRUE(seen.commands.empty());
    EXPECT_EQ(state.exitCode, 0);
}

TEST_F(MainWindowTest, EventsMayRefuseTheQuitOrTakeTheCommand) {
    seen.refuseQuit = true;
    // With the quit refused, nothing ends; with takeCommands set, the event owns 1010 as well, so
    // no restart is asked either.
    SendMessageW(window, WM_COMMAND, 1008, 0);
    EXPECT_EQ(state.exitCode, 0);
    seen.takeCommands = true;
    SendMessageW(window, WM_COMMAND, 1010, 0);
    EXPECT_EQ(state.exitCode, 0);
}

TEST_F(MainWindowTest, RestartCommandRestartsTheApplication) {
    SendMessageW(window, WM_COMMAND, 1010, 0);
    EXPECT_EQ(state.exitCode, ExitRestartApplication);
    EXPECT_EQ(state.exitParameter, 1);
}

TEST_F(MainWindowTest, CommandsFromControlsAreNotMenuCommands) {
    // A nonzero lParam marks a command from a control: it is neither passed to the menu event nor
    // run as Quit.
    SendMessageW(window, WM_COMMAND, 1008, 1234);
    EXPECT_TRUE(seen.commands.empty());
    EXPECT_EQ(state.exitCode, 0);
}

TEST_F(MainWindowTest, SoundCommandsToggleTheFlagsAndTheirChecks) {
    const HMENU menu = GetMenu(window);
    ASSERT_NE(menu, nullptr);
    // Both sound flags start set at 0xC000; 1020 clears 0x8000, leaving 0x4000, and unchecks its
    // item; 1021 then clears 0x4000, leaving 0.
    EXPECT_EQ(Services().flags, 0xC000);
    SendMessageW(window, WM_COMMAND, 1020, 0);
    EXPECT_EQ(Services().flags, 0x4000);
    EXPECT_EQ(GetMenuState(menu, 1020, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(GetMenuState(menu, 1021, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    SendMessageW(window, WM_COMMAND, 1021, 0);
    EXPECT_EQ(Services().flags, 0);
    EXPECT_EQ(state.pauseCount, 0); // paused only around the change
}

TEST_F(MainWindowTest, MenuBarCommandHidesAndShowsTheBarKeepingTheClientSize) {
    RECT before{}, hidden{}, after{};
    GetClientRect(window, &before);
    // 1022 is not an item in the menu data; it toggles the bar, and the window is resized so that
    // the client rectangle keeps its size both ways.
    SendMessageW(window, WM_COMMAND, 1022, 0);
    EXPECT_EQ(GetMenu(window), nullptr);
    GetClientRect(window, &hidden);
    SendMessageW(window, WM_COMMAND, 1022, 0);
    EXPECT_NE(GetMenu(window), nullptr);
    GetClientRect(window, &after);
    EXPECT_EQ(hidden.bottom, before.bottom);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(after.right, before.right);
}

TEST_F(MainWindowTest, KeysAndMouseReachTheEventRaisers) {
    SendMessageW(window, WM_KEYDOWN, VK_SPACE, 0);
    // Clicks on the frame window are raised in the frame's own client coordinates.
    SendMessageW(frameWindow, WM_LBUTTONDOWN, 0, MAKELPARAM(12, 34));
    SendMessageW(frameWindow, WM_RBUTTONDBLCLK, 0, MAKELPARAM(5, 6));
    // Around the frame the main window is no play area.
    SendMessageW(window, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 1));
    // The wheel delta is the high word of wParam, 120 here.
    SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(seen.keys, std::vector<int>{VK_SPACE});
    ASSERT_EQ(seen.clicks.size(), 2u);
    EXPECT_EQ(seen.clicks[0], std::make_tuple(WM_LBUTTONDOWN, 12, 34));
    EXPECT_EQ(seen.clicks[1], std::make_tuple(WM_RBUTTONDBLCLK, 5, 6));
    EXPECT_EQ(seen.wheels, std::vector<int>{120});
}

TEST_F(MainWindowTest, NothingIsRaisedWithoutARunningFrame) {
    // In StateEndFrame no key, click or command reaches the raisers, and Restart leaves the exit
    // code at 0.
    app.runState = StateEndFrame;
    SendMessageW(window, WM_KEYDOWN, VK_SPACE, 0);
    SendMessageW(frameWindow, WM_LBUTTONDOWN, 0, 0);
    SendMessageW(window, WM_COMMAND, 1010, 0);
    EXPECT_TRUE(seen.keys.empty());
    EXPECT_TRUE(seen.clicks.empty());
    EXPECT_EQ(state.exitCode, 0);
}

// The menu-pause hook of the run, as StartApplication installs it.
class MenuPauseHook : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Installing the hook sets Services().hook; TearDown removes the hook before the base
        // fixture closes the windows.
        InstallMenuPauseHook();
        ASSERT_NE(Services().hook, nullptr);
    }
    void TearDown() override {
        RemoveMenuPauseHook();
        MainWindowTest::TearDown();
    }
    // Whether window timer 11 steps the machine: its message reaches the window after its period.
    bool StepTimerRuns() {
        // With the fake clock a second further on, a queued WM_TIMER for ModalStepTimer shows that
        // the timer is set; PM_NOREMOVE leaves that message in the queue.
        win32::testing::AdvanceFakeClock(1000);
        MSG msg{};
        return PeekMessageW(&msg, window, WM_TIMER, WM_TIMER, PM_NOREMOVE) && msg.wParam == ModalStepTimer;
    }
};

TEST_F(MenuPauseHook, OpenMenuPausesTheGameUnlessItKeepsRunningInModalLoops) {
    win32::testing::UseFakeClock(true);
    // WM_INITMENUPOPUP inside the open menu adds no second pause.
    EnterMenuLoop(window);
    SendMessageW(window, WM_INITMENUPOPUP, 0, 0);
    EXPECT_EQ(state.pauseCount, 1) << "one pause for the whole menu";
    ExitMenuLoop(window);
    EXPECT_EQ(state.pauseCount, 0);
    EXPECT_FALSE(Services().hookPaused);

    // Bit 0x8000 of flags2 keeps the frame running while the menu is open: there is no pause, the
    // step timer is armed instead, and it is stopped when the menu closes.
    app.header.flags2 = 0x8000;
    EnterMenuLoop(window);
    EXPECT_EQ(state.pauseCount, 0);
    EXPECT_EQ(app.run.stepTimerActive, 1);
    EXPECT_TRUE(StepTimerRuns());
    ExitMenuLoop(window);
    EXPECT_EQ(app.run.stepTimerActive, 0);
    EXPECT_FALSE(StepTimerRuns());
    win32::testing::UseFakeClock(false);
}

TEST_F(MenuPauseHook, AMenuOverAPausedGameLeavesItPausedAfterwards) {
    // On a game that is already paused, the menu sets RunFlagMenuWhilePaused and adds no pause; on
    // exit it clears the flag and leaves the existing pause in place.
    PauseApplication();
    EnterMenuLoop(window);
    EXPECT_EQ(state.pauseCount, 1);
    EXPECT_EQ(app.run.runFlags & RunFlagMenuWhilePaused, RunFlagMenuWhilePaused);
    ExitMenuLoop(window);
    EXPECT_EQ(state.pauseCount, 1);
    EXPECT_EQ(app.run.runFlags & RunFlagMenuWhilePaused, 0);
    ResumeApplication();
}

struct ModalCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    bool keepRunning; // the shell's keep-running-in-modal-loops setting
    // Expected pause count right after the one message, counted from 0.
    int pauseCountAfter;
};

class ModalLoopMessage : public MenuPauseHook, public ::testing::WithParamInterface<ModalCase> {};

// Each message is sent once, from a state where the hook has not paused yet.
TEST_P(ModalLoopMessage, PausesOrNotAsTheHookSays) {
    const ModalCase& c = GetParam();
    // keepRunningInModalLoops is shared service state, so it is put back to false after the
    // message, before the next case runs.
    Services().keepRunningInModalLoops = c.keepRunning;
    SendMessageW(window, c.message, c.wParam, 0);
    EXPECT_EQ(state.pauseCount, c.pauseCountAfter);
    Services().keepRunningInModalLoops = false;
    ResumeFrameTimer();
}

// Scroll codes 1 and 5 pause; SB_THUMBPOSITION and code 9 do not. Entering move or size pauses
// unless keepRunningInModalLoops is set. Selecting a menu item on its own does not pause.
INSTANTIATE_TEST_SUITE_P(
    Each, ModalLoopMessage,
    ::testing::Values(ModalCase{"ScrollLineDown", WM_VSCROLL, 1, false, 1},
                      ModalCase{"ScrollThumbTrack", WM_HSCROLL, 5, false, 1},
                      ModalCase{"ScrollThumbPosition", WM_VSCROLL, SB_THUMBPOSITION, false, 0},
                      ModalCase{"ScrollCodeAboveEnd", WM_HSCROLL, 9, false, 0},
                      ModalCase{"MoveOrSize", WM_ENTERSIZEMOVE, 0, false, 1},
                      ModalCase{"MoveOrSizeKeepingOnRunning", WM_ENTERSIZEMOVE, 0, true, 0},
                      ModalCase{"MenuSelectionOfAnItem", WM_MENUSELECT, MAKEWPARAM(1, 0), false, 0}),
    [](const ::testing::TestParamInfo<ModalCase>& info) { return std::string(info.param.name); });

TEST_F(MenuPauseHook, DraggingAScrollThumbPausesUntilItIsLetGo) {
    // The second thumb-track message adds no second pause and SB_ENDSCROLL lifts the one there is;
    // entering and then leaving move or size also ends at 0.
    SendMessageW(window, WM_HSCROLL, 5, 0);
    SendMessageW(window, WM_HSCROLL, 5, 0);
    EXPECT_EQ(state.pauseCount, 1);
    SendMessageW(window, WM_HSCROLL, SB_ENDSCROLL, 0);
    EXPECT_EQ(state.pauseCount, 0);
    SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
    SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(state.pauseCount, 0);
}

TEST_F(MainWindowTest, InitMenuFollowsSoundFlagsHelpAndPasswords) {
    const HMENU menu = GetMenu(window);
    // With only 0x8000 set, 1020 is checked and 1021 is not, so the checks are refreshed from the
    // flags each time the menu loop starts; Help is greyed while helpFile is null.
    Services().flags = 0x8000;
    EnterMenuLoop(window);
    ExitMenuLoop(window);
    EXPECT_EQ(GetMenuState(menu, 1020, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(GetMenuState(menu, 1021, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(GetMenuState(menu, 1023, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    WCHAR help[] = u"help.txt";
    // The help file name is a local array, so helpFile is cleared before the array goes out of
    // scope.
    app.helpFile = help;
    EnterMenuLoop(window);
    ExitMenuLoop(window);
    EXPECT_EQ(GetMenuState(menu, 1023, MF_BYCOMMAND) & MF_GRAYED, 0u);
    app.helpFile = nullptr;
}

TEST_F(MainWindowTest, ChosenQuitItemEndsTheApplication) {
    const HMENU file = GetSubMenu(GetMenu(window), 0);
    // Item 1 of the File menu is Quit (1008), whose command is posted and runs on Pump.
    EXPECT_TRUE(ChooseMenuItem(window, file, 1));
    Pump();
    EXPECT_EQ(state.exitCode, ExitError);
}

TEST_F(MainWindowTest, DestroyEndsTheFrameAndForgetsItsWindows) {
    // WM_DESTROY ends the frame with ExitError and parameter 1, and nulls both window fields of
    // the run state.
    state.mainWindow = state.frameWindow = window;
    SendMessageW(window, WM_DESTROY, 0, 0);
    EXPECT_EQ(state.exitCode, ExitError);
    EXPECT_EQ(state.exitParameter, 1);
    EXPECT_EQ(state.mainWindow, nullptr);
    EXPECT_EQ(state.frameWindow, nullptr);
}

TEST_F(MainWindowTest, MaximumSizeIsTheScreen) {
    MINMAXINFO info{};
    // The maximum size is the whole screen as held in Services(), with the maximized position at x
    // 0.
    EXPECT_EQ(MainWindowProc(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(info.ptMaxSize.x, Services().screenWidth);
    EXPECT_EQ(info.ptMaxSize.y, Services().screenHeight);
    EXPECT_EQ(info.ptMaxPosition.x, 0);
}

TEST_F(MainWindowTest, FrameWindowPassesKeysAndClicksOn) {
    FrameWindowProc(frameWindow, WM_KEYDOWN, 'A', 0);
    FrameWindowProc(frameWindow, WM_MBUTTONDOWN, 0, MAKELPARAM(7, 8));
    EXPECT_EQ(seen.keys, std::vector<int>{'A'});
    ASSERT_EQ(seen.clicks.size(), 1u);
    EXPECT_EQ(seen.clicks[0], std::make_tuple(WM_MBUTTONDOWN, 7, 8));
    // An unknown message gets 0 from the frame window procedure.
    EXPECT_EQ(FrameWindowProc(frameWindow, 0x807B, 0, 0), 0);
}

// A hook of an extension: takes key 'H', hands back a result of its own for WM_USER + 5.
std::uint16_t ExtensionHook(FrameRunState* s, HWND, UINT message, WPARAM wParam, LPARAM) {
    // HookHandled stops the key before it reaches the raisers; HookStoredResult makes the window
    // procedure return the hookResult that the hook wrote, 77 here.
    if (message == WM_KEYDOWN && wParam == 'H') return HookHandled;
    if (message != WM_USER + 5) return 0;
    s->hookResult = 77;
    return HookStoredResult;
}

TEST_F(MainWindowTest, WindowHooksSeeBothWindowsMessagesFirst) {
    // Both window procedures run the hooks: the 'H' sent to each window is swallowed, only 'A'
    // reaches keyDown, and WM_USER + 5 answers 77 from either window.
    ASSERT_TRUE(AppendWindowHook(state, ExtensionHook, 0));
    FrameWindowProc(frameWindow, WM_KEYDOWN, 'H', 0);
    MainWindowProc(window, WM_KEYDOWN, 'H', 0);
    FrameWindowProc(frameWindow, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(seen.keys, std::vector<int>{'A'});
    EXPECT_EQ(SendMessageW(frameWindow, WM_USER + 5, 0, 0), 77);
    EXPECT_EQ(SendMessageW(window, WM_USER + 5, 0, 0), 77);
}

TEST_F(MainWindowTest, ThePaletteIsRealisedByTheFrameWindowWhenTheMainWindowAsks) {
    EXPECT_EQ(SendMessageW(frameWindow, WM_QUERYNEWPALETTE, 0, 0), 0) << "no palette to realise";
    const HDC mainDc = GetDC(window); // the main window keeps its own DC
    ASSERT_EQ(GetCurrentObject(mainDc, OBJ_PAL), nullptr);
    // A 256-entry palette, all zero except its version, is enough to have something to realise.
    LogPalette256 log{};
    log.version = 0x300;
    log.count = 256;
    Services().palette = CreatePalette(log.Log());
    ASSERT_NE(Services().palette, nullptr);
    // The main window hands the message to its descendants: the frame window realises the palette in the
    // main window's DC, and leaves it free to be deleted when the next frame brings its own.
    EXPECT_EQ(SendMessageW(window, WM_QUERYNEWPALETTE, 0, 0), 1);
    // Finding the stock palette selected back into the main window's DC is how the test checks
    // that the palette is left free.
    EXPECT_EQ(GetCurrentObject(mainDc, OBJ_PAL), GetStockObject(DEFAULT_PALETTE));
    // WM_PALETTECHANGED whose wParam is the frame window itself still answers 1.
    EXPECT_EQ(SendMessageW(frameWindow, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(frameWindow), 0), 1);
    EXPECT_TRUE(DeleteObject(Services().palette));
    Services().palette = nullptr;
    EXPECT_EQ(SendMessageW(window, WM_QUERYNEWPALETTE, 0, 0), 1) << "the main window answers all the same";
    ReleaseDC(window, mainDc);
}

TEST_F(MainWindowTest, TheDialogCommandsOpenTheirDialogsWithTheGamePaused) {
    test_support::DialogDriver driver;
    std::vector<std::u16string> titles;
    std::vector<int> pauses;
    // Called by the driver inside each dialog: it records the title and the pause count while the
    // dialog is open, and checks the dialog's owner.
    auto note = [&](HWND d) {
        WCHAR title[32]{};
        GetWindowTextW(d, title, 32);
        titles.push_back(title);
        pauses.push_back(state.pauseCount);
        EXPECT_EQ(GetParent(d), window) << "owned by the main window";
    };
    // Static because the captureless resumed raiser must reach it; it is reset at each run.
    static int resumed = 0;
    resumed = 0;
    EventRaisers().resumed = [] { ++resumed; };
    // The Player controls dialog is given a controls table through app.globals.controls; the
    // pointer is cleared again at the end of the test.
    std::uint16_t controls[36] = {5, 5, 5, 5};
    app.globals.controls = controls;
    // The driver is given each dialog's steps before the command that opens that dialog: note,
    // then the key that closes it.
    for (auto step : {test_support::DialogDriver::Step(note), test_support::DialogDriver::Key(VK_ESCAPE)})
        driver.Then(step);
    SendMessageW(window, WM_COMMAND, CommandAbout, 0);
    driver.Then(note).Then(test_support::DialogDriver::Key(VK_RETURN));
    SendMessageW(window, WM_COMMAND, CommandPause, 0);
    driver.Then(note).Then(test_support::DialogDriver::Key(VK_ESCAPE));
    SendMessageW(window, WM_COMMAND, CommandPlayerControls, 0);
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"About", u"Application paused", u"Player controls"}));
    // Each dialog ran under exactly one pause, and all pauses are lifted afterwards.
    EXPECT_EQ(pauses, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(state.pauseCount, 0);
    EXPECT_EQ(resumed, 1) << "the paused dialog closes as a resume by key";
    app.globals.controls = nullptr;
}

// Over a display driver's full screen the dialogs stay closed; the plain full screen shows them.
TEST_F(MainWindowTest, TheDialogCommandsOpenNothingInADriversFullScreen) {
    test_support::DialogDriver driver;
    Services().fullScreen = 1;
    // Full screen with displayFlags 0x98 opens none of the three dialogs and pauses nothing; with
    // displayFlags 8 the About dialog does open.
    Services().displayFlags = 0x98;
    for (int command : {CommandAbout, CommandPause, CommandPlayerControls})
        SendMessageW(window, WM_COMMAND, command, 0);
    EXPECT_TRUE(driver.Shown().empty());
    EXPECT_EQ(state.pauseCount, 0);
    Services().displayFlags = 8;
    driver.Then(test_support::DialogDriver::Key(VK_ESCAPE));
    SendMessageW(window, WM_COMMAND, CommandAbout, 0);
    Services().fullScreen = 0;
    Services().displayFlags = 0;
    EXPECT_EQ(driver.Shown().size(), 1u);
}

TEST_F(MainWindowTest, APasswordFromTheMenuJumpsToItsFrame) {
    test_support::DialogDriver driver;
    std::u16string secret = u"Moon";
    // Only frame 2 has a password; typing "moon" for "Moon" still matches, and the jump parameter
    // comes out as 0x8002 for that frame.
    WCHAR* passwords[3] = {nullptr, nullptr, secret.data()};
    // With framePasswords null, the command opens no dialog.
    SendMessageW(window, WM_COMMAND, CommandPassword, 0);
    EXPECT_TRUE(driver.Shown().empty()) << "no frame has a password";
    app.framePasswords = passwords;
    app.frameTableEntries = 3;
    driver.Then(test_support::DialogDriver::Type(u"moon")).Then(test_support::DialogDriver::Key(VK_RETURN));
    SendMessageW(window, WM_COMMAND, CommandPassword, 0);
    EXPECT_EQ(state.exitCode, ExitJumpToFrame);
    EXPECT_EQ(state.exitParameter, 0x8002);
    app.framePasswords = nullptr;
}

struct TitleCase {
    const char* name;
    const char16_t* application;
    const char16_t* frame;
    std::uint32_t frameFlags;
    WORD debug;
    // displayFlags and displayType are copied into Services() and choose the mode text in debug
    // titles.
    WORD displayFlags;
    WORD displayType;
    const char16_t* expected;
};

class WindowTitle : public MainWindowTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(WindowTitle, NamesTheApplicationAndWithDebugTheDisplayMode) {
    const TitleCase& c = GetParam();
    // The strings live in the test so that the records can point at them; both names are set back
    // to null before the strings go away.
    std::u16string appName = c.application ? c.application : u"", frameName = c.frame ? c.frame : u"";
    app.name = c.application ? appName.data() : nullptr;
    frame.name = c.frame ? frameName.data() : nullptr;
    frame.flags = c.frameFlags;
    Services().frame = &frame;
    GetCommandLineOptions().debugTitle = c.debug;
    Services().displayFlags = c.displayFlags;
    Services().displayType = c.displayType;
    // Services().frame must point at this frame for the frame's name to be used.
    UpdateWindowTitle();
    Services().displayFlags = Services().displayType = 0;
    app.name = nullptr;
    frame.name = nullptr;
    WCHAR title[128]{};
    GetWindowTextW(window, title, 128);
    EXPECT_EQ(std::u16string(title), std::u16string(c.expected));
}

// The frame name shows only with frame flag 1 and a non-null name; a null application name gives
// "Untitled". With debug on, displayType 3, 4, 6, 7 and 8 give colour counts, and displayFlags
// 0x18 and 0x98 with type 8 give the D3D9 and D3D8 texts.
const TitleCase titleCases[] = {
    {"ApplicationName", u"Game", u"Level", 0, 0, 3, 3, u"Game"},
    {"FrameNamedWhenItsFlagAsks", u"Game", u"Level", 1, 0, 3, 3, u"Game - Level"},
    {"FrameWithoutAName", u"Game", nullptr, 1, 0, 3, 3, u"Game"},
    {"UntitledWithoutAName", nullptr, u"Level", 0, 0, 3, 3, u"Untitled"},
    {"Debug256Colours", u"Game", nullptr, 0, 1, 3, 3, u"Game - 256 colors - DLL Build #280"},
    {"Debug24Bits", u"Game", nullptr, 0, 1, 4, 4, u"Game - 16M colors (24 bit) - DLL Build #280"},
    {"Debug15Bits", u"Game", nullptr, 0, 1, 6, 6, u"Game - 32768 colors - DLL Build #280"},
    {"Debug16Bits", u"Game", nullptr, 0, 1, 7, 7, u"Game - 65536 colors - DLL Build #280"},
    {"Debug32Bits", u"Game", u"Level", 1, 1, 8, 8, u"Game - Level - 16M colors (32 bit) - DLL Build #280"},
    {"DebugDirect3D9", u"Game", nullptr, 0, 1, 0x18, 8, u"Game - D3D9 Mode - DLL Build #280"},
    {"DebugDirect3D8", u"Game", nullptr, 0, 1, 0x98, 8, u"Game - D3D8 Mode - DLL Build #280"},
};

INSTANTIATE_TEST_SUITE_P(Cases, WindowTitle, ::testing::ValuesIn(titleCases),
                         [](const ::testing::TestParamInfo<TitleCase>& info) { return info.param.name; });

TEST_F(MainWindowTest, ASubApplicationTitlesItsFrameWindowWithItsFramesName) {
    ApplicationRecord child{};
    child.parent = &app;
    child.frameWindow = frameWindow;
    std::u16string level = u"Inner";
    frame.name = level.data();
    frame.flags = 1;
    // CurrentApplicationScope makes the child the current application for this block, so
    // UpdateWindowTitle works on the child and titles its frame window.
    CurrentApplicationScope scope(&child);
    Services().frame = &frame;
    UpdateWindowTitle();
    frame.name = nullptr;
    WCHAR title[32]{};
    GetWindowTextW(frameWindow, title, 32);
    EXPECT_EQ(std::u16string(title), u"Inner");
}

TEST_F(MainWindowTest, AltF4InTheFrameWindowAsksTheQuitCommand) {
    GetCommandLineOptions().noCloseCommand = 0;
    // VK_F1 + 3 is F4, and bit 29 of lParam is the Alt flag; the frame window posts Quit (1008)
    // rather than closing itself.
    SendMessageW(frameWindow, WM_SYSKEYDOWN, VK_F1 + 3, 1 << 29);
    Pump();
    EXPECT_EQ(seen.commands, std::vector<int>{1008});
    EXPECT_TRUE(IsWindow(frameWindow));
}

TEST_F(MainWindowTest, AnMdiChildFrameWindowPausesWhileAnotherChildIsActive) {
    AppWindow* library = Services().frameLibraryWindow;
    // This holds only with the library window flagged AppWindowMdiChild: losing activation (wParam
    // is this window) pauses once, and getting it back resumes.
    SetAppWindowFlags(library, GetAppWindowFlags(library) | AppWindowMdiChild);
    SendMessageW(frameWindow, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(frameWindow),
                 reinterpret_cast<LPARAM>(window));
    EXPECT_EQ(state.pauseCount, 1);
    SendMessageW(frameWindow, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(window),
                 reinterpret_cast<LPARAM>(frameWindow));
    EXPECT_EQ(state.pauseCount, 0);
}

} // namespace

namespace {

using namespace win32;

struct StyleCase {
    std::uint16_t flags1, flags2;
    DWORD wanted; // of caption, system menu, boxes and thick frame (0xCF0000)
};

class MainWindowStyle : public ::testing::TestWithParam<StyleCase> {};

// Each case builds its own library context and main window and destroys the window at the end, so
// the cases share no window.
TEST_P(MainWindowStyle, FollowsTheHeader) {
    vtrrt::ApplicationRecord app{};
    app.header.flags1 = GetParam().flags1;
    app.header.flags2 = GetParam().flags2;
    ASSERT_EQ(vtrrt::CreateLibraryContext(nullptr), 0);
    ASSERT_EQ(vtrrt::CreateMainWindow(app), 0);
    HWND window = vtrrt::Services().mainWindow;
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & 0xCF0000u, GetParam().wanted);
    vtrrt::DestroyMainWindow();
}

// With flags at 0, all of 0xCF0000 is set; flags2 0x10, 0x20 and 0x40 each drop one bit (0xCD,
// 0xCE, 0xCB), and 0x70 drops all three, leaving 0xC8.
INSTANTIATE_TEST_SUITE_P(Headers, MainWindowStyle,
                         ::testing::Values(StyleCase{0, 0, 0xCF0000}, StyleCase{0, 0x10, 0xCD0000},
                                           StyleCase{0, 0x20, 0xCE0000}, StyleCase{0, 0x40, 0xCB0000},
                                           StyleCase{0, 0x70, 0xC80000},
                                           // Full screen keeps only the minimize box.
                                           StyleCase{0x2, 0, 0x020000}));

} // namespace

namespace {

using namespace win32;
using namespace vtrrt;

// An MDI application: its main window is an MDI frame whose client stands in for the frame window.
class MdiApplication : public ::testing::Test {
protected:
    void SetUp() override {
        GetCommandLineOptions() = {};
        // This is the only header flag the fixture sets; with it the main window is built as an
        // MDI frame.
        app.header.flags2 = 0x4000;
        app.runState = StateRunFrame;
        app.run.frame = &frame;
        frame.runState = &state;
        SetCurrentApplication(&app);
        ASSERT_EQ(CreateLibraryContext(nullptr), 0);
        ASSERT_EQ(CreateMainWindow(app), 0);
        main = Services().mainWindow;
        ASSERT_EQ(CreateFrameWindow(main, 0x42000000, 4), 0);
        // The MDI client is taken from the main window's library window.
        client = GetMdiClientHandle(Services().mainLibraryWindow);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefMDIChildProcW;
        wc.lpszClassName = u"MdiTestChild";
        RegisterClassExW(&wc);
        // Two children are made through WM_MDICREATE on the client; MdiCommands relies on the
        // second one being active after the cascade.
        for (HWND& child : children) {
            MDICREATESTRUCTW mdi{u"MdiTestChild", u"", nullptr, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT,   0,   0};
            child =
                reinterpret_cast<HWND>(SendMessageW(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mdi)));
            ASSERT_NE(child, nullptr);
        }
    }
    void TearDown() override { scene::CloseWindows(); }
    // WM_MDIGETACTIVE sent to the client returns the active child.
    HWND Active() { return reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, 0)); }

    ApplicationRecord app{};
    FrameRecord frame{};
    FrameRunState state{};
    HWND main = nullptr;
    HWND client = nullptr;
    HWND children[2]{};
};

TEST_F(MdiApplication, TheMdiClientIsTheFrameWindowAndFillsTheMainWindow) {
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(Services().frameWindow, client);
    // The client's window procedure is replaced by MdiClientWindowProc.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(client, GWLP_WNDPROC)), MdiClientWindowProc);
    // After the main window is resized, the client still fills the main window's client area.
    SetWindowPos(main, nullptr, 0, 0, 500, 400, SWP_NOZORDER);
    RECT mainClient{}, mdi{};
    GetClientRect(main, &mainClient);
    GetClientRect(client, &mdi);
    EXPECT_EQ(mdi.right, mainClient.right);
    EXPECT_EQ(mdi.bottom, mainClient.bottom);
}

TEST_F(MdiApplication, ShortcutKeysAreTakenBeforeTheWindowSeesThem) {
    Calls seen;
    calls = &seen;
    const ShellEventRaisers savedRaisers = EventRaisers();
    EventRaisers() = {};
    EventRaisers().keyDown = [](int key) { calls->keys.push_back(key); };
    EventRaisers().menuCommand = [](int id) {
        calls->commands.push_back(id);
        return true;
    };
    // F5 without modifiers stands for command 1033; the table is the last entry.
    CurrentMenu().keyTable = {ShortcutLast, 0, 0x74, 0, 0x09, 0x04, 0, 0};
    // 0x74 matches the table entry and is taken as command 0x409 before any key event; 0x75 has no
    // entry and reaches keyDown.
    PostMessageW(Services().mainWindow, WM_KEYDOWN, 0x74, 0);
    PostMessageW(Services().mainWindow, WM_KEYDOWN, 0x75, 0);
    // The shell's own message pump runs here, so the shortcut table is checked before the window
    // procedure gets the key.
    PumpMessages(nullptr, 0);
    EXPECT_EQ(seen.keys, (std::vector<int>{0x75}));
    EXPECT_EQ(seen.commands, (std::vector<int>{0x409}));
    CurrentMenu().keyTable.clear();
    EventRaisers() = savedRaisers;
    calls = nullptr;
}

// From a frame's first loop to the end of its fade-out, as while it runs.
class MdiCommands : public MdiApplication, public ::testing::WithParamInterface<ApplicationState> {};

// Commands 1026 to 1032 reach the client in every state the instantiation lists, not only while
// the frame runs.
TEST_P(MdiCommands, ReachTheMdiClient) {
    app.runState = GetParam();
    RECT area{};
    GetClientRect(client, &area);
    SendMessageW(main, WM_COMMAND, 1028, 0); // tile vertically: side by side
    // With two children, tiling vertically gives the first child half of the client width and the
    // full height.
    EXPECT_EQ(RectInParent(children[0]).right - RectInParent(children[0]).left, area.right / 2);
    EXPECT_EQ(RectInParent(children[0]).bottom, area.bottom);
    SendMessageW(main, WM_COMMAND, 1027, 0); // tile horizontally: one above another
    EXPECT_EQ(RectInParent(children[0]).right, area.right);
    EXPECT_EQ(RectInParent(children[0]).bottom - RectInParent(children[0]).top, area.bottom / 2);
    SendMessageW(main, WM_COMMAND, 1026, 0); // cascade
    EXPECT_NE(RectInParent(children[0]).left, RectInParent(children[1]).left);
    EXPECT_EQ(Active(), children[1]);
    SendMessageW(main, WM_COMMAND, 1030, 0); // next child
    EXPECT_EQ(Active(), children[0]);
    SendMessageW(main, WM_COMMAND, 1031, 0); // previous child
    EXPECT_EQ(Active(), children[1]);
    SendMessageW(main, WM_COMMAND, 1032, 0); // close the active child
    EXPECT_FALSE(IsWindow(children[1]));
    EXPECT_TRUE(IsWindow(children[0]));
}

// StateRunFrame falls to the default branch and is named Running.
INSTANTIATE_TEST_SUITE_P(States, MdiCommands,
                         ::testing::Values(StateStartFrame, StateFadeIn, StateRunFrame, StateFadeOut),
                         [](const auto& info) {
                             switch (info.param) {
                             case StateStartFrame:
                                 return "FirstLoop";
                             case StateFadeIn:
                                 return "FadeIn";
                             case StateFadeOut:
                                 return "FadeOut";
                             default:
                                 return "Running";
                             }
                         });

} // namespace

namespace {

using namespace win32;
using namespace vtrrt;

// Docked sub-applications of the MDI application: a band along the top and one down the left side (shown)
// and one along the bottom (hidden, so that it takes no band).
class DockedSubApplications : public MdiApplication {
protected:
    void SetUp() override {
        MdiApplication::SetUp();
        SetWindowPos(main, nullptr, 0, 0, 500, 400, SWP_NOZORDER);
        // Top band 30 high, side band 40 wide (side 0), and bottom band 25 high but hidden.
        const struct {
            std::uint32_t side;
            std::int32_t width, height, visible;
        } docked[] = {{SubAppDockTop, 0, 30, 1}, {0, 40, 0, 1}, {SubAppDockBottom, 0, 25, 0}};
        for (std::size_t i = 0; i < std::size(docked); ++i) {
            ApplicationRecord& child = children_[i];
            child.parent = &app;
            child.subAppOptions = SubAppDocked | docked[i].side;
            child.subAppWidth = docked[i].width;
            child.subAppHeight = docked[i].height;
            child.subAppVisible = docked[i].visible;
            child.frameWindow = CreateWindowExW(0, u"MdiTestChild", u"", WS_CHILD, 0, 0, 10, 10, main,
                                                nullptr, nullptr, nullptr);
            // Registered as running so that the layout finds them; TearDown removes them before
            // the base fixture closes the windows.
            ASSERT_TRUE(AddRunningApplication(&child));
        }
    }
    void TearDown() override {
        for (ApplicationRecord& child : children_)
            RemoveRunningApplication(&child);
        MdiApplication::TearDown();
    }
    ApplicationRecord children_[3]{};
};

TEST_F(DockedSubApplications, TakeBandsOfTheMainWindowAndTheMdiClientTheRest) {
    RECT area{};
    GetClientRect(main, &area);
    // The generic call of the extension services lays them out as the main window's size does.
    ASSERT_EQ(ExtensionServices()->generic(extension::CallLayoutSubApplications, 0, 0, 0), 1);
    const auto expect = [](HWND window, RECT r) {
        const RECT at = RectInParent(window);
        EXPECT_EQ(at.left, r.left);
        EXPECT_EQ(at.top, r.top);
        EXPECT_EQ(at.right, r.right);
        EXPECT_EQ(at.bottom, r.bottom);
    };
    // The top band spans the whole width at height 30; the side band starts below it at 30, is 40
    // wide and runs to the bottom.
    expect(children_[0].frameWindow, {0, 0, area.right, 30});
    expect(children_[1].frameWindow, {0, 30, 40, area.bottom});
    // A hidden band is placed but takes no room.
    expect(children_[2].frameWindow, {0, area.bottom, area.right, area.bottom + 25});
    // What the shown bands leave.
    expect(client, {40, 30, area.right, area.bottom});
    // Shown, the bottom band narrows the side band and the client.
    children_[2].subAppVisible = 1;
    // The resize alone lays the bands out again, with no generic call.
    SetWindowPos(main, nullptr, 0, 0, 480, 380, SWP_NOZORDER);
    GetClientRect(main, &area);
    expect(children_[1].frameWindow, {0, 30, 40, area.bottom - 25});
    expect(client, {40, 30, area.right, area.bottom - 25});
}

} // namespace
