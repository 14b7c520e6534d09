// The platform movement: a player's character walks with acceleration and deceleration, falls under
// gravity, jumps, climbs ladders, crouches and stands up, and rides on moving objects it stands on.
#include "objects/platform_movement.h"

#include "core/application_record.h"
#include "core/event_state.h"
#include "core/runtime_services.h"
#include "events/event_evaluation.h"
#include "events/selection.h"
#include "objects/animations.h"
#include "objects/layer_rects.h"
#include "objects/movement_obstacles.h"
#include "objects/movements.h"
#include "objects/object_moved.h"
#include "objects/run_objects.h"
#include "startup/banks.h"

#include "vtrs2/banks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vtrrt {

using namespace vtrformat;

namespace {

// The data after the common part.
constexpr std::size_t PlatformMaximumSpeed = 12;
constexpr std::size_t PlatformAcceleration = 14;
constexpr std::size_t PlatformDeceleration = 16;
constexpr std::size_t PlatformJumpControl = 18;
constexpr std::size_t PlatformGravity = 20;
constexpr std::size_t PlatformJumpStrength = 22;

// Control bits as GetPlayerControls returns them, tested by the handler and by ChangeState.
constexpr std::int32_t Up = 0x01, Down = 0x02, Left = 0x04, Right = 0x08, Button1 = 0x10, Button2 = 0x20;

// Animation numbers requested per state, alongside AnimationWalking.
constexpr std::int32_t AnimationJumping = 7;
constexpr std::int32_t AnimationFalling = 8;
constexpr std::int32_t AnimationClimbing = 9;
constexpr std::int32_t AnimationCrouching = 10;
constexpr std::int32_t AnimationStandingUp = 11;

// Cap on the downward speed v, which is kept x 256.
constexpr std::int32_t MaxFallSpeed = 64000;
// Pixel offsets: LadderReach above or below the feet when boarding a ladder, LadderTopSearch
// downward when a climb overshoots the top.
constexpr std::int32_t LadderReach = 4;
constexpr std::int32_t LadderTopSearch = 32;

// Kept in typeData, which init zeroes. state selects the handler's behaviour; the foot fields are
// refreshed by UpdatePlatformFootBox before they are used.
struct [[gnu::packed]] PlatformBlock {
    std::int32_t state;
    std::int32_t h; // horizontal speed x 256, negative = left
    std::int32_t gravity;
    std::int32_t jumpStrength;
    std::int32_t v; // vertical speed x 256, negative = up
    std::int32_t footX, footY, footHeight;
    std::int32_t jumpControl;
    // Set when a jump hits something it cannot step over. The handler then stops steering h until
    // climbing, a border stop or a clear landing resets it.
    std::int32_t jumpBlocked;
    // The object stood on, by handle and creation number: a destroyed one is then forgotten, never read.
    std::int32_t platformHandle; // -1: none
    std::int32_t platformCreation;
    std::int32_t platformX, platformY;
    // Set by a left or right border stop and cleared by top or bottom stops, PlaceFeet and
    // obstacle stops. While it is set, the handler allows no jump.
    std::int32_t borderHold;
};
static_assert(sizeof(PlatformBlock) <= sizeof(ObjectMovementBlock::typeData));

PlatformBlock* PlatformOf(RunObject* o) {
    RunObjectExtended* x = ExtendedOf(o);
    ObjectMovementBlock* b = MovementOf(o);
    if (!x || !b || x->movementType != MovementPlatform) return nullptr;
    return reinterpret_cast<PlatformBlock*>(b->typeData);
}

// The foot point in window coordinates.
std::int32_t FootX(RunObject* o, const PlatformBlock& p) {
    return o->x + p.footX;
}
std::int32_t FootY(RunObject* o, const PlatformBlock& p) {
    return o->y + p.footY;
}

// A ladder is any layer rectangle hit by the point.
bool LadderAt(RunObject* o, std::int32_t x, std::int32_t y) {
    return FindLadderAt(o->layer, x, y);
}

bool LadderAtFoot(RunObject* o, const PlatformBlock& p, std::int32_t dy = 0) {
    return LadderAt(o, FootX(o, p), FootY(o, p) + dy);
}

// The steering of one axis: `negative` pushes below 0, `positive` above; A, D and M as the handler has them.
std::int32_t Steer(std::int32_t s, bool negative, bool positive, std::int32_t a, std::int32_t d,
                   std::int32_t m) {
    // Speeds are x 256, so m 10 caps at 2560. Pushing against the motion decelerates by d and then
    // mirrors the sign: with d 50 and a 30, s -512 with only positive pressed goes to -462, then
    // 462, then 492.
    const std::int64_t top = std::int64_t{m} * 256;
    std::int64_t h = s;
    if (h <= 0) {
        if (negative) {
            h -= a;
            if (h / 256 < -m) h = -top;
        } else if (h < 0) {
            // Without a push, speed falls by d but stops at 0 rather than crossing it.
            h = std::min<std::int64_t>(h + d, 0);
        }
        if (positive) h = -h;
    }
    if (h >= 0) {
        if (positive) {
            h += a;
            if (h / 256 > m) h = top;
        } else if (h > 0) {
            h = std::max<std::int64_t>(h - d, 0);
        }
        if (negative) h = -h;
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(h, -0x7FFFFF00LL, 0x7FFFFF00LL));
}

// The direction of a move of (h, v).
std::int32_t MoveDirection(std::int32_t h, std::int32_t v) {
    // With no vertical speed, only 0 or 16 can result, by the sign of h.
    std::int32_t d = h < 0 ? 16 : 0;
    if (v == 0) return d;
    // r is |h| * 256 / |v|, and the first threshold reached picks the direction (24 when none is).
    // For h = v = 256, r is 256, first met at index 4, so d is 28; this becomes 4 when v is
    // negative, and then 12 when h is negative too.
    const std::int64_t r = std::llabs(h) * 256 / std::llabs(v);
    constexpr std::int64_t Thresholds[] = {2599, 844, 479, 312, 210, 137, 78, 25};
    d = 24;
    for (int i = 0; i < 8; ++i)
        if (r >= Thresholds[i]) {
            d = (32 - i) & 31;
            break;
        }
    if (v < 0) d = (32 - d) & 31;
    if (h < 0) d = (16 - d) & 31;
    return d;
}

// The larger component divided by the direction's unit on that axis, capped at 250. Returns 0 when
// both units are 0.
std::int32_t MoveSpeed(std::int32_t h, std::int32_t v, std::int32_t d) {
    const std::int64_t ux = std::llabs(DirectionUnitX(d)), uy = std::llabs(DirectionUnitY(d));
    std::int64_t speed = 0;
    if (ux < uy)
        speed = std::llabs(v) / uy;
    else if (ux > 0)
        speed = std::llabs(h) / ux;
    return static_cast<std::int32_t>(std::min<std::int64_t>(speed, 250));
}

// The frame-coordinate forms of the searches: the movement's positions are frame coordinates.
bool FreeNear(RunObject* o, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
              std::int32_t height, std::int32_t& x, std::int32_t& y) {
    return FindFreePositionService(o, x1, y1, x2, y2, height, ObstaclesAndPlatforms, &x, &y) != 0;
}

// Tests the position 10 pixels lower with the foot height, and counts a result of 0 as floor.
bool FloorBelow(RunObject* o, const PlatformBlock& p) {
    return TestObjectPositionAt(o, o->x, o->y + 10, p.footHeight, ObstaclesAndPlatforms, 1) == 0;
}

// The feet put on the floor below.
void PlaceFeet(RunObject* o, PlatformBlock& p) {
    std::int32_t fx = o->x, fy = o->y;
    // Searches from footHeight - 1 pixels below up to the current position.
    FreeNear(o, o->x, o->y + p.footHeight - 1, o->x, o->y, p.footHeight, fx, fy);
    if (fx != o->x || fy != o->y) {
        o->x = fx;
        o->y = fy;
        ExtendedOf(o)->changed = 1;
    }
    p.borderHold = 0;
}

// Falls when there is no floor below; otherwise the feet are set on it.
void FloorOrFall(RunObject* o, PlatformBlock& p) {
    if (!FloorBelow(o, p))
        p.state = PlatformFalling;
    else
        PlaceFeet(o, p);
}

// Returns the remembered object only if its handle is in range and its slot still holds an object
// with the same 16-bit creation number, so a freed and reused slot fails.
RunObject* RememberedPlatform(RunObject* o, const PlatformBlock& p) {
    const FrameRunState* s = o->runState;
    if (!s || !s->objects || p.platformHandle < 0 || p.platformHandle >= s->maxObjects) return nullptr;
    RunObject* found = s->objects[p.platformHandle].object;
    if (!found || found->creationNumber != static_cast<std::uint16_t>(p.platformCreation)) return nullptr;
    return found;
}

void ForgetPlatform(PlatformBlock& p) {
    p.platformHandle = -1;
    p.platformCreation = 0;
}

// Step 10: the object rides the object it stands on from the second loop it stands there.
void RidePlatform(RunObject* o, PlatformBlock& p) {
    RunObjectExtended* x = ExtendedOf(o);
    // Only the grounded states ride; any other state forgets the object.
    if (p.state != PlatformWalking && p.state != PlatformCrouching && p.state != PlatformStandingUp) {
        ForgetPlatform(p);
        return;
    }
    const std::vector<std::int16_t>* obstacles = ObstacleObjectInfos(o);
    if (!obstacles) {
        ForgetPlatform(p);
        return;
    }
    std::vector<CollisionPair> pairs;
    const auto image = static_cast<win32::DWORD>(x->image);
    CollectCollidingObjectsAmong(o, image, x->angle, x->scaleX, x->scaleY, o->x, o->y, obstacles, pairs);
    // Already overlapping an obstacle object where it stands, so there is no riding.
    if (!pairs.empty()) {
        ForgetPlatform(p);
        return;
    }
    CollectCollidingObjectsAmong(o, image, x->angle, x->scaleX, x->scaleY, o->x, o->y + 3, obstacles, pairs);
    // Exactly one object 3 pixels below is required; none or several make the movement forget the
    // platform.
    if (pairs.size() != 1 || !pairs.front().object) {
        ForgetPlatform(p);
        return;
    }
    RunObject* found = pairs.front().object;
    // Same object as last loop: the object is carried by the platform's move since then.
    if (found == RememberedPlatform(o, p)) {
        o->x += found->x - p.platformX;
        o->y += found->y - p.platformY;
        p.platformX = found->x;
        p.platformY = found->y;
        HandleObjectMoved(o);
        x->changed = 1;
        return;
    }
    // A new platform is only remembered here, so the first loop on it moves nothing.
    p.platformHandle = found->handle;
    p.platformCreation = found->creationNumber;
    p.platformX = found->x;
    p.platformY = found->y;
}

// The condition being handled when the stop was called, or 0 outside any event.
std::int16_t HandledCondition() {
    const EventRunState* s = CurrentEventState();
    return s ? EventCodeNumber(s->eventCode) : 0;
}

// Back where the object was before its move, with its image and angle, when where it is now is blocked.
void LastResort(RunObject* o) {
    RunObjectExtended* x = ExtendedOf(o);
    const bool imageChanged = x->image != x->imageBeforeMove;
    float angle = 0;
    // The angle before the move is stored as a float's bits in an integer field, so it is copied,
    // not converted.
    std::memcpy(&angle, &x->angleBeforeMove, sizeof(angle));
    const bool angleChanged = x->angle != angle;
    x->image = x->imageBeforeMove;
    x->angle = angle;
    if (imageChanged || angleChanged) TakeObjectImageInfo(o);
    if (!TestObjectPositionAt(o, o->x, o->y, 0, ObstaclesAndPlatforms, 1)) {
        o->x = x->xBeforeMove;
        o->y = x->yBeforeMove;
        x->changed = 1;
    }
}

// Moves to a free place found between the current position and (x2, y2). Returns false and leaves
// the object alone when none is found.
bool TakeFree(RunObject* o, std::int32_t x2, std::int32_t y2, std::int32_t height) {
    std::int32_t fx = 0, fy = 0;
    if (!FreeNear(o, o->x, o->y, x2, y2, height, fx, fy)) return false;
    o->x = fx;
    o->y = fy;
    ExtendedOf(o)->changed = 1;
    return true;
}

// Picks by state how to get out of an obstacle hit during the object's own move. In every state
// but falling, failing to find a free place ends in LastResort.
void StopAgainstObstacle(RunObject* o, RunObjectExtended& x, PlatformBlock& p) {
    p.borderHold = 0;
    switch (p.state) {
    case PlatformFalling: {
        std::int32_t fx = o->x, fy = o->y;
        // Lands at a free place between here and the position before the move, then walks.
        FreeNear(o, o->x, o->y, x.xBeforeMove, x.yBeforeMove, p.footHeight, fx, fy);
        o->x = fx;
        o->y = fy;
        p.state = PlatformWalking;
        x.changed = 1;
        if (TestObjectPositionAt(o, o->x, o->y + 1, 0, ObstaclesAndPlatforms, 1)) {
            x.speed = 0;
            p.h = 0;
        } else {
            x.speed = std::abs(p.h / 256);
            p.jumpBlocked = 0;
            p.v = 0;
        }
        return;
    }
    case PlatformWalking:
    case PlatformCrouching:
    case PlatformStandingUp:
        // A step no higher than the foot zone is climbed at the same speed.
        if (TakeFree(o, o->x, o->y - p.footHeight, 0)) return;
        if (TakeFree(o, x.xBeforeMove, x.yBeforeMove, 0)) {
            ClearPlatformSpeeds(o);
            return;
        }
        break;
    case PlatformJumping:
        if (TakeFree(o, o->x, o->y - p.footHeight, 0)) return;
        // A jump that cannot step over the obstacle freezes its horizontal steering and zeroes h.
        p.jumpBlocked = 1;
        p.h = 0;
        break;
    case PlatformClimbing:
        if (TakeFree(o, x.xBeforeMove, x.yBeforeMove, 0)) {
            ClearPlatformSpeeds(o);
            return;
        }
        break;
    default:
        break;
    }
    LastResort(o);
}

// Pushes the object back inside the frame on each side it crossed. For a frame width of 640, width
// 32 and hot spot 16, x becomes 624 past the right edge.
void StopAtBorder(RunObject* o, PlatformBlock& p) {
    const FrameRecord* frame = o->runState ? o->runState->frame : nullptr;
    if (!frame) return;
    const std::int32_t left = o->x - o->hotSpotX, top = o->y - o->hotSpotY;
    const std::uint32_t bits =
        GetBorderFlags(left, top, left + o->width, top + o->height, frame->width, frame->height);
    if (bits & BorderLeft) {
        o->x = o->hotSpotX;
        p.h = 0;
        p.borderHold = 1;
    }
    if (bits & BorderRight) {
        o->x = frame->width - o->width + o->hotSpotX;
        p.h = 0;
        p.borderHold = 1;
    }
    if (bits & BorderTop) {
        o->y = o->hotSpotY;
        p.v = 0;
        p.borderHold = 0;
    }
    if (bits & BorderBottom) {
        o->y = frame->height - o->height + o->hotSpotY;
        p.v = 0;
        p.borderHold = 0;
    }
    // A jump turns into a fall, and every other state, falling included, turns into walking.
    p.state = p.state == PlatformJumping ? PlatformFalling : PlatformWalking;
    p.jumpBlocked = 0;
}

// Steps 9's state changes, on the state after the jump test.
void ChangeState(RunObject* o, RunObjectExtended& x, PlatformBlock& p, std::int32_t controls) {
    const bool upDown = (controls & (Up | Down)) != 0, sideways = (controls & (Left | Right)) != 0;
    switch (p.state) {
    case PlatformWalking:
        // Up or down alone over a ladder starts climbing. A ladder under the feet also keeps a
        // walker from falling.
        if (upDown && !sideways && LadderAtFoot(o, p)) {
            p.state = PlatformClimbing;
            p.h = 0;
            return;
        }
        if ((controls & Down) && HasAnimation(o, AnimationCrouching)) {
            p.h = 0;
            p.state = PlatformCrouching;
            return;
        }
        if (LadderAtFoot(o, p)) return;
        FloorOrFall(o, p);
        return;
    case PlatformClimbing:
        if (!LadderAtFoot(o, p)) {
            // Past the top of the ladder: back down onto it.
            if (p.v < 0)
                for (std::int32_t dy = 0; dy < LadderTopSearch; ++dy)
                    if (LadderAtFoot(o, p, dy)) {
                        o->y += dy;
                        x.changed = 1;
                        break;
                    }
            p.v = 0;
        }
        // Sideways input leaves the ladder as walking.
        if (sideways) {
            p.state = PlatformWalking;
            p.v = 0;
        }
        return;
    case PlatformJumping:
        if (p.v >= 0) p.state = PlatformFalling;
        return;
    case PlatformFalling:
        // Falling onto a ladder catches the object, facing up.
        if (LadderAtFoot(o, p)) {
            p.v = 0;
            p.state = PlatformClimbing;
            x.direction = 8;
        }
        return;
    case PlatformCrouching:
        // Releasing down stands up, through the standing-up animation played once when it exists.
        if (!(controls & Down)) {
            if (!HasAnimation(o, AnimationStandingUp)) {
                p.state = PlatformWalking;
            } else {
                p.state = PlatformStandingUp;
                x.animationRequest = AnimationStandingUp;
                if (x.animationRoutine) x.animationRoutine(o);
                if (ObjectAnimationBlock* a = AnimationOf(o)) a->loopsLeft = 1;
            }
        }
        FloorOrFall(o, p);
        return;
    case PlatformStandingUp:
        // Standing up ends when there is no animation block or its frame count is 0.
        if (const ObjectAnimationBlock* a = AnimationOf(o); !a || a->frameCount == 0)
            p.state = PlatformWalking;
        return;
    default:
        return;
    }
}

} // namespace

