// The device's surfaces: the render target, image surfaces, the back buffer as a surface, and the copies
// between surfaces.
#include "device.h"

#include "adapter.h"
#include "gl_context.h"
#include "gl_state.h"
#include "image_surface.h"
#include "texture.h"

#include "win32/user.h"

#include <algorithm>
#include <cstring>

namespace win32::d3d {

// Binds the current target's framebuffer for drawing and reading. It returns false and binds
// nothing when the target has no framebuffer (name 0).
bool Device::BindTarget() {
    const GLuint framebuffer = target_->Framebuffer();
    if (!framebuffer) return false;
    gl_state::BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    return true;
}

// Only targets other than the back buffer hold a reference here, taken by SetRenderTarget, so only
// those are released. The target is the back buffer afterwards.
void Device::ReleaseTarget() {
    if (target_ != &backBuffer_) target_->Release();
    target_ = &backBuffer_;
}

// `*surface` is cleared before any check, so every refused call leaves the caller with null. A
// null from `ImageSurface::Create` becomes `E_OUTOFMEMORY`.
HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const FormatInfo* info = FormatOf(format);
    if (!FitsCaps(width, height) || !info) return D3DERR_INVALIDCALL;
    *surface = ImageSurface::Create(this, width, height, *info);
    return *surface ? D3D_OK : E_OUTOFMEMORY;
}

HRESULT Device::GetBackBuffer(UINT index, DWORD type, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Only the first mono back buffer exists.
    if (index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
    // The back buffer's reference count is the device's, so the caller's reference keeps the
    // device alive.
    backBuffer_.AddRef();
    *surface = &backBuffer_;
    return D3D_OK;
}

// A null target changes nothing and the depth-stencil argument is ignored. Setting the current
// target again returns before the flush.
HRESULT Device::SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8*) {
    if (!target) return D3D_OK;
    auto* surface = dynamic_cast<Surface*>(target);
    if (!surface || surface->Owner() != this || !surface->IsRenderTarget()) return D3DERR_INVALIDCALL;
    if (surface == target_) return D3D_OK;
    // Quads still queued were set up for the old target and go there before it changes.
    FlushPendingBatch();
    ReleaseTarget();
    // The back buffer takes no extra reference, matching `ReleaseTarget`, which never releases it.
    if (surface != &backBuffer_) {
        surface->AddRef();
        target_ = surface;
    }
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** target) {
    if (!target) return D3DERR_INVALIDCALL;
    // For the back buffer, this `AddRef` adds a reference to the device.
    target_->AddRef();
    *target = target_;
    return D3D_OK;
}

namespace {

// True only for a non-empty rectangle within the surface. In a 64×32 surface, `{0,0,64,32}`
// passes, `{0,0,65,32}` fails, and the empty `{5,5,5,9}` fails.
bool Inside(const RECT& r, UINT width, UINT height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= static_cast<LONG>(width) && r.bottom <= static_cast<LONG>(height);
}

// Rows of one format into rows of another, through 0xAARRGGBB unless the formats are the same.
void ConvertRows(const BYTE* from, std::size_t fromPitch, const FormatInfo& fromFormat, BYTE* to,
                 std::size_t toPitch, const FormatInfo& toFormat, UINT width, UINT height) {
    // The pitches are separate so that a sub-rectangle of a wider surface can be converted. With
    // the same formats each row is a plain copy of `width*bytes`; otherwise every pixel is decoded
    // and then re-encoded.
    for (UINT y = 0; y < height; ++y) {
        const BYTE* in = from + y * fromPitch;
        BYTE* out = to + y * toPitch;
        if (fromFormat.format == toFormat.format) {
            std::memcpy(out, in, static_cast<std::size_t>(width) * fromFormat.bytes);
            continue;
        }
        for (UINT x = 0; x < width; ++x)
            EncodePixel(toFormat, DecodePixel(fromFormat, in + x * fromFormat.bytes),
                        out + x * toFormat.bytes);
    }
}

} // namespace

