// The timer object: every and its armed form, timer reached and set timer, named timed events fired once or
// repeatedly (several times in one long loop), and the timer's expressions.
#include "event_frame.h"

#include <array>
#include <ostream>

using namespace vtrformat;

using namespace eventruns;

namespace {

// Wraps a millisecond count as the time parameter that the every, compare and set-timer records
// take; the tests' loop lengths are in the same unit.
EventParameterDesc Time(std::int32_t ms) {
    return appwriter::IntParameter(ParamTime, ms);
}
// The word a condition keeps between loops.
EventParameterDesc StateWord() {
    return appwriter::IntParameter(ParamZeroed, 0);
}
// Builds an expression holding only timer system expression n, so a recorder can write that
// expression's value on each firing.
ExpressionBuilder TimerExpression(std::int16_t n) {
    ExpressionBuilder e;
    SystemExpression(e, TypeTimer, n);
    return e;
}

// Nine loops of 300 ms. The plain form (-4) is true on loops 1, 4 and 7, three loops apart. The
// armed form (-8) with the same 1000 first comes true on loop 5 and then again three loops later,
// on loop 8.
TEST(TimerConditions, EveryCountsFromZeroAndTheArmedFormCarriesItsOvershoot) {
    EventFrame frame;
    EventProgramBuilder b;
    b.AddGroup(Group({EveryLoop(Record(TypeTimer, -4, {Time(1000), StateWord()}))}, {Recorder(4)}));
    b.AddGroup(Group({EveryLoop(Record(TypeTimer, -8, {Time(1000), StateWord()}))}, {Recorder(8)}));
    frame.Prepare(b);
    for (int i = 0; i < 9; ++i)
        frame.Loop(300);
    EXPECT_EQ(LoopsOf(4), (std::vector<std::int64_t>{1, 4, 7}));
    EXPECT_EQ(LoopsOf(8), (std::vector<std::int64_t>{5, 8}));
}

// The reached condition (-3) at 5000 holds on loop 5 only. After the second group sets the timer
// back to 0 on loop 9, it holds again five loops later, on loop 14.
TEST(TimerConditions, TimerReachedFiresOnceAndAgainAfterTheTimerIsSetBack) {
    EventFrame frame;
    EventProgramBuilder b;
    b.AddGroup(Group({Record(TypeTimer, -3, {Time(5000)})}, {Recorder(3)}));
    b.AddGroup(Group({EveryLoop(Switch(0))}, {Record(TypeTimer, 0, {Time(0)})}));
    frame.Prepare(b);
    for (int i = 0; i < 8; ++i)
        frame.Loop(1000);
    EXPECT_EQ(LoopsOf(3), (std::vector<std::int64_t>{5}));
    // The switch is on for exactly one loop, so the set-timer action in the second group runs
    // once.
    switches[0] = true;
    frame.Loop(1000);
    switches[0] = false;
    // The set-timer action leaves the frame clock at 0 right after that loop.
    EXPECT_EQ(frame.Run().frameClock, 0);
    for (int i = 0; i < 6; ++i)
        frame.Loop(1000);
    EXPECT_EQ(LoopsOf(3), (std::vector<std::int64_t>{5, 14}));
}

// Loops of 20 ms against a time of 50. The -2 form holds on loops 1 and 2 and the -1 form from
// loop 3 on. The -5 form, against 70, holds from loop 4 on.
TEST(TimerConditions, GreaterLessEqualsAndIdle) {
    EventFrame frame;
    EventProgramBuilder b;
    b.AddGroup(Group({Record(TypeTimer, -1, {Time(50)})}, {Recorder(1)}));
    b.AddGroup(Group({Record(TypeTimer, -2, {Time(50)})}, {Recorder(2)}));
    b.AddGroup(Group({EveryLoop(Record(TypeTimer, -7, {Time(50), StateWord()}))}, {Recorder(7)}));
    b.AddGroup(Group({EveryLoop(Record(TypeTimer, -5, {Time(70)}))}, {Recorder(5)}));
    frame.Prepare(b);
    for (int i = 0; i < 5; ++i)
        frame.Loop(20);
    EXPECT_EQ(LoopsOf(2), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(LoopsOf(1), (std::vector<std::int64_t>{3, 4, 5}));
    // True on the first loop at or after the time only.
    EXPECT_EQ(LoopsOf(7), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(LoopsOf(5), (std::vector<std::int64_t>{4, 5}));
}

// Starts the timed events on the first loop; each firing records the firing index.
class TimedEvents : public ::testing::Test {
protected:
    // The first group runs once on the first loop and starts every timed event in starts. The
    // second group hears the timed event named "tick" and records timer expression 5 each time it
    // is raised.
    void Start(std::vector<EventRecordDesc> starts) {
        EventProgramBuilder b;
        b.AddGroup(Group({Always(), Record(TypeSpecial, -6)}, std::move(starts)));
        b.AddGroup(Group({Record(TypeTimer, -6, {Text(u"tick")})}, {RecorderOf(TimerExpression(5))}));
        frame_.Prepare(b);
    }
    // A single timed event: timer action 1 with a delay and a name.
    static EventRecordDesc Once(std::int32_t delay, std::u16string name) {
        return Record(TypeTimer, 1, {Time(delay), Text(std::move(name))});
    }
    // Timer action 2 takes a delay, a count, an interval and the name "Tick". The listener set up
    // in Start hears it under "tick", as the name test below shows for case.
    static EventRecordDesc Repeated(std::int32_t delay, std::int32_t count, std::int32_t interval) {
        return Record(TypeTimer, 2, {Time(delay), Number(count), Time(interval), Text(u"Tick")});
    }
    EventFrame frame_;
};

// Twenty loops of 20 ms give 400 ms, enough for all three firings of a 100 ms interval. The event
// then leaves the timed-event list.
TEST_F(TimedEvents, ARepeatedEventFiresItsCountWithIncreasingIndexes) {
    Start({Repeated(0, 3, 100)});
    for (int i = 0; i < 20; ++i)
        frame_.Loop(20);
    EXPECT_EQ(Values(), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_TRUE(frame_.State().timedEvents.empty());
}

// Indexes 0 to 3 fire in four firings: index 0 on loop 2, and indexes 1, 2 and 3 all on loop 3.
// That 350 ms loop passes three 100 ms intervals at once, and the other six of the ten stay
// pending.
TEST_F(TimedEvents, ALongLoopFiresARepeatedEventForEveryIntervalItPassed) {
    Start({Repeated(0, 10, 100)});
    frame_.Loop(20);
    frame_.Loop(20);
    frame_.Loop(350);
    ASSERT_EQ(Log().size(), 4u);
    EXPECT_EQ(Values(), (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(LoopsOf(0), (std::vector<std::int64_t>{2}));
    for (std::int32_t i = 1; i < 4; ++i)
        EXPECT_EQ(LoopsOf(i), (std::vector<std::int64_t>{3}));
}

// "TICK" and "tick" both raise the listener on "tick", so names match regardless of case. Each
// fires once within the 80 ms run, and the list is then empty.
TEST_F(TimedEvents, TwoEventsOfOneNameBothRaiseIt) {
    Start({Once(0, u"TICK"), Once(40, u"tick")});
    for (int i = 0; i < 4; ++i)
        frame_.Loop(20);
    EXPECT_EQ(Log().size(), 2u);
    EXPECT_TRUE(frame_.State().timedEvents.empty());
}

// With a zero interval, a count of 5 still gives a single firing, index 0, and the event is
// removed.
TEST_F(TimedEvents, AnIntervalOfZeroFiresOnceAndEnds) {
    Start({Repeated(0, 5, 0)});
    for (int i = 0; i < 4; ++i)
        frame_.Loop(20);
    EXPECT_EQ(Values(), (std::vector<std::int32_t>{0}));
    EXPECT_TRUE(frame_.State().timedEvents.empty());
}

// The frame clock to read at, the timer expression number, and the value that expression must
// give.
struct ExpressionCase {
    std::int32_t timer;
    std::int16_t expression;
    std::int32_t value;
};

// Shown by its fields: the padding after the expression number is no part of it.
void PrintTo(const ExpressionCase& c, std::ostream* out) {
    *out << "timer " << c.timer << " expression " << c.expression << " value " << c.value;
}

class TimerExpressions : public ::testing::TestWithParam<ExpressionCase> {};

// Nothing but the recorder runs on each loop, so the log holds a single value per case.
TEST_P(TimerExpressions, ReadTheTimerInItsUnits) {
    EventFrame frame;
    EventProgramBuilder b;
    b.AddGroup(Group({Always()}, {RecorderOf(TimerExpression(GetParam().expression))}));
    frame.Prepare(b);
    // The clock is set 20 below the case's timer, so the single 20 ms loop brings it to that timer
    // before the expression is read.
    frame.Run().frameClock = GetParam().timer - 20;
    frame.Loop(20);
    EXPECT_EQ(Values(), std::vector<std::int32_t>{GetParam().value});
}

// At 61500, expressions 0, 1 and 2 give 61500, 50 and 1. At 3600000, expression 4 gives 0 and
// expression 3 gives 1, while one below that, at 3599999, expression 4 gives 59.
INSTANTIATE_TEST_SUITE_P(Units, TimerExpressions,
                         ::testing::Values(ExpressionCase{61500, 0, 61500}, ExpressionCase{61500, 1, 50},
                                           ExpressionCase{61500, 2, 1}, ExpressionCase{3600000, 4, 0},
                                           ExpressionCase{3600000, 3, 1}, ExpressionCase{3599999, 4, 59}),
                         [](const auto& info) {
                             // Names each case from its expression and timer, for example
                             // "Expression1At61500". Every pair here differs, so the generated
                             // names stay unique.
                             return "Expression" + std::to_string(info.param.expression) + "At" +
                                    std::to_string(info.param.timer);
                         });

} // namespace
