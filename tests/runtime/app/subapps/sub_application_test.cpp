// The sub-application object running the children appwriter writes: the window its options give it and
// where it stands, its own conditions, actions and expressions with and without a child, the starts that
// make no child, the depth sub-applications nest to, a modal child holding its parent and the main window,
// a saved position that keeps a running child, a child drawn into its parent's frame and clicked there, and
// the icon its window is given.
#include "runtime/event_test_support.h"
#include "runtime/waited_clock.h"
#include "support/scene.h"

#include "app/application_loader.h"
#include "builtin/special_services.h"
#include "builtin/sub_application.h"
#include "core/command_line.h"
#include "core/runtime_services.h"
#include "loop/application_state_machine.h"
#include "objects/display_list.h"
#include "persist/saved_positions.h"
#include "shell/main_window.h"
#include "startup/player_globals.h"

#include "appwriter/frame_writer.h"
#include "appwriter/object_writer.h"
#include "appwriter/sample_applications.h"
#include "win32/window_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace vtrformat;

namespace {

using namespace vtrrt;
namespace fs = std::filesystem;
using appwriter::SubApplicationDesc;
using win32::COLORREF;

// Handle of the sub-application's object info. Record and Expression write it next to the run-list
// index that InfoIndex finds for this same handle, so the two must stay equal unless a test passes
// its own handle, as the nesting test does with 1 and 2.
constexpr std::uint16_t SubAppInfo = 1;
// Where the first frame places the object. The window tests expect the child window's outer
// top-left to be this point of the parent's client area, mapped to the screen, for child windows
// and popups alike.
constexpr std::int32_t ObjectX = 30, ObjectY = 20;
// Size of every parent frame. The drawn-into-the-frame test expects the child's hidden window to
// have exactly this client area.
constexpr std::int32_t ParentWidth = 160, ParentHeight = 120;
// Background of every parent frame, read back beside the child's picture when the child draws into
// the frame.
constexpr COLORREF ParentBackground = 0x202020;
// Option bits written into SubApplicationDesc::options. OwnData goes with Own() and a start frame,
// Modal with the modal tests, and InParent with the drawn-into-the-frame test.
constexpr std::uint32_t OwnData = 0x4000, Modal = 0x1000, InParent = 0x4000000;

// Takes the type data as raw bytes so that tests can hand over definitions that are cut short or
// overrun, which appwriter::SubApplicationData would not produce.
appwriter::ObjectInfoDesc SubAppObject(appwriter::Bytes typeData, std::uint16_t handle = SubAppInfo) {
    appwriter::ObjectInfoDesc o;
    o.handle = handle;
    o.type = TypeSubApplication;
    o.name = u"Sub-application";
    o.definition.typeData = std::move(typeData);
    return o;
}
// Encodes a well-formed description through appwriter::SubApplicationData, then goes through the
// raw overload.
appwriter::ObjectInfoDesc SubAppObject(const SubApplicationDesc& sub, std::uint16_t handle = SubAppInfo) {
    return SubAppObject(appwriter::SubApplicationData(sub), handle);
}

// Names child.vtg, the file Run writes next to the parent. The 100 x 80 size shows only where the
// options ask for the object's size (the 0x10 bit); otherwise the child's client area is its own
// frame size.
SubApplicationDesc ChildFile(std::uint32_t options = 0) {
    SubApplicationDesc sub;
    sub.width = 100;
    sub.height = 80;
    sub.options = options;
    sub.fileName = u"child.vtg";
    return sub;
}

// A parent of ParentWidth x ParentHeight whose frames place the given objects (one list per frame).
appwriter::ApplicationDescription Parent(const std::vector<appwriter::ObjectInfoDesc>& objects,
                                         const std::vector<std::vector<appwriter::InstanceDesc>>& frames) {
    appwriter::ApplicationDescription d;
    d.name = u"Parent";
    d.header->windowWidth = ParentWidth;
    d.header->windowHeight = ParentHeight;
    d.header->graphicMode = 8;
    // Objects are added with no images.
    scene::AddObjectsAndImages(d, objects, {});
    // Each inner list becomes one frame with the same size and background; the first layer's flags
    // are set the same way in every frame.
    for (const auto& placed : frames) {
        appwriter::FrameContents contents;
        contents.layers[0].flags = 0x10;
        contents.instances = placed;
        d.frames.push_back(appwriter::DescribeFrame(ParentWidth, ParentHeight, ParentBackground, contents));
    }
    return d;
}
// Only frame 0 places the object; the other frames are empty. With the default of two, the parent
// has a second frame, which Own(2) needs in order to point past the last frame.
appwriter::ApplicationDescription ParentOf(const appwriter::ObjectInfoDesc& object, int frames = 2) {
    std::vector<std::vector<appwriter::InstanceDesc>> placed(static_cast<std::size_t>(frames));
    // The instance refers to the object by its handle and stands at ObjectX, ObjectY.
    placed[0] = {{1, object.handle, ObjectX, ObjectY, 0, 0, 0}};
    return Parent({object}, placed);
}

// The tests' clock, with something to do at each wait.
class HookedClock final : public runtime_test::WaitedClock {
public:
    // The base wait runs first, so the hook sees the state after the wait. The modal tests use
    // this to inspect and drive the application while the parent's first step is held in the
    // child's own loop.
    void WaitForMessage(win32::DWORD timeoutMs) override {
        WaitedClock::WaitForMessage(timeoutMs);
        if (onWait) onWait();
    }
    // Empty means no hook. The tests clear it after Run because their lambdas capture locals by
    // reference.
    std::function<void()> onWait;
};

// A record of the sub-application's object info: its handle stored, its run-list index resolved.
appwriter::Bytes Record(std::int16_t number, std::uint16_t index, const std::vector<appwriter::Bytes>& params) {
    // A negative number is a condition, which takes the longer header and one extra 16-bit field.
    // For action 86 with one IntArgument, the size is ActionHeaderBytes plus that parameter's byte
    // count.
    const bool condition = number < 0;
    appwriter::ByteWriter w;
    std::size_t size = condition ? ConditionHeaderBytes : ActionHeaderBytes;
    for (const auto& p : params)
        size += p.size();
    // The first field is the record's total length, headers and parameters together.
    w.U16(static_cast<std::uint16_t>(size));
    w.U16(static_cast<std::uint16_t>(TypeSubApplication));
    // Negative condition numbers are stored as their 16-bit two's complement; -82 is written as
    // 0xFFAE.
    w.U16(static_cast<std::uint16_t>(number));
    w.U16(SubAppInfo);
    w.U16(index);
    w.U8(0);
    w.U8(0);
    // The parameter count comes from the list, so an action called with too few or too many
    // arguments still has a length that matches.
    w.U8(static_cast<std::uint8_t>(params.size()));
    w.U8(0);
    // The extra condition field written as 0, which ConditionHeaderBytes already counts.
    if (condition) w.U16(0);
    for (const auto& p : params)
        w.Bytes(p);
    return w.Take();
}

// An expression parameter that holds one integer literal.
appwriter::Bytes IntArgument(std::int32_t n) {
    return eventtest::ExpressionParameterBytes(appwriter::ExpressionBuilder().Integer(n));
}
// An expression that holds a double literal. One test uses it to show that a double global stays a
// double in the child.
appwriter::Bytes DoubleArgument(double d) {
    appwriter::ExpressionBuilder e;
    return eventtest::ExpressionParameterBytes(eventtest::Double(e, d));
}
// A string parameter rather than an expression, used for action 85's file name and action 90's
// text.
appwriter::Bytes TextArgument(std::u16string text) {
    return eventtest::StringParameterBytes(text);
}

// Writes each test's files into a folder of its own, loads and starts the parent, and steps it
// through HookedClock. The helpers reach the first sub-application object and its child through
// the parent's current frame.
class SubApplications : public ::testing::Test {
public:
    // Where the test's data files are written.
    fs::path folder_;
    // The child application's own icon chunk, and its global strings where not the sample's.
    std::optional<appwriter::Bytes> childIcon_;
    // When unset, the sample child keeps its own global strings.
    std::optional<std::vector<std::u16string>> childStrings_;

protected:
    void SetUp() override {
        // The folder name joins the suite name, the test name and the process id, so parameterised
        // tests and parallel runs do not share files. Any '/' in a parameterised name is replaced
        // so the name stays a single path component.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '-';
        folder_ = fs::temp_directory_path() / ("vtr-subapps-" + std::to_string(::getpid()) + "-" + name);
        fs::create_directories(folder_);
        // Error boxes are turned off for every test.
        GetCommandLineOptions().errorBoxes = 0;
        // Every wait of the frame loop goes through clock_. The previous clock is kept so TearDown
        // can put it back.
        previousClock_ = SetFrameClock(&clock_);
    }
    void TearDown() override {
        // Stop runs while the test clock is still installed, before it is swapped out.
        Stop();
        SetFrameClock(previousClock_);
        // An end asked during a test, such as the signal in ModalEnds, is cleared so the next test
        // does not start with it.
        Services().endRequested = false;
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing in TearDown.
        fs::remove_all(folder_, ignored);
    }
    std::u16string Write(const char* name, const appwriter::ApplicationDescription& d) {
        const fs::path p = folder_ / name;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(appwriter::ApplicationWriter(d).WriteFile(p.string()));
        return p.u16string();
    }
    // The child application beside the parent's file, and the parent started in its first frame (which
    // `running` expects it to go on from).
    void Run(const appwriter::ApplicationDescription& parent, bool running = true) {
        // The child is written anew as child.vtg for each run, with the icon and strings the test
        // put in the fixture before calling Run.
        appwriter::ApplicationDescription child = appwriter::ChildApplication();
        child.icon = childIcon_;
        if (childStrings_) child.globalStrings = childStrings_;
        Write("child.vtg", child);
        // The record names its file without owning the name.
        parentPath_ = Write("parent.vtg", parent);
        Services().displayFlags = 0;
        // The library context must be created before the parent is loaded.
        ASSERT_EQ(CreateLibraryContext(nullptr), 0);
        app_ = LoadApplication(parentPath_.c_str(), 0, nullptr, nullptr, 0x42000000, 4);
        ASSERT_TRUE(app_);
        ASSERT_TRUE(scene::StartLoaded(*app_));
        // The first step returns 1 while the parent runs on. ModalEnds passes false because the
        // end it asks for takes effect inside this first step.
        ASSERT_EQ(RunApplicationStep(app_, 0), running ? 1 : 0);
    }
    void Stop() {
        // app_ is cleared, so a second call (TearDown after a test's own Stop) only closes
        // windows.
        if (app_) {
            scene::EndStarted(*app_);
            CloseApplication(app_);
            app_ = nullptr;
        }
        scene::CloseWindows();
    }
    // Loops of the parent, each of which steps its children once.
    void Ticks(int n) {
        // One parent loop may take several steps, so each tick steps until loopCount moves, capped
        // at 100 steps. Ticks(2) from loop 5 ends at loop 7. The outer loop stops early once no
        // run state is left.
        for (int i = 0; i < n && CurrentRunState(); ++i) {
            const std::int64_t loops = CurrentRunState()->loopCount;
            for (int s = 0; s < 100 && CurrentRunState() && CurrentRunState()->loopCount == loops; ++s)
                ASSERT_EQ(runtime_test::StepApplication(app_, clock_), 1);
        }
    }
    RunObject* SubApp(int nth = 0) {
        // Null when nothing is loaded or no frame runs.
        FrameRunState* s = app_ && app_->run.frame ? app_->run.frame->runState : nullptr;
        // Walks the frame's object slots, skipping empty ones. nth counts down only on
        // sub-application objects, so SubApp(1) is the second of them.
        for (std::int32_t i = 0; s && i < s->maxObjects; ++i)
            if (RunObject* o = s->objects[i].object; o && o->objectType == TypeSubApplication && nth-- == 0)
                return o;
        return nullptr;
    }
    ApplicationRecord* Child() { return SubApplicationChild(SubApp()); }
    // Records and expression tokens carry the object info's index in the current frame's list. On
    // a miss the test fails, but 0 is returned so the caller can go on.
    std::uint16_t InfoIndex() {
        const FrameRunState* s = CurrentRunState();
        for (std::int32_t i = 0; i < s->objectInfoCount; ++i)
            if (s->objectInfos[i].handle == SubAppInfo) return static_cast<std::uint16_t>(i);
        ADD_FAILURE() << "no run entry of the sub-application";
        return 0;
    }
    // An action run by the repeat protocol, as the event runner does.
    // Each call is an event of its own, whose selections start afresh.
    void Act(std::int16_t number, const std::vector<appwriter::Bytes>& params = {}) {
        // A fresh event stamp, so selections from a previous call do not carry over.
        RaiseEventStamp();
        appwriter::Bytes record = Record(number, InfoIndex(), params);
        EventRunState* s = CurrentEventState();
        // The new action stamp and the pending flag mark the action for the dispatcher.
        ++s->actionStamp;
        s->actionPending = 1;
        // Each pass clears the request and the record's repeat flag, then dispatches. Another pass
        // follows only when the action raised repeatRequest during this one.
        do {
            ++s->repeatPass;
            s->repeatRequest = 0;
            record[RecordRunFlags] &= static_cast<std::uint8_t>(~RecordRepeat);
            ActionDispatchOf(TypeSubApplication)(record.data());
        } while (s->repeatRequest);
        s->actionPending = 0;
    }
    // Dispatches a condition record (negative number) with no parameters and reads any nonzero
    // result as true.
    bool Condition(std::int16_t number) {
        RaiseEventStamp();
        appwriter::Bytes record = Record(number, InfoIndex(), {});
        return ConditionDispatchOf(TypeSubApplication)(record.data()) != 0;
    }
    TypedValue Expression(std::int16_t number, std::optional<std::int32_t> argument = std::nullopt) {
        RaiseEventStamp();
        appwriter::ExpressionBuilder e;
        // The token names the sub-application's type, the expression number, the handle and the
        // resolved index. An argument, when given, follows as an integer, and the token is closed
        // after it.
        eventtest::ObjectToken(e, TypeSubApplication, number, SubAppInfo, InfoIndex());
        if (argument) e.Integer(*argument).Close();
        const appwriter::Bytes p = eventtest::ExpressionParameterBytes(e);
        TypedValue v{};
        CopyTypedValue(v, *EvaluateExpressionParameter(p.data()));
        return v;
    }
    // Null when the sub-application has no child or the child has no frame running.
    FrameRunState* ChildRun() {
        ApplicationRecord* child = Child();
        return child && child->run.frame ? child->run.frame->runState : nullptr;
    }
    // The frame window's client point (x, y) on the screen and in the parent's frame window.
    win32::POINT InParentFrame(win32::HWND window) {
        win32::RECT r{};
        win32::GetWindowRect(window, &r);
        win32::POINT p{r.left, r.top};
        win32::ScreenToClient(app_->frameWindow, &p);
        return p;
    }