// One rectangle from a surface of the context or of memory to another, the same size at (x, y). The
// context converts between formats itself; memory to memory goes through 0xAARRGGBB.
void Device::CopyRectNow(Surface& source, const RECT& r, Surface& destination, POINT at) {
    const GLsizei w = r.right - r.left, h = r.bottom - r.top;
    const FormatInfo& sf = source.Format();
    const FormatInfo& df = destination.Format();
    BYTE* from = source.Pixels();
    BYTE* to = destination.Pixels();
    // Rows are taken as tightly packed: the pitch is width times bytes per pixel, so a 100-wide
    // 4-byte surface has a pitch of 400.
    const std::size_t fromPitch = static_cast<std::size_t>(source.Width()) * sf.bytes;
    const std::size_t toPitch = static_cast<std::size_t>(destination.Width()) * df.bytes;
    // This is the rectangle's first byte. For `r.left=3`, `r.top=2` in that surface it is
    // 2·400+3·4 = 812. A surface with no memory gets null and is reached through the context
    // instead.
    BYTE* fromFirst = from ? from + r.top * fromPitch + static_cast<std::size_t>(r.left) * sf.bytes : nullptr;
    BYTE* toFirst = to ? to + at.y * toPitch + static_cast<std::size_t>(at.x) * df.bytes : nullptr;
    if (from && to) {
        ConvertRows(fromFirst, fromPitch, sf, toFirst, toPitch, df, static_cast<UINT>(w),
                    static_cast<UINT>(h));
        destination.MemoryWrote();
        return;
    }
    // Context to memory. A row length of the destination's width makes rows land `toPitch` apart,
    // and an alignment of 1 adds no padding. The row length goes back to 0 afterwards so later
    // reads are unaffected.
    if (!from && to) {
        gl_state::BindFramebuffer(GL_READ_FRAMEBUFFER, source.Framebuffer());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(destination.Width()));
        glReadPixels(r.left, r.top, w, h, df.glFormat, df.glType, toFirst);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        // Each row read back passes through `MarkOpaque` with the destination's format.
        for (GLsizei y = 0; y < h; ++y)
            MarkOpaque(df, toFirst + y * toPitch, static_cast<std::size_t>(w));
        destination.MemoryWrote();
        return;
    }
    // Into the context: pixels from memory go through a texture of their own first.
    destination.ContextWillWrite();
    // A copy into the context is a draw of the context's own, which the draw count includes.
    if (!sending_) CountDraw();
    GLuint staging = 0;
    // A context source is sampled through its texture name. The back buffer has none, so it gets 0
    // and goes to the blit below.
    GLuint texture = from ? 0 : source.TextureName();
    RECT texels = r;
    // A memory source is uploaded as a texture exactly w×h. The unpack row length of the source's
    // width picks out just the rectangle, so texel (0,0) is the rectangle's corner and `texels`
    // becomes `{0,0,w,h}`.
    if (from) {
        glGenTextures(1, &staging);
        gl_state::BindTexture(0, staging);
        // A single level makes the texture complete without mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(source.Width()));
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, sf.glFormat, sf.glType, fromFirst);
        CountUpload(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        texture = staging;
        texels = RECT{0, 0, w, h};
    }
    // An opaque source gives alpha 1; an opaque destination keeps alpha 1.
    if (!texture || !DrawTexels(texture, texels, destination, at, !sf.hasAlpha)) {
        // The back buffer, which no texture holds.
        gl_state::BindFramebuffer(GL_READ_FRAMEBUFFER, source.Framebuffer());
        gl_state::BindFramebuffer(GL_DRAW_FRAMEBUFFER, destination.Framebuffer());
        // The scissor is turned off, then `ApplyLimit` turns it back on with the limit while a
        // kept frame is sent by parts. The blit is scissored, so it stays inside the damaged
        // rectangle.
        gl_state::Scissor(false);
        ApplyLimit();
        gl_state::ColorMask(true, true, true, destination.WritesAlpha());
        glBlitFramebuffer(r.left, r.top, r.right, r.bottom, at.x, at.y, at.x + w, at.y + h,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // A blit from an opaque format into one with alpha carries whatever alpha the source
        // framebuffer holds. The alpha channel alone is therefore cleared to 1 over the placed
        // rectangle, clipped to the limit and skipped when the two do not meet.
        if (df.hasAlpha && !sf.hasAlpha) {
            RECT part{at.x, at.y, at.x + w, at.y + h};
            if (!limit_ || IntersectRect(&part, &part, limit_)) {
                gl_state::Scissor(true);
                glScissor(part.left, part.top, part.right - part.left, part.bottom - part.top);
                gl_state::ColorMask(false, false, false, true);
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT);
            }
        }
    }
    destination.ContextWrote();
    gl_state::DeleteTexture(staging);
}

