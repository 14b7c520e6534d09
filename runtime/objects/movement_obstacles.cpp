/*
 * Decides whether an object may stand at a position, and moves it out of obstacles after a move.
 * TestObjectPositionAt is the single test. It checks the play-area borders that the object's flags
 * select, then backdrops, then any object whose object info is in the current events' obstacle
 * list for this object. HalvingSearch walks the segment between a blocked point and a free one
 * using that test, and the FindFreePosition functions wrap it with or without scroll offsets.
 * ResolveObstacle and ResolveObstacleEx act on the condition the current event handles: they
 * search back along the path, try a small escape offset, put the object back where it was before
 * the move, or clamp it inside the borders.
 */
#include "objects/movement_obstacles.h"

#include "core/event_state.h"
#include "events/event_evaluation.h"
#include "objects/animations.h"
#include "objects/backgrounds.h"
#include "objects/movements.h"
#include "objects/object_moved.h"
#include "objects/run_objects.h"
#include "startup/event_program.h"

#include <algorithm>
#include <array>
#include <bit>

namespace vtrrt {

using namespace vtrformat;

namespace {

// The object's conditions whose events stop or bounce it: it leaves the play area, meets a backdrop,
// meets another object.
constexpr std::uint16_t ObstacleBorders = 0x0F;
constexpr std::uint16_t ObstacleBackdrops = 0x10;

// A box beyond two opposite borders counts as beyond none.
constexpr std::array<std::uint32_t, 16> BorderObstacleMasks{0, 1, 2, 0, 4, 5, 6, 0, 8, 9, 10, 0, 0, 0, 0, 0};

struct Offset {
    std::int8_t dx, dy;
};
// By direction / 4: the offsets tried in order to leave an obstacle, each list ended by {0, 0}.
constexpr std::array<std::array<Offset, 9>, 8> ObstacleEscapeOffsets{{
    {{{0, -2}, {0, 2}, {0, -4}, {0, 4}, {0, -8}, {0, 8}, {-4, 0}, {-8, 0}, {0, 0}}},
    {{{-2, -2}, {2, 2}, {-4, -4}, {4, 4}, {-8, -8}, {8, 8}, {-4, 4}, {-8, 8}, {0, 0}}},
    {{{-2, 0}, {2, 0}, {-4, 0}, {4, 0}, {-8, 0}, {8, 0}, {0, 4}, {0, 8}, {0, 0}}},
    {{{-2, 2}, {2, -2}, {-4, 4}, {4, -4}, {-8, 8}, {8, -8}, {4, 4}, {8, 8}, {0, 0}}},
    {{{0, 2}, {0, -2}, {0, 4}, {0, -4}, {0, 8}, {0, -8}, {4, 0}, {8, 0}, {0, 0}}},
    {{{2, 2}, {-2, -2}, {4, 4}, {-4, -4}, {8, 8}, {-8, -8}, {4, -4}, {8, -8}, {0, 0}}},
    {{{2, 0}, {-2, 0}, {4, 0}, {-4, 0}, {8, 0}, {-8, 0}, {0, -4}, {0, -8}, {0, 0}}},
    {{{2, -2}, {-2, 2}, {4, -4}, {-4, 4}, {8, -8}, {-8, 8}, {-4, -4}, {-8, -8}, {0, 0}}},
}};

// The obstacle flags of the object's object info: borders (bits 0-3) and backdrops (0x10).
std::uint16_t ObstacleFlags(const RunObject* o) {
    // Objects with an object info entry use that entry's flags; others fall back to their own
    // collisionFlags, narrowed to 16 bits.
    return o->objectInfoEntry ? o->objectInfoEntry->collisionFlags
                              : static_cast<std::uint16_t>(o->collisionFlags);
}

// Gives the borders the object's box would cross if its hot spot stood at (x, y), measured against
// the frame's size (0 by 0 when there is no frame). The raw flags from GetBorderFlags index
// BorderObstacleMasks.
std::uint32_t BorderBits(const RunObject* o, std::int32_t x, std::int32_t y) {
    const FrameRecord* frame = o->runState ? o->runState->frame : nullptr;
    const std::int32_t width = frame ? frame->width : 0, height = frame ? frame->height : 0;
    // The box's top-left corner is the position less the hot spot, so x 100 with hotSpotX 16 gives
    // left 84.
    const std::int32_t left = x - o->hotSpotX, top = y - o->hotSpotY;
    return BorderObstacleMasks[GetBorderFlags(left, top, left + o->width, top + o->height, width, height)];
}

// The object infos (by run entry index) the object takes as obstacles, ended by -1; null when none.
const std::vector<std::int16_t>* ObstacleList(const RunObject* o) {
    const EventRunState* s = CurrentEventState();
    // The current event run, its events and the object info table are all needed; if any is
    // missing, no object counts as an obstacle.
    if (!s || !s->events || !s->run || !o->objectInfoEntry || !s->run->objectInfos) return nullptr;
    // The entry's index in the run's object info table selects this object's partner list; an
    // index past the end of the list table also means none.
    const std::ptrdiff_t i = o->objectInfoEntry - s->run->objectInfos;
    if (i < 0 || static_cast<std::size_t>(i) >= s->events->collisionPartners.size()) return nullptr;
    const auto& list = s->events->collisionPartners[static_cast<std::size_t>(i)];
    // A list that is empty or starts with the -1 end mark counts as none, so callers only have to
    // test for null.
    return list.empty() || list.front() < 0 ? nullptr : &list;
}

// Tells whether index appears before the first negative entry; anything after the -1 end mark is
// ignored.
bool Lists(const std::vector<std::int16_t>& list, std::ptrdiff_t index) {
    for (std::int16_t e : list) {
        if (e < 0) return false;
        if (e == index) return true;
    }
    return false;
}

struct Point {
    std::int32_t x, y;
    bool operator==(const Point&) const = default;
};

// Sums in 64 bits, so two large coordinates cannot overflow. Division truncates toward zero:
// Half({3,0},{4,0}) is {3,0}, and this is how the search notices that two points are neighbours.
Point Half(Point a, Point b) {
    return {static_cast<std::int32_t>((std::int64_t{a.x} + b.x) / 2),
            static_cast<std::int32_t>((std::int64_t{a.y} + b.y) / 2)};
}

// The halving search: free(point) answers whether a point is free.
template <typename Free> std::int32_t HalvingSearch(Point nearEnd, Point farEnd, Free&& free, Point* out) {
    Point mid = Half(nearEnd, farEnd);
    // Each round halves the segment: 64 rounds cover any two 32-bit points.
    for (int round = 0; round < 80; ++round) {
        // A free mid moves the search toward nearEnd; a blocked one moves it toward farEnd.
        // Example, free where x ≥ 4, from {0,0} to {10,0}: mids 5 free, 2 blocked, 3 blocked, 4
        // free, 3 blocked. Then Half(3,4) is 3, farEnd {4,0} is free, so *out is {4,0} and the
        // result is 1.
        if (free(mid)) {
            const Point next = Half(mid, nearEnd);
            if (next == mid) {
                *out = nearEnd != mid && free(nearEnd) ? nearEnd : mid;
                return 1;
            }
            farEnd = mid;
            mid = next;
        } else {
            const Point next = Half(mid, farEnd);
            if (next == mid) {
                // Halving can no longer move toward farEnd. farEnd is the answer if it is free;
                // otherwise 0 is returned with mid.
                if (farEnd != mid && free(farEnd)) {
                    *out = farEnd;
                    return 1;
                }
                *out = mid;
                return 0;
            }
            nearEnd = mid;
            mid = next;
        }
    }
    *out = mid;
    return 0;
}

// The first escape offset of the object's direction that is free, added to its position.
bool Escape(RunObject* o, std::int32_t excludeOwnInfo) {
    RunObjectExtended* x = ExtendedOf(o);
    if (!x) return false;
    // & 31 keeps any stored direction within 0..31, so the row index stays within 0..7.
    for (const Offset& d : ObstacleEscapeOffsets[static_cast<std::size_t>((x->direction & 31) / 4)]) {
        if (d.dx == 0 && d.dy == 0) break;
        if (TestObjectPosition(o, o->x + d.dx, o->y + d.dy, excludeOwnInfo)) {
            o->x += d.dx;
            o->y += d.dy;
            return true;
        }
    }
    return false;
}

// Back where the object was before its move, with the image and angle it had.
void TakeBackMove(RunObject* o) {
    RunObjectExtended* x = ExtendedOf(o);
    if (!x) return;
    o->x = x->xBeforeMove;
    o->y = x->yBeforeMove;
    // Fractions are cleared so the restored position is whole pixels.
    o->xFraction = o->yFraction = 0;
    const bool imageChanged = x->image != x->imageBeforeMove;
    // angleBeforeMove holds the float's bits in an integer field; bit_cast reads them back without
    // any numeric conversion.
    const float angle = std::bit_cast<float>(x->angleBeforeMove);
    const bool angleChanged = x->angle != angle;
    x->image = x->imageBeforeMove;
    x->angle = angle;
    // Image info is recomputed only when the image or the angle really changes.
    if (imageChanged || angleChanged) TakeObjectImageInfo(o);
    x->changed = 1;
}

// Inside the play area along the borders the box lies beyond (none of two opposite ones).
void ResolveBorder(RunObject* o) {
    const FrameRecord* frame = o->runState ? o->runState->frame : nullptr;
    if (!frame) return;
    const std::uint32_t bits = BorderBits(o, o->x, o->y);
    if (bits & BorderLeft) o->x = o->hotSpotX;
    if (bits & BorderRight) o->x = frame->width - o->width + o->hotSpotX;
    if (bits & BorderTop) o->y = o->hotSpotY;
    if (bits & BorderBottom) o->y = frame->height - o->height + o->hotSpotY;
}

// Gives the code number of the condition whose event is running now, or 0 outside event handling.
// The resolvers use it to tell backdrop and object collisions apart from leaving the play area.
std::int16_t HandledCondition() {
    const EventRunState* s = CurrentEventState();
    return s ? EventCodeNumber(s->eventCode) : 0;
}

} // namespace

// Public form of ObstacleList that also accepts a null object.
const std::vector<std::int16_t>* ObstacleObjectInfos(const RunObject* o) {
    return o ? ObstacleList(o) : nullptr;
}

// Returns 1 when the object, with its current image, angle and scale, could stand with its hot
// spot at (x, y). Returns 0 at the first border, backdrop or obstacle object that blocks it,
// tested in that order. Objects without an extended record or run state count as free. height and
// kind go only to the backdrop test.
std::int32_t TestObjectPositionAt(RunObject* o, std::int32_t x, std::int32_t y, std::int32_t height,
                                  std::int32_t kind, std::int32_t excludeOwnInfo) {
    RunObjectExtended* ext = ExtendedOf(o);
    if (!ext || !o->runState) return 1;
    const std::uint16_t flags = ObstacleFlags(o);
    // A border counts only when it is both enabled in the flags and crossed; flags 0x01 block only
    // on the border whose bit is 0x01.
    if ((flags & ObstacleBorders) && (BorderBits(o, x, y) & flags & ObstacleBorders)) return 0;
    const auto image = static_cast<win32::DWORD>(ext->image);
    if ((flags & ObstacleBackdrops) &&
        TestObjectBackdropCollision(o, image, ext->angle, ext->scaleX, ext->scaleY, x, y, height, kind))
        return 0;
    const std::vector<std::int16_t>* obstacles = ObstacleList(o);
    if (!obstacles) return 1;
    const FrameRunState& run = *o->runState;
    for (const CollisionPair& p :
         CollectCollidingObjects(o, image, ext->angle, ext->scaleX, ext->scaleY, x, y)) {
        const RunObject* c = p.object;
        // Entries without an object info entry are skipped. With excludeOwnInfo set, objects that
        // share this object's info do not block it.
        if (!c || !c->objectInfoEntry || (excludeOwnInfo && c->objectInfo == o->objectInfo)) continue;
        // The colliding object's index in the run's object info table is what gets looked up in
        // the obstacle list.
        if (Lists(*obstacles, c->objectInfoEntry - run.objectInfos)) return 0;
    }
    return 1;
}

// Runs the test with height 0 and kind ObstaclesAndPlatforms; the escape and path searches use
// this form.
std::int32_t TestObjectPosition(RunObject* o, std::int32_t x, std::int32_t y, std::int32_t excludeOwnInfo) {
    return TestObjectPositionAt(o, x, y, 0, ObstaclesAndPlatforms, excludeOwnInfo);
}

// x1..y2 exclude the scroll: sx and sy are added before each test, and the point found is returned
// in the same unscrolled space. x and y may be null.
std::int32_t FindFreePosition(RunObject* o, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                              std::int32_t y2, std::int32_t height, std::int32_t kind, std::int32_t* x,
                              std::int32_t* y) {
    const FrameRunState* s = o ? o->runState : nullptr;
    const std::int32_t sx = s ? s->scrollX : 0, sy = s ? s->scrollY : 0;
    Point found{x1, y1};
    const std::int32_t result = HalvingSearch(
        {x1, y1}, {x2, y2},
        [&](Point p) { return TestObjectPositionAt(o, p.x + sx, p.y + sy, height, kind, 0) != 0; }, &found);
    if (x) *x = found.x;
    if (y) *y = found.y;
    return result;
}

// Module form taking scrolled coordinates. It subtracts the scroll, which FindFreePosition adds
// back for each test, then adds the scroll to the result. With scroll 100, x1 150 is searched as
// 50, and a found 60 comes back as 160.
std::int32_t FindFreePositionService(RunObject* o, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                     std::int32_t y2, std::int32_t height, std::int32_t kind, std::int32_t* x,
                                     std::int32_t* y) {
    const FrameRunState* s = o ? o->runState : nullptr;
    const std::int32_t sx = s ? s->scrollX : 0, sy = s ? s->scrollY : 0;
    std::int32_t fx = 0, fy = 0;
    const std::int32_t result =
        FindFreePosition(o, x1 - sx, y1 - sy, x2 - sx, y2 - sy, height, kind, &fx, &fy);
    if (x) *x = fx + sx;
    if (y) *y = fy + sy;
    return result;
}

// Same halving search with no scroll, through TestObjectPosition, honouring excludeOwnInfo.
std::int32_t FindFreePositionOnPath(RunObject* o, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                    std::int32_t y2, std::int32_t excludeOwnInfo, std::int32_t* x,
                                    std::int32_t* y) {
    Point found{x1, y1};
    const std::int32_t result = HalvingSearch(
        {x1, y1}, {x2, y2}, [&](Point p) { return TestObjectPosition(o, p.x, p.y, excludeOwnInfo) != 0; },
        &found);
    if (x) *x = found.x;
    if (y) *y = found.y;
    return result;
}

// With searchBack set, runs the full path search with no own-info exclusion. Otherwise a collision
// tries an escape offset and, if none is free, undoes the whole move; leaving the area clamps to
// the borders; other conditions leave the object alone.
void ResolveObstacle(RunObject* o, std::int32_t searchBack) {
    if (!ExtendedOf(o)) return;
    if (searchBack) {
        ResolveObstacleEx(o, 0);
        return;
    }
    switch (HandledCondition()) {
    case ConditionBackdrop:
    case ConditionCollision:
        if (!Escape(o, 0)) TakeBackMove(o);
        break;
    case ConditionLeavesArea:
        ResolveBorder(o);
        break;
    default:
        break;
    }
}

// Walks from the current position back toward xBeforeMove/yBeforeMove and settles on the free
// point closest to where the move ended; if none is free, tries an escape offset. Returns 0 only
// when excludeOwnInfo is set and neither works. Other conditions return 1 and leave the object
// unchanged.
std::int32_t ResolveObstacleEx(RunObject* o, std::int32_t excludeOwnInfo) {
    RunObjectExtended* x = ExtendedOf(o);
    if (!x) return 0;
    switch (HandledCondition()) {
    case ConditionBackdrop:
    case ConditionCollision: {
        std::int32_t fx = 0, fy = 0;
        if (FindFreePositionOnPath(o, o->x, o->y, x->xBeforeMove, x->yBeforeMove, excludeOwnInfo, &fx, &fy)) {
            o->x = fx;
            o->y = fy;
            return 1;
        }
        if (Escape(o, excludeOwnInfo)) return 1;
        // With own info excluded, the object is not put back; the 0 tells the caller.
        if (excludeOwnInfo) return 0;
        TakeBackMove(o);
        return 1;
    }
    case ConditionLeavesArea:
        ResolveBorder(o);
        return 1;
    default:
        return 1;
    }
}

std::int32_t TestRectAgainstBackdropsService(RunObject* o, std::int32_t x, std::int32_t y, std::int32_t width,
                                             std::int32_t height, std::int32_t layer, std::int32_t kind) {
    // Falls back to the current run state when no object is given.
    const FrameRunState* s = o ? o->runState : CurrentRunState();
    if (!s) return 1;
    // Returns 1 when the rectangle, moved by minus the scroll, touches no backdrop and 0 when it
    // does, the inverse of TestRectAgainstBackdrops. Also returns 1 without a run state.
    return TestRectAgainstBackdrops(x - s->scrollX, y - s->scrollY, width, height, layer, kind) ? 0 : 1;
}

std::int32_t TestPointAgainstBackgroundService(RunObject* o, std::int32_t x, std::int32_t y,
                                               std::int32_t layer, std::int32_t kind) {
    const FrameRunState* s = o ? o->runState : CurrentRunState();
    if (!s) return 1;
    // Point form of the service above, with the same scroll shift and inverted result.
    return TestPointAgainstBackground(x - s->scrollX, y - s->scrollY, layer, kind) ? 0 : 1;
}

} // namespace vtrrt
