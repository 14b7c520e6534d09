// The player object: the four players' scores, lives, controls and names, compared and changed by events;
// the score and lives displays of a player follow its changes, and lives falling to 0 say so once.
#include "builtin/counters.h"
#include "builtin/system_objects.h"
#include "core/application_record.h"
#include "core/frame_run_state.h"
#include "core/key_names.h"
#include "core/runtime_services.h"
#include "events/dispatch.h"
#include "events/event_evaluation.h"
#include "events/expression.h"
#include "events/parameters.h"
#include "startup/event_program.h"
#include "startup/player_globals.h"

#include <algorithm>
#include <array>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// All eight control bits of one player's byte.
constexpr std::uint32_t ControlsOn = 0xFF;
// Each player's keys follow the PlayerCount control types in the controls array, eight keys per
// player.
constexpr int ControlKeys = 8;

// The player a condition or action names (0-based), or -1 when it names none of the four.
int PlayerOf(const std::uint8_t* record) {
    // The player number is read from the record's object-info field.
    const std::uint16_t player = GetU16(record + RecordObjectInfo);
    return player < PlayerCount ? player : -1;
}

std::int32_t* Words(std::int16_t type) {
    ApplicationRecord* app = CurrentApplication();
    // Scores and lives are looked up through separate owner applications, so they may live in
    // different records.
    ApplicationRecord* owner = type == TypeScoreDisplay ? GetScoresOwner(app) : GetLivesOwner(app);
    if (!owner) return nullptr;
    return type == TypeScoreDisplay ? owner->globals.scores : owner->globals.lives;
}

// A player's score or lives as the game sees them (0 without an application).
std::int32_t Read(std::int16_t type, int player) {
    const std::int32_t* words = Words(type);
    // Values are stored bitwise complemented. A stored -101 reads as 100, and a stored ~0 reads as
    // 0. Player -1 reads 0.
    return words && player >= 0 ? ~words[player] : 0;
}

std::uint16_t* Controls() {
    ApplicationRecord* owner = GetControlsOwner(CurrentApplication());
    return owner ? owner->globals.controls : nullptr;
}

void PushNoLivesLeft(RunObject*, std::int32_t code) {
    RaiseSystemConditionWithCode(nullptr, code);
}

// Stores a new score or lives and brings the player's displays up to date.
void Write(std::int16_t type, int player, std::int64_t value) {
    std::int32_t* words = Words(type);
    if (!words || player < 0) return;
    // The new value is clamped to the 32-bit range, so adding past INT32_MAX stays at INT32_MAX.
    const auto number = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
    // The event is pushed only when lives reach 0 from a non-zero value, because a stored ~0
    // already means 0. Setting 0 twice therefore raises it once. The player is passed with the
    // push, and NoLivesLeftRaised compares eventParameter1 with the condition's player.
    if (type == TypeLivesDisplay && number == 0 && words[player] != ~0)
        PushEvent(PushNoLivesLeft, EventCodeOf(TypePlayer, ConditionNoLivesLeft), player, nullptr, 0);
    words[player] = ~number;
    // The displays are given the stored, complemented word.
    RefreshPlayerCounters(type, player, words[player]);
}

std::int32_t Value(std::uint8_t* record) {
    return GetIntParameter(ParameterAt(record, 0));
}

// --- conditions ---

int Never(std::uint8_t*) {
    // Player condition -1 is always false.
    return 0;
}

template <std::int16_t Type> int CompareWithPlayer(std::uint8_t* record) {
    const int player = PlayerOf(record);
    return player >= 0 && CompareWithParameter(TypedValue::Int(Read(Type, player)), ParameterAt(record, 0))
               ? 1
               : 0;
}

std::uint32_t ControlBits(std::uint32_t packed, int player) {
    // Each player owns one byte of the packed word, so player 2 reads bits 16 to 23.
    return (packed >> (8 * player)) & 0xFF;
}

std::uint32_t WantedBits(std::uint8_t* record) {
    // Only the low 8 bits of the parameter count as wanted controls.
    return static_cast<std::uint32_t>(GetIntParameter(ParameterAt(record, 0))) & 0xFF;
}

int ControlsPressedRaised(std::uint8_t* record, RunObject*) {
    EventRunState* s = State();
    const int player = PlayerOf(record);
    const std::uint32_t wanted = WantedBits(record);
    // The test holds only for the raised player, and only when every wanted bit is among the
    // raised controls.
    return s && player >= 0 && player == s->raisedPlayer && (s->raisedControls & wanted) == wanted ? 1 : 0;
}

