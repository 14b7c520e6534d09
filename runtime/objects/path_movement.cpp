// The path movement: the object follows a recorded chain of straight segments (nodes), each at its own speed
// and with an optional pause and name, and at the end loops, goes back to where it started or travels back.
#include "objects/path_movement.h"

#include "core/application_record.h"
#include "core/runtime_services.h"
#include "events/event_evaluation.h"
#include "objects/animations.h"
#include "objects/movements.h"
#include "objects/object_moved.h"
#include "objects/run_objects.h"
#include "startup/stored_text.h"

#include "vtrs2/memory.h"
#include "win32/kernel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace vtrrt {

using namespace vtrformat;

namespace {

// The path data after the common part.
constexpr std::size_t PathNodeCount = 12;
// Offsets from the start of the movement data, read with the MovementDataView accessors.
constexpr std::size_t PathMinimumSpeed = 14;
constexpr std::size_t PathMaximumSpeed = 16;
constexpr std::size_t PathLoops = 18;
constexpr std::size_t PathReturns = 19;
constexpr std::size_t PathReverses = 20;
// Nodes are laid end to end from here, and each node's size byte gives the step to the next one.
constexpr std::size_t PathFirstNode = 22;
// A node: offset back, size, speed, direction, dx, dy, cosine, sine, length, pause, then its name.
constexpr std::size_t NodeSize = 1;
constexpr std::size_t NodeSpeed = 2;
constexpr std::size_t NodeDirection = 3;
constexpr std::size_t NodeDx = 4;
constexpr std::size_t NodeDy = 6;
constexpr std::size_t NodeCosine = 8;
constexpr std::size_t NodeSine = 10;
constexpr std::size_t NodeLength = 12;
constexpr std::size_t NodePause = 14;
constexpr std::size_t NodeName = 16;

// A slice of budget b at speed s covers b * s * 32 in 16.16, so 256 at speed 10 covers 81920, or
// 1.25 pixels.
constexpr std::int32_t LoopTimeBudget = 256;
constexpr std::int64_t MaxSliceDistance = 0x80000; // 8 pixels in 16.16
// Set in `stopped` on top of the held speed. Speeds therefore stay within 15 bits, and are masked
// with 0x7FFF when released.
constexpr std::int32_t Held = 0x8000;

// One node as read from the data. dx and dy are the segment's displacement, cosine and sine its
// direction (divided by 16384 when applied), length its whole pixels, and direction one of 32
// values (masked with 31).
struct PathNode {
    std::int32_t speed, direction, dx, dy, cosine, sine, length, pause;
    std::u16string name;
};

// What the movement keeps beside its block: the nodes read from the data, the end options and the name of
// the node to stop at.
struct PathNodes {
    std::vector<PathNode> nodes;
    bool loops = false, returns = false, reverses = false;
    std::u16string stopName;
    bool stopNameSet = false;
};

// Lives inside the movement block's typeData, which init zeroes. The segment fields describe only
// the node now travelled, already turned for the travel direction.
struct [[gnu::packed]] PathBlock {
    std::int32_t startX, startY;
    std::int32_t node;
    std::int32_t backwards;
    std::int32_t segmentStartX, segmentStartY, segmentEndX, segmentEndY;
    std::int32_t cosine, sine, length;
    std::int32_t progress; // 16.16 pixels along the segment
    std::int32_t speed;
    std::int32_t pauseCountdown; // milliseconds
    std::int32_t stopped;        // the held speed | 0x8000
    std::int32_t ended;          // at the end of the path, stopped there: no node started
    PathNodes* nodes;
};
static_assert(sizeof(PathBlock) <= sizeof(ObjectMovementBlock::typeData));

// Null unless the object has both blocks and its movement is still the path, so callers can tell
// when events switched the movement under them.
PathBlock* PathOf(RunObject* o) {
    RunObjectExtended* x = ExtendedOf(o);
    ObjectMovementBlock* b = MovementOf(o);
    if (!x || !b || x->movementType != MovementPath) return nullptr;
    return reinterpret_cast<PathBlock*>(b->typeData);
}

// Text is wide when no application is loaded, or when the application is flagged unicode.
bool WideNames() {
    const ApplicationRecord* app = CurrentApplication();
    return !app || app->unicode;
}

// Converts through StoredTextToWide with the application's code page (1252 when there is none),
// copies the result and frees the converted buffer. A failed conversion gives an empty name.
std::u16string NameOf(std::span<const std::uint8_t> bytes) {
    const ApplicationRecord* app = CurrentApplication();
    win32::WCHAR* wide = StoredTextToWide(bytes, WideNames(), app ? app->codePage : 1252);
    if (!wide) return {};
    std::u16string name(wide);
    FreeMemory(&wide);
    return name;
}

// The nodes of the data, each checked against what is left of it: a node cut short ends the list.
PathNodes* ReadNodes(MovementDataView data) {
    auto* p = new (std::nothrow) PathNodes;
    if (!p) return nullptr;
    p->loops = data.U8(PathLoops) != 0;
    p->returns = data.U8(PathReturns) != 0;
    p->reverses = data.U8(PathReverses) != 0;
    const std::span<const std::uint8_t> bytes = data.Span();
    std::size_t at = PathFirstNode;
    // The count comes from the data, but a node is taken only if its fixed fields and its declared
    // size both fit in the bytes left.
    for (std::uint32_t i = 0; i < data.U16(PathNodeCount); ++i) {
        if (at + NodeName > bytes.size()) break;
        const std::size_t size = data.U8(at + NodeSize);
        // A size below NodeName would give a negative name length, and a size of 0 would never
        // advance, so both stop the reading.
        if (size < NodeName || at + size > bytes.size()) break;
        // Negative lengths and pauses are raised to 0.
        PathNode n{data.U8(at + NodeSpeed),
                   data.U8(at + NodeDirection) & 31,
                   data.I16(at + NodeDx),
                   data.I16(at + NodeDy),
                   data.I16(at + NodeCosine),
                   data.I16(at + NodeSine),
                   std::max<std::int32_t>(data.I16(at + NodeLength), 0),
                   std::max<std::int32_t>(data.I16(at + NodePause), 0),
                   NameOf(bytes.subspan(at + NodeName, size - NodeName))};
        p->nodes.push_back(std::move(n));
        at += size;
    }
    return p;
}

// Zero when the node list could not be allocated, so a missing list reads as an empty path.
std::int32_t NodeCount(const PathBlock& p) {
    return p.nodes ? static_cast<std::int32_t>(p.nodes->nodes.size()) : 0;
}

// Does no range check: callers keep i within 0..NodeCount-1.
const PathNode& NodeAt(const PathBlock& p, std::int32_t i) {
    return p.nodes->nodes[static_cast<std::size_t>(i)];
}

// Raises a stop request so that a move in progress starts over.
void StartPathNode(RunObject* o, PathBlock& p, std::int32_t index, bool backwards) {
    RunObjectExtended* x = ExtendedOf(o);
    // An out-of-range index leaves the block untouched.
    if (index < 0 || index >= NodeCount(p)) return;
    const PathNode& n = NodeAt(p, index);
    // Backwards travel negates dx, dy, cosine and sine, and turns the direction half a circle,
    // e.g. 4 becomes (4-16)&31 = 20.
    const std::int32_t sign = backwards ? -1 : 1;
    p.node = index;
    p.backwards = backwards ? 1 : 0;
    p.ended = 0;
    p.progress = 0;
    p.segmentStartX = o->x;
    p.segmentStartY = o->y;
    // The end is taken from where the object stands, not from startX, so the path follows the
    // object wherever it is.
    p.segmentEndX = o->x + sign * n.dx;
    p.segmentEndY = o->y + sign * n.dy;
    p.cosine = sign * n.cosine;
    p.sine = sign * n.sine;
    p.length = n.length;
    x->direction = backwards ? (n.direction - 16) & 31 : n.direction;
    const std::int32_t before = p.speed;
    // A paused node holds its speed in `stopped` with Held set and counts down pause * 20
    // milliseconds, e.g. 100 for pause 5. The handler releases the speed when the countdown runs
    // out.
    if (n.pause > 0) {
        p.pauseCountdown = n.pause * 20;
        p.stopped = n.speed | Held;
        p.speed = 0;
    } else {
        p.speed = n.speed;
    }
    // A stop is requested when the speed changes or is nonzero; staying at 0 raises none.
    if (p.speed != before || p.speed != 0) RequestMoveStop(o);
    x->speed = p.speed;
}

// Also clears the held speed, so PathStart finds no Held flag and does not resume.
void HaltPath(RunObject* o, PathBlock& p) {
    p.speed = 0;
    p.stopped = 0;
    ExtendedOf(o)->speed = 0;
    RequestMoveStop(o);
}

// The point where node `index` starts, from the start position.
void NodeStart(const PathBlock& p, std::int32_t index, std::int32_t& x, std::int32_t& y) {
    std::int64_t px = p.startX, py = p.startY;
    // Sums in 64 bits and clamps, so large offsets cannot wrap. For example, nodes with dx 10 and
    // 20 put node 2 at startX + 30.
    for (std::int32_t i = 0; i < index && i < NodeCount(p); ++i) {
        px += NodeAt(p, i).dx;
        py += NodeAt(p, i).dy;
    }
    x = static_cast<std::int32_t>(std::clamp<std::int64_t>(px, INT32_MIN, INT32_MAX));
    y = static_cast<std::int32_t>(std::clamp<std::int64_t>(py, INT32_MIN, INT32_MAX));
}

// Drops the subpixel fractions and flags the object as changed.
void PutAt(RunObject* o, std::int32_t x, std::int32_t y) {
    o->x = x;
    o->y = y;
    o->xFraction = o->yFraction = 0;
    ExtendedOf(o)->changed = 1;
}

// The stamp of the current loop lets RaisePathEvents fire the node conditions this loop. nodeName
// points into the node's string and stays valid until FreePathMovement deletes the nodes.
void MarkNodeReached(RunObject* o, const PathBlock& p, std::int32_t node) {
    o->nodeReachedStamp = static_cast<std::int32_t>(o->runState->loopCount);
    o->nodeName = const_cast<char16_t*>(NodeAt(p, node).name.c_str());
}

// After the last node forwards or the first backwards; -1 when the path stopped.
std::int32_t EndOfPath(RunObject* o, PathBlock& p) {
    const PathNodes& n = *p.nodes;
    // Only a forward arrival stamps the path end.
    if (!p.backwards) o->pathEndStamp = static_cast<std::int32_t>(o->runState->loopCount);
    // Going forwards, reversing takes priority over the other options. Going backwards, a path
    // with reversing alone halts at the first node.
    if (!p.backwards && n.reverses) {
        StartPathNode(o, p, NodeCount(p) - 1, true);
        return 0;
    }
    // Returning moves the object back before a loop restarts, so a loop without return starts node
    // 0 from wherever the path ended.
    if (n.returns) PutAt(o, p.startX, p.startY);
    if (n.loops) {
        StartPathNode(o, p, 0, false);
        return 0;
    }
    // `ended` lets PathReverse and PathGotoNode restart the last node the other way.
    HaltPath(o, p);
    p.ended = 1;
    return -1;
}

// Moves `distance` (16.16) along the segment; the time left over past a node goes back into `budget`.
// -1 when the path stopped or an event stopped the move.
std::int32_t AdvanceAlongPath(RunObject* o, PathBlock& p, std::int64_t distance, std::int64_t& budget) {
    std::int64_t progress = std::int64_t{p.progress} + distance;
    // Still short of the segment's end: the position is the start plus the whole pixels travelled
    // times cosine and sine over 16384.
    if (progress / 65536 < p.length) {
        p.progress = static_cast<std::int32_t>(progress);
        const std::int64_t along = progress / 65536;
        PutAt(o, static_cast<std::int32_t>(p.segmentStartX + along * p.cosine / 16384),
              static_cast<std::int32_t>(p.segmentStartY + along * p.sine / 16384));
        HandleObjectMoved(o);
        return MovementField(o, MovementBlockStopRequest) != 0 ? -1 : 0;
    }
    // The distance past the node's end is turned back into time by inverting budget * speed * 32,
    // e.g. 32000 beyond at speed 10 gives 100 back.
    const std::int64_t beyond = progress - std::int64_t{p.length} * 65536;
    if (p.speed > 0) budget += beyond / p.speed / 32;
    PutAt(o, p.segmentEndX, p.segmentEndY);
    HandleObjectMoved(o);
    // The moved events may have stopped the move, deleted the nodes or switched the movement; in
    // those cases the block is left as it is.
    if (MovementField(o, MovementBlockStopRequest) != 0 || !(p.nodes) || PathOf(o) != &p) return -1;
    MarkNodeReached(o, p, p.node);
    p.progress = 0;
    PathNodes& n = *p.nodes;
    // The finished node's name is compared before the next node starts.
    const bool stopHere = n.stopNameSet && win32::EqualsIgnoringCase(n.stopName, NodeAt(p, p.node).name);
    std::int32_t result = 0;
    if (!p.backwards && p.node + 1 < NodeCount(p))
        StartPathNode(o, p, p.node + 1, false);
    else if (p.backwards && p.node > 0)
        StartPathNode(o, p, p.node - 1, true);
    else
        result = EndOfPath(o, p);
    if (stopHere) {
        // Stopped with the next node ready, so that a start goes on from here.
        n.stopName.clear();
        n.stopNameSet = false;
        // No stop is needed when the path ended, since HaltPath has already left it at rest.
        if (!p.ended) PathStop(o, 0);
        return -1;
    }
    return result;
}

// Fires only for stamps set during this loop: the node conditions from MarkNodeReached, and the
// path-end condition from EndOfPath.
void RaisePathEvents(RunObject* o) {
    const auto loop = static_cast<std::int32_t>(o->runState->loopCount);
    if (o->nodeReachedStamp == loop) {
        TriggerObjectCondition(o, EventCodeOf(o->objectType, ConditionNodeReached));
        TriggerObjectCondition(o, EventCodeOf(o->objectType, ConditionNamedNodeReached));
    }
    if (o->pathEndStamp == loop) TriggerObjectCondition(o, EventCodeOf(o->objectType, ConditionPathEnded));
}

// Case-insensitive, and the first match wins. Returns -1 when no node has the name.
std::int32_t FindNode(const PathBlock& p, std::u16string_view name) {
    for (std::int32_t i = 0; i < NodeCount(p); ++i)
        if (win32::EqualsIgnoringCase(NodeAt(p, i).name, name)) return i;
    return -1;
}

} // namespace