namespace {

// Texels for pixels: the fragment at (x, y) takes the texel at (x, y) + shift.
constexpr const char* TexelCopySource = R"(
uniform sampler2D source;
uniform ivec2 shift;
uniform bool opaque;
out vec4 colour;
void main() {
    vec4 texel = texelFetch(source, ivec2(gl_FragCoord.xy) + shift, 0);
    colour = opaque ? vec4(texel.rgb, 1.0) : texel;
}
)";

// The copy program and its uniform locations. A location of -1 is GL's "not found", and GL ignores
// uniforms set at -1.
struct TexelCopy {
    GLuint program = 0;
    CommonUniforms common;
    GLint source = -1, shift = -1, opaque = -1;
};

// The program is built once, on first use. `tried` keeps a failed link from being retried, and
// every later call then returns null.
const TexelCopy* TexelCopyProgram() {
    static TexelCopy copy;
    static bool tried = false;
    if (tried) return copy.program ? &copy : nullptr;
    tried = true;
    const std::string text = std::string("#version 330 core\n") + VertexStageOutputs + TexelCopySource;
    copy.program = LinkWithVertexStage(text.c_str(), nullptr);
    if (!copy.program) return nullptr;
    copy.common = LocateCommonUniforms(copy.program);
    copy.source = glGetUniformLocation(copy.program, "source");
    copy.shift = glGetUniformLocation(copy.program, "shift");
    copy.opaque = glGetUniformLocation(copy.program, "opaque");
    return &copy;
}

} // namespace

