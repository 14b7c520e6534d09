// The application's menu greys what would do nothing, as the running frames change: the runtime's pause
// while a frame fades in, and the game's own commands where no event of the running frame takes them; an
// item the game's events grey stays greyed, and one they enable waits until it can act. Every command given
// during a fade, from the menu or by its shortcut, is greyed there or acts, at once or when the fade ends.
#include "application_run.h"
#include "core/command_line.h"
#include "core/frame_clock.h"
#include "core/header_flags.h"
#include "core/runtime_services.h"
#include "given_commands.h"
#include "objects/transition_modules.h"
#include "runtime/waited_clock.h"
#include "shell/application_menu.h"
#include "shell/full_screen.h"
#include "startup/display_mode.h"
#include "startup/runtime_files.h"
#include "support/dialog_driver.h"
#include "support/driver_device.h"

#include "appwriter/event_program_builder.h"
#include "appwriter/frame_writer.h"
#include "appwriter/menu_writer.h"
#include "vtrformat/codes.h"
#include "win32/menu.h"
#include "win32/shell_testing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

namespace {

using namespace vtrrt;
using namespace vtrformat;
using namespace win32;
using namespace wiringtest;

// The game's commands: taken by the first frame's events; by the second's; by the second's, the first
// greying it as it starts; by the second's, the first enabling it as it starts.
constexpr std::uint16_t TakenFirst = 2001, TakenSecond = 2002, GreyedByTheGame = 2003,
                        EnabledByTheGame = 2004;
constexpr std::array<UINT, 5> Items = {CommandPause, TakenFirst, TakenSecond, GreyedByTheGame,
                                       EnabledByTheGame};

appwriter::EventRecordDesc Record(std::int16_t type, std::int16_t number, std::uint16_t value) {
    appwriter::EventRecordDesc r;
    r.type = type;
    r.number = number;
    r.parameters = {appwriter::ShortParameter(ParamShort, static_cast<std::int16_t>(value))};
    return r;
}

// A group that takes the command and does nothing with it.
appwriter::EventGroupDesc Takes(std::uint16_t command) {
    appwriter::EventGroupDesc g;
    g.conditions = {Record(TypeSpecial, ConditionMenuCommand, command)};
    g.actions = {Record(TypeSpecial, ActionSendMenuCommand, CommandNothing)};
    return g;
}

// A group of actions done as the frame starts.
appwriter::EventGroupDesc AtTheStart(std::vector<appwriter::EventRecordDesc> actions) {
    appwriter::EventRecordDesc startOfFrame;
    startOfFrame.type = TypeStoryboard;
    startOfFrame.number = ConditionStartOfFrame;
    appwriter::EventGroupDesc g;
    g.conditions = {startOfFrame};
    g.actions = std::move(actions);
    return g;
}

appwriter::Bytes Events(const std::vector<appwriter::EventGroupDesc>& groups) {
    appwriter::EventProgramBuilder b;
    b.conditionCounts[TypeSpecial + 7] = 40;
    b.conditionCounts[TypeStoryboard + 7] = 10;
    for (const appwriter::EventGroupDesc& g : groups)
        b.AddGroup(g);
    return b.ChunkPayload();
}

appwriter::Bytes FourStepFade() {
    appwriter::TransitionDesc fade;
    fade.module = u"vtrtrans";
    fade.parameters = {4, 0, 0, 0}; // four steps
    return appwriter::TransitionPayload(fade, appwriter::StringForm::Wide);
}

appwriter::ApplicationDescription Game() {
    appwriter::ApplicationDescription d;
    d.header->windowWidth = 320;
    d.header->windowHeight = 200;
    d.menuData = appwriter::WriteMenuData({{u"&File",
                                            0,
                                            0,
                                            {{u"&Pause", CommandPause, 0, {}},
                                             {u"First", TakenFirst, 0, {}},
                                             {u"Second", TakenSecond, 0, {}},
                                             {u"Greyed", GreyedByTheGame, 0, {}},
                                             {u"Enabled", EnabledByTheGame, 0, {}}}}},
                                          {});
    const appwriter::EventGroupDesc start =
        AtTheStart({Record(TypeSpecial, ActionGreyMenuItem, GreyedByTheGame),
                    Record(TypeSpecial, ActionEnableMenuItem, EnabledByTheGame)});
    appwriter::FrameContents first, second;
    first.events = Events({Takes(TakenFirst), start});
    second.events = Events({Takes(TakenSecond), Takes(GreyedByTheGame), Takes(EnabledByTheGame)});
    second.fadeIn = FourStepFade();
    d.frames.push_back(appwriter::DescribeFrame(320, 200, 0x10, first));
    d.frames.push_back(appwriter::DescribeFrame(320, 200, 0x20, second));
    return d;
}

class MenuCommands : public wiringtest::WrittenRunTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartRun(Game())); }
    int Step() { return RunApplicationStep(app_.get(), 0); }
    // One character per item of Items: '+' enabled, '-' greyed.
    static std::string States() {
        std::string states;
        for (UINT id : Items)
            states += GetMenuState(CurrentMenu().menu, id, MF_BYCOMMAND) & MF_GRAYED ? '-' : '+';
        return states;
    }
};

