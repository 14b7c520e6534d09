// A texture of a device: a GL texture (none in system memory) and the copy of its pixels that locks hand
// out. Managed and system-memory textures keep that copy; default-pool ones hold their pixels in the
// context only and read them back for a lock. What locks write reaches the context once, when the context
// next reads or writes the texture, and only the rectangles written: a new texture filled by its creator is
// uploaded once, with its pixels.
#pragma once

#include "render_states.h"
#include "surface.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace win32::d3d {

class Texture;

// Level 0 of a texture as a surface: its references are the texture's.
class TextureLevel final : public Surface {
public:
    explicit TextureLevel(Texture* texture) : texture_(texture) {}
    TextureLevel(const TextureLevel&) = delete;
    TextureLevel& operator=(const TextureLevel&) = delete;
    ~TextureLevel() = default;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    UINT Width() const override;
    UINT Height() const override;
    const FormatInfo& Format() const override;
    Device* Owner() const override;
    GLuint Framebuffer() override;
    GLuint TextureName() override;
    Texture* OfTexture() override { return texture_; }
    BYTE* Pixels() override;
    void ContextWillWrite() override;
    void ContextWrote() override;
    void MemoryWrote() override;
    bool IsRenderTarget() const override;

private:
    Texture* texture_;
};

class Texture final : public IDirect3DTexture8 {
public:
    // Checked by the device first: a size within the caps, a format it takes.
    static Texture* Create(Device* device, UINT width, UINT height, DWORD usage, const FormatInfo& format,
                           D3DPOOL pool);

    ULONG AddRef() override;
    ULONG Release() override;
    DWORD GetLevelCount() override { return 1; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;

    UINT Width() const { return width_; }
    UINT Height() const { return height_; }
    const FormatInfo& Format() const { return format_; }
    D3DPOOL Pool() const { return pool_; }
    DWORD Usage() const { return usage_; }
    Device* Owner() const { return device_; }
    GLuint Framebuffer();
    // Binds it to a unit with these sampler states, sending those it does not have yet; false without a
    // GL texture.
    bool Bind(GLuint unit, const SamplerState& sampler);
    // The pixels of a system-memory texture (always in memory); null for the others.
    BYTE* MemoryPixels() { return pool_ == D3DPOOL_SYSTEMMEM ? pixels_.data() : nullptr; }
    void ContextWillWrite();
    void ContextWrote() { contextNewer_ = true; }
    // Takes another texture's pixels (of the same size and format) into this one.
    void TakePixels(Texture& source);
    // A reset loses what a default-pool texture held: it is transparent black again.
    void Empty();
    // The device is going: its GL objects go with it, and the texture answers as one without a device.
    void Orphan();
    // The GL texture (0 in system memory), its pixels sent first.
    GLuint Name();
    Surface& Level() { return level_; }

    // Which texture and which of its contents a draw read: a number no other texture of the process has,
    // and a count raised at every change of its pixels.
    std::uint64_t Serial() const { return serial_; }
    std::uint32_t Version() const { return version_; }
    // Commands of the device's frame that read it and are yet to be sent.
    unsigned heldByFrame = 0;

private:
    Texture(Device* device, UINT width, UINT height, DWORD usage, const FormatInfo& format, D3DPOOL pool);
    ~Texture();
    std::size_t Bytes() const { return static_cast<std::size_t>(width_) * height_ * format_.bytes; }
    RECT Whole() const { return RECT{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)}; }
    // The memory copy's rectangle is newer than the context's: it goes at the next Sync.
    void MarkMemoryNewer(const RECT& r);
    // Sends the memory copy's newer rectangle to the context, through a texture unit; a default-pool
    // texture then lets its memory copy go unless asked to keep it.
    void Sync(GLuint unit = 0, bool keepMemory = false);
    // The memory copy holds the texture's pixels after this; false when they cannot be had.
    bool Materialise();
    void FreeGl();
    // Its pixels are about to change: the device sends first what it kept that reads them.
    void WillChange();

    std::atomic<ULONG> refs_{1};
    Device* device_;
    std::uint64_t serial_;
    std::uint32_t version_ = 0;
    UINT width_, height_;
    DWORD usage_;
    const FormatInfo& format_;
    D3DPOOL pool_;
    GLuint name_ = 0;
    GLuint framebuffer_ = 0;
    std::vector<BYTE> pixels_;
    bool memoryValid_ = false;  // pixels_ holds the texture's contents
    bool contextNewer_ = false; // drawn into or copied to since the memory copy was made
    RECT memoryNewer_{};        // empty when the context holds all that memory does
    bool locked_ = false;
    bool lockedForWriting_ = false;
    RECT lockedRect_{};
    SamplerState sampler_{};
    bool samplerSet_ = false; // sampler_ is what the GL texture has
    TextureLevel level_{this};
};

} // namespace win32::d3d