bool FindLadderAt(std::int32_t layer, std::int32_t x, std::int32_t y) {
    return HitTestLayerRects(layer, x, y) != nullptr;
}

// Stores offsets that FootX and FootY add to the position: the image bottom below the hot spot,
// less the scroll. footHeight is 3/8 of the height, e.g. 24 for 64, and the transformed image size
// is used when available.
void UpdatePlatformFootBox(RunObject* o) {
    PlatformBlock* p = PlatformOf(o);
    RunObjectExtended* x = ExtendedOf(o);
    if (!p || !o->runState) return;
    std::int32_t height = o->height, hotY = o->hotSpotY;
    const ApplicationRecord* app = CurrentApplication();
    ImageInfo info{};
    if (x->image && app && app->banks &&
        GetTransformedImageInfo(app->banks->library, static_cast<win32::DWORD>(x->image), x->angle, x->scaleX,
                                x->scaleY, &info)) {
        height = info.height;
        hotY = info.hotY;
    }
    p->footX = -o->runState->scrollX;
    p->footY = height - hotY - o->runState->scrollY;
    p->footHeight = (height * 3) >> 3;
}

void ClearPlatformSpeeds(RunObject* o) {
    PlatformBlock* p = PlatformOf(o);
    if (!p) return;
    ExtendedOf(o)->speed = 0;
    p->h = p->v = 0;
}

