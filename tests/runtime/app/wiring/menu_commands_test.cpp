// The application's menu greys what would do nothing, as the running frames change: the runtime's pause
// while a frame fades in, and the game's own commands where no event of the running frame takes them; an
// item the game's events grey stays greyed, and one they enable waits until it can act.
#include "application_run.h"
#include "core/frame_clock.h"
#include "core/runtime_services.h"
#include "objects/transition_modules.h"
#include "runtime/waited_clock.h"
#include "shell/application_menu.h"
#include "startup/runtime_files.h"

#include "appwriter/event_program_builder.h"
#include "appwriter/frame_writer.h"
#include "appwriter/menu_writer.h"
#include "vtrformat/codes.h"
#include "win32/menu.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

namespace {

using namespace vtrrt;
using namespace vtrformat;
using namespace win32;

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

appwriter::Bytes Events(const std::vector<appwriter::EventGroupDesc>& groups) {
    appwriter::EventProgramBuilder b;
    b.conditionCounts[TypeSpecial + 7] = 40;
    b.conditionCounts[TypeStoryboard + 7] = 10;
    for (const appwriter::EventGroupDesc& g : groups)
        b.AddGroup(g);
    return b.ChunkPayload();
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
    appwriter::EventGroupDesc start;
    appwriter::EventRecordDesc startOfFrame;
    startOfFrame.type = TypeStoryboard;
    startOfFrame.number = ConditionStartOfFrame;
    start.conditions = {startOfFrame};
    start.actions = {Record(TypeSpecial, ActionGreyMenuItem, GreyedByTheGame),
                     Record(TypeSpecial, ActionEnableMenuItem, EnabledByTheGame)};
    appwriter::FrameContents first, second;
    first.events = Events({Takes(TakenFirst), start});
    second.events = Events({Takes(TakenSecond), Takes(GreyedByTheGame), Takes(EnabledByTheGame)});
    appwriter::TransitionDesc fade;
    fade.module = u"vtrtrans";
    fade.parameters = {4, 0, 0, 0}; // four steps
    second.fadeIn = appwriter::TransitionPayload(fade, appwriter::StringForm::Wide);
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

} // namespace
