/*
 * Turns stored action parameters into positions and directions. ResolvePositionParameter reads the
 * parameter's flags, offset, layer and direction mask. A parent of -1 makes the position absolute.
 * Any other parent makes it relative to the action object: its point, optionally moved to its
 * action point, plus either the offset or a distance along a turned direction. DirectionFromMask
 * advances the current run state's random seed for each random pick. ResolvePositionParameter also
 * clears the event state's emptyMeansNone before it fetches the reference.
 */
#include "builtin/position_parameter.h"

#include "builtin/object_state.h"
#include "core/frame_run_state.h"
#include "events/parameters.h"
#include "events/selection.h"
#include "objects/backdrop_layers.h"
#include "objects/movements.h"
#include "objects/physics_movement.h"
#include "objects/run_objects.h"
#include "startup/event_program.h"

#include "vtrs2/banks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace vtrrt {

using namespace vtrformat;

namespace {

constexpr std::uint16_t FlagPolar = 0x01;
constexpr std::uint16_t FlagActionPoint = 0x02;
constexpr std::uint16_t FlagObjectDirection = 0x04;
constexpr std::uint16_t FlagNoDirection = 0x08;

// Index of the frame's top layer; 0 when there is no run state, no frame or no layers.
std::int32_t LastLayer() {
    const FrameRunState* run = CurrentRunState();
    const FrameRecord* frame = run ? run->frame : nullptr;
    return frame && frame->layerCount > 0 ? frame->layerCount - 1 : 0;
}

// The action point's offset from the hot spot of the object's image, turned and scaled as it is shown.
void AddActionPoint(RunObject* o, ResolvedPosition& out) {
    RunObjectExtended* x = ExtendedOf(o);
    if (!x || !(o->objectFlags & ObjectHasAnimation) || !x->image) return;
    // An object carried by a physics body is turned by the body's angle.
    float angle = x->angle;
    PhysicsBodyAngle(o, angle);
    ImageInfo info{};
    if (!GetTransformedImageInfo(BanksOfApplication(), static_cast<win32::DWORD>(x->image), angle, x->scaleX,
                                 x->scaleY, &info))
        return;
    out.x += info.actionX - info.hotX;
    out.y += info.actionY - info.hotY;
}

} // namespace

// Only the down-right quadrant is looked up; other quadrants are reached by mirroring.
std::int32_t DirectionFromDelta(std::int32_t dx, std::int32_t dy) {
    if (dx == 0) return dy < 0 ? 8 : 24;
    if (dy == 0) return dx < 0 ? 16 : 0;
    static constexpr std::array<std::int64_t, 9> Thresholds{2599, 844, 479, 312, 210, 137, 78, 25, 0};
    static constexpr std::array<std::int32_t, 9> Directions{0, 31, 30, 29, 28, 27, 26, 25, 24};
    // llabs yields a 64-bit value, so multiplying by 256 cannot overflow for any 32-bit dx.
    const std::int64_t r = std::llabs(dx) * 256 / std::llabs(dy);
    // The first threshold not above r picks the direction; 24 (straight down) is kept for the
    // steepest ratios.
    std::int32_t d = 24;
    for (std::size_t i = 0; i < Thresholds.size(); ++i)
        if (r >= Thresholds[i]) {
            d = Directions[i];
            break;
        }
    // Mirror vertically, then horizontally. For example, dx = -10 and dy = -10 give r = 256, so d
    // = 28; dy < 0 makes it 4, and dx < 0 then makes it 12.
    if (dy < 0) d = (32 - d) & 31;
    if (dx < 0) d = (16 - d) & 31;
    return d;
}

std::int32_t DirectionFromMask(std::uint32_t mask) {
    if (mask == 0 || mask == 0xFFFFFFFFu) {
        FrameRunState* run = CurrentRunState();
        if (!run) return 0;
        // Steps the 16-bit seed; shifting right by 11 keeps its top five bits, a direction from 0
        // to 31.
        run->randomSeed = static_cast<std::uint16_t>(run->randomSeed * 31415u + 1u);
        return run->randomSeed >> 11;
    }
    // A single set bit is returned as its bit index, without touching the seed.
    if (std::has_single_bit(mask)) return std::countr_zero(mask);
    return RandomDirectionInMask(mask);
}

std::int32_t DirectionParameter(const std::uint8_t* p) {
    const StoredParameter parameter(p);
    // The mask is used only when the parameter is a direction mask and holds that field.
    if (parameter.Code() == ParamDirections && parameter.HoldsField<std::uint32_t>(ParamValueAt))
        return DirectionFromMask(parameter.At<std::uint32_t>(ParamValueAt));
    // A plain number is masked to 5 bits, so -1 gives 31 and 33 gives 1.
    return GetIntParameter(p) & 31;
}

bool ResolvePositionParameter(const std::uint8_t* p, int options, ResolvedPosition& out) {
    // Reset first, so every false return leaves a default position.
    out = ResolvedPosition{};
    const StoredParameter position(p);
    if (!position.Holds(PositionParamBytes)) return false;
    const auto flags = position.At<std::uint16_t>(PositionParamFlagsAt);
    const std::int32_t dx = position.At<std::int16_t>(PositionParamXAt);
    const std::int32_t dy = position.At<std::int16_t>(PositionParamYAt);
    const auto mask = position.At<std::uint32_t>(PositionParamDirectionsAt);
    const bool wantsDirection = options & PositionWantsDirection;
    if (position.At<std::int16_t>(PositionParamParentAt) == -1) {
        out.x = dx;
        out.y = dy;
        // A stored layer outside the frame is clamped, so 99 becomes the top layer.
        out.layer = std::clamp<std::int32_t>(position.At<std::int16_t>(PositionParamLayerAt), 0, LastLayer());
        if (wantsDirection) out.direction = (flags & FlagNoDirection) ? -1 : DirectionFromMask(mask);
    } else {
        EventRunState* s = CurrentEventState();
        if (!s) return false;
        // The reference is taken as expressions take objects: a selection emptied by a condition gives its
        // instances.
        s->emptyMeansNone = 0;
        RunObject* ref = GetActionObjectOf(position.At<std::uint16_t>(PositionParamResolvedAt), &out.more);
        if (!ref) return false;
        out.reference = ref;
        out.x = ref->x;
        out.y = ref->y;
        out.layer = ref->layer;
        if (flags & FlagActionPoint) AddActionPoint(ref, out);
        if (flags & FlagPolar) {
            // The stored angle is added to the reference's current direction and wrapped into
            // 0–31.
            const std::int32_t d =
                (GetObjectDirection(ref) + position.At<std::int16_t>(PositionParamAngleAt)) & 31;
            const std::int32_t distance = position.At<std::int16_t>(PositionParamDistanceAt);
            // Integer division truncates toward zero, so small distances may not move the point.
            out.x += distance * DirectionUnitX(d) / 256;
            out.y += distance * DirectionUnitY(d) / 256;
        } else {
            out.x += dx;
            out.y += dy;
        }
        if (wantsDirection)
            out.direction = (flags & FlagNoDirection)       ? -1
                            : (flags & FlagObjectDirection) ? GetObjectDirection(ref)
                                                            : DirectionFromMask(mask);
    }
    if (options & PositionInsideLimits) {
        const FrameRunState* run = CurrentRunState();
        if (!run) return false;
        const win32::RECT& r = run->outerLimits;
        // The limits are inclusive: a point exactly on an edge is accepted.
        if (out.x < r.left || out.x > r.right || out.y < r.top || out.y > r.bottom) return false;
    }
    return true;
}

} // namespace vtrrt
