/*
 * Keeps a texture's pixels in two places, a memory copy and a GL texture, and tracks which of them
 * is newer. Locks hand out the memory copy; if draws made the context newer, Materialise first
 * reads the pixels back through the framebuffer. UnlockRect, Empty and TakePixels record the
 * changed rectangle in memoryNewer_. Sync uploads that rectangle when Bind, Name, Framebuffer or
 * ContextWillWrite next need the context copy. Every change of the pixels passes through
 * WillChange before it happens. TextureLevel forwards every call, references included, to its
 * texture.
 */
#include "texture.h"

#include "device.h"
#include "gl_context.h"
#include "gl_state.h"

#include "win32/user.h"

#include <algorithm>
#include <new>
#include <utility>

namespace win32::d3d {

namespace {
// Shared by every device's textures; the pre-increment in the constructor makes the first serial
// 1.
std::atomic<std::uint64_t> lastSerial{0};
} // namespace

Texture::Texture(Device* device, UINT width, UINT height, DWORD usage, const FormatInfo& format, D3DPOOL pool)
    : device_(device), serial_(++lastSerial), width_(width), height_(height), usage_(usage), format_(format),
      pool_(pool) {}

Texture* Texture::Create(Device* device, UINT width, UINT height, DWORD usage, const FormatInfo& format,
                         D3DPOOL pool) {
    Texture* texture = new (std::nothrow) Texture(device, width, height, usage, format, pool);
    if (!texture) return nullptr;
    texture->pixels_.assign(texture->Bytes(), 0);
    MarkOpaque(format, texture->pixels_.data(), static_cast<std::size_t>(width) * height);
    texture->memoryValid_ = true;
    // Tracked before any GL work, so the Release on a failure below runs the destructor, which
    // untracks it.
    device->Track(texture);
    // A system-memory texture gets no GL texture: name_ stays 0, so Sync does nothing and Bind
    // returns false.
    if (pool == D3DPOOL_SYSTEMMEM) return texture;
    GlScope gl;
    if (!gl.ok()) {
        texture->Release();
        return nullptr;
    }
    glGenTextures(1, &texture->name_);
    gl_state::BindTexture(0, texture->name_);
    // With only level 0 allowed, the texture is complete without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Opaque formats read alpha 1 whatever a draw left in the unused byte.
    if (!format.hasAlpha) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    // Storage only: the pixels (transparent black, or what the creator locks and writes first) go once, when
    // the context first uses the texture.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 format.glFormat, format.glType, nullptr);
    // Only the first error decides the result; the rest are drained so that later checks start
    // clean.
    const bool failed = glGetError() != GL_NO_ERROR;
    DrainGlErrors();
    if (failed) {
        texture->Release();
        return nullptr;
    }
    // The whole memory copy is due, so the first Sync uploads every pixel.
    texture->memoryNewer_ = texture->Whole();
    return texture;
}

Texture::~Texture() {
    if (device_) device_->Untrack(this);
    FreeGl();
}

void Texture::FreeGl() {
    // A system-memory texture, or one freed already, has no GL names, and the GL lock is not taken
    // for it.
    if (!name_ && !framebuffer_) return;
    GlScope gl;
    if (gl.ok()) {
        gl_state::DeleteFramebuffer(framebuffer_);
        gl_state::DeleteTexture(name_);
    }
    // The names are zeroed even when the lock failed, so they are never deleted twice; with
    // nothing due, Sync has nothing to send.
    name_ = framebuffer_ = 0;
    memoryNewer_ = RECT{};
}

void Texture::Orphan() {
    FreeGl();
    device_ = nullptr;
}

ULONG Texture::AddRef() {
    return ++refs_;
}

ULONG Texture::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level != 0 || !desc) return D3DERR_INVALIDCALL;
    constexpr DWORD SurfaceType = 1;
    *desc = D3DSURFACE_DESC{format_.format, SurfaceType, usage_, pool_, static_cast<UINT>(Bytes()), 0,
                            width_,         height_};
    return D3D_OK;
}