    // The clock installed in SetUp, whose onWait the modal tests set.
    HookedClock clock_;
    // Restored in TearDown.
    FrameClock* previousClock_ = nullptr;
    // Outlives the load, since the loaded records refer to the file by this name.
    std::u16string parentPath_;
    // The loaded parent; null before Run and after Stop.
    ApplicationRecord* app_ = nullptr;
};

// --- the child's window ---

struct StyleCase {
    const char* name;
    // The bits given to the object's definition.
    std::uint32_t options;
    // Expected from SubAppWindowStyleOf and on the real window, with the visible bit masked off.
    win32::DWORD style, exStyle;
    // Only changes the message shown when the position check fails.
    bool popup;
    std::int32_t width, height; // its client area
};

class Windows : public SubApplications, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(Windows, TakeTheStyleAndPlaceTheOptionsGive) {
    const StyleCase& c = GetParam();
    // Checks the computed style first, then the window actually made after the parent has run two
    // loops.
    const SubAppWindowStyle style = SubAppWindowStyleOf(c.options);
    EXPECT_EQ(style.style, c.style);
    EXPECT_EQ(style.exStyle, c.exStyle);
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile(c.options)))));
    Ticks(2);
    ApplicationRecord* child = Child();
    ASSERT_TRUE(child);
    const win32::HWND window = child->frameWindow;
    ASSERT_TRUE(window);
    const auto shownStyle = static_cast<win32::DWORD>(win32::GetWindowLongPtrW(window, win32::GWL_STYLE));
    // WS_VISIBLE is masked off because the window only gains it once shown; the next check
    // requires it.
    EXPECT_EQ(shownStyle & ~win32::WS_VISIBLE, c.style);
    EXPECT_TRUE(shownStyle & win32::WS_VISIBLE);
    // Its client area takes the size; a frame goes around it.
    win32::RECT client{};
    win32::GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, c.width);
    EXPECT_EQ(client.bottom - client.top, c.height);
    win32::RECT outer{};
    win32::GetWindowRect(window, &outer);
    // The expected corner is the object's point in the parent's client area, converted to screen
    // coordinates.
    win32::POINT expected{ObjectX, ObjectY};
    win32::ClientToScreen(app_->frameWindow, &expected);
    EXPECT_EQ(outer.left, expected.x) << (c.popup ? "a popup stands at the object on the screen" : "");
    EXPECT_EQ(outer.top, expected.y);
}

