// The question-and-answer object: its box laid out and drawn over the frame, the mouse loop answered by
// posted messages (an answer chosen, a press released elsewhere, a quit command, the close box, the run asked
// to end, a question without answers), the conditions raised for the answer in order, the object gone and the
// frame's picture under the box given back.
#include "runtime/builtin/counters/counters_fixture.h"
#include "runtime/builtin/question/answering_clock.h"

#include "builtin/question_object.h"
#include "events/event_evaluation.h"
#include "loop/application_state_machine.h"
#include "objects/movements.h"
#include "objects/run_objects.h"
#include "shell/application_menu.h"

using namespace vtrformat;

using namespace counterstest;
using namespace questiontest;
using appwriter::ExpressionBuilder;

namespace {

// The object type shared by the question's object info, its conditions and its create action.
constexpr std::int16_t TypeQuestionObject = 4;
// Object-info handles that instances and records name through objectInfo.
constexpr std::uint16_t QuestionInfo = 1, CounterInfo = 2;
constexpr COLORREF Ink = RGB(0, 0, 0);
// Where the question's instance is placed by default. The drawing test checks that the box's
// top-left lands here.
constexpr std::int32_t BoxX = 20, BoxY = 10;
const std::vector<appwriter::FontItemDesc> Fonts{{14, 400, u"DejaVu Sans"}};

// "Play again?": "Yes" (correct) and "No".
appwriter::ObjectInfoDesc Question(std::vector<appwriter::ParagraphDesc> answers = {
                                       {1, vtrformat::AnswerCorrect, Ink, u"Yes"}, {1, 0, Ink, u"No"}}) {
    // The first paragraph is the question and the rest are answers. Passing an empty list gives a
    // question without answers.
    appwriter::ObjectInfoDesc o;
    o.handle = QuestionInfo;
    o.type = TypeQuestionObject;
    o.definition.typeData =
        appwriter::QuestionData({1, vtrformat::ParagraphWhiteShadow, Ink, u"Play again?"}, answers);
    return o;
}

// The counter takes counter x 10 + digit: the conditions' order shows in its digits.
appwriter::EventGroupDesc AppendDigit(appwriter::EventRecordDesc condition, std::int32_t digit) {
    // Sets counter 80 from an expression parameter 22 built as counter × 10 + digit. From 0, a
    // condition for answer 1 writes 1, and -81 then makes it 18.
    appwriter::EventRecordDesc set;
    set.type = TypeCounter;
    set.number = 80;
    set.objectInfo = CounterInfo;
    ExpressionBuilder e;
    e.Object(TypeCounter, 80, CounterInfo)
        .Operator(vtrformat::OperatorMultiplyCode)
        .Integer(10)
        .Operator(vtrformat::OperatorAddCode)
        .Integer(digit);
    set.parameters.push_back(appwriter::ExpressionParameter(22, e));
    appwriter::EventGroupDesc g;
    g.conditions = {std::move(condition)};
    g.actions = {std::move(set)};
    return g;
}

appwriter::EventRecordDesc QuestionCondition(std::int16_t number,
                                             std::vector<appwriter::EventParameterDesc> params = {}) {
    appwriter::EventRecordDesc r;
    r.type = TypeQuestionObject;
    r.number = number;
    r.objectInfo = QuestionInfo;
    r.parameters = std::move(params);
    return r;
}

// -83 with the answer's number gives that number, -81 an 8 and -82 a 9.
appwriter::Bytes AnswerEvents(std::vector<appwriter::EventGroupDesc> more = {}) {
    // Groups run in the order added, so the counter's digits show which conditions were raised and
    // in what order.
    appwriter::EventProgramBuilder b = Program(2);
    b.conditionCounts[TypeQuestionObject + 7] = 3;
    // One -83 group for each answer number, 1 and 2, each appending its own number.
    for (std::int32_t n : {1, 2})
        b.AddGroup(AppendDigit(
            QuestionCondition(-83, {appwriter::ExpressionParameter(22, ExpressionBuilder().Integer(n))}), n));
    b.AddGroup(AppendDigit(QuestionCondition(-81), 8));
    b.AddGroup(AppendDigit(QuestionCondition(-82), 9));
    // Extra groups, such as a create action, come after the answer groups.
    for (auto& g : more)
        b.AddGroup(std::move(g));
    return b.ChunkPayload();
}

// A script step that ignores the layout and posts a message to the main window while the question
// waits.
AnsweringClock::Step PostToMain(win32::UINT message, win32::WPARAM wParam) {
    return [message, wParam](const QuestionLayout&) {
        win32::PostMessageW(Services().mainWindow, message, wParam, 0);
    };
}

class QuestionTest : public CounterTest {
protected:
    // Starts the frame, whose first loop asks the question placed in it and plays the script.
    void StartAsking(const appwriter::ObjectInfoDesc& question, appwriter::Bytes events,
                     std::vector<AnsweringClock::Step> script,
                     std::vector<appwriter::InstanceDesc> placed = {{1, QuestionInfo, BoxX, BoxY, 0, 0, 0}}) {
        // The counter is always placed at 120,100, so callers only list the question's instances.
        // An empty list leaves the question unplaced.
        placed.push_back({2, CounterInfo, 120, 100, 0, 0, 0});
        StartDescribedAsking(
            Application({question, CounterObject(CounterInfo, TypeCounter, Digits(), {0, 0, 999999})}, placed,
                        std::move(events), Fonts),
            std::move(script));
    }
    void StartDescribedAsking(const appwriter::ApplicationDescription& d,
                              std::vector<AnsweringClock::Step> script) {
        // The script is loaded and the answering clock installed before loading, because the first
        // loop already asks the question and plays the script.
        answering_.script.assign(script.begin(), script.end());
        previousClock_ = SetFrameClock(&answering_);
        GetCommandLineOptions().errorBoxes = 0;
        // The written bytes are kept in a member for the run started from them.
        bytes_ = appwriter::WriteApplication(d);
        ASSERT_NO_FATAL_FAILURE(scene::LoadAndStart(bytes_, app_));
        // Runs the first loop, which asks, waits on and answers the question. The tests expect 1
        // here when the run goes on.
        firstStep_ = RunApplicationStep(app_.get(), 0);
    }
    void TearDown() override {
        // Clears the shared end request before the base teardown.
        Services().endRequested = false;
        CounterTest::TearDown();
    }
    // One application step on the test clock. The end tests keep stepping while it returns 1.
    int Step() { return runtime_test::StepApplication(app_.get(), clock_); }
    std::int32_t Written() { return CounterValue(*CounterOf(CounterObjectOf())).integer; }
    // The first slot holding a counter, or nullptr if none does.
    RunObject* CounterObjectOf() {
        for (std::int32_t i = 0; i < CurrentRunState()->maxObjects; ++i)
            if (RunObject* o = Slot(i); o && o->objectType == TypeCounter) return o;
        return nullptr;
    }
    // Counts question objects whose creation number is non-zero. It is 0 once the question has
    // been destroyed.
    int Questions() {
        int n = 0;
        for (std::int32_t i = 0; i < CurrentRunState()->maxObjects; ++i)
            if (RunObject* o = Slot(i); o && o->objectType == TypeQuestionObject && o->creationNumber) ++n;
        return n;
    }

