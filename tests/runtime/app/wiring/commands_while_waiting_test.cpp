// The runtime's commands given while the frame waits in a loop of its own. While a question waits for its
// answer each acts as it does while the frame runs, or its item is greyed (the game's own, which the paused
// frame's events do not take); quit, restart and a frame chosen by its password end the question. Full
// screen switched meanwhile shows the frame and the question's box where the frame is put on the screen,
// through the library's surfaces and through the display driver alike, and so does a frame its events
// paused. The game's own command is greyed while its frame is paused, not while the menu is open. A program
// waited for is waited for no longer once the run or its frame ends.
#include "application_run.h"
#include "given_commands.h"
#include "runtime/builtin/question/answering_clock.h"

#include "builtin/question_object.h"
#include "builtin/special_services.h"
#include "core/command_line.h"
#include "core/header_flags.h"
#include "core/hosts.h"
#include "core/runtime_services.h"
#include "shell/application_menu.h"
#include "shell/full_screen.h"
#include "shell/window_placement.h"
#include "startup/display_mode.h"
#include "support/dialog_driver.h"
#include "support/driver_device.h"
#include "support/event_record.h"

#include "appwriter/event_program_builder.h"
#include "appwriter/frame_writer.h"
#include "appwriter/menu_writer.h"
#include "appwriter/object_writer.h"
#include "vtrformat/codes.h"
#include "win32/menu.h"
#include "win32/shell_testing.h"
#include "win32/window_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace vtrrt;
using namespace vtrformat;
using namespace win32;
using namespace wiringtest;
using questiontest::AnsweringClock;
using vtrtest::Record;

constexpr std::uint16_t QuestionHandle = 1;
constexpr std::int16_t TypeQuestionObject = 4;
constexpr int FrameWidth = 320, FrameHeight = 200;
constexpr COLORREF Background = RGB(0x20, 0x40, 0x60);
constexpr std::int16_t QuestionX = 40, QuestionY = 30;
constexpr const char16_t* SecondFramesPassword = u"onward";
// A command of the game's own that the frame's events take: it turns the music off or on.
constexpr std::uint16_t TakenByTheFrame = 2001;
// Function keys standing for shortcuts, without a modifier, so that a posted key press gives them.
constexpr std::uint16_t FullScreenKey = VK_F1 + 1, MenuBarKey = VK_F1 + 2, PauseKey = VK_F1 + 3,
                        GameCommandKey = VK_F1 + 4;

appwriter::EventParameterDesc Short(std::uint16_t value) {
    return appwriter::ShortParameter(ParamShort, static_cast<std::int16_t>(value));
}

appwriter::EventGroupDesc Group(std::vector<appwriter::EventRecordDesc> conditions,
                                std::vector<appwriter::EventRecordDesc> actions) {
    appwriter::EventGroupDesc g;
    g.conditions = std::move(conditions);
    g.actions = std::move(actions);
    return g;
}

// The frame's events: the question made once, after the first loop; the game's command taken.
appwriter::Bytes Events() {
    appwriter::EventRecordDesc once = Record(TypeSpecial, ConditionOnlyOnceWhileTrue);
    once.runFlags = RecordEveryLoop;
    appwriter::PositionDesc at;
    at.x = QuestionX;
    at.y = QuestionY;
    appwriter::EventRecordDesc create =
        Record(TypeQuestionObject, ActionCreateQuestion, {appwriter::PositionParameter(ParamPosition, at)});
    create.objectInfo = QuestionHandle;
    appwriter::EventProgramBuilder b;
    b.objectInfoCount = 1;
    b.conditionCounts[TypeSpecial + 7] = 40;
    b.conditionCounts[TypeQuestionObject + 7] = 3;
    b.AddGroup(Group({once}, {create}));
    b.AddGroup(Group({Record(TypeSpecial, ConditionMenuCommand, {Short(TakenByTheFrame)})},
                     {Record(TypeSpecial, ActionSendMenuCommand, {Short(CommandMusic)})}));
    return b.ChunkPayload();
}