// The sample child's own frame size, which the client area takes unless the options ask for the
// object's size.
constexpr std::int32_t OwnWidth = appwriter::ChildFrameWidth, OwnHeight = appwriter::ChildFrameHeight;

// Every popup case (0x20, 0x460, 0xE0, 0x70) holds APopup's 0x20 bit. 0x70 also holds
// SizedByTheObject's 0x10, which is why its client area is 100 x 80.
INSTANTIATE_TEST_SUITE_P(
    SubApplications, Windows,
    ::testing::Values(StyleCase{"AChildWindow", 0, 0x42000000, 4, false, OwnWidth, OwnHeight},
                      StyleCase{"WithABorder", 0x100, 0x42800000, 4, false, OwnWidth, OwnHeight},
                      StyleCase{"ASizingBorderClippingItsSiblings", 0x40200, 0x46040000, 4, false, OwnWidth,
                                OwnHeight},
                      StyleCase{"ADialogFrame", 0x2000, 0x42400000, 4, false, OwnWidth, OwnHeight},
                      StyleCase{"SizedByTheObject", 0x10, 0x42000000, 4, false, 100, 80},
                      StyleCase{"APopup", 0x20, 0x82000000, 0, true, OwnWidth, OwnHeight},
                      StyleCase{"APopupWithCaptionAndSystemMenu", 0x460, 0x82C80000, 0, true, OwnWidth, OwnHeight},
                      StyleCase{"AToolWindow", 0xE0, 0x82C00000, 0x80, true, OwnWidth, OwnHeight},
                      // A popup is a top-level window: its caption goes around the object's size.
                      StyleCase{"APopupWithCaptionSizedByTheObject", 0x70, 0x82C00000, 0, true, 100, 80}),
    [](const auto& info) { return std::string(info.param.name); });

// --- conditions, actions and expressions ---

struct RequestCase {
    const char* name;
    // The action number that Act dispatches.
    std::int16_t action;
    std::vector<appwriter::Bytes> params;
    // Stood in for by ExitPause.
    bool pending; // an exit code is already asked of the child
    // Expected exit code when nothing was already asked.
    std::int16_t code;
    // Expected exit parameter in the same case.
    std::int32_t parameter;
};

class FrameRequests : public SubApplications, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(FrameRequests, ReachAChildRunningAFrameWithNoneAsked) {
    const RequestCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile()))));
    Ticks(2);
    FrameRunState* child = ChildRun();
    ASSERT_TRUE(child);
    // The exit code is set by hand before acting, so each case starts from a known request.
    child->exitCode = c.pending ? ExitPause : ExitNone;
    child->exitParameter = 0;
    Act(c.action, c.params);
    // With a request pending, the action leaves both code and parameter as they were.
    EXPECT_EQ(child->exitCode, c.pending ? std::int16_t{ExitPause} : c.code);
    EXPECT_EQ(child->exitParameter, c.pending ? 0 : c.parameter);
}