TEST_F(MenuCommands, FollowWhatTheRunningFrameTakes) {
    ASSERT_TRUE(CurrentMenu().menu);
    ASSERT_EQ(app_->runState, StateRunFrame);
    EXPECT_EQ(States(), "++---") << "the first frame";
    CurrentRunState()->exitCode = ExitNextFrame;
    ASSERT_EQ(Step(), 1);
    ASSERT_EQ(app_->runState, StateFadeIn);
    EXPECT_EQ(States(), "-----") << "the second frame fading in";
    for (int i = 0; i < 10 && app_->runState == StateFadeIn; ++i)
        ASSERT_EQ(Step(), 1);
    ASSERT_EQ(app_->runState, StateRunFrame);
    EXPECT_EQ(States(), "+-+-+") << "the second frame";
    // Opening the menu finds the same.
    EnterMenuLoop(Services().mainWindow);
    EXPECT_EQ(States(), "+-+-+") << "the second frame, its menu open";
    ExitMenuLoop(Services().mainWindow);
}

// ---- every command given during a fade ----

// Function keys standing for the shortcuts of the commands that have one in the demo (Ctrl+F, Ctrl+M, ...):
// without a modifier, so that a posted key press gives them.
constexpr std::uint16_t FullScreenKey = VK_F1 + 1, MenuBarKey = VK_F1 + 2, PauseKey = VK_F1 + 3,
                        GameCommandKey = VK_F1 + 4;

// A game with every command of the runtime in its menu, a menu bar that may be hidden, full-screen
// switching, a help file and a frame password; its first frame fades out, its second fades in and takes a
// command of its own.
appwriter::ApplicationDescription EveryCommand(std::vector<appwriter::EventGroupDesc> secondFrame = {}) {
    appwriter::ApplicationDescription d;
    d.header->windowWidth = 320;
    d.header->windowHeight = 200;
    d.header->flags1 |= HeaderMenuBar | HeaderFullScreenSwitching;
    d.helpFile = u"help.txt";
    std::vector<appwriter::MenuItemDesc> runtime;
    for (UINT id = CommandQuit; id <= CommandNothing; ++id)
        runtime.push_back({u"Command " + std::u16string(1, static_cast<char16_t>(u'A' + id - CommandQuit)),
                           static_cast<std::uint16_t>(id),
                           0,
                           {}});
    d.menuData = appwriter::WriteMenuData(
        {{u"&Runtime", 0, 0, runtime}, {u"&Game", 0, 0, {{u"Second", TakenSecond, 0, {}}}}},
        {{0, FullScreenKey, CommandFullScreen},
         {0, MenuBarKey, CommandMenuBar},
         {0, PauseKey, CommandPause},
         {0, GameCommandKey, TakenSecond}});
    // The second frame's events take the game's command and turn the music off or on with it.
    appwriter::EventGroupDesc takes;
    takes.conditions = {Record(TypeSpecial, ConditionMenuCommand, TakenSecond)};
    takes.actions = {Record(TypeSpecial, ActionSendMenuCommand, CommandMusic)};
    secondFrame.push_back(takes);
    appwriter::FrameContents first, second;
    second.events = Events(secondFrame);
    first.fadeOut = FourStepFade();
    second.fadeIn = FourStepFade();
    d.frames.push_back(appwriter::DescribeFrame(320, 200, 0x10, first));
    d.frames.back().password = u"secret";
    d.frames.push_back(appwriter::DescribeFrame(320, 200, 0x20, second));
    return d;
}