// A game with every command of the runtime in its menu, a menu bar that may be hidden, full-screen
// switching, a help file and a frame password, whose frame asks "Play again?" once it runs.
appwriter::ApplicationDescription Asking() {
    appwriter::ApplicationDescription d;
    d.header->windowWidth = FrameWidth;
    d.header->windowHeight = FrameHeight;
    d.header->flags1 |= HeaderMenuBar | HeaderFullScreenSwitching;
    d.helpFile = u"help.txt";
    std::vector<appwriter::MenuItemDesc> runtime;
    for (UINT id = CommandQuit; id <= CommandNothing; ++id)
        runtime.push_back({u"Command " + std::u16string(1, static_cast<char16_t>(u'A' + id - CommandQuit)),
                           static_cast<std::uint16_t>(id),
                           0,
                           {}});
    d.menuData = appwriter::WriteMenuData(
        {{u"&Runtime", 0, 0, runtime}, {u"&Game", 0, 0, {{u"The frame's", TakenByTheFrame, 0, {}}}}},
        {{0, FullScreenKey, CommandFullScreen},
         {0, MenuBarKey, CommandMenuBar},
         {0, PauseKey, CommandPause},
         {0, GameCommandKey, TakenByTheFrame}});
    appwriter::ObjectInfoDesc question;
    question.handle = QuestionHandle;
    question.type = TypeQuestionObject;
    question.name = u"Play again";
    question.definition.options = 0; // made by the events
    question.definition.typeData =
        appwriter::QuestionData({0, 0, 0, u"Play again?"}, {{0, AnswerCorrect, 0, u"Yes"}, {0, 0, 0, u"No"}});
    d.extra.push_back(
        {ChunkObjectInfos, 0,
         appwriter::WriteObjectInfos({question}, appwriter::StringForm::Wide, appwriter::KeyOf(d))});
    const appwriter::BankPayload images = appwriter::WriteImageBank({});
    d.extra.push_back({ChunkImageBank, 0, images.items});
    d.extra.push_back({ChunkImageOffsets, 0, appwriter::WriteBankOffsets({0})});
    appwriter::FrameContents contents;
    contents.layers = {appwriter::LayerDesc{}};
    contents.layers[0].flags = 0x10; // shown
    contents.instances = std::vector<appwriter::InstanceDesc>{{1, QuestionHandle, 0, 0, 0, 0, 0}};
    contents.events = Events();
    d.frames.push_back(appwriter::DescribeFrame(FrameWidth, FrameHeight, Background, contents));
    d.frames.back().password = u"secret";
    // A second frame, which asks nothing, reached by its password.
    appwriter::FrameContents second;
    second.layers = {appwriter::LayerDesc{}};
    second.layers[0].flags = 0x10;
    d.frames.push_back(appwriter::DescribeFrame(FrameWidth, FrameHeight, Background, second));
    d.frames.back().password = SecondFramesPassword;
    return d;
}

// A run of that game whose question is answered by the script of its clock.
class QuestionRun : public wiringtest::WrittenRunTest {
protected:
    void StartAsking(Drawn drawn) {
        win32::testing::SetDocumentOpener("true"); // the help file is not opened for real
        const bool driver = drawn == Drawn::ThroughTheDriver;
        if (driver) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        DrawThroughTheDriver(driver);
        ASSERT_NO_FATAL_FAILURE(StartRun(Asking()));
        if (driver) {
            VTR_NEEDS_3D_DEVICE((Services().displayFlags & DisplayDriverFlag) != 0);
        }
        ASSERT_EQ(app_->runState, StateRunFrame);
        SetFrameClock(&answering_);
    }
    void TearDown() override {
        if (Services().fullScreen) SwitchToWindow();
        wiringtest::WrittenRunTest::TearDown();
        Services().endRequested = false;
        DrawThroughTheDriver(false);
        win32::testing::SetDocumentOpener(nullptr);
    }
    // Steps the run until its question has been asked and the loop that asked it has ended.
    void Ask() {
        for (int i = 0; i < 10 && answering_.waitsWhileAsked == 0; ++i)
            runtime_test::StepApplication(app_.get(), clock_);
        ASSERT_GT(answering_.waitsWhileAsked, 0) << "the question was not asked";
        ASSERT_EQ(QuestionAsked(), nullptr);
    }

