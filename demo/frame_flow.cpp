/*
 * Builds the event groups that move the demo from frame to frame, and writes them into a frame's
 * event program. Small record makers (Record, Group, JumpTo, the global-value pair and the local
 * key, click, timer and player helpers) are combined by the per-frame flows into lists of groups.
 * SetFrameEvents then feeds one list to an EventProgramBuilder and stores the payload in the
 * frame. The title and attract frames share one global value: the attract frame's click sets it to
 * 1, and the title polls it after resetting it to 0 at its own start.
 */
#include "frame_flow.h"

#include "title_layout.h"

#include "appwriter/event_program_builder.h"

#include <algorithm>
#include <set>

#include "vtrformat/event_records.h"

namespace {

using namespace vtrformat;

// Object types and condition and action numbers of the system objects the flow uses.
constexpr std::int16_t Shift = 0x10, Control = 0x11, Alt = 0x12;
// Stored in a record's negation field, so that its condition holds when the test fails.
constexpr std::uint8_t Negated = 1;
constexpr std::int16_t Escape = 0x1B;
constexpr std::int16_t LeftButton = 0;
constexpr std::uint16_t PlayerOne = 0;
// The lives set at each new game, both from the title and from the game-over frame's first answer.
constexpr std::int32_t FirstLives = 3;
constexpr std::uint32_t FadeMilliseconds = 500;
constexpr std::int16_t ParamComparison = 23;
constexpr std::uint16_t CompareEqual = 0;

// An action on player one whose single parameter is an integer expression, such as a score or a
// lives count.
appwriter::EventRecordDesc SetPlayer(std::int16_t action, std::int32_t value) {
    appwriter::EventRecordDesc r = Record(
        TypePlayer, action,
        {appwriter::ExpressionParameter(ParamExpression, appwriter::ExpressionBuilder().Integer(value))});
    r.objectInfo = PlayerOne;
    return r;
}

appwriter::EventRecordDesc AnyKey() {
    return Record(TypeKeyboardMouse, ConditionAnyKey);
}
// Holds while the key is not down: the key-down test with its negation set.
appwriter::EventRecordDesc NotHeld(std::int16_t key) {
    appwriter::EventRecordDesc r =
        Record(TypeKeyboardMouse, ConditionKeyIsDown, {appwriter::ShortParameter(ParamKey, key)});
    r.negation = Negated;
    return r;
}
appwriter::EventRecordDesc Click() {
    return Record(TypeKeyboardMouse, ConditionClicked, {appwriter::ShortParameter(ParamShort, LeftButton)});
}
// The timer condition takes milliseconds, so After(60) is written as 60000.
appwriter::EventRecordDesc After(int seconds) {
    return Record(TypeTimer, ConditionTimerGreater, {appwriter::IntParameter(ParamTime, seconds * 1000)});
}

} // namespace

appwriter::EventRecordDesc Record(std::int16_t type, std::int16_t number,
                                  std::vector<appwriter::EventParameterDesc> parameters) {
    appwriter::EventRecordDesc r;
    r.type = type;
    r.number = number;
    r.parameters = std::move(parameters);
    return r;
}

appwriter::EventGroupDesc Group(appwriter::EventRecordDesc condition,
                                std::vector<appwriter::EventRecordDesc> actions) {
    appwriter::EventGroupDesc g;
    g.conditions = {std::move(condition)};
    g.actions = std::move(actions);
    return g;
}

// Handles count from 0 while frame numbers count from 1: Level1Frame (2) becomes handle 1, and
// TitleFrame (1) becomes handle 0.
appwriter::EventRecordDesc JumpTo(std::int32_t frameNumber) {
    return Record(TypeStoryboard, ActionJumpToFrame,
                  {appwriter::ShortParameter(ParamFrameHandle, static_cast<std::int16_t>(frameNumber - 1))});
}

appwriter::EventRecordDesc StoreGlobalValue(std::int16_t value, std::int32_t to) {
    return Record(
        TypeSpecial, ActionSetGlobalValue,
        {appwriter::ShortParameter(ParamShort, value),
         appwriter::ExpressionParameter(ParamExpression, appwriter::ExpressionBuilder().Integer(to))});
}

// The comparison parameter carries its operator, CompareEqual, beside the integer it compares
// with.
appwriter::EventRecordDesc GlobalValueEquals(std::int16_t value, std::int32_t n) {
    appwriter::EventRecordDesc r =
        Record(TypeSpecial, ConditionCompareGlobalValue,
               {appwriter::ShortParameter(ParamShort, value),
                appwriter::ExpressionParameter(ParamComparison, appwriter::ExpressionBuilder().Integer(n),
                                               CompareEqual)});
    r.runFlags = vtrformat::RecordEveryLoop;
    return r;
}

