// The work of one frame on a device's back buffer, kept as it was asked for (clears, draws and copies with
// the states and texture contents they read), so that a present can compare it with the frame before and
// redraw only where the two differ: a back buffer redrawn where nothing changed would show the same pixels,
// and on a rasteriser without a GPU every pixel drawn costs.
#pragma once

#include "render_states.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace win32::d3d {

class Texture;

struct FrameCommand {
    enum class Kind : std::uint8_t { Clear, Draw, Copy };
    Kind kind = Kind::Clear;
    // The back buffer's pixels it may write, within the back buffer.
    RECT bounds{};
    // A clear: its rectangles (none: all of the target), flags and values.
    std::vector<D3DRECT> rects;
    DWORD flags = 0;
    D3DCOLOR colour = 0;
    float z = 0;
    DWORD stencil = 0;
    // A draw: its primitives and vertices, and the states it reads.
    D3DPRIMITIVETYPE type = D3DPT_POINTLIST;
    UINT primitives = 0;
    UINT stride = 0;
    DWORD vertexFormat = 0;
    std::vector<BYTE> vertices;
    RenderStates renderStates{};
    StageStates stage{};
    // A draw's stage-0 texture or a copy's source: held until the command is sent, and which texture and
    // which of its contents it read (0: none).
    Texture* texture = nullptr;
    std::uint64_t serial = 0;
    std::uint32_t version = 0;
    // A copy: its rectangle of the source, and where it goes.
    RECT source{};
    POINT at{};
};

// Whether two commands write the same pixels: the same work, over the same states and texture contents.
bool SameCommand(const FrameCommand& a, const FrameCommand& b);

// Whether a command sets every pixel of a target of this size to one colour.
bool ClearsWhole(const FrameCommand& command, UINT width, UINT height);

// The pixels pre-transformed vertices (x and y first, in pixels) may cover, a pixel wider on every side for
// the rasteriser's rounding, within a target of this size; all of it when a position is not finite.
RECT VertexBounds(const BYTE* vertices, std::size_t count, UINT stride, UINT width, UINT height);

// Where two frames' commands, compared in their order, differ: the bounds of every command that is not the
// same in both, and of those only one of them has. Rectangles that meet are joined, and the closest are
// joined until there are at most `most`.
std::vector<RECT> FrameDamage(const FrameCommand* before, std::size_t beforeCount, const FrameCommand* now,
                              std::size_t nowCount, std::size_t most);

// Joins rectangles that meet, then the pairs whose join adds the least area, until at most `most` are left.
void JoinRects(std::vector<RECT>& rects, std::size_t most);

} // namespace win32::d3d