    AnsweringClock answering_{clock_};
};

// ---- every command given while the question waits ----

enum class Acts {
    Never,             // not at all: the game's own command, whose events do not run while the question waits
    WhileItWaits,      // at once, the question waiting on
    EndingTheQuestion, // at once, the question ending without an answer
};

struct CommandCase {
    const char* name;
    UINT id;
    Given given;
    bool greyed; // its item, while the question waits
    Acts acts;
    Observed observe;
    int key = 0;
    std::u16string typed = {}; // into the dialog the command shows, then Return
};

void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

class CommandsWhileAQuestionWaits : public QuestionRun,
                                    public ::testing::WithParamInterface<std::tuple<CommandCase, Drawn>> {
protected:
    static void Give(const CommandCase& c) { wiringtest::GiveCommand(c.id, c.given, c.key); }
};

TEST_P(CommandsWhileAQuestionWaits, AreGreyedOrAct) {
    const CommandCase& c = std::get<CommandCase>(GetParam());
    ASSERT_NO_FATAL_FAILURE(StartAsking(std::get<Drawn>(GetParam())));
    ASSERT_NE(GetMenuState(CurrentMenu().menu, c.id, MF_BYCOMMAND), 0xFFFFFFFFu) << "the item is there";
    test_support::DialogDriver dialogs;
    if (!c.typed.empty())
        dialogs.Then(test_support::DialogDriver::Type(c.typed))
            .Then(test_support::DialogDriver::Key(VK_RETURN));
    bool greyed = false;
    std::string before, during;
    answering_.script = {[&](const QuestionLayout&) {
                             greyed = Greyed(c.id);
                             before = c.observe(dialogs);
                             Give(c);
                         },
                         [&](const QuestionLayout& q) {
                             during = c.observe(dialogs);
                             // "No", which does nothing.
                             questiontest::Post(WM_LBUTTONDOWN, questiontest::Centre(q.answers.at(1)));
                             questiontest::Post(WM_LBUTTONUP, questiontest::Centre(q.answers.at(1)));
                         }};
    ASSERT_NO_FATAL_FAILURE(Ask());
    EXPECT_EQ(greyed, c.greyed);
    const bool waitedOn = answering_.script.empty();
    if (c.acts == Acts::EndingTheQuestion) {
        EXPECT_FALSE(waitedOn) << "the question waited on after the command";
        // A restart asks the question again in the frame it starts again, and the script answers it.
        for (int i = 0; i < 5 && app_->runState != StateQuit && !answering_.script.empty(); ++i)
            runtime_test::StepApplication(app_.get(), clock_);
        EXPECT_NE(c.observe(dialogs), before);
        return;
    }
    ASSERT_TRUE(waitedOn) << "the question ended at the command";
    EXPECT_EQ(during != before, c.acts == Acts::WhileItWaits) << "while the question waits";
    EXPECT_FALSE(Greyed(c.id)) << "once it is answered";
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(runtime_test::StepApplication(app_.get(), clock_), 1);
    EXPECT_EQ(c.observe(dialogs) != before, c.acts == Acts::WhileItWaits) << "once it is answered";
}

// The frame that runs, which a frame chosen by its password replaces.
const Observed FrameRunning = [](const test_support::DialogDriver&) {
    return std::to_string(CurrentApplication()->currentFrameIndex);
};