// Returns -1 when the object does not use this movement.
std::int32_t PlatformState(RunObject* o) {
    const PlatformBlock* p = PlatformOf(o);
    return p ? p->state : -1;
}

void InitPlatformMovement(RunObject* o, MovementDataView data) {
    RunObjectExtended* x = ExtendedOf(o);
    ObjectMovementBlock* b = MovementOf(o);
    if (!x || !b) return;
    std::memset(b->typeData, 0, sizeof(b->typeData));
    auto* p = reinterpret_cast<PlatformBlock*>(b->typeData);
    x->movementRoutine = PlatformMovementHandler;
    o->xFraction = o->yFraction = 0;
    x->speed = 0;
    x->player = data.U16(MovementDataPlayer);
    b->acceleration = data.U16(PlatformAcceleration);
    b->deceleration = data.U16(PlatformDeceleration);
    b->accelerationStep = AccelerationRate(b->acceleration);
    b->decelerationStep = AccelerationRate(b->deceleration);
    x->maximumSpeed = data.U16(PlatformMaximumSpeed);
    x->minimumSpeed = 0;
    p->gravity = data.U16(PlatformGravity);
    p->jumpStrength = data.U16(PlatformJumpStrength);
    p->jumpControl = data.U16(PlatformJumpControl);
    // Values above 3 become 1, and 0 keeps jumps off.
    if (p->jumpControl > 3) p->jumpControl = 1;
    ForgetPlatform(*p);
    x->changed = 1;
    p->state = PlatformWalking;
}