// Draws one quad over the destination rectangle, with each fragment fetching a texel offset by
// `shift`. For example, `r={10,20,42,52}` and `at={100,0}` give shift (-90,20), so pixel (100,0)
// takes texel (10,20). False means nothing was drawn, and `CopyRectNow` then blits instead.
bool Device::DrawTexels(GLuint texture, const RECT& r, Surface& destination, POINT at, bool opaque) {
    const TexelCopy* copy = TexelCopyProgram();
    const GLuint framebuffer = destination.Framebuffer();
    if (!copy || !framebuffer) return false;
    const UINT width = destination.Width(), height = destination.Height();
    gl_state::BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl_state::Viewport(static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    // With blending, depth and culling off, the copy replaces pixels outright.
    gl_state::SetBlend({false, GL_ONE, GL_ZERO, GL_FUNC_ADD});
    gl_state::ColorMask(true, true, true, destination.WritesAlpha());
    gl_state::DepthTest(false, GL_ALWAYS);
    gl_state::DepthMask(false);
    gl_state::Cull(false, GL_CCW);
    gl_state::Scissor(false);
    ApplyLimit();
    gl_state::UseProgram(copy->program);
    SetCommonUniforms(copy->common, CommonInputs{static_cast<float>(width), static_cast<float>(height), 0.0f,
                                                 false, D3DCMP_ALWAYS, 0});
    glUniform1i(copy->source, 0);
    glUniform2i(copy->shift, r.left - at.x, r.top - at.y);
    glUniform1i(copy->opaque, opaque ? 1 : 0);
    gl_state::BindTexture(0, texture);
    const auto x0 = static_cast<float>(at.x), y0 = static_cast<float>(at.y);
    const auto x1 = static_cast<float>(at.x + (r.right - r.left)),
               y1 = static_cast<float>(at.y + (r.bottom - r.top));
    // Four corners as x, y, z, w in destination pixels, drawn as a fan.
    const float corners[16] = {x0, y0, 0, 1, x1, y0, 0, 1, x1, y1, 0, 1, x0, y1, 0, 1};
    const GLint first = StreamVertices(corners, sizeof corners, 4 * sizeof(float));
    if (first < 0) return false;
    // Diffuse and texture coordinates are marked as absent from the stream (-1), and the next two
    // calls give them fixed values instead.
    PointAttributes(StreamLayout{4 * sizeof(float), -1, -1});
    glVertexAttrib4f(DiffuseAttribute, 1, 1, 1, 1);
    glVertexAttrib2f(TexCoordAttribute, 0, 0);
    glDrawArrays(GL_TRIANGLE_FAN, first, 4);
    return true;
}

HRESULT Device::CopyRects(IDirect3DSurface8* sourceSurface, const RECT* rects, UINT count,
                          IDirect3DSurface8* destinationSurface, const POINT* points) {
    // A surface copied onto itself and a surface of another device are both refused.
    auto* source = dynamic_cast<Surface*>(sourceSurface);
    auto* destination = dynamic_cast<Surface*>(destinationSurface);
    if (!source || !destination || source == destination || source->Owner() != this ||
        destination->Owner() != this)
        return D3DERR_INVALIDCALL;
    const RECT whole{0, 0, static_cast<LONG>(source->Width()), static_cast<LONG>(source->Height())};
    // No rectangles, or a count of 0, means one copy of the whole source. With no points, each
    // rectangle lands at its own position.
    const UINT n = rects && count > 0 ? count : 1;
    // Every rectangle is checked before any is copied, so a refused call changes nothing.
    for (UINT i = 0; i < n; ++i) {
        const RECT& r = rects && count > 0 ? rects[i] : whole;
        const POINT at = points ? points[i] : POINT{r.left, r.top};
        // This is where the rectangle lands. `r={8,8,24,16}` at `(0,4)` is placed at
        // `{0,4,16,12}`.
        const RECT placed{at.x, at.y, at.x + (r.right - r.left), at.y + (r.bottom - r.top)};
        if (!Inside(r, source->Width(), source->Height()) ||
            !Inside(placed, destination->Width(), destination->Height()))
            return D3DERR_INVALIDCALL;
    }
    // Quads queued earlier come first, whether this copy is kept or sent.
    FlushPendingBatch();
    // A texture's rectangles into the back buffer are kept with the frame; anything else that writes it goes
    // after what was kept.
    Texture* texture = source->OfTexture();
    // `Keeping()` may itself send the frame kept so far, when it is full, and then return false.
    // In that case this copy goes out at once.
    if (destination == &backBuffer_ && texture && Keeping()) {
        for (UINT i = 0; i < n; ++i) {
            const RECT& r = rects && count > 0 ? rects[i] : whole;
            const POINT at = points ? points[i] : POINT{r.left, r.top};
            // The placed rectangle is the command's bounds, which both the frame comparison and
            // the partial send test against.
            FrameCommand& c =
                KeepCommand(FrameCommand::Kind::Copy,
                            RECT{at.x, at.y, at.x + (r.right - r.left), at.y + (r.bottom - r.top)});
            c.source = r;
            c.at = at;
            HoldTexture(c, texture);
            // A kept copy is counted here, once, as it would be if sent at once.
            CountDraw();
        }
        return D3D_OK;
    }
    GlScope gl;
    if (!gl.ok()) return D3DERR_DRIVERINTERNALERROR;
    // A surface with neither memory nor a framebuffer can be neither read nor written.
    if ((!source->Pixels() && !source->Framebuffer()) ||
        (!destination->Pixels() && !destination->Framebuffer()))
        return D3DERR_DRIVERINTERNALERROR;
    for (UINT i = 0; i < n; ++i) {
        const RECT& r = rects && count > 0 ? rects[i] : whole;
        CopyRectNow(*source, r, *destination, points ? points[i] : POINT{r.left, r.top});
    }
    DrainGlErrors();
    return D3D_OK;
}

// `out` must hold w·h colours, one row after another.
bool Device::ReadArgb(Surface& surface, const RECT& r, D3DCOLOR* out) {
    const UINT w = static_cast<UINT>(r.right - r.left), h = static_cast<UINT>(r.bottom - r.top);
    const FormatInfo& f = surface.Format();
    // A surface in memory is decoded directly, with no context needed.
    if (const BYTE* pixels = surface.Pixels()) {
        const std::size_t pitch = static_cast<std::size_t>(surface.Width()) * f.bytes;
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x)
                out[y * w + x] = DecodePixel(f, pixels + (r.top + y) * pitch +
                                                    static_cast<std::size_t>(r.left + x) * f.bytes);
        return true;
    }
    // Quads still queued must reach the framebuffer before it is read.
    FlushPendingBatch();
    GlScope gl;
    const GLuint framebuffer = surface.Framebuffer();
    if (!gl.ok() || !framebuffer) return false;
    gl_state::BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // `GL_BGRA` with `8_8_8_8_REV` packs each pixel as the 32-bit value 0xAARRGGBB, which is a
    // `D3DCOLOR`.
    glReadPixels(r.left, r.top, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, out);
    // A format without alpha reads as fully opaque, for example 0x00336699 becomes 0xFF336699.
    if (!f.hasAlpha)
        for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i)
            out[i] |= 0xFF000000u;
    return true;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture8* sourceTexture,
                              IDirect3DBaseTexture8* destinationTexture) {
    auto* source = dynamic_cast<Texture*>(sourceTexture);
    auto* destination = dynamic_cast<Texture*>(destinationTexture);
    // Only a system-memory texture into a default-pool texture of the same size and format, and
    // never into itself. The whole texture moves in one `TakePixels`.
    if (!source || !destination || source == destination || source->Owner() != this ||
        destination->Owner() != this || source->Pool() != D3DPOOL_SYSTEMMEM ||
        destination->Pool() != D3DPOOL_DEFAULT || source->Width() != destination->Width() ||
        source->Height() != destination->Height() || source->Format().format != destination->Format().format)
        return D3DERR_INVALIDCALL;
    destination->TakePixels(*source);
    return D3D_OK;
}

// The back buffer has no count of its own: every reference to it is a reference to the device.
ULONG BackBufferSurface::AddRef() {
    return device_->AddRef();
}

ULONG BackBufferSurface::Release() {
    return device_->Release();
}

HRESULT BackBufferSurface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    constexpr DWORD SurfaceType = 1;
    const UINT w = device_->BackBufferWidth(), h = device_->BackBufferHeight();
    *desc = D3DSURFACE_DESC{
        device_->BackBufferFormat(), SurfaceType, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, w * h * 4, 0, w, h};
    return D3D_OK;
}

const FormatInfo& BackBufferSurface::Format() const {
    return *FormatOf(device_->BackBufferFormat());
}

UINT BackBufferSurface::Width() const {
    return device_->BackBufferWidth();
}

UINT BackBufferSurface::Height() const {
    return device_->BackBufferHeight();
}

GLuint BackBufferSurface::Framebuffer() {
    // Every request for the framebuffer first tells the device that the back buffer is being used.
    device_->BackBufferUsed();
    return device_->BackBufferFramebuffer();
}

bool BackBufferSurface::HasDepth() const {
    return device_->BackBufferHasDepth();
}

} // namespace win32::d3d