    AnsweringClock answering_{clock_};
    int firstStep_ = 0;
};

struct AnswerCase {
    const char* name;
    std::vector<AnsweringClock::Step> script;
    // For example, 18 is answer 1's digit then -81's 8, and 29 is answer 2's digit then -82's 9.
    std::int32_t digits; // what the conditions raised wrote
};

class Answers : public QuestionTest, public ::testing::WithParamInterface<AnswerCase> {};

// All script steps are used up in the first loop and no question is asked any longer, but the
// object is still there until the next Tick ends its loop.
TEST_P(Answers, RaiseTheConditionsOfTheAnswerChosenAndTheQuestionGoes) {
    StartAsking(Question(), AnswerEvents(), GetParam().script);
    ASSERT_EQ(firstStep_, 1);
    EXPECT_TRUE(answering_.script.empty());
    EXPECT_EQ(QuestionAsked(), nullptr);
    EXPECT_EQ(Written(), GetParam().digits);
    Tick();
    EXPECT_EQ(Questions(), 0) << "the question is destroyed at the end of its loop";
}

// Click(0) is "Yes", giving 18, and Click(1) is "No", giving 29. A press and release posted in
// separate steps still chooses.
INSTANTIATE_TEST_SUITE_P(
    Questions, Answers,
    ::testing::Values(AnswerCase{"TheCorrectAnswer", {Click(0)}, 18},
                      AnswerCase{"AWrongAnswer", {Click(1)}, 29},
                      AnswerCase{"PressedAndReleasedApart", {Press(1), Release(1)}, 29},
                      // Released over the other answer: nothing is chosen, and the next click counts.
                      AnswerCase{"ReleasedOverAnotherAnswer", {Press(0), Release(1), Click(1)}, 29},
                      AnswerCase{"ReleasedOutside",
                                 {Press(0),
                                  [](const QuestionLayout& q) {
                                      Post(win32::WM_LBUTTONUP, {q.box.right + 5, q.box.bottom + 5});
                                  },
                                  Click(0)},
                                 18},
                      AnswerCase{"PressedOutsideTheAnswers",
                                 {[](const QuestionLayout& q) {
                                      Post(win32::WM_LBUTTONDOWN, Centre(q.question));
                                      Post(win32::WM_LBUTTONUP, Centre(q.question));
                                  },
                                  Click(1)},
                                 29}),
    [](const auto& info) { return std::string(info.param.name); });

struct EndCase {
    const char* name;
    AnsweringClock::Step end;
};

class EndsWithoutAnswer : public QuestionTest, public ::testing::WithParamInterface<EndCase> {};

// The dialog ends, its pressed answer let go, and the run ends as the command or the signal asked.
TEST_P(EndsWithoutAnswer, EndsTheDialogAndThenTheRun) {
    // Answer 0 is pressed first, so ending must also let that press go, which GetCapture being
    // null checks.
    StartAsking(Question(), AnswerEvents(), {Press(0), GetParam().end});
    // Steps at most 50 times, and only while the first step and each later one return 1, until the
    // run stops.
    for (int steps = 0; steps < 50 && firstStep_ == 1 && Step() == 1; ++steps) {
    }
    EXPECT_EQ(QuestionAsked(), nullptr);
    EXPECT_TRUE(answering_.script.empty());
    EXPECT_EQ(app_->runState, StateQuit);
    EXPECT_EQ(win32::GetCapture(), nullptr);
}

// Two quit commands, the system close command, a plain close message, and an end request made from
// inside the wait.
INSTANTIATE_TEST_SUITE_P(
    Questions, EndsWithoutAnswer,
    ::testing::Values(EndCase{"AQuitCommand", PostToMain(win32::WM_COMMAND, CommandQuit)},
                      EndCase{"TheOtherQuitCommand", PostToMain(win32::WM_COMMAND, CommandQuitToo)},
                      EndCase{"TheCloseBox", PostToMain(win32::WM_SYSCOMMAND, win32::SC_CLOSE)},
                      EndCase{"TheWindowManagersClose", PostToMain(win32::WM_CLOSE, 0)},
                      EndCase{"ASignal", [](const QuestionLayout&) { RequestEndOfRun(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Clicks on the question text choose nothing when there are no answers. The quit command is what
// ends it, after at least three waits, one for each step.
TEST_F(QuestionTest, AQuestionWithoutAnswersEndsOnlyWithAQuitCommand) {
    const auto clickQuestion = [](const QuestionLayout& q) {
        EXPECT_TRUE(q.answers.empty());
        Post(win32::WM_LBUTTONDOWN, Centre(q.question));
        Post(win32::WM_LBUTTONUP, Centre(q.question));
    };
    StartAsking(Question({}), AnswerEvents(),
                {clickQuestion, clickQuestion, PostToMain(win32::WM_COMMAND, CommandQuit)});
    EXPECT_EQ(app_->runState, StateQuit);
    EXPECT_TRUE(answering_.script.empty());
    EXPECT_GE(answering_.waitsWhileAsked, 3);
}

TEST_F(QuestionTest, TheBoxIsDrawnOverTheFrameAndThePictureUnderItGivenBack) {
    QuestionLayout seen;
    StartAsking(Question(), AnswerEvents(),
                {[&](const QuestionLayout& q) {
                     seen = q;
                     // Raised: light edges on the top and left, dark on the bottom and right, grey inside.
                     EXPECT_EQ(Shown(q.box.left, q.box.top), RGB(255, 255, 255));
                     EXPECT_EQ(Shown(q.box.right - 1, q.box.bottom - 1), RGB(128, 128, 128));
                     EXPECT_EQ(Shown(q.box.left + 2, q.box.bottom - 3), RGB(192, 192, 192));
                     const win32::RECT& yes = q.answers[0];
                     EXPECT_EQ(Shown(yes.left, yes.top), RGB(255, 255, 255));
                     EXPECT_EQ(Shown(yes.right - 1, yes.bottom - 1), RGB(128, 128, 128));
                     // The press is posted here, so the next step sees the answer drawn pressed.
                     Post(win32::WM_LBUTTONDOWN, Centre(yes));
                 },
                 [&](const QuestionLayout& q) {
                     // Pressed: the edges swap.
                     const win32::RECT& yes = q.answers[0];
                     EXPECT_EQ(Shown(yes.left, yes.top), RGB(128, 128, 128));
                     EXPECT_EQ(Shown(yes.right - 1, yes.bottom - 1), RGB(255, 255, 255));
                     Post(win32::WM_LBUTTONUP, Centre(yes));
                 }});
    ASSERT_EQ(firstStep_, 1);
    ASSERT_TRUE(answering_.script.empty());
    // The box is laid out at the instance's position, BoxX,BoxY.
    EXPECT_EQ(seen.box.left, BoxX);
    EXPECT_EQ(seen.box.top, BoxY);
    // Once answered, every pixel the box covered shows the frame's Background again.
    for (int y = seen.box.top; y < seen.box.bottom; ++y)
        for (int x = seen.box.left; x < seen.box.right; ++x)
            ASSERT_EQ(Shown(x, y), Background) << "at " << x << "," << y;
}

TEST_F(QuestionTest, TheCreateActionAsksAtItsPosition) {
    appwriter::EventRecordDesc create;
    create.type = TypeQuestionObject;
    // Create action 80 with a position parameter of 40,50. The question instance sits at 0,0, so a
    // box at 40,50 shows the action's position is used.
    create.number = 80;
    create.objectInfo = QuestionInfo;
    appwriter::PositionDesc at;
    at.x = 40;
    at.y = 50;
    create.parameters.push_back(appwriter::PositionParameter(ParamPosition, at));
    appwriter::EventRecordDesc once;
    once.type = TypeSpecial;
    once.number = -6;
    // The special -6 condition carries the every-loop run flag.
    once.runFlags = RecordEveryLoop;
    appwriter::EventGroupDesc g;
    g.conditions = {once};
    g.actions = {create};
    win32::RECT box{};
    // Placed but not shown at the start, the question is not made until the event makes it.
    appwriter::ObjectInfoDesc question = Question();
    question.definition.options = 0;
    StartAsking(question, AnswerEvents({g}), {[&](const QuestionLayout& q) {
                    box = q.box;
                    Post(win32::WM_LBUTTONDOWN, Centre(q.answers[0]));
                    Post(win32::WM_LBUTTONUP, Centre(q.answers[0]));
                }},
                {{1, QuestionInfo, 0, 0, 0, 0, 0}});
    ASSERT_EQ(firstStep_, 1);
    // Ticks up to three times until the clicking step has run.
    for (int i = 0; i < 3 && answering_.script.size(); ++i)
        Tick();
    EXPECT_TRUE(answering_.script.empty());
    EXPECT_EQ(box.left, 40);
    EXPECT_EQ(box.top, 50);
    // Answer 0 was clicked, so the answer groups write 18 as in the Answers cases.
    EXPECT_EQ(Written(), 18);
}

// A question asked between two loops of a frame that runs at machine-independent speed, with a ball
// moving right: the frame is paused while the question waits however long it waits, and afterwards its clock,
// and so its timers, and the ball go on from where they stood instead of catching up with the time waited.
TEST_F(QuestionTest, TheFrameStandsStillWhileTheQuestionWaitsAndGoesOnAfter) {
    constexpr std::uint16_t BallInfo = 3;
    constexpr std::uint16_t MachineIndependentSpeed = 0x8;
    constexpr win32::DWORD Waited = 3000;
    appwriter::ObjectInfoDesc ball = ObjectOf(MakeActive(BallInfo, {LifeImage}, KeyedInk));
    appwriter::MovementDesc moving;
    moving.type = MovementBall;
    moving.directionMask = 1; // right
    vtrformat::ByteWriter words;
    for (std::uint16_t w : {20, 0, 32, 100, 0}) // speed, randomness, directions, security, deceleration
        words.U16(w);
    moving.data = words.Take();
    ball.definition.movements = {moving};
    appwriter::ObjectInfoDesc question = Question();
    question.definition.options = 0; // made by the test, not at the start
    appwriter::ApplicationDescription d =
        Application({question, CounterObject(CounterInfo, TypeCounter, Digits(), {0, 0, 999999}), ball},
                    {{1, CounterInfo, 120, 100, 0, 0, 0}, {2, BallInfo, 10, 60, 0, 0, 0}}, {}, Fonts);
    // Sets the header's machine-independent speed flag on the application.
    d.header->flags1 |= MachineIndependentSpeed;
    std::vector<bool> pausedWhileAsked;
    // Records whether the frame is paused during this wait and moves the test clock on by 3000 ms.
    // The two such waits add 6000 ms.
    const auto waitLong = [&](const QuestionLayout&) {
        pausedWhileAsked.push_back(CurrentRunState()->pauseCount == 1);
        clock_.now += Waited;
    };
    StartDescribedAsking(d, {waitLong, waitLong, [&](const QuestionLayout& q) {
                                 pausedWhileAsked.push_back(CurrentRunState()->pauseCount == 1);
                                 Click(0)(q);
                             }});
    ASSERT_EQ(firstStep_, 1);
    RunObject* moved = nullptr;
    for (std::int32_t i = 0; i < CurrentRunState()->maxObjects && !moved; ++i)
        if (RunObject* o = Slot(i); o && o->objectType == TypeActive) moved = o;
    ASSERT_NE(moved, nullptr);
    // Two ticks first, then one more whose movement gives the ball's step per loop.
    Tick();
    Tick();
    const std::int32_t x0 = moved->x;
    Tick();
    const std::int32_t step = moved->x - x0;
    ASSERT_GT(step, 0) << "the ball moves";
    const std::int64_t clockBefore = CurrentRunState()->frameClock;
    const std::int32_t xBefore = moved->x;

    // Creates the question at BoxX,BoxY during the run, so the next Tick asks it.
    ASSERT_GE(CreateObject(-1, QuestionInfo, BoxX, BoxY, 0, 0, 0, -1), 0);
    Tick(); // the question is asked, waited on and answered in this loop
    ASSERT_TRUE(answering_.script.empty());
    EXPECT_EQ(pausedWhileAsked, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(CurrentRunState()->pauseCount, 0) << "resumed once answered";
    Tick();
    // Two loops later the clock has moved less than 200, though 6000 ms passed on the test clock.
    // The ball has moved about two steps, give or take one pixel.
    EXPECT_LT(CurrentRunState()->frameClock - clockBefore, 200) << "the time waited is not the frame's";
    EXPECT_LE(moved->x - xBefore, 2 * step + 1) << "the ball did not leap";
    EXPECT_GE(moved->x - xBefore, 2 * step - 1);
}

// Each answer's measured width (cx) and height (cy), the window's width, and the box expected for
// a question at 30,40.
struct LayoutCase {
    const char* name;
    std::vector<win32::SIZE> answers;
    std::int32_t windowWidth;
    win32::RECT box;
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

// The measuring callback receives the width the question text breaks in and answers a height of
// 20. The last argument, 12, is the height used for an answer of height 0.
TEST_P(Layouts, FollowTheMarginsAndTheWindow) {
    const LayoutCase& c = GetParam();
    int measuredWidth = -1;
    const QuestionLayout l = LayOutQuestion(
        30, 40, c.windowWidth,
        [&](int width) {
            measuredWidth = width;
            return 20;
        },
        c.answers, 12);
    EXPECT_EQ(l.box.left, c.box.left);
    EXPECT_EQ(l.box.top, c.box.top);
    EXPECT_EQ(l.box.right, c.box.right);
    EXPECT_EQ(l.box.bottom, c.box.bottom);
    // The inner width is the box width less 8 pixels of margin on each side.
    const int inner = c.box.right - c.box.left - 16;
    EXPECT_EQ(measuredWidth, inner) << "the question breaks in the box's inner width";
    EXPECT_EQ(l.question.left, c.box.left + 8);
    EXPECT_EQ(l.question.top, c.box.top + 8);
    int top = l.question.bottom + 8;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
        const win32::RECT& a = l.answers[i];
        EXPECT_EQ(a.left, c.box.left + 8);
        EXPECT_EQ(a.right - a.left, inner) << "answers span the inner width";
        EXPECT_EQ(a.top, top);
        // An answer's height is its cy × 3 / 2, so 12 gives 18 and 14 gives 21. A cy of 0 takes
        // 12, giving 18. Answers are 4 pixels apart.
        EXPECT_EQ(a.bottom - a.top, (c.answers[i].cy ? c.answers[i].cy : 12) * 3 / 2);
        top = a.bottom + 4;
    }
}

// Bottoms add 8, the question's 20, 8, each answer's height, the 4-pixel gaps, and 8. For
// "AtLeast64Wide" that is 40 + 8 + 20 + 8 + 18 + 4 + 21 + 8 = 127. A 100-wide answer makes the box
// 132 wide, the answer plus 32. A 150-wide answer would need 182, more than the window's 120, so
// the box becomes 0 to 120.
INSTANTIATE_TEST_SUITE_P(
    Questions, Layouts,
    ::testing::Values(
        // Narrow answers: the box keeps its 64 pixels.
        LayoutCase{
            "AtLeast64Wide", {{10, 12}, {20, 14}}, 640, {30, 40, 94, 40 + 8 + 20 + 8 + 18 + 4 + 21 + 8}},
        LayoutCase{"TheWidestAnswerAndItsMargins",
                   {{100, 12}, {20, 12}},
                   640,
                   {30, 40, 162, 40 + 8 + 20 + 8 + 18 + 4 + 18 + 8}},
        // Wider than the window: reduced to it, from its left edge.
        LayoutCase{"ReducedToTheWindow", {{150, 12}}, 120, {0, 40, 120, 40 + 8 + 20 + 8 + 18 + 8}},
        LayoutCase{"AnEmptyAnswerTakesTheLineUnit", {{0, 0}}, 640, {30, 40, 94, 40 + 8 + 20 + 8 + 18 + 8}},
        LayoutCase{"NoAnswers", {}, 640, {30, 40, 94, 40 + 8 + 20 + 8}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