void PlatformMovementHandler(RunObject* o) {
    RunObjectExtended* x = ExtendedOf(o);
    ObjectMovementBlock* b = MovementOf(o);
    PlatformBlock* p = PlatformOf(o);
    if (!x || !b || !p) return;
    // Refreshed before every ladder test, since animation and moves change the image and position.
    UpdatePlatformFootBox(o);
    const std::int32_t controls = GetPlayerControls(o, x->player);
    const std::int32_t a = ScaledBySpeedFactor(o, b->accelerationStep);
    const std::int32_t d = ScaledBySpeedFactor(o, b->decelerationStep);
    const std::int32_t m = x->maximumSpeed;
    // h is steered in every state unless a blocked jump froze it.
    if (!p->jumpBlocked) p->h = Steer(p->h, controls & Left, controls & Right, a, d, m);
    switch (p->state) {
    case PlatformWalking:
        // A walker boards a ladder LadderReach pixels above the feet with Up, or below them with
        // Down alone.
        if (((controls & Up) && LadderAtFoot(o, *p, -LadderReach)) ||
            (!(controls & Up) && (controls & Down) && LadderAtFoot(o, *p, LadderReach))) {
            p->state = PlatformClimbing;
            p->v = Steer(p->v, controls & Up, controls & Down, a, d, m);
        }
        break;
    case PlatformClimbing:
        p->jumpBlocked = 0;
        if (LadderAtFoot(o, *p) || LadderAtFoot(o, *p, -LadderReach))
            p->v = Steer(p->v, controls & Up, controls & Down, a, d, m);
        break;
    case PlatformJumping:
    case PlatformFalling:
        // Adds gravity * 32 per loop, scaled by the speed factor, up to MaxFallSpeed; gravity 20
        // adds 640.
        p->v = static_cast<std::int32_t>(std::min<std::int64_t>(
            std::int64_t{p->v} + ScaledBySpeedFactor(o, p->gravity * 32), MaxFallSpeed));
        break;
    default:
        break;
    }
    const std::int32_t direction = MoveDirection(p->h, p->v);
    x->speed = MoveSpeed(p->h, p->v, direction);
    switch (p->state) {
    case PlatformClimbing:
        if (p->v != 0) x->direction = p->v < 0 ? 8 : 24;
        break;
    case PlatformFalling:
        x->direction = direction;
        break;
    default:
        if (p->h != 0) x->direction = p->h < 0 ? 16 : 0;
        break;
    }
    static constexpr std::int32_t Requests[] = {AnimationWalking, AnimationClimbing,  AnimationJumping,
                                                AnimationFalling, AnimationCrouching, AnimationStandingUp};
    // Indexed by the state value, clamped to 0..5.
    x->animationRequest = Requests[std::clamp(p->state, 0, 5)];
    if (x->animationRoutine) x->animationRoutine(o);
    UpdatePlatformFootBox(o);
    MoveObjectStep(o, x->speed, direction);
    // The events of the move may have changed the movement or begun the object's destruction.
    if (!StillMovedBy(o, PlatformMovementHandler) || !(p = PlatformOf(o))) return;
    // A jump starts only from walking or climbing, away from a side border, and with jumps
    // enabled.
    if ((p->state == PlatformWalking || p->state == PlatformClimbing) && p->borderHold == 0 &&
        p->jumpControl != 0) {
        bool jump = false;
        switch (p->jumpControl) {
        case 1:
            jump = (controls & Up) && (controls & (Left | Right));
            break;
        case 2:
            jump = (controls & Button1) != 0;
            break;
        default:
            jump = (controls & Button2) != 0;
            break;
        }
        if (jump) {
            // Strength 10 gives v = -2560.
            p->v = -p->jumpStrength * 256;
            p->state = PlatformJumping;
        }
    }
    UpdatePlatformFootBox(o);
    // State changes use the controls read at the start of the loop.
    ChangeState(o, *x, *p, controls);
    RidePlatform(o, *p);
}