INSTANTIATE_TEST_SUITE_P(
    SubApplications, FrameRequests,
    ::testing::Values(RequestCase{"RestartTheFrame", 81, {}, false, ExitRestartFrame, 0},
                      RequestCase{"NextFrame", 82, {}, false, ExitNextFrame, 0},
                      RequestCase{"PreviousFrame", 83, {}, false, ExitPreviousFrame, 0},
                      RequestCase{"EndTheApplication", 84, {}, false, ExitError, 0},
                      RequestCase{"JumpToFrame2", 86, {IntArgument(2)}, false, ExitJumpToFrame, 0x8002},
                      RequestCase{"JumpToFrame4095", 86, {IntArgument(4095)}, false, ExitJumpToFrame, 0x8FFF},
                      RequestCase{"JumpToFrame4096", 86, {IntArgument(4096)}, false, ExitNone, 0},
                      RequestCase{"JumpToANegativeFrame", 86, {IntArgument(-1)}, false, ExitNone, 0},
                      RequestCase{"NextFrameWithOneAsked", 82, {}, true, ExitNone, 0},
                      RequestCase{"JumpWithOneAsked", 86, {IntArgument(1)}, true, ExitNone, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SubApplications, TheChildChangesFrameAsAskedAndTheConditionsAndExpressionsFollow) {
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile()))));
    Ticks(2);
    // Expression 80 counts frames from 1, while action 86 takes an index from 0: jumping to 2
    // later reads 3.
    EXPECT_EQ(Expression(80).ToInt(), 1);
    // -82 holds only when there is no child, as after the end below.
    EXPECT_FALSE(Condition(-82));
    EXPECT_TRUE(Condition(-83)) << "shown from the start";
    Act(86, {IntArgument(2)});
    Ticks(2);
    EXPECT_EQ(Expression(80).ToInt(), 3);
    Act(89);
    // Action 89 hides the child and 88 shows it again; -83 follows the child's visibility, as does
    // its window.
    EXPECT_FALSE(Condition(-83));
    EXPECT_FALSE(win32::IsWindowVisible(Child()->frameWindow));
    Act(88);
    EXPECT_TRUE(win32::IsWindowVisible(Child()->frameWindow));
    // Action 91 pauses the child's frame and 92 resumes it; -84 reports the pause.
    Act(91);
    EXPECT_TRUE(Condition(-84)) << "its frame paused";
    Act(92);
    EXPECT_FALSE(Condition(-84));
    // Action 84 ends the child. Two loops later the record is gone and only the parent is still
    // listed.
    Act(84);
    Ticks(2);
    EXPECT_EQ(Child(), nullptr) << "an ended child is freed";
    EXPECT_TRUE(Condition(-82));
    EXPECT_EQ(RunningApplications().size(), 1u);
}

TEST_F(SubApplications, TheFrameChangedConditionHoldsForTheLoopOfTheChange) {
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile()))));
    // Three loops in, with no change asked, -81 is false.
    Ticks(3);
    EXPECT_FALSE(Condition(-81));
    Act(82);
    Ticks(2);
    EXPECT_EQ(Expression(80).ToInt(), 2);
    bool changed = false;
    // The condition is checked before the first tick and after each of the next two. It must be
    // seen at least once, and be gone after the third tick.
    for (int i = 0; i < 3; ++i, Ticks(1))
        changed = changed || Condition(-81);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(Condition(-81));
}

// The child takes one step in each loop of its parent, in the parent's object pass: a parent whose display is
// redrawn whole in every loop (which calls every object's display routine again) steps it no more often.
TEST_F(SubApplications, TheChildStepsOnceInEachLoopOfItsParentWhateverItsDisplayDoes) {
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile()))));
    Ticks(2);
    FrameRunState* child = ChildRun();
    ASSERT_TRUE(child);
    const std::int64_t childLoops = child->loopCount;
    const std::int64_t parentLoops = CurrentRunState()->loopCount;
    // A full redraw is asked in three of the six loops, yet both loop counters rise by exactly 6.
    for (int i = 0; i < 6; ++i) {
        if (i % 2 == 0) RequestFullRedraw();
        Ticks(1);
    }
    ASSERT_EQ(ChildRun(), child);
    EXPECT_EQ(CurrentRunState()->loopCount - parentLoops, 6);
    EXPECT_EQ(child->loopCount - childLoops, 6);
}

struct GlobalCase {
    const char* name;
    // Action 87 writes a value and 90 writes a string.
    std::int16_t action; // 87 a value, 90 a string
    // Global number counted from 1; 0 and 3 fall outside the sample child's two.
    std::int32_t n;
    bool closed; // the child's globals closed to its parent
    // Expected afterwards; the sample child's untouched globals are 5, 6 and "one", "two".
    std::int32_t values[2];
    std::u16string strings[2];
};

class Globals : public SubApplications, public ::testing::WithParamInterface<GlobalCase> {};

TEST_P(Globals, AreWrittenInsideTheChildsCountsWhenOpen) {
    const GlobalCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile()))));
    Ticks(2);
    ApplicationRecord* child = Child();
    ASSERT_TRUE(child);
    // The closed flag is set on the child's record directly, and it blocks writes from the parent
    // as well as reads.
    if (c.closed) child->subAppFlags[1] |= SubAppGlobalsClosed;
    if (c.action == 87)
        Act(87, {IntArgument(c.n), IntArgument(9)});
    else
        Act(90, {IntArgument(c.n), TextArgument(u"zwei")});
    ASSERT_EQ(child->globals.valueCount, 2);
    ASSERT_EQ(child->globals.stringCount, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(GetGlobalValueSlot(child, i)->ToInt(), c.values[i]) << "value " << i + 1;
        EXPECT_EQ(std::u16string(GetGlobalString(child, i)), c.strings[i]) << "string " << i + 1;
    }
    // Read back the same way.
    const std::int16_t expression = c.action == 87 ? 81 : 82;
    // Reads run from 0 to 3. Only 1 and 2 on open globals give the stored value; every other read
    // gives 0 or an empty string.
    for (std::int32_t n : {0, 1, 2, 3}) {
        const TypedValue v = Expression(expression, n);
        const bool some = !c.closed && n >= 1 && n <= 2;
        if (expression == 81)
            EXPECT_EQ(v.ToInt(), some ? c.values[n - 1] : 0) << "expression 81 of " << n;
        else
            EXPECT_EQ(std::u16string(v.string ? v.string : u"?"), some ? c.strings[n - 1] : u"")
                << "expression 82 of " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SubApplications, Globals,
    ::testing::Values(GlobalCase{"ValueOne", 87, 1, false, {9, 6}, {u"one", u"two"}},
                      GlobalCase{"ValueTwo", 87, 2, false, {5, 9}, {u"one", u"two"}},
                      GlobalCase{"ValueZero", 87, 0, false, {5, 6}, {u"one", u"two"}},
                      GlobalCase{"ValuePastTheCount", 87, 3, false, {5, 6}, {u"one", u"two"}},
                      GlobalCase{"ValueClosed", 87, 1, true, {5, 6}, {u"one", u"two"}},
                      GlobalCase{"StringTwo", 90, 2, false, {5, 6}, {u"one", u"zwei"}},
                      GlobalCase{"StringZero", 90, 0, false, {5, 6}, {u"one", u"two"}},
                      GlobalCase{"StringPastTheCount", 90, 3, false, {5, 6}, {u"one", u"two"}},
                      GlobalCase{"StringClosed", 90, 1, true, {5, 6}, {u"one", u"two"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SubApplications, ADoubleGlobalIsReadAsItsFloatRounding) {
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile()))));
    Ticks(2);
    // Global 2 is slot 1, since the slot index counts from 0.
    Act(87, {IntArgument(2), DoubleArgument(0.1)});
    ASSERT_TRUE(GetGlobalValueSlot(Child(), 1)->IsDouble()) << "the double is kept";
    const TypedValue v = Expression(81, 2);
    ASSERT_TRUE(v.IsDouble());
    // The expression returns the double rounded through float: 0.1f widened back differs from 0.1.
    EXPECT_EQ(v.real, static_cast<double>(0.1f));
    EXPECT_NE(v.real, 0.1);
}