// When a command given during the fade acts.
enum class Acts {
    Never,    // not at all (a greyed command of the game's, which its events take only while the frame runs)
    AtOnce,   // while the frame fades
    AtItsEnd, // once the fade has ended and the frame runs
    CutsTheFade, // at once: the fade is cut for it
};

struct FadeCommandCase {
    const char* name;
    UINT id;
    Given given;
    bool greyed; // its item, during the fade
    Acts acts;
    Observed observe;
    int key = 0; // the shortcut's key
};

void PrintTo(const FadeCommandCase& c, std::ostream* out) {
    *out << c.name;
}

// The fade the command is given in: the first frame's fade-out or the second's fade-in.
enum class Fade { Out, In };

void PrintTo(Fade fade, std::ostream* out) {
    *out << (fade == Fade::Out ? "fade-out" : "fade-in");
}

class CommandsDuringAFade : public wiringtest::WrittenRunTest,
                            public ::testing::WithParamInterface<std::tuple<FadeCommandCase, Fade, Drawn>> {
protected:
    void SetUp() override {
        win32::testing::SetDocumentOpener("true"); // the help file is not opened for real
        const bool driver = std::get<Drawn>(GetParam()) == Drawn::ThroughTheDriver;
        if (driver) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        DrawThroughTheDriver(driver);
        ASSERT_NO_FATAL_FAILURE(StartRun(EveryCommand()));
        if (driver) {
            VTR_NEEDS_3D_DEVICE((Services().displayFlags & DisplayDriverFlag) != 0);
        }
        ASSERT_EQ(app_->runState, StateRunFrame);
        CurrentRunState()->exitCode = ExitNextFrame;
        ASSERT_EQ(Step(), 1);
        ASSERT_EQ(app_->runState, StateFadeOut);
        if (std::get<Fade>(GetParam()) == Fade::Out) return;
        for (int i = 0; i < 10 && app_->runState == StateFadeOut; ++i)
            ASSERT_EQ(Step(), 1);
        ASSERT_EQ(app_->runState, StateFadeIn);
    }
    void TearDown() override {
        if (Services().fullScreen) SwitchToWindow();
        wiringtest::WrittenRunTest::TearDown();
        DrawThroughTheDriver(false);
        win32::testing::SetDocumentOpener(nullptr);
    }
    int Step() { return RunApplicationStep(app_.get(), 0); }
    bool Fading() const { return app_->runState == StateFadeIn || app_->runState == StateFadeOut; }
    static void Give(const FadeCommandCase& c) { wiringtest::GiveCommand(c.id, c.given, c.key); }
};

// Never enabled and dropped: greyed, or done at once or when the fade ends.
TEST_P(CommandsDuringAFade, AreGreyedOrAct) {
    const FadeCommandCase& c = std::get<FadeCommandCase>(GetParam());
    ASSERT_NE(GetMenuState(CurrentMenu().menu, c.id, MF_BYCOMMAND), 0xFFFFFFFFu) << "the item is there";
    ASSERT_TRUE(c.greyed || c.acts != Acts::Never) << "a case of an item enabled and dropped";
    test_support::DialogDriver dialogs;
    EXPECT_EQ(Greyed(c.id), c.greyed);
    const std::string before = c.observe(dialogs);
    Give(c);
    Step();
    if (c.acts == Acts::CutsTheFade) {
        EXPECT_FALSE(Fading()) << "the fade is cut";
        EXPECT_NE(c.observe(dialogs), before);
        return;
    }
    ASSERT_TRUE(Fading()) << "the fade goes on";
    EXPECT_EQ(c.observe(dialogs) != before, c.acts == Acts::AtOnce) << "during the fade";
    // A fade-out's end is the next frame's first loop and fade-in, and what waits waits on through them.
    for (int i = 0; i < 20 && Fading(); ++i)
        ASSERT_EQ(Step(), 1);
    ASSERT_EQ(app_->runState, StateRunFrame);
    ASSERT_EQ(app_->currentFrameIndex, 1);
    ASSERT_EQ(Step(), 1);
    EXPECT_EQ(c.observe(dialogs) != before, c.acts != Acts::Never) << "once the frame runs";
}

// A frame that fades in runs its first loop before its fade: the commands its start sends then are not lost.
class CommandsOfAFramesStart : public wiringtest::WrittenRunTest {};