// Outside the object's own move, it only clears the speeds. During the move, the handled condition
// picks obstacle or border handling, and other conditions just request the stop.
void PlatformStop(RunObject* o, std::int32_t) {
    RunObjectExtended* x = ExtendedOf(o);
    PlatformBlock* p = PlatformOf(o);
    if (!x || !p) return;
    if (!DuringOwnMove(o)) {
        ClearPlatformSpeeds(o);
        return;
    }
    RequestMoveStop(o);
    switch (HandledCondition()) {
    case ConditionBackdrop:
    case ConditionCollision:
        StopAgainstObstacle(o, *x, *p);
        break;
    case ConditionLeavesArea:
        StopAtBorder(o, *p);
        break;
    default:
        break;
    }
}

// Behaves exactly as a stop.
void PlatformBounce(RunObject* o, std::int32_t value) {
    PlatformStop(o, value);
}

// Clamped to 0..0xFFFF. A rightward h above the new maximum x 256 is lowered to it.
void PlatformSetMaxSpeed(RunObject* o, std::int32_t v) {
    RunObjectExtended* x = ExtendedOf(o);
    PlatformBlock* p = PlatformOf(o);
    if (!p) return;
    v = std::clamp(v, 0, 0xFFFF);
    x->maximumSpeed = v;
    RequestMoveStop(o);
    if (p->h > v * 256) p->h = v * 256;
}

