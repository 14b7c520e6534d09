/*
 * Compares the recorded commands of two frames and reduces their differences to a short list of
 * rectangles to redraw. SameCommand checks the fields each kind of command reads, plus its bounds
 * and the texture serial and version. FrameDamage walks both lists by position and adds the bounds
 * on both sides wherever a pair differs or only one list has a command. JoinRects then merges the
 * rectangles down to the asked-for count. VertexBounds finds the pixels a draw's pre-transformed
 * positions may cover, and ClearsWhole tells whether a clear sets the whole target.
 */
#include "frame_commands.h"

#include "win32/user.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace win32::d3d {

namespace {

// Order counts: the same rectangles listed in another order compare as different.
bool SameRects(const std::vector<D3DRECT>& a, const std::vector<D3DRECT>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const D3DRECT& x, const D3DRECT& y) {
               return x.x1 == y.x1 && x.y1 == y.y1 && x.x2 == y.x2 && x.y2 == y.y2;
           });
}

// A zero-width or inverted rectangle is empty; for example, left 5 and right 5.
bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

long long Area(const RECT& r) {
    // The product is taken in long long, so a large width times a large height cannot overflow
    // LONG.
    return Empty(r) ? 0 : static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
}

// A plain bounding box with no emptiness check; joining with {0,0,0,0} would stretch it to the
// origin, which is why FrameDamage adds only non-empty rectangles.
RECT Joined(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Whether two rectangles overlap or touch along an edge.
bool Meet(const RECT& a, const RECT& b) {
    // Touching counts: {0,0,10,10} and {10,0,20,10} meet and join exactly into {0,0,20,10}, with
    // no pixels added.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

} // namespace

bool SameCommand(const FrameCommand& a, const FrameCommand& b) {
    // The texture pointer itself is not compared; serial and version tell whether the same texture
    // contents were read.
    if (a.kind != b.kind || !EqualRect(&a.bounds, &b.bounds) || a.serial != b.serial ||
        a.version != b.version)
        return false;
    switch (a.kind) {
    case FrameCommand::Kind::Clear:
        return a.flags == b.flags && a.colour == b.colour && a.z == b.z && a.stencil == b.stencil &&
               SameRects(a.rects, b.rects);
    case FrameCommand::Kind::Draw:
        return a.type == b.type && a.primitives == b.primitives && a.stride == b.stride &&
               a.vertexFormat == b.vertexFormat && a.vertices == b.vertices &&
               a.renderStates == b.renderStates && a.stage == b.stage;
    case FrameCommand::Kind::Copy:
        return EqualRect(&a.source, &b.source) && a.at.x == b.at.x && a.at.y == b.at.y;
    }
    // Reached only for a kind value outside the three cases.
    return false;
}

bool ClearsWhole(const FrameCommand& c, UINT width, UINT height) {
    // Only a clear of the colour target counts; a depth- or stencil-only clear leaves the pixels
    // as they were.
    if (c.kind != FrameCommand::Kind::Clear || !(c.flags & D3DCLEAR_TARGET)) return false;
    if (c.rects.empty()) return true;
    const auto w = static_cast<LONG>(width), h = static_cast<LONG>(height);
    // A single rectangle must cover 0..width by 0..height; several that cover it only together do
    // not count.
    return std::any_of(c.rects.begin(), c.rects.end(),
                       [&](const D3DRECT& r) { return r.x1 <= 0 && r.y1 <= 0 && r.x2 >= w && r.y2 >= h; });
}

RECT VertexBounds(const BYTE* vertices, std::size_t count, UINT stride, UINT width, UINT height) {
    const RECT whole{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    float left = std::numeric_limits<float>::max(), top = left;
    float right = std::numeric_limits<float>::lowest(), bottom = right;
    for (std::size_t i = 0; i < count; ++i) {
        float xy[2];
        // The first two floats of each vertex are copied out, so the vertex data need not be
        // aligned for float.
        std::memcpy(xy, vertices + i * stride, sizeof xy);
        if (!std::isfinite(xy[0]) || !std::isfinite(xy[1])) return whole;
        left = std::min(left, xy[0]);
        right = std::max(right, xy[0]);
        top = std::min(top, xy[1]);
        bottom = std::max(bottom, xy[1]);
    }
    // Checked after the loop, since no vertices leave left and right at their start values.
    if (count == 0) return RECT{};
    // Clamping to -1..most+1 before the cast keeps huge coordinates from overflowing LONG.
    const auto clamp = [](float v, LONG most) {
        return static_cast<LONG>(std::clamp(v, -1.0f, static_cast<float>(most) + 1.0f));
    };
    // For x from 10.2 to 20.7: floor 10 minus 1 gives left 9, ceil 21 plus 1 gives right 22.
    RECT r{clamp(std::floor(left) - 1, whole.right), clamp(std::floor(top) - 1, whole.bottom),
           clamp(std::ceil(right) + 1, whole.right), clamp(std::ceil(bottom) + 1, whole.bottom)};
    RECT inside{};
    // A box wholly outside the target gives an empty RECT.
    return IntersectRect(&inside, &r, &whole) ? inside : RECT{};
}

std::vector<RECT> FrameDamage(const FrameCommand* before, std::size_t beforeCount, const FrameCommand* now,
                              std::size_t nowCount, std::size_t most) {
    std::vector<RECT> damage;
    const auto add = [&](const RECT& r) {
        if (!Empty(r)) damage.push_back(r);
    };
    // Commands are matched by position, so one command inserted early makes every later pair
    // differ.
    for (std::size_t i = 0; i < std::max(beforeCount, nowCount); ++i) {
        const bool both = i < beforeCount && i < nowCount;
        if (both && SameCommand(before[i], now[i])) continue;
        // Both bounds are added, since the old command's pixels must be redrawn as well as the new
        // one's.
        if (i < beforeCount) add(before[i].bounds);
        if (i < nowCount) add(now[i].bounds);
    }
    JoinRects(damage, most);
    return damage;
}

void JoinRects(std::vector<RECT>& rects, std::size_t most) {
    // Rectangles that meet become one, until none do.
    for (bool joined = true; joined;) {
        joined = false;
        // The scan restarts after each merge, because the grown rectangle may now meet one already
        // passed.
        for (std::size_t i = 0; i < rects.size() && !joined; ++i)
            for (std::size_t j = i + 1; j < rects.size() && !joined; ++j)
                if (Meet(rects[i], rects[j])) {
                    rects[i] = Joined(rects[i], rects[j]);
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                }
    }
    // A `most` of 0 is treated as 1.
    while (rects.size() > std::max<std::size_t>(1, most)) {
        std::size_t bestI = 0, bestJ = 1;
        long long bestGrowth = std::numeric_limits<long long>::max();
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                // For {0,0,10,10} and {20,0,30,10}, the join {0,0,30,10} has area 300, so growth
                // is 300-100-100=100. The first pair found wins a tie.
                const long long growth = Area(Joined(rects[i], rects[j])) - Area(rects[i]) - Area(rects[j]);
                if (growth < bestGrowth) bestGrowth = growth, bestI = i, bestJ = j;
            }
        rects[bestI] = Joined(rects[bestI], rects[bestJ]);
        // bestJ is always after bestI, so the erase does not shift the merged rectangle.
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bestJ));
        // A join may meet others now.
        JoinRects(rects, rects.size());
    }
}

} // namespace win32::d3d
