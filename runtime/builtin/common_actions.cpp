// The actions every object of type 2 and up answers, each run once for every object of its selection:
// position and direction, the movement, the animation, visibility and flashing, destruction, swapping
// positions, shooting, and alterable values, flags and strings.
#include "builtin/common_objects.h"
#include "builtin/object_state.h"
#include "builtin/position_parameter.h"
#include "builtin/system_objects.h"
#include "builtin/text_object.h"
#include "core/frame_run_state.h"
#include "events/dispatch.h"
#include "events/event_evaluation.h"
#include "events/expression.h"
#include "events/parameters.h"
#include "events/selection.h"
#include "objects/animations.h"
#include "objects/movements.h"
#include "objects/object_sprites.h"
#include "objects/path_movement.h"
#include "objects/physics_movement.h"
#include "objects/run_objects.h"
#include "startup/event_program.h"
#include "startup/frame_object_infos.h"
#include "startup/object_infos.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

namespace vtrrt {

using namespace vtrformat;

namespace {

// Bit that action 8 sets in the object's eventFlags.
constexpr std::uint16_t EventFlagBorderRequest = 4;
// Animation number used while shooting. Forced animation fields store the number plus one, so it
// is forced as 7.
constexpr int AnimationShooting = 6;
// Value put in the shot's movementType once its shooting movement has started.
constexpr std::int32_t MovementShot = 13;
// Upper limit for a forced animation speed, before the plus-one encoding is applied.
constexpr std::int32_t MaxAnimationSpeed = 100;

std::int32_t IntAt(std::uint8_t* r, int n) {
    return GetIntParameter(ParameterAt(r, n));
}

// Bound to actions 0 and 62 so that those numbers have a routine that does nothing.
void Nothing(std::uint8_t*) {}

// --- position and direction ---

// Sets the direction as the direction action does, with the animation brought along.
void TurnObject(RunObject* o, std::int32_t direction) {
    SetObjectDirection(o, direction);
    RefreshObjectAnimation(o);
}

// Changes direction only when the resolved position carries one (not negative) and it differs from
// the current direction. This way the animation is not refreshed for nothing.
void SetPosition(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    ResolvedPosition p;
    if (!o || !ResolvePositionParameter(ParameterAt(r, 0), PositionWantsDirection, p)) return;
    SetObjectPosition(o, p.x, p.y);
    if (p.direction >= 0 && p.direction != GetObjectDirection(o)) TurnObject(o, p.direction);
}

// A movement module is handed the coordinate; a path movement also shifts its path, which it adds with the
// path movement.
template <bool Horizontal> void SetCoordinate(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    if (!o) return;
    const std::int32_t v = IntAt(r, 0);
    // A coordinate that is already in place makes no call, so the movement is not disturbed.
    if (Horizontal && v != o->x) SetObjectX(o, v);
    if (!Horizontal && v != o->y) SetObjectY(o, v);
}

// Row selects the movement's routine. WithValue passes parameter 0 on to it; otherwise 0 is
// passed.
template <MovementRow Row, bool WithValue> void MovementAction(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    if (!o) return;
    CallMovementAction(Row, o, WithValue ? IntAt(r, 0) : 0);
}

void RequestBorderTest(std::uint8_t* r) {
    if (RunObject* o = ActionObjectOf(r)) o->eventFlags |= EventFlagBorderRequest;
}

// Reads the movement count from the object info's definition. It gives 0 when the object's
// definition pointer is not that info's own definition bytes, or when the movement list offset is
// 0. The count is capped at 0x7FFF.
std::int32_t MovementCount(RunObject* o) {
    const ObjectInfo* info = GetObjectInfoByHandle(static_cast<std::uint16_t>(o->objectInfo));
    if (!info || info->definition.data() != o->definition) return 0;
    const std::span<const std::uint8_t> def(info->definition);
    const std::size_t list = DefU16(def, DefMovements);
    return list ? static_cast<std::int32_t>(std::min<std::uint32_t>(DefU32(def, list), 0x7FFF)) : 0;
}

// Frees the current movement and starts movement n of the definition's list.
void SwitchMovement(RunObject* o, std::int32_t n) {
    // Out-of-range numbers are ignored, so there is no wrap-around. For example, with 3 movements
    // and current index 2, the next movement asks for 3, which fails the check and does nothing.
    // Objects without an extended block or without a movement are skipped too.
    if (!ExtendedOf(o) || !(o->objectFlags & ObjectHasMovement) || n < 0 || n >= MovementCount(o)) return;
    // The old movement is freed before the new one is set up from the same definition.
    FreeObjectMovement(o);
    InitObjectMovement(n, o, o->definition, nullptr);
    // A physics movement places the object at once.
    if (HasPhysicsMovement(o)) ExtensionMovementHandler(o);
    // The object is marked changed only after a switch has really happened.
    MarkObjectChanged(o);
}

void NextMovement(std::uint8_t* r) {
    if (RunObject* o = ActionObjectOf(r)) SwitchMovement(o, CurrentMovementIndex(o) + 1);
}
void PreviousMovement(std::uint8_t* r) {
    if (RunObject* o = ActionObjectOf(r)) SwitchMovement(o, CurrentMovementIndex(o) - 1);
}
void SelectMovement(std::uint8_t* r) {
    if (RunObject* o = ActionObjectOf(r)) SwitchMovement(o, IntAt(r, 0));
}

void LookAt(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    ResolvedPosition p;
    // Screen y grows downward, so the y difference is taken as o minus target to get an angle
    // counter-clockwise from the right. For example, from (0,10) to (0,0), atan2(10,0) gives 90
    // degrees. Negative results are moved into 0 to 360.
    if (!o || !ResolvePositionParameter(ParameterAt(r, 0), 0, p)) return;
    // An object carried by a physics body turns the body instead.
    double degrees =
        std::atan2(static_cast<double>(o->y) - p.y, static_cast<double>(p.x) - o->x) * 180 / 3.1415927;
    if (degrees < 0) degrees += 360;
    if (TurnPhysicsBody(o, static_cast<float>(degrees))) return;
    // Without a physics body the direction comes from the delta. Unlike action 23, the animation
    // is not refreshed here.
    SetObjectDirection(o, DirectionFromDelta(p.x - o->x, p.y - o->y));
}

void SetDirection(std::uint8_t* r) {
    if (RunObject* o = ActionObjectOf(r)) TurnObject(o, DirectionParameter(ParameterAt(r, 0)));
}

// --- animation ---

template <void (*Change)(RunObject*, ObjectAnimationBlock&, std::uint8_t*)>
void AnimationAction(std::uint8_t* r) {
    // Objects without an animation block are skipped; Change gets both the object and its block.
    RunObject* o = ActionObjectOf(r);
    ObjectAnimationBlock* a = AnimationOf(o);
    if (a) Change(o, *a, r);
}

void LockFrame(RunObject*, ObjectAnimationBlock& a, std::uint8_t*) {
    a.frameLocked = 1;
}
void UnlockFrame(RunObject*, ObjectAnimationBlock& a, std::uint8_t*) {
    a.frameLocked = 0;
}
void ForceAnimation(RunObject* o, ObjectAnimationBlock& a, std::uint8_t* r) {
    // Forced fields hold the value plus one, so 0 means not forced; animation 0 is stored as 1.
    // StepAnimation with 0 applies the change at once.
    a.forcedAnimation = IntAt(r, 0) + 1;
    StepAnimation(o, 0);
    MarkObjectChanged(o);
}
void ForceDirection(RunObject*, ObjectAnimationBlock& a, std::uint8_t* r) {
    // Stored plus one, like the other forced fields.
    a.forcedDirection = DirectionParameter(ParameterAt(r, 0)) + 1;
}
void ForceSpeed(RunObject*, ObjectAnimationBlock& a, std::uint8_t* r) {
    // The speed is clamped to 0..100 before the plus-one encoding. For example, 150 is stored as
    // 101 and -5 as 1.
    a.forcedSpeed = std::clamp(IntAt(r, 0), 0, MaxAnimationSpeed) + 1;
}
void RestoreAnimation(RunObject*, ObjectAnimationBlock& a, std::uint8_t*) {
    // Zero means not forced, so the animation's own choice takes over again.
    a.forcedAnimation = 0;
}
void RestoreDirection(RunObject*, ObjectAnimationBlock& a, std::uint8_t*) {
    a.forcedDirection = 0;
}
void RestoreSpeed(RunObject*, ObjectAnimationBlock& a, std::uint8_t*) {
    a.forcedSpeed = 0;
}
void ForceFrame(RunObject* o, ObjectAnimationBlock& a, std::uint8_t* r) {
    // The frame is clamped to the last frame, then to at least 0. So with frameCount 5, a request
    // for 9 stores 5 (frame 4). With frameCount 0 the first clamp gives -1 and the second gives 0.
    std::int32_t n = IntAt(r, 0);
    if (n >= a.frameCount) n = a.frameCount - 1;
    if (n < 0) n = 0;
    a.forcedFrame = n + 1;
    StepAnimation(o, 0);
    MarkObjectChanged(o);
}
void RestoreFrame(RunObject*, ObjectAnimationBlock& a, std::uint8_t*) {
    a.forcedFrame = 0;
}

// --- visibility ---

void Hide(std::uint8_t* r) {
    // Also clears the flash-shown bit and the interval, so a flashing object stops flashing and
    // stays hidden.
    RunObject* o = ActionObjectOf(r);
    ObjectSpriteBlock* b = SpriteBlockOf(o);
    if (!b) return;
    HideObject(o);
    b->displayFlags &= static_cast<std::uint16_t>(~DisplayFlashShown);
    b->flashInterval = 0;
}

void Show(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    ObjectSpriteBlock* b = SpriteBlockOf(o);
    if (!b) return;
    // The flash-shown bit is set before ShowObject, and the interval is cleared so flashing stops
    // with the object visible.
    b->displayFlags |= DisplayFlashShown;
    ShowObject(o);
    b->flashInterval = 0;
}

void Flash(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    ObjectSpriteBlock* b = SpriteBlockOf(o);
    if (!b) return;
    // The interval fills both the reload value and the countdown, and the object starts hidden.
    const std::int32_t interval = IntAt(r, 0);
    HideObject(o);
    b->flashInterval = b->flashCountdown = interval;
}

// --- destruction ---

void QueueDestruction(RunObject* o) {
    // The object's routine in the run state's table is cleared only when the handle is inside
    // 0..maxObjects. The object is marked for destruction in any case.
    FrameRunState* run = o->runState;
    if (run && run->objects && o->handle >= 0 && o->handle < run->maxObjects)
        run->objects[o->handle].routine = nullptr;
    MarkObjectForDestroy(o->handle);
}

void Destroy(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    if (!o) return;
    // Text objects skip the disappearing check below and go to HideDestroyedText first.
    if (o->objectType == TypeText) {
        // A text that keeps its own copy is only hidden; any other keeps its per-object routine until it
        // goes.
        if (HideDestroyedText(o)) return;
        o->runFlags |= ObjectDisappearing;
        MarkObjectForDestroy(o->handle);
        return;
    }
    // An object already disappearing is ignored, so destroying it twice in one event queues it
    // once.
    if (o->runFlags & ObjectDisappearing) return;
    o->runFlags |= ObjectDisappearing;
    // Objects with an animation or a sprite go through StartDisappearing; any other object is
    // queued for destruction right away.
    if (o->objectFlags & (ObjectHasAnimation | ObjectHasSprite))
        StartDisappearing(o);
    else
        QueueDestruction(o);
}

// --- the work left for after the event's actions ---

// Two objects of the swap list, drawn at random, exchange their positions.
void SwapKeptPositions(EventRunState* s) {
    // The list is taken and emptied even when it has fewer than two entries, so a later call finds
    // it empty.
    std::vector<KeptObject> list = std::exchange(s->swapList, {});
    const auto count = static_cast<std::int32_t>(list.size());
    if (count < 2) return;
    // Draws two different indexes. The loop ends because count is at least 2.
    const std::int32_t a = RandomBelow(count);
    std::int32_t b = RandomBelow(count);
    while (b == a)
        b = RandomBelow(count);
    // If either kept object has died since it was listed, nothing is swapped.
    RunObject* first = KeptObjectAlive(list[static_cast<std::size_t>(a)]);
    RunObject* second = KeptObjectAlive(list[static_cast<std::size_t>(b)]);
    if (!first || !second) return;
    // The first object's position is saved before it is overwritten by the second's.
    const std::int32_t x = first->x, y = first->y;
    SetObjectPosition(first, second->x, second->y);
    SetObjectPosition(second, x, y);
}

// Only collects the object. The exchange itself happens after the event's actions, through
// afterActions, once every selected object has been listed.
void Swap(std::uint8_t* r) {
    EventRunState* s = State();
    RunObject* o = ActionObjectOf(r);
    if (!s || !o) return;
    s->swapList.push_back({o->handle, o->creationNumber});
    s->afterActions = RunDeferredObjectActions;
}

// --- shooting ---

void LaunchProjectile(RunObject* shooter, const std::uint8_t* p, std::int32_t x, std::int32_t y,
                      std::int32_t direction) {
    // Does nothing unless the stored parameter is at least ShootParamBytes long. The object info
    // comes from that parameter, and the shot is created at (x, y) on the shooter's layer.
    EventRunState* s = State();
    FrameRunState* run = shooter->runState;
    const StoredParameter shoot(p);
    if (!s || !run || !shoot.Holds(ShootParamBytes)) return;
    const std::int32_t slot = CreateObject(-1, shoot.At<std::uint16_t>(ShootParamObjectInfoAt), x, y,
                                           direction, 0, shooter->layer, -1);
    RunObject* shot = ObjectOfHandle(slot);
    if (!shot) return;
    // Only a shot that has a movement gets the shooting one: its own movement is freed, and it
    // takes a direction masked to 0..31 (or the shooter's direction when the given one is
    // negative) and the parameter's speed.
    if (RunObjectExtended* sx = ExtendedOf(shot); sx && (shot->objectFlags & ObjectHasMovement)) {
        FreeObjectMovement(shot);
        sx->direction = direction >= 0 ? direction & 31 : GetObjectDirection(shooter);
        sx->speed = shoot.At<std::int16_t>(ShootParamSpeedAt);
        InitObjectMovement(-1, shot, shot->definition, nullptr);
        SetPhysicsAttachedObject(shot, shooter);
        sx->movementType = MovementShot;
    }
    const FrameRecord* frame = run->frame;
    // The shot is hidden when the shooter's layer index is valid and that layer's flags, masked
    // with 0x20010, are anything but 0x10.
    if (frame && shooter->layer >= 0 && shooter->layer < frame->layerCount &&
        (frame->layers[shooter->layer].settings.flags & 0x20010) != 0x10)
        HideObject(shot);
    // The shot joins the selection, so later actions of the same event act on it.
    AddObjectToSelection(shot);
    // The shooter plays its shooting animation once, but only if it has that animation.
    if (ObjectAnimationBlock* a = AnimationOf(shooter); a && HasAnimation(shooter, AnimationShooting)) {
        a->forcedAnimation = AnimationShooting + 1;
        StepAnimation(shooter, 0);
        a->loopsLeft = 1;
    }
}

void Shoot(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    const std::uint8_t* p = ParameterAt(r, 0);
    ResolvedPosition at;
    if (!o || !ResolvePositionParameter(p, PositionWantsDirection, at)) return;
    LaunchProjectile(o, p, at.x, at.y, at.direction);
}

void ShootTowards(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    if (!o) return;
    // A shooter whose current animation is the shooting one fires nothing. A second shot waits
    // until the animation is over.
    if (const ObjectAnimationBlock* a = AnimationOf(o); a && a->current == AnimationShooting) return;
    const std::uint8_t* p = ParameterAt(r, 0);
    ResolvedPosition from, to;
    // The start comes from parameter 0, the same parameter that names the shot, and the target
    // from parameter 1. The direction is taken from the delta between them.
    if (!ResolvePositionParameter(p, 0, from) || !ResolvePositionParameter(ParameterAt(r, 1), 0, to)) return;
    LaunchProjectile(o, p, from.x, from.y, DirectionFromDelta(to.x - from.x, to.y - from.y));
}

// --- alterable values, flags and strings ---

void SetValue(std::uint8_t* r) {
    // Objects without a values block and negative indexes are ignored. GrowAlterableValue may
    // enlarge the value list up to n.
    RunObject* o = ActionObjectOf(r);
    if (!o || !ValuesBlockOf(o)) return;
    const std::int32_t n = IntAt(r, 0);
    if (n < 0) return;
    const TypedValue v = GetValueParameter(ParameterAt(r, 1));
    if (TypedValue* slot = GrowAlterableValue(o, n)) StoreAlterableValue(*slot, v);
}

// Add picks AddNumber (action 32) or SubtractNumber (action 33) on the grown slot.
template <bool Add> void ChangeValue(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    if (!o || !ValuesBlockOf(o)) return;
    const std::int32_t n = IntAt(r, 0);
    if (n < 0) return;
    const TypedValue v = GetValueParameter(ParameterAt(r, 1));
    TypedValue* slot = GrowAlterableValue(o, n);
    if (!slot) return;
    if (Add)
        slot->AddNumber(v);
    else
        slot->SubtractNumber(v);
}

// The first object of the action's run takes the start value, each further one the value before plus one.
void SpreadValue(std::uint8_t* r) {
    // Each action record keeps its own counter, keyed by the record pointer. Pass 0 resets it to
    // parameter 1. For example, with start 5 the three selected objects get 5, 6 and 7.
    EventRunState* s = State();
    RunObject* o = ActionObjectOf(r);
    if (!s || !o) return;
    const std::int32_t n = IntAt(r, 0);
    if (n < 0) return;
    auto it = std::find_if(s->spreadValues.begin(), s->spreadValues.end(),
                           [&](const auto& e) { return e.first == r; });
    if (it == s->spreadValues.end()) it = s->spreadValues.insert(s->spreadValues.end(), {r, 0});
    // The counter moves on even for an object without a values block, so numbering follows the
    // object's place in the run.
    it->second = s->repeatPass == 0 ? IntAt(r, 1) : it->second + 1;
    if (!ValuesBlockOf(o)) return;
    if (TypedValue* slot = GrowAlterableValue(o, n)) StoreAlterableValue(*slot, TypedValue::Int(it->second));
}

enum class FlagChange { Set, Clear, Toggle };
template <FlagChange Change> void FlagAction(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    std::uint32_t* flags = AlterableFlags(o);
    if (!flags) return;
    // The flag number is masked to 0..31, so 33 picks bit 1.
    const std::uint32_t bit = 1u << (IntAt(r, 0) & 31);
    if (Change == FlagChange::Set) *flags |= bit;
    if (Change == FlagChange::Clear) *flags &= ~bit;
    if (Change == FlagChange::Toggle) *flags ^= bit;
}

void SetString(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    if (!o) return;
    const std::int32_t n = IntAt(r, 0);
    // Indexes outside 0..AlterableStringCount-1 are ignored.
    if (n < 0 || n >= AlterableStringCount) return;
    SetAlterableString(o, n, GetStringParameter(ParameterAt(r, 1)));
}

// --- movement settings ---

template <void (*Set)(RunObject*, std::int32_t)> void SetMovementRate(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    // Only objects with a movement are affected. Negative rates become 0.
    if (o && (o->objectFlags & ObjectHasMovement)) Set(o, std::max(IntAt(r, 0), 0));
}

void SetRotatingSpeed(std::uint8_t* r) {
    // The speed is clamped to 0..100.
    if (RunObject* o = ActionObjectOf(r)) SetRaceCarRotatingSpeed(o, std::clamp(IntAt(r, 0), 0, 100));
}
void SetDirectionMask(std::uint8_t* r) {
    // The integer is passed on as a bit mask of directions.
    if (RunObject* o = ActionObjectOf(r))
        SetEightDirectionMask(o, static_cast<std::uint32_t>(GetIntParameter(ParameterAt(r, 0))));
}

template <void (*Travel)(RunObject*, std::u16string_view)> void PathNodeAction(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    if (!o) return;
    // A null string parameter makes no call.
    const char16_t* name = GetStringParameter(ParameterAt(r, 0));
    if (name) Travel(o, name);
}

void SetGravity(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    if (!o) return;
    // Gravity is clamped to 0..250.
    SetMovementGravity(o, std::clamp(IntAt(r, 0), 0, 250));
}

// Requests to a physics movement (numbers 68 to 75, 78 and 79), by the action's number x 256.
template <int Number> void PhysicsRequest(std::uint8_t* r) {
    // The request code is the number shifted left by 8, so 70 gives 17920. Objects without a
    // physics movement are skipped.
    RunObject* o = ActionObjectOf(r);
    if (!o || !HasPhysicsMovement(o)) return;
    physics::Request request{};
    request.code = Number << 8;
    // Actions 70 and 72 pass two integers; 74 passes a real plus an integer in values[1]; 78 and
    // 79 pass nothing; the others pass one integer.
    switch (Number) {
    case 70:
    case 72:
        request.values[0] = IntAt(r, 0);
        request.values[1] = IntAt(r, 1);
        break;
    case 74:
        request.real = static_cast<float>(GetValueParameter(ParameterAt(r, 0)).ToDouble());
        request.values[1] = IntAt(r, 1);
        break;
    case 78:
    case 79:
        break;
    default:
        request.values[0] = IntAt(r, 0);
        break;
    }
    RequestPhysicsMovement(o, request);
}

// One table row: the common action number and the routine that serves it.
struct CommonAction {
    std::int16_t number;
    ActionRoutine routine;
};

// Numbers missing from this table, such as 38, 39, 50 to 61, 63 to 67, 76 and 77, get no routine
// from here.
const CommonAction CommonActions[] = {
    {0, Nothing},
    {ActionSetPosition, SetPosition},
    {ActionSetX, SetCoordinate<true>},
    {ActionSetY, SetCoordinate<false>},
    {ActionStop, MovementAction<MovementRow::Stop, false>},
    {ActionStart, MovementAction<MovementRow::Start, false>},
    {ActionSetSpeed, MovementAction<MovementRow::SetSpeed, true>},
    {7, MovementAction<MovementRow::SetMaxSpeed, true>},
    {8, RequestBorderTest},
    {ActionBounce, MovementAction<MovementRow::Bounce, false>},
    {10, MovementAction<MovementRow::Reverse, false>},
    {11, NextMovement},
    {12, PreviousMovement},
    {13, SelectMovement},
    {14, LookAt},
    {15, AnimationAction<LockFrame>},
    {16, AnimationAction<UnlockFrame>},
    {17, AnimationAction<ForceAnimation>},
    {18, AnimationAction<ForceDirection>},
    {19, AnimationAction<ForceSpeed>},
    {20, AnimationAction<RestoreAnimation>},
    {21, AnimationAction<RestoreDirection>},
    {22, AnimationAction<RestoreSpeed>},
    {23, SetDirection},
    {ActionDestroy, Destroy},
    {ActionSwapPositions, Swap},
    {26, Hide},
    {27, Show},
    {28, Flash},
    {29, Shoot},
    {30, ShootTowards},
    {31, SetValue},
    {ActionAddToValue, ChangeValue<true>},
    {33, ChangeValue<false>},
    {34, SpreadValue},
    {35, FlagAction<FlagChange::Set>},
    {36, FlagAction<FlagChange::Clear>},
    {37, FlagAction<FlagChange::Toggle>},
    {40, AnimationAction<ForceFrame>},
    {41, AnimationAction<RestoreFrame>},
    {42, SetMovementRate<SetMovementAcceleration>},
    {43, SetMovementRate<SetMovementDeceleration>},
    {44, SetRotatingSpeed},
    {45, SetDirectionMask},
    {46, PathNodeAction<PathJumpToNode>},
    {47, SetGravity},
    {48, PathNodeAction<PathGotoNode>},
    {49, SetString},
    {62, Nothing},
    {68, PhysicsRequest<68>},
    {69, PhysicsRequest<69>},
    {70, PhysicsRequest<70>},
    {71, PhysicsRequest<71>},
    {72, PhysicsRequest<72>},
    {73, PhysicsRequest<73>},
    {74, PhysicsRequest<74>},
    {75, PhysicsRequest<75>},
    {78, PhysicsRequest<78>},
    {79, PhysicsRequest<79>},
};

} // namespace

// Runs what the event's actions left for later: the swap list first, then the object loops. Swap
// installs it through afterActions.
void RunDeferredObjectActions() {
    EventRunState* s = State();
    if (!s) return;
    if (!s->swapList.empty()) SwapKeptPositions(s);
    if (!s->objectLoops.empty()) RunObjectLoops();
}

// Registers each row's routine under its number, in table order.
void InstallCommonActionRoutines() {
    for (const CommonAction& a : CommonActions)
        SetCommonActionRoutine(a.number, a.routine);
}

} // namespace vtrrt