// The MDI commands act on an MDI client, which this game has not; command 1033 does nothing by its nature.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, CommandsWhileAQuestionWaits,
    ::testing::Combine(
        ::testing::Values(
            CommandCase{"Quit", CommandQuit, Given::Menu, false, Acts::EndingTheQuestion, Quitting},
            CommandCase{"QuitToo", CommandQuitToo, Given::Menu, false, Acts::EndingTheQuestion, Quitting},
            CommandCase{"Restart", CommandRestart, Given::Menu, false, Acts::EndingTheQuestion, MenuBuilt},
            CommandCase{"Password", CommandPassword, Given::Menu, false, Acts::WhileItWaits, DialogsShown},
            CommandCase{"PasswordOfAFrame", CommandPassword, Given::Menu, false, Acts::EndingTheQuestion,
                        FrameRunning, 0, SecondFramesPassword},
            CommandCase{"Pause", CommandPause, Given::Menu, false, Acts::WhileItWaits, DialogsShown},
            CommandCase{"PauseByItsShortcut", CommandPause, Given::Shortcut, false, Acts::WhileItWaits,
                        DialogsShown, PauseKey},
            CommandCase{"PlayerControls", CommandPlayerControls, Given::Menu, false, Acts::WhileItWaits,
                        DialogsShown},
            CommandCase{"Samples", CommandSamples, Given::Menu, false, Acts::WhileItWaits,
                        Flag(RuntimeSamplesOn)},
            CommandCase{"Music", CommandMusic, Given::Menu, false, Acts::WhileItWaits, Flag(RuntimeMusicOn)},
            CommandCase{"MenuBar", CommandMenuBar, Given::Menu, false, Acts::WhileItWaits, MenuBarShown},
            CommandCase{"MenuBarByItsShortcut", CommandMenuBar, Given::Shortcut, false, Acts::WhileItWaits,
                        MenuBarShown, MenuBarKey},
            CommandCase{"Help", CommandHelp, Given::Menu, false, Acts::WhileItWaits, DialogsShown},
            CommandCase{"About", CommandAbout, Given::Menu, false, Acts::WhileItWaits, DialogsShown},
            CommandCase{"FullScreen", CommandFullScreen, Given::Menu, false, Acts::WhileItWaits, FullScreen},
            CommandCase{"FullScreenByItsShortcut", CommandFullScreen, Given::Shortcut, false,
                        Acts::WhileItWaits, FullScreen, FullScreenKey},
            CommandCase{"TheFramesOwn", TakenByTheFrame, Given::Menu, true, Acts::Never,
                        Flag(RuntimeMusicOn)},
            CommandCase{"TheFramesOwnByItsShortcut", TakenByTheFrame, Given::Shortcut, true, Acts::Never,
                        Flag(RuntimeMusicOn), GameCommandKey}),
        ::testing::Values(Drawn::ByTheLibrary, Drawn::ThroughTheDriver)),
    [](const auto& info) {
        return std::string(std::get<CommandCase>(info.param).name) +
               (std::get<Drawn>(info.param) == Drawn::ByTheLibrary ? "" : "ThroughTheDriver");
    });

// ---- the game's own command while the frame stands still ----

class TheFramesOwnCommand : public QuestionRun {};

// Greyed while the frame is paused (as the events' own pause, a question or a program waited for pause it),
// enabled again on resume; the pause the menu takes while it is open leaves it enabled.
TEST_F(TheFramesOwnCommand, IsGreyedWhileThePausedFrameTakesNoCommand) {
    ASSERT_NO_FATAL_FAILURE(StartAsking(Drawn::ByTheLibrary));
    EXPECT_FALSE(Greyed(TakenByTheFrame));
    EnterMenuLoop(Services().mainWindow);
    EXPECT_TRUE(RunningApplication().Paused()) << "the menu pauses the frame";
    EXPECT_FALSE(Greyed(TakenByTheFrame)) << "the menu open";
    ExitMenuLoop(Services().mainWindow);
    RunningApplication().Pause();
    EXPECT_TRUE(Greyed(TakenByTheFrame)) << "paused";
    EnterMenuLoop(Services().mainWindow);
    EXPECT_TRUE(Greyed(TakenByTheFrame)) << "paused, the menu open";
    ExitMenuLoop(Services().mainWindow);
    RunningApplication().Resume();
    EXPECT_FALSE(Greyed(TakenByTheFrame)) << "resumed";
}