TEST_F(SubApplications, WithoutAChildTheActionsDoNothingAndTheExpressionsGiveNothing) {
    SubApplicationDesc missing = ChildFile();
    missing.fileName = u"missing.vtg";
    // A missing file still makes the object, but no child.
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(missing))));
    Ticks(1);
    ASSERT_TRUE(SubApp());
    EXPECT_EQ(Child(), nullptr);
    EXPECT_TRUE(Condition(-82));
    // With no child, -82 holds and -81, -83 and -84 do not.
    for (std::int16_t c : {-81, -83, -84})
        EXPECT_FALSE(Condition(c)) << c;
    // Every action from 80 to 94, each given two integers, is run against the missing child.
    for (std::int16_t a = 80; a <= 94; ++a)
        Act(a, {IntArgument(1), IntArgument(1)});
    EXPECT_EQ(Child(), nullptr) << "a restart makes no child where none could start";
    EXPECT_EQ(Expression(80).ToInt(), 0);
    EXPECT_EQ(Expression(81, 1).ToInt(), 0);
    const TypedValue text = Expression(82, 1);
    // Expression 82 still gives a string, and an empty one rather than a null.
    ASSERT_TRUE(text.IsString());
    EXPECT_EQ(std::u16string(text.string), u"");
    EXPECT_EQ(RunningApplications().size(), 1u);
}

TEST_F(SubApplications, AnotherFileReplacesTheChildInItsWindowsSize) {
    // 0x10 sizes the window by the object's 100 x 80.
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile(0x10)))));
    Ticks(2);
    Write("other.vtg", appwriter::ChildApplication());
    // The child is hidden first, so the replacement is seen to keep that state.
    Act(89);
    // Action 85 swaps the running child for another file in the same folder; the new record's path
    // names other.vtg.
    Act(85, {TextArgument(u"other.vtg")});
    ApplicationRecord* child = Child();
    ASSERT_TRUE(child);
    EXPECT_NE(std::u16string(child->dataFilePath).find(u"other.vtg"), std::u16string::npos);
    EXPECT_EQ(child->subAppVisible, 0) << "hidden as the one it replaces";
    Ticks(2);
    win32::RECT r{};
    win32::GetClientRect(child->frameWindow, &r);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 80);
    // The old child is replaced, not joined: the parent and one child are listed.
    EXPECT_EQ(RunningApplications().size(), 2u);
    // An empty name changes nothing.
    Act(85, {TextArgument(u"")});
    EXPECT_EQ(Child(), child);
}

// --- starts that make no child ---

struct StartCase {
    const char* name;
    // Takes the fixture so a case can write its own file into folder_ before the object is
    // described.
    std::function<appwriter::ObjectInfoDesc(SubApplications&)> object;
    bool created; // the object itself is made
};

class StartsWithoutChild : public SubApplications, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartsWithoutChild, LeaveNothingBehind) {
    // Each case's object is placed in frame 0 of a two-frame parent.
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(GetParam().object(*this))));
    Ticks(2);
    EXPECT_EQ(SubApp() != nullptr, GetParam().created);
    EXPECT_EQ(Child(), nullptr);
    // With no child, the parent is the only running application and stays the current one.
    EXPECT_EQ(RunningApplications().size(), 1u);
    EXPECT_EQ(Services().application, app_);
}

// A sub-application that runs the parent's own data from startFrame. In ParentOf's two frames, 0
// is the frame already running and 2 is past the last one (frames 0 and 1); neither makes a child.
SubApplicationDesc Own(std::uint16_t frame) {
    SubApplicationDesc sub;
    sub.options = OwnData;
    sub.startFrame = frame;
    return sub;
}

INSTANTIATE_TEST_SUITE_P(
    SubApplications, StartsWithoutChild,
    ::testing::Values(
        StartCase{"AnEmptyNameWithoutTheParentsData",
                  [](SubApplications&) { return SubAppObject(SubApplicationDesc{}); }, true},
        StartCase{"TheParentsDataAtItsCurrentFrame",
                  [](SubApplications&) { return SubAppObject(Own(0)); }, true},
        StartCase{"TheParentsDataPastItsFrames", [](SubApplications&) { return SubAppObject(Own(2)); }, true},
        StartCase{"AMissingFile",
                  [](SubApplications&) {
                      SubApplicationDesc sub = ChildFile();
                      sub.fileName = u"missing.vtg";
                      return SubAppObject(sub);
                  },
                  true},
        StartCase{"AFileThatIsNoApplication",
                  [](SubApplications& t) {
                      // A text file under an application's extension.
                      std::ofstream(t.folder_ / "junk.vtg") << "not an application";
                      SubApplicationDesc sub = ChildFile();
                      sub.fileName = u"junk.vtg";
                      return SubAppObject(sub);
                  },
                  true},
        StartCase{"ANameRunningPastTheDefinition",
                  [](SubApplications&) {
                      // The name field starts at byte 28 of the type data and is filled with
                      // SubApplicationNameUnits UTF-16 'a' units and no terminator, so the
                      // definition is refused and the object is not made.
                      appwriter::Bytes data = appwriter::SubApplicationData(ChildFile());
                      // The name's field full, with no end.
                      data.resize(28 + 2 * appwriter::SubApplicationNameUnits);
                      for (std::size_t i = 28; i < data.size(); i += 2)
                          data[i] = 'a', data[i + 1] = 0;
                      return SubAppObject(data);
                  },
                  false},
        StartCase{"ADefinitionCutShort",
                  [](SubApplications&) {
                      // Twenty bytes end the data before the name field, and the object is not
                      // made.
                      appwriter::Bytes data = appwriter::SubApplicationData(ChildFile());
                      data.resize(20);
                      return SubAppObject(data);
                  },
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// A 4 x 4 icon of 24 bits (its height counting the mask's rows) whose top-left pixel the mask leaves out.
constexpr int IconSide = 4;
// Red rises by 60 with x and green by 60 with y, up to 180, with blue fixed at 200, so each pixel
// is distinct.
COLORREF IconColour(int x, int y) {
    return win32::RGB(static_cast<std::uint8_t>(60 * x), static_cast<std::uint8_t>(60 * y), 200);
}
// A 40-byte BITMAPINFOHEADER whose height is doubled to cover the colour rows and the AND-mask
// rows, as icon bitmaps count them. Six zero fields close the header. The total is 40 + 48 + 16 =
// 104 bytes.
appwriter::Bytes IconBitmap() {
    appwriter::ByteWriter w;
    w.U32(40);
    w.I32(IconSide);
    w.I32(2 * IconSide);
    w.U16(1);
    w.U16(24);
    // Compression, image size, both resolutions and the two colour counts are all 0.
    for (int i = 0; i < 6; ++i)
        w.U32(0);
    // Bottom-up rows of 12 bytes, then the mask's rows of 4.
    for (int y = IconSide - 1; y >= 0; --y)
        for (int x = 0; x < IconSide; ++x) {
            w.U8(win32::GetBValue(IconColour(x, y)));
            w.U8(win32::GetGValue(IconColour(x, y)));
            w.U8(win32::GetRValue(IconColour(x, y)));
        }
    // Mask rows run bottom-up too, so y == 0 is written last and is the top row. Its 0x80 marks
    // the row's first pixel.
    for (int y = IconSide - 1; y >= 0; --y)
        w.U32(y == 0 ? 0x80 : 0);
    return w.Take();
}
// WM_GETICON with ICON_BIG returns the window's large icon handle, or null when none is set.
win32::HICON WindowIconOf(const ApplicationRecord* child) {
    return reinterpret_cast<win32::HICON>(
        win32::SendMessageW(child->frameWindow, win32::WM_GETICON, win32::ICON_BIG, 0));
}

struct IconCase {
    const char* name;
    std::uint32_t options;
    // When false, the icon goes in the child's own file, which only the popup case uses.
    bool inDefinition; // else the child's own, kept for popups only
};
class SubApplicationIcons : public SubApplications, public ::testing::WithParamInterface<IconCase> {};

TEST_P(SubApplicationIcons, TheChildWindowHasTheIconUntilTheChildEnds) {
    // A conditional lvalue picks the definition's icon or the fixture's child icon for the same
    // bitmap.
    SubApplicationDesc sub = ChildFile(GetParam().options);
    (GetParam().inDefinition ? sub.icon : childIcon_.emplace()) = IconBitmap();
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(sub))));
    ApplicationRecord* child = Child();
    ASSERT_TRUE(child && child->frameWindow);
    const win32::HICON icon = WindowIconOf(child);
    ASSERT_NE(icon, nullptr);
    // The window's icon is the handle kept on the child record, which is destroyed when the child
    // ends.
    EXPECT_EQ(icon, child->subAppIcon);
    for (int y = 0; y < IconSide; ++y)
        for (int x = 0; x < IconSide; ++x)
            EXPECT_EQ(win32::testing::ReadIconPixel(icon, x, y),
                      x == 0 && y == 0 ? 0xFFFFFFFF : IconColour(x, y))
                << x << "," << y;
    Act(84); // end the application
    Ticks(2);
    ASSERT_EQ(Child(), nullptr);
    // A zero width from IconSize shows the handle no longer names an icon.
    EXPECT_EQ(win32::testing::IconSize(icon).cx, 0) << "the icon is destroyed with the child";
}