// Node 0 starts at init, so a pause on it holds the object from the first loop.
void InitPathMovement(RunObject* o, MovementDataView data) {
    RunObjectExtended* x = ExtendedOf(o);
    ObjectMovementBlock* b = MovementOf(o);
    if (!x || !b) return;
    // Zeroing first leaves every field at 0, including nodes, if the allocation below fails.
    std::memset(b->typeData, 0, sizeof(b->typeData));
    auto* p = reinterpret_cast<PathBlock*>(b->typeData);
    p->startX = o->x;
    p->startY = o->y;
    x->movementRoutine = PathMovementHandler;
    o->xFraction = 0;
    x->minimumSpeed = data.U16(PathMinimumSpeed);
    x->maximumSpeed = data.U16(PathMaximumSpeed);
    p->nodes = ReadNodes(data);
    if (p->nodes) StartPathNode(o, *p, 0, false);
    x->speed = p->speed;
    x->changed = 1;
}

// The offset and size of the node-list pointer, measured from the start of the movement block.
MovementBlockBytes PathOwnedBytes() {
    return {offsetof(ObjectMovementBlock, typeData) + offsetof(PathBlock, nodes), sizeof(PathNodes*)};
}

void FreePathMovement(RunObject* o) {
    PathBlock* p = PathOf(o);
    if (!p) return;
    // Nulled so that a later handler run or a second free finds no nodes.
    delete p->nodes;
    p->nodes = nullptr;
    // The name pointed into the nodes.
    o->nodeName = nullptr;
}