// ---- the window changed while the question waits ----

// Commands that change where the frame shows, each given at a wait of the question in turn: full screen, and
// back from it.
struct PlaceCase {
    const char* name;
    std::vector<UINT> commands;
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.name;
}

// The frame centred unscaled in the main window's client area (the screen in full screen) over the border,
// its background around the box where the box stands in the frame when one is given; where the frame lies.
POINT ExpectTheFrameCentred(const RECT* box) {
    const auto at = [](int x, int y) { return win32::testing::ReadWindowPixel(Services().mainWindow, x, y); };
    RECT client{};
    GetClientRect(Services().mainWindow, &client);
    const int left = (client.right - FrameWidth) / 2, top = (client.bottom - FrameHeight) / 2;
    EXPECT_EQ(at(left + 2, top + 2), Background) << "the frame's corner";
    EXPECT_EQ(at(left + FrameWidth - 3, top + FrameHeight - 3), Background);
    if (left > 2) {
        EXPECT_NE(at(left - 2, top + 2), Background) << "the border beside the frame";
    }
    if (box) {
        EXPECT_EQ(at(left + box->left, top + box->top), RGB(255, 255, 255)) << "the box raised";
        EXPECT_EQ(at(left + box->left + 2, top + box->bottom - 3), RGB(192, 192, 192));
        EXPECT_EQ(at(left + box->right - 1, top + box->bottom - 1), RGB(128, 128, 128));
        EXPECT_EQ(at(left + box->right + 4, top + box->top + 4), Background);
    }
    return {left, top};
}

class WindowChangedWhileAQuestionWaits : public QuestionRun,
                                         public ::testing::WithParamInterface<std::tuple<PlaceCase, Drawn>> {
};