INSTANTIATE_TEST_SUITE_P(Sources, SubApplicationIcons,
                         ::testing::Values(IconCase{"TheDefinitionsInAChildWindow", 0, true},
                                           IconCase{"TheDefinitionsInAPopup", 0x20, true},
                                           IconCase{"TheChildsOwnInAPopup", 0x20, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SubApplications, AnIconThatRunsPastTheDefinitionIsLeftOut) {
    // The mask's last byte is missing: the child runs, its window without an icon.
    SubApplicationDesc sub = ChildFile();
    // Dropping one byte leaves 103 of the 104 bytes, cutting into the mask's last row.
    sub.icon = IconBitmap();
    sub.icon.pop_back();
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(sub))));
    ApplicationRecord* child = Child();
    ASSERT_TRUE(child && child->frameWindow);
    EXPECT_EQ(WindowIconOf(child), nullptr);
    EXPECT_EQ(child->subAppIcon, nullptr);
}

// Object 1 runs frame 1 of the same data, and frame 1 places object 2, which runs frame 0 again.
// Each level starts one more child until MaxSubApplicationDepth.
TEST_F(SubApplications, ADataFileThatHoldsItselfNestsEightDeep) {
    // Each frame runs the other one of the same data in a child.
    const appwriter::ObjectInfoDesc toOne = SubAppObject(Own(1), 1), toZero = SubAppObject(Own(0), 2);
    ASSERT_NO_FATAL_FAILURE(Run(Parent({toOne, toZero}, {{{1, 1, 4, 4, 0, 0, 0}}, {{1, 2, 4, 4, 0, 0, 0}}})));
    // Fourteen parent loops give every level time to start.
    Ticks(14);
    ASSERT_EQ(RunningApplications().size(), 1u + MaxSubApplicationDepth);
    int deepest = 0;
    for (const ApplicationRecord* a : RunningApplications()) {
        int depth = 0;
        // Depth is the number of parent links from a record up to the top application.
        for (const ApplicationRecord* p = a; p->parent; p = p->parent)
            ++depth;
        deepest = std::max(deepest, depth);
    }
    EXPECT_EQ(deepest, MaxSubApplicationDepth);
    Stop();
    EXPECT_TRUE(RunningApplications().empty()) << "the parent's end frees every level";
}

// --- a modal child ---

// The child's own loop runs in the parent's first loop, as soon as the child shows.
TEST_F(SubApplications, AModalChildHoldsItsParentAndTheMainWindowUntilHidden) {
    // The hook counts only waits taken while one modal child is active. On each of them it checks
    // that the parent's frame is paused and that the main window turns away mouse activation, a
    // click and a command.
    int waits = 0;
    bool parentPaused = true, refused = true;
    clock_.onWait = [&] {
        if (Services().modalSubApplications != 1) return;
        ++waits;
        parentPaused = parentPaused && app_->run.frame->runState->pauseCount > 0;
        const win32::HWND main = Services().mainWindow;
        refused = refused &&
                  win32::SendMessageW(main, win32::WM_MOUSEACTIVATE, 0, 0) == win32::MA_NOACTIVATEANDEAT &&
                  win32::SendMessageW(main, win32::WM_LBUTTONDOWN, 1, 0) == 0 &&
                  win32::SendMessageW(main, win32::WM_COMMAND, 1024, 0) == 0;
        // Hiding the child at its loop 10 releases the modal hold; the child's step after that
        // wait brings it to loop 11.
        if (ChildRun() && ChildRun()->loopCount == 10) Child()->subAppVisible = 0;
    };
    // Run returns only after the modal loop inside the parent's first step has ended.
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile(Modal)))));
    // The hook refers to locals of this test.
    clock_.onWait = nullptr;
    // More than 10 waits shows the child paced its own loop rather than running once per parent
    // step.
    EXPECT_GT(waits, 10) << "the child ran in a loop of its own, paced by its frame rate";
    EXPECT_TRUE(parentPaused);
    EXPECT_TRUE(refused);
    EXPECT_EQ(Services().modalSubApplications, 0);
    EXPECT_EQ(app_->run.frame->runState->pauseCount, 0);
    ASSERT_TRUE(Child());
    EXPECT_EQ(ChildRun()->loopCount, 11) << "the step after the wait that hid it was the last";
    Ticks(2);
    // Once hidden, the child steps with its parent and does not take the modal hold again.
    EXPECT_EQ(Services().modalSubApplications, 0) << "a hidden child steps with its parent";
}

class ModalEnds : public SubApplications, public ::testing::WithParamInterface<int> {};