// Moves only the current segment's ends and keeps progress, so the object carries on along the
// same segment from the shifted place.
void ShiftPathMovement(RunObject* o, std::int32_t dx, std::int32_t dy) {
    PathBlock* p = PathOf(o);
    if (!p) return;
    p->segmentStartX += dx;
    p->segmentStartY += dy;
    p->segmentEndX += dx;
    p->segmentEndY += dy;
}

void PathMovementHandler(RunObject* o) {
    RunObjectExtended* x = ExtendedOf(o);
    PathBlock* p = PathOf(o);
    if (!x || !p || !o->runState) return;
    // Cleared each loop so that node events fire only for nodes reached in this loop.
    o->nodeReachedStamp = 0;
    x->animationRequest = AnimationWalking;
    if (x->animationRoutine) x->animationRoutine(o);
    // Re-read because the animation routine may have changed the movement.
    p = PathOf(o);
    if (!p || !p->nodes || NodeCount(*p) == 0) return;
    // A block restored from a saved position may name a node the path does not have.
    p->node = std::clamp(p->node, 0, NodeCount(*p) - 1);
    // Speed 0 is either a pause counting down or a stop. A finished pause restores the held speed,
    // and the move goes on in this same loop.
    if (p->speed == 0) {
        if (p->pauseCountdown > 0) {
            p->pauseCountdown -=
                static_cast<std::int32_t>(std::clamp<std::int64_t>(o->runState->loopTime, 0, 1000000));
            if (p->pauseCountdown > 0) {
                x->speed = 0;
                HandleObjectMoved(o);
                return;
            }
            p->pauseCountdown = 0;
            p->speed = p->stopped & 0x7FFF;
            p->stopped = 0;
            x->speed = p->speed;
        }
        if (p->speed == 0) {
            HandleObjectMoved(o);
            return;
        }
    }
    std::int64_t budget = ScaledBySpeedFactor(o, LoopTimeBudget);
    // Zero-length nodes give their whole slice back: the rounds are bounded however the path is made.
    for (std::int64_t round = 0; budget > 0 && round < 4 * std::int64_t{NodeCount(*p)} + 64; ++round) {
        if (p->speed <= 0) break;
        // At speed 100 with budget 256, the distance 819200 passes the cap, so 524288 is travelled
        // for 0x4000/100 = 163 units of budget, and the rest is left for later rounds.
        std::int64_t distance = budget * p->speed * 32;
        std::int64_t used = budget;
        if (distance > MaxSliceDistance) {
            distance = MaxSliceDistance;
            used = std::max<std::int64_t>(0x4000 / p->speed, 1);
        }
        budget -= used;
        // Time given back past a node lets the next round continue on the following node.
        if (AdvanceAlongPath(o, *p, distance, budget) < 0) break;
        // Returns without raising events when the movement changed under the object.
        if (PathOf(o) != p) return;
    }
    if (PathOf(o) == p) RaisePathEvents(o);
}

