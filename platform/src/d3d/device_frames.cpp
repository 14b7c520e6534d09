// The back buffer's frame kept until the present, which sends it again only where it differs from the frame
// before: the library draws a driver's whole scene every frame, and a rasteriser without a GPU pays for every
// pixel of it, though most frames change a few sprites' worth.
#include "device.h"

#include "gl_context.h"
#include "gl_state.h"
#include "texture.h"

#include "win32/user.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace win32::d3d {

namespace {

// More rectangles than this cost more in draws sent again than they save in pixels.
constexpr std::size_t MostRedrawnRects = 4;
// A frame of more commands is sent as it comes: keeping it would cost more than it saves.
constexpr std::size_t MostKeptCommands = 4096;

long long Area(const RECT& r) {
    return static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
}

bool Meet(const RECT& a, const RECT& b) {
    RECT both{};
    return IntersectRect(&both, &a, &b) != FALSE;
}

} // namespace

bool Device::Keeping() {
    if (!keeping_ || sending_) return false;
    if (frameCount_ < MostKeptCommands) return true;
    SendKeptFrame();
    return false;
}

FrameCommand& Device::KeepCommand(FrameCommand::Kind kind, const RECT& bounds) {
    if (frameCount_ == frame_.size()) frame_.emplace_back();
    FrameCommand& c = frame_[frameCount_++];
    c.kind = kind;
    c.bounds = bounds;
    c.texture = nullptr;
    c.serial = 0;
    c.version = 0;
    c.rects.clear();
    c.vertices.clear();
    return c;
}

void Device::HoldTexture(FrameCommand& command, Texture* texture) {
    if (!texture) return;
    // What its writer put in memory goes now, as it would for a draw sent at once.
    texture->Name();
    texture->AddRef();
    ++texture->heldByFrame;
    command.texture = texture;
    command.serial = texture->Serial();
    command.version = texture->Version();
}

void Device::LetGoOfFrame(std::vector<FrameCommand>& frame, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (Texture* texture = std::exchange(frame[i].texture, nullptr)) {
            --texture->heldByFrame;
            texture->Release();
        }
}

void Device::ApplyLimit() {
    if (!limit_) return;
    gl_state::Scissor(true);
    glScissor(limit_->left, limit_->top, limit_->right - limit_->left, limit_->bottom - limit_->top);
}

void Device::SendCommand(const FrameCommand& c) {
    switch (c.kind) {
    case FrameCommand::Kind::Clear:
        ClearNow(static_cast<DWORD>(c.rects.size()), c.rects.data(), c.flags, c.colour, c.z, c.stencil);
        break;
    case FrameCommand::Kind::Draw:
        renderStates_ = c.renderStates;
        stageStates_[0] = c.stage;
        textures_[0] = c.texture;
        vertexFormat_ = c.vertexFormat;
        DrawNow(c.type, c.primitives, c.vertices.data(), c.stride);
        break;
    case FrameCommand::Kind::Copy:
        if (c.texture) CopyRectNow(c.texture->Level(), c.source, backBuffer_, c.at);
        break;
    }
}

void Device::SendFrame(const RECT* limit) {
    if (frameCount_ == 0) return;
    GlScope gl;
    if (!gl.ok()) return;
    // The states the caller set stay as they are once the frame's own have been sent.
    const auto liveStates = renderStates_;
    const auto liveStage = stageStates_[0];
    IDirect3DBaseTexture8* const liveTexture = textures_[0];
    const DWORD liveFormat = vertexFormat_;
    Surface* const liveTarget = target_;
    const PassProgram livePass = pass_;
    sending_ = true;
    target_ = &backBuffer_;
    pass_ = PassProgram{};
    limit_ = limit;
    for (std::size_t i = 0; i < frameCount_; ++i)
        if (!limit || Meet(frame_[i].bounds, *limit)) SendCommand(frame_[i]);
    limit_ = nullptr;
    renderStates_ = liveStates;
    stageStates_[0] = liveStage;
    textures_[0] = liveTexture;
    vertexFormat_ = liveFormat;
    target_ = liveTarget;
    pass_ = livePass;
    sending_ = false;
    DrainGlErrors();
}

void Device::SendKeptFrame() {
    if (!keeping_ || sending_ || frameCount_ == 0) return;
    SendFrame(nullptr);
    LetGoOfFrame(frame_, frameCount_);
    frameCount_ = 0;
    keeping_ = false;
    lastFrameShown_ = false;
}

void Device::PresentKeptFrame() {
    const RECT whole{0, 0, static_cast<LONG>(buffer_.width), static_cast<LONG>(buffer_.height)};
    lastRedrawn_ = static_cast<std::size_t>(Area(whole));
    redrawnWhole_ = true;
    redrawn_.clear();
    if (keeping_) {
        // Frames that each begin by clearing the whole back buffer show the same pixels wherever their
        // commands are the same.
        const bool comparable = lastFrameShown_ && frameCount_ > 0 && lastFrameCount_ > 0 &&
                                ClearsWhole(frame_[0], buffer_.width, buffer_.height) &&
                                ClearsWhole(lastFrame_[0], buffer_.width, buffer_.height);
        std::vector<RECT> damage;
        long long area = Area(whole);
        if (comparable) {
            damage =
                FrameDamage(lastFrame_.data(), lastFrameCount_, frame_.data(), frameCount_, MostRedrawnRects);
            area = 0;
            for (const RECT& r : damage)
                area += Area(r);
        }
        if (!comparable || 2 * area > Area(whole)) {
            SendFrame(nullptr);
        } else {
            for (const RECT& r : damage)
                SendFrame(&r);
            lastRedrawn_ = static_cast<std::size_t>(area);
            redrawnWhole_ = false;
            redrawn_ = std::move(damage);
        }
        LetGoOfFrame(frame_, frameCount_);
        std::swap(frame_, lastFrame_);
        lastFrameCount_ = frameCount_;
        lastFrameShown_ = true;
    } else {
        lastFrameShown_ = false;
    }
    frameCount_ = 0;
    // A depth buffer would make pixels depend on more than the commands that cover them.
    keeping_ = !buffer_.depth;
}

void Device::DropKeptFrames() {
    LetGoOfFrame(frame_, frameCount_);
    frameCount_ = 0;
    lastFrameCount_ = 0;
    lastFrameShown_ = false;
    keeping_ = !buffer_.depth;
}

} // namespace win32::d3d