// The groups are listed with the start-of-frame reset first, so the shared value is 0 whenever the
// title begins. Without the reset, a 1 left by an earlier visit would start a game as soon as the
// title came back.
std::vector<appwriter::EventGroupDesc> TitleFlow() {
    const std::vector<appwriter::EventRecordDesc> newGame = {
        SetPlayer(ActionSetScore, 0), SetPlayer(ActionSetLives, FirstLives), JumpTo(Level1Frame)};
    // The same three actions are copied into the key, click and shared-value groups, so each path
    // starts the game alike.
    appwriter::EventGroupDesc key = Group(AnyKey(), newGame);
    // Each modifier adds a negated key-down condition beside the any-key one, so a key pressed
    // while Shift, Control or Alt is held does not start a game.
    for (std::int16_t modifier : {Shift, Control, Alt})
        key.conditions.push_back(NotHeld(modifier));
    // A click on the attract box is the box's: the attract frame tells of it through the value it shares.
    return {Group(Record(TypeStoryboard, ConditionStartOfFrame), {StoreGlobalValue(AttractClickedValue, 0)}),
            key, Group(Click(), newGame), Group(GlobalValueEquals(AttractClickedValue, 1), newGame)};
}

std::vector<appwriter::EventGroupDesc> AttractFlow() {
    return {Group(Click(), {StoreGlobalValue(AttractClickedValue, 1)})};
}

// Three groups: the timer ends the game after LevelSeconds, Escape returns to the title, and
// player one having no lives left ends the game. Only the Escape and no-lives tests are marked to
// run every loop.
std::vector<appwriter::EventGroupDesc> LevelFlow() {
    appwriter::EventRecordDesc escape =
        Record(TypeKeyboardMouse, ConditionKeyPressed, {appwriter::ShortParameter(ParamKey, Escape)});
    escape.runFlags = vtrformat::RecordEveryLoop;
    appwriter::EventRecordDesc noLives = Record(TypePlayer, ConditionNoLivesLeft);
    noLives.objectInfo = PlayerOne;
    noLives.runFlags = vtrformat::RecordEveryLoop;
    return {Group(After(LevelSeconds), {JumpTo(GameOverFrame)}), Group(escape, {JumpTo(TitleFrame)}),
            Group(noLives, {JumpTo(GameOverFrame)})};
}

std::vector<appwriter::EventGroupDesc> GameOverFlow(std::uint16_t question, std::int16_t x, std::int16_t y) {
    // Once, when the time has come: the question asked where it stands.
    appwriter::EventRecordDesc once = Record(TypeSpecial, ConditionOnlyOnceWhileTrue);
    once.runFlags = vtrformat::RecordEveryLoop;
    appwriter::EventGroupDesc ask;
    // The timer and the once-while-true test share one group, so the question is created a single
    // time after GameOverSeconds rather than on every later loop.
    ask.conditions = {After(GameOverSeconds), once};
    appwriter::PositionDesc at;
    at.x = x;
    at.y = y;
    appwriter::EventRecordDesc create =
        Record(TypeQuestion, ActionCreateQuestion, {appwriter::PositionParameter(ParamPosition, at)});
    create.objectInfo = question;
    ask.actions = {create};
    // Builds the answer test for the question object `question`, with the answer's number as an
    // integer expression. The lambda captures by reference and is used only within this call.
    const auto answer = [&](std::int32_t n) {
        appwriter::EventRecordDesc r = Record(
            TypeQuestion, ConditionAnswerNumber,
            {appwriter::ExpressionParameter(ParamExpression, appwriter::ExpressionBuilder().Integer(n))});
        r.objectInfo = question;
        return r;
    };
    return {ask,
            Group(answer(1),
                  {SetPlayer(ActionSetScore, 0), SetPlayer(ActionSetLives, FirstLives), JumpTo(Level1Frame)}),
            Group(answer(2), {JumpTo(TitleFrame)})};
}

std::vector<appwriter::EventGroupDesc> WonFlow() {
    return {Group(After(WonSeconds), {JumpTo(TitleFrame)})};
}

appwriter::Bytes BlackFade() {
    appwriter::TransitionDesc fade;
    fade.identifier = 1; // cross-fade
    fade.duration = FadeMilliseconds;
    fade.flags = 0x1; // from (or to) a plain colour
    fade.colour = 0;  // black
    return appwriter::TransitionPayload(fade, appwriter::StringForm::Wide);
}

void SetFrameEvents(appwriter::FrameContents& frame, const std::vector<appwriter::EventGroupDesc>& groups,
                    std::uint16_t objectInfos) {
    appwriter::EventProgramBuilder b;
    // Distinct object infos placed in the frame; several instances of one object count once.
    std::set<std::uint16_t> kinds;
    // A frame without an instance list leaves the set empty, and the count then comes from
    // `objectInfos` alone; otherwise the larger of the two is used.
    if (frame.instances)
        for (const appwriter::InstanceDesc& placed : *frame.instances)
            kinds.insert(placed.objectInfo);
    // The frame's events name its objects, which are looked up among the application's object infos.
    b.objectInfoCount = std::max(static_cast<std::uint16_t>(kinds.size()), objectInfos);
    // Each index is the object type plus 7, so the special object's type, -1, lands at index 6.
    b.conditionCounts[-1 + 7] = 40; // the special object's
    b.conditionCounts[TypePlayer + 7] = 6;
    b.conditionCounts[TypeKeyboardMouse + 7] = 12;
    b.conditionCounts[TypeTimer + 7] = 8;
    b.conditionCounts[TypeStoryboard + 7] = 10;
    b.conditionCounts[TypeQuestion + 7] = 3;
    for (const appwriter::EventGroupDesc& group : groups)
        b.AddGroup(group);
    // The builder's payload replaces any event program the frame already had.
    frame.events = b.ChunkPayload();
}