// Keeps the first held speed, so a stop during a pause, or a second stop, does not overwrite it
// with 0.
void PathStop(RunObject* o, std::int32_t) {
    PathBlock* p = PathOf(o);
    if (!p) return;
    RequestMoveStop(o);
    if (!(p->stopped & Held)) p->stopped = p->speed | Held;
    p->speed = 0;
    ExtendedOf(o)->speed = 0;
}

// Does nothing unless a speed is held. Releasing also cancels any pause countdown.
void PathStart(RunObject* o, std::int32_t) {
    PathBlock* p = PathOf(o);
    if (!p || !(p->stopped & Held)) return;
    p->speed = p->stopped & 0x7FFF;
    p->stopped = 0;
    p->pauseCountdown = 0;
    ExtendedOf(o)->speed = p->speed;
    RequestMoveStop(o);
}

// Clamped to 0..0x7FFF so the speed never reaches the Held bit.
void PathSetSpeed(RunObject* o, std::int32_t v) {
    PathBlock* p = PathOf(o);
    if (!p) return;
    v = std::clamp(v, 0, 0x7FFF);
    p->speed = v;
    ExtendedOf(o)->speed = v;
    RequestMoveStop(o);
}

// Ignored while a speed is held, including during a node's pause.
void PathReverse(RunObject* o, std::int32_t) {
    PathBlock* p = PathOf(o);
    RunObjectExtended* x = ExtendedOf(o);
    if (!p || !x || !p->nodes || NodeCount(*p) == 0 || (p->stopped & Held)) return;
    // Mid-segment, the segment is turned in place and progress mirrored, e.g. 3 of 10 pixels gone
    // becomes 7 of 10 the other way.
    if (p->progress != 0) {
        const std::int32_t startX = p->segmentStartX, startY = p->segmentStartY;
        p->segmentStartX = p->segmentEndX;
        p->segmentStartY = p->segmentEndY;
        p->segmentEndX = startX;
        p->segmentEndY = startY;
        p->cosine = -p->cosine;
        p->sine = -p->sine;
        p->progress = static_cast<std::int32_t>(std::int64_t{p->length} * 65536 - p->progress);
        x->direction = (x->direction - 16) & 31;
        p->backwards ^= 1;
        return;
    }
    // An ended path restarts its last node the other way, from where the object stands.
    if (p->ended) {
        StartPathNode(o, *p, p->node, !p->backwards);
        return;
    }
    // At a node: the segment behind the object, the other way.
    if (!p->backwards && p->node > 0)
        StartPathNode(o, *p, p->node - 1, true);
    else if (p->backwards && p->node + 1 < NodeCount(*p))
        StartPathNode(o, *p, p->node + 1, false);
}