bool Texture::Materialise() {
    if (memoryValid_ && !contextNewer_) return true;
    // Framebuffer() syncs first, so any rectangle still due from memory reaches the context before
    // it is read back.
    const GLuint framebuffer = Framebuffer();
    GlScope gl;
    if (!gl.ok() || !framebuffer) return false;
    pixels_.resize(Bytes());
    gl_state::BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // An alignment of 1 and a row length of 0 pack the rows at width × bytes, the same pitch that
    // LockRect hands out.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), format_.glFormat,
                 format_.glType, pixels_.data());
    MarkOpaque(format_, pixels_.data(), static_cast<std::size_t>(width_) * height_);
    memoryValid_ = true;
    contextNewer_ = false;
    return true;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    // Only one lock may be open at a time. Render targets and textures whose device has gone are
    // refused.
    if (level != 0 || !locked || locked_ || !device_ || (usage_ & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    RECT r{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
    if (rect) {
        // The rectangle must be non-empty and inside the texture. On a 64×64 texture, {0,0,65,1}
        // and {10,10,10,20} are both rejected.
        if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        r = *rect;
    }
    lockedForWriting_ = !(flags & D3DLOCK_READONLY);
    lockedRect_ = r;
    // Draws already batched read the pixels as they are now.
    if (lockedForWriting_) {
        device_->FlushPendingBatch();
        WillChange();
    }
    if (!Materialise()) return D3DERR_DRIVERINTERNALERROR;
    locked_ = true;
    const UINT pitch = width_ * format_.bytes;
    locked->Pitch = static_cast<INT>(pitch);
    // For example, a texture 256 pixels wide with 4 bytes a pixel has a pitch of 1024; a rectangle
    // at left 8, top 2 starts at byte 2 × 1024 + 8 × 4 = 2080.
    locked->pBits = pixels_.data() + static_cast<std::size_t>(r.top) * pitch +
                    static_cast<std::size_t>(r.left) * format_.bytes;
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level) {
    if (level != 0 || !locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    if (lockedForWriting_) {
        const UINT pitch = width_ * format_.bytes;
        const RECT& r = lockedRect_;
        // Only the rows and columns of the locked rectangle are passed through MarkOpaque and
        // marked as due.
        for (LONG y = r.top; y < r.bottom; ++y)
            MarkOpaque(format_, pixels_.data() + static_cast<std::size_t>(y) * pitch + r.left * format_.bytes,
                       static_cast<std::size_t>(r.right - r.left));
        MarkMemoryNewer(r);
    }
    return D3D_OK;
}

void Texture::MarkMemoryNewer(const RECT& r) {
    if (!name_) return;
    RECT joined{};
    UnionRect(&joined, &memoryNewer_, &r);
    // Rectangles far apart (glyphs added to a font's texture) go one by one rather than with what lies
    // between them.
    const auto area = [](const RECT& a) {
        return static_cast<long long>(a.right - a.left) * (a.bottom - a.top);
    };
    // Example: with {0,0,16,16} due (area 256) and r = {100,100,116,116} (area 256), the union
    // {0,0,116,116} has area 13456, which is more than 512. So the old rectangle goes now, memory
    // is kept for r, and only r stays due.
    if (!IsRectEmpty(&memoryNewer_) && area(joined) > area(memoryNewer_) + area(r)) {
        Sync(0, true);
        joined = r;
    }
    memoryNewer_ = joined;
}

void Texture::Sync(GLuint unit, bool keepMemory) {
    if (!name_ || IsRectEmpty(&memoryNewer_)) return;
    GlScope gl;
    if (!gl.ok()) return;
    // The due rectangle is cleared before the upload, so a second Sync sends nothing.
    const RECT r = std::exchange(memoryNewer_, RECT{});
    gl_state::BindTexture(unit, name_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A row length of the full width lets the upload read r out of memory rows of the whole width;
    // the skips point it at r's corner. They are reset afterwards so that other uploads read from
    // the start of their data.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(width_));
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, r.left);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, r.top);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, r.right - r.left, r.bottom - r.top, format_.glFormat,
                    format_.glType, pixels_.data());
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (device_)
        device_->CountUpload(static_cast<std::size_t>(r.right - r.left) *
                             static_cast<std::size_t>(r.bottom - r.top));
    // A default-pool texture keeps its pixels in the context only.
    if (pool_ == D3DPOOL_DEFAULT && !locked_ && !keepMemory) {
        // The swap frees the vector's storage, which clear() would keep.
        std::vector<BYTE>().swap(pixels_);
        memoryValid_ = false;
    }
}

void Texture::Empty() {
    if (device_) device_->FlushPendingBatch();
    WillChange();
    // The memory copy is transparent black again; it is marked whole so the context gets it at its
    // next use.
    pixels_.assign(Bytes(), 0);
    MarkOpaque(format_, pixels_.data(), static_cast<std::size_t>(width_) * height_);
    memoryValid_ = true;
    contextNewer_ = false;
    MarkMemoryNewer(Whole());
}

// Only level 0 exists. The texture's count is raised because the level's references are the
// texture's, so the caller's Release of the surface drops it.
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level != 0) return D3DERR_INVALIDCALL;
    AddRef();
    *surface = &level_;
    return D3D_OK;
}