TEST_P(ModalEnds, OnTheMainWindowsCloseAndOnASignal) {
    bool asked = false;
    clock_.onWait = [&] {
        // Acts once, at the child's third loop, while the modal loop holds the parent's first
        // step.
        if (Services().modalSubApplications != 1 || !ChildRun() || ChildRun()->loopCount != 3 || asked) return;
        asked = true;
        if (GetParam() == 0)
            win32::PostMessageW(Services().mainWindow, win32::WM_CLOSE, 0, 0);
        else
            RequestEndOfRun();
    };
    // The parent ends inside its first step, so Run expects that step to return 0.
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile(Modal))), false));
    clock_.onWait = nullptr;
    EXPECT_TRUE(asked);
    // Either way, the parent quits, the modal count drops to 0 and the child's record is freed.
    EXPECT_EQ(app_->runState, StateQuit);
    EXPECT_EQ(Services().modalSubApplications, 0);
    EXPECT_EQ(RunningApplications().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(SubApplications, ModalEnds, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Close" : "Signal"; });

// --- saved positions ---

TEST_F(SubApplications, APositionKeepsTheRunningChildInItsFrameWithItsGlobals) {
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile()))));
    Ticks(2);
    // The position is saved with the child at frame 2 and global 1 set to 77.
    Act(82);
    Ticks(2);
    Act(87, {IntArgument(1), IntArgument(77)});
    ASSERT_EQ(Expression(80).ToInt(), 2);
    const std::u16string file = (folder_ / "kept.vpp").u16string();
    ASSERT_EQ(SaveApplicationPosition(file.c_str()), 1);
    // Frame and global are then moved on, to frame 3 and 11, so the load has something to undo.
    Act(82);
    Act(87, {IntArgument(1), IntArgument(11)});
    Ticks(2);
    ASSERT_EQ(Expression(80).ToInt(), 3);
    // Loading returns the child to frame 2 and global 1 to 77, still with a single child.
    ASSERT_EQ(LoadApplicationPosition(file.c_str()), PositionLoad::Applied);
    ASSERT_TRUE(Child());
    EXPECT_EQ(Expression(80).ToInt(), 2);
    EXPECT_EQ(Expression(81, 1).ToInt(), 77);
    EXPECT_EQ(RunningApplications().size(), 2u);
    Ticks(2);
    EXPECT_EQ(Expression(80).ToInt(), 2) << "the child goes on in the frame it came back to";
}

// The position keeps the file the child was started from and whether it shows, which the child's own
// position does not say: a hidden child of another application (started by action 85) comes back as it was,
// where the definition's file would have been refused the child's position.
TEST_F(SubApplications, APositionKeepsTheFileTheChildRunsAndWhetherItShows) {
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile()))));
    Ticks(2);
    appwriter::ApplicationDescription other = appwriter::ChildApplication();
    other.name = u"Other";
    Write("other.vtg", other);
    // Action 85 switches the child to other.vtg and 89 hides it before saving.
    Act(85, {TextArgument(u"other.vtg")});
    Act(89);
    Ticks(2);
    ASSERT_NE(std::u16string(Child()->dataFilePath).find(u"other.vtg"), std::u16string::npos);
    const std::u16string file = (folder_ / "kept.vpp").u16string();
    ASSERT_EQ(SaveApplicationPosition(file.c_str()), 1);
    // The child is then switched back to child.vtg and shown, so the load has to undo both.
    Act(85, {TextArgument(u"child.vtg")});
    Act(88);
    Ticks(2);
    ASSERT_NE(std::u16string(Child()->dataFilePath).find(u"child.vtg"), std::u16string::npos);
    ASSERT_EQ(LoadApplicationPosition(file.c_str()), PositionLoad::Applied);
    ApplicationRecord* child = Child();
    ASSERT_TRUE(child);
    // The load brings back other.vtg, its name "Other", and the hidden state, on the record and on
    // the window.
    EXPECT_NE(std::u16string(child->dataFilePath).find(u"other.vtg"), std::u16string::npos);
    EXPECT_EQ(std::u16string(child->name), u"Other");
    EXPECT_EQ(child->subAppVisible, 0);
    EXPECT_FALSE(win32::IsWindowVisible(child->frameWindow));
    EXPECT_FALSE(Condition(-83));
    EXPECT_EQ(RunningApplications().size(), 2u);
}

TEST_F(SubApplications, AChildsPositionCutShortRefusesTheWholeFile) {
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile()))));
    Ticks(2);
    const std::u16string file = (folder_ / "kept.vpp").u16string();
    ASSERT_EQ(SaveApplicationPosition(file.c_str()), 1);
    // The last byte of the file is the end of the frame's own blocks; cut into the child's position.
    const fs::path path = folder_ / "kept.vpp";
    const auto size = fs::file_size(path);
    // Sixty bytes are cut from the end of the saved file.
    fs::resize_file(path, size - 60);
    // The child moves to frame 2 after the save, so a refused load can be told apart by frame 2
    // staying.
    Act(82);
    Ticks(2);
    EXPECT_EQ(LoadApplicationPosition(file.c_str()), PositionLoad::Refused);
    EXPECT_EQ(Expression(80).ToInt(), 2) << "the refused file changed nothing";
}

// Where the child's own position starts inside the parent's file: the second magic.
std::size_t NestedPositionAt(const std::vector<std::uint8_t>& file) {
    // The search starts at the file's second byte, so a magic at its start is passed over. 0 means
    // none was found, which the test rejects.
    const std::string magic = "VTR2Position:";
    const auto at = std::search(file.begin() + 1, file.end(), magic.begin(), magic.end());
    return at == file.end() ? 0 : static_cast<std::size_t>(at - file.begin());
}

// A file that cannot be opened reads as empty.
std::vector<std::uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates the file and writes the bytes given.
void WriteFileBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct NestedDamage {
    const char* name;
    // Changes the file, given where the child's position starts in it.
    std::function<void(std::vector<std::uint8_t>& file, std::size_t nested)> change;
    // Expected stderr text after "vtrrt: <path>: ".
    std::string reason;
};

// The child's position is checked with the rest of the file: damage anywhere in it refuses the whole file
// before the parent's frame or its child change.
TEST_F(SubApplications, AChildsDamagedPositionRefusesTheWholeFileBeforeAnythingChanges) {
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile()))));
    Ticks(2);
    const fs::path path = folder_ / "kept.vpp";
    ASSERT_EQ(SaveApplicationPosition(path.u16string().c_str()), 1);
    const std::vector<std::uint8_t> written = FileBytes(path);
    const std::size_t nested = NestedPositionAt(written);
    ASSERT_GT(nested, 0u);
    const std::string prefix = "An error has occurred while reading the file (Damaged: the position of the "
                               "sub-application of object 0: ";
    // The child's position follows its length and ends with its frame's ink flag (0: none).
    const std::size_t length = written[nested - 4] | (written[nested - 3] << 8) |
                               (written[nested - 2] << 16) | (std::size_t{written[nested - 1]} << 24);
    // The ink flag's offset in the file. The expected message reports `length` in hex, so a length
    // of 420 reads "0x1A4".
    const std::size_t childInk = nested + length - 4;
    const std::vector<NestedDamage> cases{
        {"another version", [](auto& b, std::size_t at) { b[at + 13] = 14; },
         prefix + "Saved as version 14, where versions 10 to 13 are read)"},
        {"another frame",
         [](auto& b, std::size_t at) { b[at + 17 + (b[at + 15] | (b[at + 16] << 8)) + 4] = 1; },
         prefix + "Saved in frame 2, where frame 1 runs)"},
        {"an ink flag that is neither 0 nor 1", [&](auto& b, std::size_t) { b[childInk] = 7; },
         prefix + "Damaged data at offset 0x" +
             [&] {
                 char hex[16];
                 std::snprintf(hex, sizeof hex, "%zX", length);
                 return std::string(hex);
             }() +
             ")"},
    };
    // The child moves to frame 2 before any load, so each refused load can be seen to leave it
    // there.
    Act(82);
    Ticks(2);
    FrameRunState* parentRun = CurrentRunState();
    ApplicationRecord* child = Child();
    for (const NestedDamage& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = written;
        // Each case starts from the unchanged bytes, so only one piece of damage is present at a
        // time.
        c.change(bytes, nested);
        WriteFileBytes(path, bytes);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(LoadApplicationPosition(path.u16string().c_str()), PositionLoad::Refused);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "vtrrt: " + path.string() + ": " + c.reason + "\n");
        // The parent's run state and the child record are the very same objects after the refusal.
        EXPECT_EQ(CurrentRunState(), parentRun);
        EXPECT_EQ(Child(), child);
        EXPECT_EQ(Expression(80).ToInt(), 2) << "the child goes on in its frame";
    }
}