// The frame shows the box where it stands in the frame, and a click on the main window where an answer shows
// chooses it.
TEST_P(WindowChangedWhileAQuestionWaits, ShowsTheBoxWhereTheFrameIsAndTakesItsAnswers) {
    const PlaceCase& c = std::get<PlaceCase>(GetParam());
    ASSERT_NO_FATAL_FAILURE(StartAsking(std::get<Drawn>(GetParam())));
    bool checked = false;
    for (UINT id : c.commands)
        answering_.script.push_back(
            [id](const QuestionLayout&) { PostMessageW(Services().mainWindow, WM_COMMAND, id, 0); });
    answering_.script.push_back([&](const QuestionLayout& q) {
        checked = true;
        EXPECT_EQ(q.box.left, QuestionX);
        EXPECT_EQ(q.box.top, QuestionY);
        const POINT frame = ExpectTheFrameCentred(&q.box);
        const POINT no = questiontest::Centre(q.answers.at(1));
        const LPARAM at = MAKELPARAM(frame.x + no.x, frame.y + no.y);
        PostMessageW(Services().mainWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(Services().mainWindow, WM_LBUTTONUP, 0, at);
    });
    ASSERT_NO_FATAL_FAILURE(Ask());
    EXPECT_TRUE(checked);
    EXPECT_TRUE(answering_.script.empty()) << "the click chose no answer";
}

// The same for a frame its events paused, which draws nothing while paused: it shows where it is.
class WindowChangedWhileTheFrameIsPaused
    : public QuestionRun,
      public ::testing::WithParamInterface<std::tuple<PlaceCase, Drawn>> {};

TEST_P(WindowChangedWhileTheFrameIsPaused, ShowsTheFrameWhereItIs) {
    const PlaceCase& c = std::get<PlaceCase>(GetParam());
    ASSERT_NO_FATAL_FAILURE(StartAsking(std::get<Drawn>(GetParam())));
    RunningApplication().Pause();
    for (UINT id : c.commands) {
        PostMessageW(Services().mainWindow, WM_COMMAND, id, 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(runtime_test::StepApplication(app_.get(), clock_), 1);
    }
    EXPECT_EQ(answering_.waitsWhileAsked, 0) << "the paused frame asked its question";
    ExpectTheFrameCentred(nullptr);
    RunningApplication().Resume();
}

// Full screen, and full screen and back, in either drawing.
const auto PlaceCases = ::testing::Combine(
    ::testing::Values(PlaceCase{"FullScreen", {CommandFullScreen}},
                      PlaceCase{"FullScreenAndBack", {CommandFullScreen, CommandFullScreen}}),
    ::testing::Values(Drawn::ByTheLibrary, Drawn::ThroughTheDriver));

std::string PlaceCaseName(const ::testing::TestParamInfo<std::tuple<PlaceCase, Drawn>>& info) {
    return std::string(std::get<PlaceCase>(info.param).name) +
           (std::get<Drawn>(info.param) == Drawn::ByTheLibrary ? "" : "ThroughTheDriver");
}

INSTANTIATE_TEST_SUITE_P(Places, WindowChangedWhileAQuestionWaits, PlaceCases, PlaceCaseName);

INSTANTIATE_TEST_SUITE_P(Places, WindowChangedWhileTheFrameIsPaused, PlaceCases, PlaceCaseName);

// ---- a program waited for ----

// What ends the wait before the program does: the run asked to end, or a command that ends the frame.
struct WaitEndCase {
    const char* name;
    std::function<void()> give;
    std::int16_t exitCode; // the frame's, after the wait
};

void PrintTo(const WaitEndCase& c, std::ostream* out) {
    *out << c.name;
}

class AProgramWaitedFor : public QuestionRun, public ::testing::WithParamInterface<WaitEndCase> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartAsking(Drawn::ByTheLibrary));
        fifo_ = std::filesystem::temp_directory_path() / ("vtr-wait-" + std::to_string(getpid()));
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    }
    void TearDown() override {
        std::filesystem::remove(fifo_);
        QuestionRun::TearDown();
    }
    // Lets the program go: its read of the FIFO ends; false when it no longer read it.
    bool Release() {
        const int fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) return false;
        close(fd);
        return true;
    }
    std::filesystem::path fifo_;
};

// The program (cat, reading a FIFO no one writes) runs on: the wait ends all the same, the frame resumed and
// ending as asked.
TEST_P(AProgramWaitedFor, EndsWhenTheRunOrItsFrameEnds) {
    constexpr std::uint16_t Wait = 0x1;
    GetParam().give();
    std::atomic<bool> released{false};
    std::thread guard([&] {
        // Without an end of its own, the wait would last as long as the program: it is let go after a while.
        for (int i = 0; i < 100 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        released = true;
        while (!Release())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    ExecuteProgram(Wait, u"cat", fifo_.u16string().c_str());
    EXPECT_FALSE(released.exchange(true)) << "the wait lasted until the program was let go";
    guard.join();
    EXPECT_FALSE(RunningApplication().Paused());
    EXPECT_EQ(CurrentRunState()->exitCode, GetParam().exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, AProgramWaitedFor,
    ::testing::Values(WaitEndCase{"ByQuit",
                                  [] { PostMessageW(Services().mainWindow, WM_COMMAND, CommandQuit, 0); },
                                  ExitError},
                      WaitEndCase{"ByRestart",
                                  [] { PostMessageW(Services().mainWindow, WM_COMMAND, CommandRestart, 0); },
                                  ExitRestartApplication},
                      WaitEndCase{"ByASignal", [] { RequestEndOfRun(); }, ExitError}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