int ControlsPressed(std::uint8_t* record) {
    EventRunState* s = State();
    const int player = PlayerOf(record);
    if (!s || player < 0) return 0;
    // A control counts as pressed when its bit is set in both playerBits and changedPlayerBits.
    // Every wanted bit must be pressed, so a wanted value of 0 always holds.
    const std::uint32_t pressed =
        ControlBits(s->run->playerBits, player) & ControlBits(s->run->changedPlayerBits, player);
    const std::uint32_t wanted = WantedBits(record);
    return (pressed & wanted) == wanted ? 1 : 0;
}

int NoLivesLeft(std::uint8_t* record) {
    const int player = PlayerOf(record);
    const std::int32_t* words = Words(TypeLivesDisplay);
    // Zero lives is a stored ~0.
    return words && player >= 0 && words[player] == ~0 ? 1 : 0;
}

// Raised for the player whose lives fell to 0.
int NoLivesLeftRaised(std::uint8_t* record, RunObject*) {
    EventRunState* s = State();
    return s && PlayerOf(record) == s->eventParameter1 ? NoLivesLeft(record) : 0;
}

int ControlsHeld(std::uint8_t* record) {
    EventRunState* s = State();
    const int player = PlayerOf(record);
    if (!s || player < 0) return 0;
    const std::uint32_t wanted = WantedBits(record);
    // Negatable applies the condition's own negation to the held test.
    return Negatable(record, (ControlBits(s->run->playerBits, player) & wanted) == wanted);
}

// --- actions ---

template <std::int16_t Type> void SetAction(std::uint8_t* record) {
    Write(Type, PlayerOf(record), Value(record));
}
template <std::int16_t Type> void AddAction(std::uint8_t* record) {
    const int player = PlayerOf(record);
    // The sum is taken in 64 bits, so Write clamps it instead of overflowing.
    Write(Type, player, std::int64_t{Read(Type, player)} + Value(record));
}
// Never below 0: taking more than there is leaves 0.
template <std::int16_t Type> void SubtractAction(std::uint8_t* record) {
    const int player = PlayerOf(record);
    const std::int64_t current = Read(Type, player), taken = Value(record);
    // Taking 5 from 3 leaves 0. A negative amount is not less than the current value, so it adds.
    Write(Type, player, taken <= current ? current - taken : 0);
}

void SetControlMask(std::uint8_t* record, std::uint32_t mask) {
    EventRunState* s = State();
    const int player = PlayerOf(record);
    if (!s || player < 0) return;
    const std::uint32_t shift = 8u * static_cast<std::uint32_t>(player);
    // Only this player's byte is replaced. For example, player 1 with mask 0 clears bits 8 to 15.
    s->run->enabledControls = (s->run->enabledControls & ~(0xFFu << shift)) | (mask << shift);
}
void IgnoreControls(std::uint8_t* record) {
    SetControlMask(record, 0);
}
void RestoreControls(std::uint8_t* record) {
    SetControlMask(record, ControlsOn);
}

void SetControlType(std::uint8_t* record) {
    const int player = PlayerOf(record);
    const std::int32_t type = Value(record);
    std::uint16_t* controls = Controls();
    // Types from 0 up to but not including ControlKeyboard are accepted. Type 0 is stored as
    // ControlKeyboard, and types 1 to 4 also set up joystick 0 to 3.
    if (!controls || player < 0 || type < 0 || type >= ControlKeyboard) return;
    controls[player] = type == 0 ? ControlKeyboard : static_cast<std::uint16_t>(type);
    if (type >= 1 && type <= 4) InitPlayerJoystick(player, type - 1);
}

void ChangeControlKey(std::uint8_t* record) {
    const int player = PlayerOf(record);
    const std::int32_t index = Value(record);
    std::uint16_t* controls = Controls();
    if (!controls || player < 0 || index < 0 || index >= ControlKeys) return;
    // For example, player 1's key 3 sits at PlayerCount + 1*8 + 3.
    controls[PlayerCount + player * ControlKeys + index] =
        static_cast<std::uint16_t>(GetIntParameter(ParameterAt(record, 1)));
}

void SetPlayerName(std::uint8_t* record) {
    ApplicationRecord* app = CurrentApplication();
    const int player = PlayerOf(record);
    if (!app || player < 0) return;
    const std::u16string_view name = GetStringParameter(ParameterAt(record, 0));
    WCHAR* stored = app->playerNames[player];
    // Long names are cut to leave room for the terminator.
    const std::size_t n = std::min<std::size_t>(name.size(), PlayerNameUnits - 1);
    std::copy_n(name.begin(), n, stored);
    stored[n] = 0;
}