TEST_F(CommandsOfAFramesStart, ActAsTheyCanBeforeAFadeIn) {
    ASSERT_NO_FATAL_FAILURE(
        StartRun(EveryCommand({AtTheStart({Record(TypeSpecial, ActionSendMenuCommand, CommandSamples),
                                           Record(TypeSpecial, ActionSendMenuCommand, CommandPause)})})));
    test_support::DialogDriver dialogs;
    const bool samples = Services().flags & RuntimeSamplesOn;
    CurrentRunState()->exitCode = ExitNextFrame;
    for (int i = 0; i < 20 && app_->currentFrameIndex != 1; ++i)
        ASSERT_EQ(RunApplicationStep(app_.get(), 0), 1);
    ASSERT_EQ(app_->runState, StateFadeIn);
    EXPECT_NE(Services().flags & RuntimeSamplesOn, samples) << "switched in the frame's first loop";
    EXPECT_TRUE(dialogs.Shown().empty()) << "the paused dialog waits for the frame to run";
    for (int i = 0; i < 10 && app_->runState != StateRunFrame; ++i)
        ASSERT_EQ(RunApplicationStep(app_.get(), 0), 1);
    ASSERT_EQ(RunApplicationStep(app_.get(), 0), 1);
    EXPECT_EQ(dialogs.Shown().size(), 1u) << "the paused dialog, once the frame runs";
}

// The MDI commands act on an MDI client, which this game has not (the window procedures' tests give them
// during a fade); command 1033 does nothing by its nature.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, CommandsDuringAFade,
    ::testing::Combine(
        ::testing::Values(
            FadeCommandCase{"Quit", CommandQuit, Given::Menu, false, Acts::CutsTheFade, Quitting},
            FadeCommandCase{"QuitToo", CommandQuitToo, Given::Menu, false, Acts::CutsTheFade, Quitting},
            FadeCommandCase{"Restart", CommandRestart, Given::Menu, false, Acts::CutsTheFade, MenuBuilt},
            FadeCommandCase{"Password", CommandPassword, Given::Menu, true, Acts::AtItsEnd, DialogsShown},
            FadeCommandCase{"Pause", CommandPause, Given::Menu, true, Acts::AtItsEnd, DialogsShown},
            FadeCommandCase{"PauseByItsShortcut", CommandPause, Given::Shortcut, true, Acts::AtItsEnd,
                            DialogsShown, PauseKey},
            FadeCommandCase{"PlayerControls", CommandPlayerControls, Given::Menu, true, Acts::AtItsEnd,
                            DialogsShown},
            FadeCommandCase{"Samples", CommandSamples, Given::Menu, false, Acts::AtOnce,
                            Flag(RuntimeSamplesOn)},
            FadeCommandCase{"Music", CommandMusic, Given::Menu, false, Acts::AtOnce, Flag(RuntimeMusicOn)},
            FadeCommandCase{"MenuBar", CommandMenuBar, Given::Menu, false, Acts::AtOnce, MenuBarShown},
            FadeCommandCase{"MenuBarByItsShortcut", CommandMenuBar, Given::Shortcut, false, Acts::AtOnce,
                            MenuBarShown, MenuBarKey},
            FadeCommandCase{"Help", CommandHelp, Given::Menu, false, Acts::AtOnce, DialogsShown},
            FadeCommandCase{"About", CommandAbout, Given::Menu, true, Acts::AtItsEnd, DialogsShown},
            FadeCommandCase{"FullScreen", CommandFullScreen, Given::Menu, false, Acts::AtItsEnd, FullScreen},
            FadeCommandCase{"FullScreenByItsShortcut", CommandFullScreen, Given::Shortcut, false,
                            Acts::AtItsEnd, FullScreen, FullScreenKey},
            FadeCommandCase{"TheGamesOwn", TakenSecond, Given::Menu, true, Acts::Never, Flag(RuntimeMusicOn)},
            FadeCommandCase{"TheGamesOwnByItsShortcut", TakenSecond, Given::Shortcut, true, Acts::Never,
                            Flag(RuntimeMusicOn), GameCommandKey}),
        ::testing::Values(Fade::Out, Fade::In),
        ::testing::Values(Drawn::ByTheLibrary, Drawn::ThroughTheDriver)),
    [](const auto& info) {
        return std::string(std::get<FadeCommandCase>(info.param).name) +
               (std::get<Fade>(info.param) == Fade::Out ? "DuringAFadeOut" : "DuringAFadeIn") +
               (std::get<Drawn>(info.param) == Drawn::ByTheLibrary ? "" : "ThroughTheDriver");
    });

} // namespace