bool Texture::Bind(GLuint unit, const SamplerState& sampler) {
    // Sent through the unit it is bound to: the other units keep what a draw bound to them.
    Sync(unit);
    if (!name_) return false;
    gl_state::BindTexture(unit, name_);
    // When the sampler was never set, every parameter is sent; otherwise only those that changed.
    if (!samplerSet_ || !(sampler_ == sampler)) {
        ApplySampler(sampler, samplerSet_ ? &sampler_ : nullptr);
        sampler_ = sampler;
        samplerSet_ = true;
    }
    return true;
}

void Texture::WillChange() {
    // The version bump tells a draw that recorded Serial() and Version() that the contents
    // changed. A frame still holding commands that read this texture is sent first, so they see
    // the old pixels.
    ++version_;
    if (device_ && heldByFrame > 0) device_->SendKeptFrame();
}

GLuint Texture::Name() {
    Sync();
    return name_;
}

GLuint Texture::Framebuffer() {
    // What is drawn into it or read from it through the framebuffer is what was written into it.
    Sync();
    // The framebuffer is made once and cached; without a GL texture the result is 0. An incomplete
    // framebuffer gives 0, and the next call tries again.
    if (framebuffer_ || !name_) return framebuffer_;
    GlScope gl;
    if (!gl.ok()) return 0;
    glGenFramebuffers(1, &framebuffer_);
    gl_state::BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name_, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        gl_state::DeleteFramebuffer(framebuffer_);
        framebuffer_ = 0;
    }
    DrainGlErrors();
    return framebuffer_;
}

void Texture::ContextWillWrite() {
    if (device_) device_->FlushPendingBatch();
    WillChange();
    // The context draws over what memory holds: that goes first.
    Sync();
}

void Texture::TakePixels(Texture& source) {
    // When the source's pixels cannot be had, nothing changes. The whole memory copy is taken,
    // which needs matching size and format.
    if (!source.Materialise()) return;
    if (device_) device_->FlushPendingBatch();
    WillChange();
    pixels_ = source.pixels_;
    memoryValid_ = true;
    // Memory now holds the newest pixels, so any drawing the context did before is overwritten at
    // the next Sync.
    contextNewer_ = false;
    MarkMemoryNewer(Whole());
}

ULONG TextureLevel::AddRef() {
    return texture_->AddRef();
}

ULONG TextureLevel::Release() {
    return texture_->Release();
}

HRESULT TextureLevel::GetDesc(D3DSURFACE_DESC* desc) {
    return texture_->GetLevelDesc(0, desc);
}

HRESULT TextureLevel::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    return texture_->LockRect(0, locked, rect, flags);
}

HRESULT TextureLevel::UnlockRect() {
    return texture_->UnlockRect(0);
}

UINT TextureLevel::Width() const {
    return texture_->Width();
}

UINT TextureLevel::Height() const {
    return texture_->Height();
}

const FormatInfo& TextureLevel::Format() const {
    return texture_->Format();
}

Device* TextureLevel::Owner() const {
    return texture_->Owner();
}

GLuint TextureLevel::Framebuffer() {
    return texture_->Framebuffer();
}

GLuint TextureLevel::TextureName() {
    return texture_->Name();
}

BYTE* TextureLevel::Pixels() {
    return texture_->MemoryPixels();
}

void TextureLevel::ContextWillWrite() {
    texture_->ContextWillWrite();
}

void TextureLevel::ContextWrote() {
    texture_->ContextWrote();
}

void TextureLevel::MemoryWrote() {
    // Only a system-memory texture is written in memory by the device, and it has nothing in the context.
}

// Read from the usage the texture was created with, which is also what LockRect refuses.
bool TextureLevel::IsRenderTarget() const {
    return (texture_->Usage() & D3DUSAGE_RENDERTARGET) != 0;
}

} // namespace win32::d3d