// --- expressions ---

// The player of an expression token (0-based), or -1.
int ExpressionPlayer() {
    const std::uint8_t* payload = nullptr;
    // The token payload must hold at least the 2-byte player number.
    if (CurrentTokenPayload(&payload) < 2) return -1;
    const std::uint16_t player = GetU16(payload);
    return player < PlayerCount ? player : -1;
}

void ScoreExpression() {
    SetTopInt(Read(TypeScoreDisplay, ExpressionPlayer()));
}
void LivesExpression() {
    SetTopInt(Read(TypeLivesDisplay, ExpressionPlayer()));
}
void ControlTypeExpression() {
    const int player = ExpressionPlayer();
    const std::uint16_t* controls = Controls();
    const std::uint16_t type = controls && player >= 0 ? controls[player] : 0;
    // ControlKeyboard reports as 0, the number SetControlType accepts for it.
    SetTopInt(type == ControlKeyboard ? 0 : type);
}

void KeyNameExpression() {
    const int player = ExpressionPlayer();
    // Moves past this token before the key index argument is evaluated.
    StepToken();
    const std::int32_t index = EvaluateExpression()->ToInt();
    const std::uint16_t* controls = Controls();
    // The buffer starts zeroed, so an invalid player, index or controls array yields an empty
    // name.
    WCHAR name[KeyNameUnits] = {};
    if (controls && player >= 0 && index >= 0 && index < ControlKeys)
        GetKeyName(name, controls[PlayerCount + player * ControlKeys + index]);
    WCHAR* text = MakeTemporaryString(name);
    // Falls back to a literal empty string when no temporary string can be made.
    ExpressionTop() = TypedValue::String(text ? text : const_cast<WCHAR*>(u""));
}

void NameExpression() {
    // A static buffer, so the empty result stays valid after the call.
    static WCHAR empty[1] = {0};
    ApplicationRecord* app = CurrentApplication();
    const int player = ExpressionPlayer();
    ExpressionTop() = TypedValue::String(app && player >= 0 ? app->playerNames[player] : empty);
}

struct ConditionEntry {
    std::int16_t number;
    ConditionRoutine overSelection;
    ConditionOnObjectRoutine raised; // null: the same test
};

} // namespace

void InstallPlayerRoutines() {
    // The condition numbers run from -1 to -6, with the named constants standing in for two of
    // them. A null raised test means the same test serves both paths.
    static constexpr std::array<ConditionEntry, 6> Conditions{{
        {-1, Never, nullptr},
        {-2, CompareWithPlayer<TypeScoreDisplay>, nullptr},
        {-3, CompareWithPlayer<TypeLivesDisplay>, nullptr},
        {ConditionPlayerControls, ControlsPressed, ControlsPressedRaised},
        {ConditionNoLivesLeft, NoLivesLeft, NoLivesLeftRaised},
        {-6, ControlsHeld, nullptr},
    }};
    for (const ConditionEntry& c : Conditions)
        SetConditionRoutine(TypePlayer, c.number, c.overSelection, c.raised);
    static constexpr std::array<ActionRoutine, 11> Actions{SetAction<TypeScoreDisplay>,
                                                           SetAction<TypeLivesDisplay>,
                                                           IgnoreControls,
                                                           RestoreControls,
                                                           AddAction<TypeScoreDisplay>,
                                                           AddAction<TypeLivesDisplay>,
                                                           SubtractAction<TypeScoreDisplay>,
                                                           SubtractAction<TypeLivesDisplay>,
                                                           SetControlType,
                                                           ChangeControlKey,
                                                           SetPlayerName};
    // Action numbers are positions in this array, so the order of entries sets each routine's
    // number.
    for (std::size_t i = 0; i < Actions.size(); ++i)
        SetActionRoutine(TypePlayer, static_cast<std::int32_t>(i), Actions[i]);
    // Expression numbers are array positions, from 0 for the score to 4 for the name.
    static constexpr std::array<ExpressionRoutine, 5> Expressions{
        ScoreExpression, LivesExpression, ControlTypeExpression, KeyNameExpression, NameExpression};
    for (std::size_t i = 0; i < Expressions.size(); ++i)
        SetExpressionRoutine(TypePlayer, static_cast<std::int32_t>(i), Expressions[i]);
}

} // namespace vtrrt