// What the child's frame must agree with is known only once it runs again: a child whose data no longer
// takes its position (here another application's, under the same file name) starts afresh at the frame it
// ran, with the message, and the parent's frame goes on with everything else the file held.
TEST_F(SubApplications, AChildThatRefusesItsPositionStartsAfreshAndTheParentGoesOn) {
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile()))));
    Ticks(2);
    Act(82);
    Ticks(2);
    Act(87, {IntArgument(1), IntArgument(77)});
    const fs::path path = folder_ / "kept.vpp";
    ASSERT_EQ(SaveApplicationPosition(path.u16string().c_str()), 1);
    // A different name under the same file name makes the saved child position no longer match its
    // data.
    appwriter::ApplicationDescription renamed = appwriter::ChildApplication();
    renamed.name = u"Renamed";
    Write("child.vtg", renamed);
    // The parent's object is moved, so the applied load is seen to restore it.
    SubApp()->x += 15;
    ::testing::internal::CaptureStderr();
    // The load is applied despite the child's refusal, with one message naming the saved
    // application.
    EXPECT_EQ(LoadApplicationPosition(path.u16string().c_str()), PositionLoad::Applied);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vtrrt: " + path.string() +
                  ": This file was not saved by this application (The sub-application of object 0: Saved by "
                  "\"Child\")\n");
    ASSERT_TRUE(Child());
    EXPECT_EQ(std::u16string(Child()->name), u"Renamed");
    EXPECT_EQ(Expression(80).ToInt(), 2) << "started afresh at the frame it ran";
    // Global 1 reads 5, the data's own, not the 77 that was saved.
    EXPECT_EQ(Expression(81, 1).ToInt(), 5) << "its globals are its data's own";
    EXPECT_EQ(SubApp()->x, ObjectX) << "the parent's objects are as saved";
    EXPECT_EQ(RunningApplications().size(), 2u);
    Ticks(2);
    EXPECT_EQ(Expression(80).ToInt(), 2);
}

// A child that keeps global strings of its own holds as many as its own game's lists in its position, here
// more than the events reach and than its parent's lists hold: the file is read back whole.
TEST_F(SubApplications, AChildsPositionHoldsAsManyGlobalStringsAsItsOwnGame) {
    // One more string than GlobalNumberLimit, the last one marked "last", all held by the child's
    // own list.
    childStrings_.emplace(static_cast<std::size_t>(GlobalNumberLimit) + 1, u"");
    childStrings_->back() = u"last";
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile()))));
    Ticks(2);
    ASSERT_TRUE(Child());
    ASSERT_EQ(GetGlobalStringsOwner(Child())->globals.stringCount, GlobalNumberLimit + 1);
    const fs::path path = folder_ / "kept.vpp";
    ASSERT_EQ(SaveApplicationPosition(path.u16string().c_str()), 1);
    // The last string is changed after saving, so reading it back proves the load reached past the
    // limit.
    SetGlobalString(Child(), GlobalNumberLimit, u"changed");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadApplicationPosition(path.u16string().c_str()), PositionLoad::Applied);
    // Empty stderr shows neither file nor child refused the position.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the child refused its position";
    ASSERT_TRUE(Child());
    EXPECT_EQ(std::u16string(GetGlobalString(Child(), GlobalNumberLimit)), u"last");
}

// --- a child drawn into its parent's frame ---

TEST_F(SubApplications, AChildDrawnIntoTheFrameShowsThereAndTakesTheClicksOnIt) {
    ASSERT_NO_FATAL_FAILURE(Run(ParentOf(SubAppObject(ChildFile(InParent)))));
    // Three loops give the child time to draw into the parent's frame.
    Ticks(3);
    ApplicationRecord* child = Child();
    ASSERT_TRUE(child);
    // The child's window stays hidden while its picture appears in the parent's window.
    EXPECT_FALSE(win32::IsWindowVisible(child->frameWindow)) << "no window of its own shows";
    // Its window stands for the parent window's client area, which its picture is put into.
    win32::RECT area{};
    win32::GetClientRect(child->frameWindow, &area);
    EXPECT_EQ(area.right, ParentWidth);
    EXPECT_EQ(area.bottom, ParentHeight);
    const auto shown = [&](int x, int y) { return win32::testing::ReadWindowPixel(app_->frameWindow, x, y); };
    // The child's first colour fills from just inside the object's corner to its own frame's far
    // corner; one pixel outside on either side shows the parent's background.
    EXPECT_EQ(shown(ObjectX + 1, ObjectY + 1), appwriter::ChildFrameColours[0]);
    EXPECT_EQ(shown(ObjectX + OwnWidth - 1, ObjectY + OwnHeight - 1), appwriter::ChildFrameColours[0]);
    EXPECT_EQ(shown(ObjectX + OwnWidth + 1, ObjectY + 1), ParentBackground);
    EXPECT_EQ(shown(ObjectX - 1, ObjectY), ParentBackground);
    // A click beside the object's box (of the definition's size, larger than the picture) is the parent's.
    win32::PostMessageW(app_->frameWindow, win32::WM_LBUTTONDOWN, 1,
                        win32::MAKELPARAM(ObjectX + 100 + 5, ObjectY + 5));
    Ticks(3);
    EXPECT_EQ(child->currentFrameIndex, 0);
    // A click inside the picture goes to the child, which moves to frame 1 and draws its second
    // colour there.
    win32::PostMessageW(app_->frameWindow, win32::WM_LBUTTONDOWN, 1, win32::MAKELPARAM(ObjectX + 5, ObjectY + 5));
    Ticks(3);
    EXPECT_EQ(child->currentFrameIndex, 1) << "the child's click went to its next frame";
    EXPECT_EQ(shown(ObjectX + 1, ObjectY + 1), appwriter::ChildFrameColours[1]);
}

} // namespace
