#include "demo_replay.h"

#include "frame_flow.h"
#include "replay_layout.h"

using namespace vtrformat;

namespace {

constexpr std::int16_t ParamComparison = 23;
constexpr std::uint16_t CompareEqual = 0;
constexpr std::int16_t Pause = 1012;
// Frame flag: the frame records its input into the file its string names.
constexpr std::uint32_t RecordsInput = 0x4000;
// Any fixed seed: the balls' random bounces then start alike in both copies.
constexpr std::uint16_t TapeSeed = 0x5EED;

appwriter::EventParameterDesc Number(std::int32_t n) {
    return appwriter::ExpressionParameter(ParamExpression, appwriter::ExpressionBuilder().Integer(n));
}

appwriter::EventParameterDesc LoopCount() {
    return appwriter::ShortParameter(ParamShort, LoopCountValue);
}

} // namespace

void AddInputTape(const InputTape& tape, appwriter::FrameContents& level, std::uint32_t& frameFlags,
                  std::vector<appwriter::EventGroupDesc>& events) {
    level.randomSeed = TapeSeed;
    std::vector<appwriter::EventRecordDesc> atStart = {
        Record(TypeSpecial, ActionSetGlobalValue, {LoopCount(), Number(0)})};
    if (!tape.recordTo.empty()) {
        frameFlags |= RecordsInput;
        level.string3343 = tape.recordTo;
    }
    if (!tape.playFrom.empty())
        atStart.push_back(
            Record(TypeStoryboard, ActionPlayBackRecording, {appwriter::StringParameter(tape.playFrom)}));
    events.push_back(Group(Record(TypeStoryboard, ConditionStartOfFrame), atStart));
    appwriter::EventRecordDesc always = Record(TypeSpecial, ConditionAlways);
    always.runFlags = vtrformat::RecordEveryLoop;
    events.push_back(Group(always, {Record(TypeSpecial, ActionAddToGlobalValue, {LoopCount(), Number(1)})}));
    // The recording is made by hand or by a script that watches the screen: only the tests' replay stops.
    if (tape.playFrom.empty() || !tape.stops) return;
    for (int loop : CheckpointLoops) {
        appwriter::EventRecordDesc reached = Record(
            TypeSpecial, ConditionCompareGlobalValue,
            {LoopCount(), appwriter::ExpressionParameter(
                              ParamComparison, appwriter::ExpressionBuilder().Integer(loop), CompareEqual)});
        reached.runFlags = vtrformat::RecordEveryLoop;
        events.push_back(Group(reached, {Record(TypeSpecial, ActionSendMenuCommand,
                                                {appwriter::ShortParameter(ParamShort, Pause)})}));
    }
}