// Puts the object at the named node's start at once, and raises the node events now rather than in
// the handler.
void PathJumpToNode(RunObject* o, std::u16string_view name) {
    PathBlock* p = PathOf(o);
    if (!p || !p->nodes || !o->runState) return;
    const std::int32_t i = FindNode(*p, name);
    if (i < 0) return;
    std::int32_t nx = 0, ny = 0;
    NodeStart(*p, i, nx, ny);
    PutAt(o, nx, ny);
    // Travelling back, the object goes on from the node's start towards its predecessor.
    if (p->backwards && i > 0)
        StartPathNode(o, *p, i - 1, true);
    else
        StartPathNode(o, *p, i, false);
    MarkNodeReached(o, *p, i);
    RequestMoveStop(o);
    RaisePathEvents(o);
}

// Sets the name that AdvanceAlongPath stops at and restarts a held path. It turns the travel when
// the node lies behind: forwards on node 2 with target 0, i < node, so the path reverses.
void PathGotoNode(RunObject* o, std::u16string_view name) {
    PathBlock* p = PathOf(o);
    if (!p || !p->nodes) return;
    const std::int32_t i = FindNode(*p, name);
    if (i < 0) return;
    p->nodes->stopName = std::u16string(name);
    p->nodes->stopNameSet = true;
    if (p->stopped & Held) PathStart(o, 0);
    if (p->ended) {
        // Every node lies behind an ended path.
        StartPathNode(o, *p, p->node, !p->backwards);
        return;
    }
    // A target equal to the current node counts as ahead in both directions.
    const bool ahead = p->backwards ? i <= p->node : i >= p->node;
    if (!ahead) PathReverse(o, 0);
}

} // namespace vtrrt