// The speed is capped by the maximum, then h and v are rebuilt from the current direction's unit
// vector.
void PlatformSetSpeed(RunObject* o, std::int32_t v) {
    RunObjectExtended* x = ExtendedOf(o);
    PlatformBlock* p = PlatformOf(o);
    if (!p) return;
    x->speed = std::clamp(std::min(v, x->maximumSpeed), 0, 0xFFFF);
    p->h = x->speed * DirectionUnitX(x->direction);
    p->v = x->speed * DirectionUnitY(x->direction);
    RequestMoveStop(o);
}

// Keeps the speed and turns h and v to the new direction, masked to 0..31.
void PlatformSetDirection(RunObject* o, std::int32_t direction) {
    RunObjectExtended* x = ExtendedOf(o);
    PlatformBlock* p = PlatformOf(o);
    if (!p) return;
    x->direction = direction & 31;
    p->h = x->speed * DirectionUnitX(x->direction);
    p->v = x->speed * DirectionUnitY(x->direction);
}

void SetPlatformGravity(RunObject* o, std::int32_t gravity) {
    // Clamped to 0..250.
    if (PlatformBlock* p = PlatformOf(o)) p->gravity = std::clamp(gravity, 0, 250);
}

std::int32_t GetPlatformGravity(RunObject* o) {
    const PlatformBlock* p = PlatformOf(o);
    return p ? p->gravity : 0;
}

// Returns 0 on a ladder. While rising in a jump only obstacles count; otherwise the foot zone is
// also tested against platforms.
std::int32_t TestBackdropCollisionAfterMove(RunObject* o) {
    RunObjectExtended* x = ExtendedOf(o);
    PlatformBlock* p = PlatformOf(o);
    if (!x || !p) return 0;
    UpdatePlatformFootBox(o);
    if (LadderAtFoot(o, *p)) return 0;
    const auto image = static_cast<win32::DWORD>(x->image);
    if (const std::int32_t code = TestObjectBackdropCollision(o, image, x->angle, x->scaleX, x->scaleY, o->x,
                                                              o->y, 0, ObstaclesOnly))
        return code;
    if (p->state == PlatformJumping && p->v < 0) return 0;
    return TestObjectBackdropCollision(o, image, x->angle, x->scaleX, x->scaleY, o->x, o->y, p->footHeight,
                                       ObstaclesAndPlatforms);
}

} // namespace vtrrt
