// A device: its back buffer as a framebuffer object of the process's context, its states, and its
// presentation into a window of the layer.
#pragma once

#include "frame_commands.h"
#include "program_link.h"
#include "surface.h"

#include <array>
#include <atomic>
#include <vector>

namespace win32::d3d {

class Texture;
class ImageSurface;
class Device;

// Draws a device holds back to send together (the sprite's quads): they go before anything that would
// change how they come out, a state, the target, a texture they read, or the end of the scene.
class PendingBatch {
public:
    virtual void DrawPendingBatch() = 0;

protected:
    ~PendingBatch() = default;
};

// The back buffer as a surface: its references are the device's.
class BackBufferSurface final : public Surface {
public:
    explicit BackBufferSurface(Device* device) : device_(device) {}
    BackBufferSurface(const BackBufferSurface&) = delete;
    BackBufferSurface& operator=(const BackBufferSurface&) = delete;
    ~BackBufferSurface() = default;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT*, const RECT*, DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT UnlockRect() override { return D3DERR_INVALIDCALL; }

    UINT Width() const override;
    UINT Height() const override;
    const FormatInfo& Format() const override;
    Device* Owner() const override { return device_; }
    GLuint Framebuffer() override;
    bool IsRenderTarget() const override { return true; }
    bool WritesAlpha() const override { return true; }
    bool HasDepth() const override;

private:
    Device* device_;
};

class Device final : public IDirect3DDevice8 {
public:
    enum class Loss { None, Lost, Resettable };

    // Fills in the sizes and format the parameters leave to the device, as Reset does.
    static HRESULT Create(IDirect3D8* direct3d, HWND focusWindow, D3DPRESENT_PARAMETERS* parameters,
                          IDirect3DDevice8** out);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT TestCooperativeLevel() override;
    HRESULT GetDirect3D(IDirect3D8** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                    const void* dirtyRegion) override;
    HRESULT GetRasterStatus(D3DRASTER_STATUS* status) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                            UINT stride) override;

    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                               IDirect3DSurface8** surface) override;
    HRESULT GetBackBuffer(UINT index, DWORD type, IDirect3DSurface8** surface) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** target) override;
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* rects, UINT count,
                      IDirect3DSurface8* destination, const POINT* points) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* destination) override;

    UINT BackBufferWidth() const { return buffer_.width; }
    UINT BackBufferHeight() const { return buffer_.height; }
    D3DFORMAT BackBufferFormat() const { return buffer_.format; }
    GLuint BackBufferFramebuffer() const { return framebuffer_; }
    bool BackBufferHasDepth() const { return buffer_.depth; }

    // Every texture and image surface of the device: default-pool textures are emptied by a reset, and all
    // are let go when the device goes.
    void Track(Texture* texture);
    void Untrack(Texture* texture);
    void Track(ImageSurface* surface);
    void Untrack(ImageSurface* surface);

    // The batch that must be drawn before the next change; null when it has drawn or was dropped.
    void SetPendingBatch(PendingBatch* batch) { pending_ = batch; }
    void DropPendingBatch(PendingBatch* batch) {
        if (pending_ == batch) pending_ = nullptr;
    }
    void FlushPendingBatch();

    // A rectangle of any of the device's surfaces as 0xAARRGGBB, rows top first; false when it cannot be
    // read. The rectangle is inside the surface.
    bool ReadArgb(Surface& surface, const RECT& rect, D3DCOLOR* out);

    // The back buffer's frame (frame_commands.h): its clears, draws and copies are kept until the present,
    // which sends them again only where they differ from the frame before. Anything else that reads or
    // writes the back buffer, or a texture a kept command reads, has what was kept sent first, and the rest
    // of the frame is sent as it comes.
    void SendKeptFrame();
    // The back buffer is about to be read: what was kept goes first.
    void BackBufferRead() {
        if (frameCount_ > 0) SendKeptFrame();
    }
    // The back buffer is about to be read or drawn into other than through the kept frame: what was kept
    // goes first, and the frame is no longer one a present can compare.
    void BackBufferUsed() {
        if (!sending_ && keeping_) {
            SendKeptFrame();
            keeping_ = false;
            lastFrameShown_ = false;
        }
    }
    // The pixels of the back buffer the last present drew again: all of them unless the frames compared.
    std::size_t LastRedrawnPixels() const { return lastRedrawn_; }

    // Draws go through an effect pass's program from now on, or through the fixed-function one again when
    // `pass` is null.
    // Draws queued before it go first.
    void UsePassProgram(const PassProgram* pass) {
        FlushPendingBatch();
        pass_ = pass ? *pass : PassProgram{};
    }
    GLuint PassProgramName() const { return pass_.program; }

    void SetLoss(Loss loss) { loss_ = loss; }
    unsigned DrawCalls() const { return drawCalls_; }
    void CountDraw() { ++drawCalls_; }
    // Pixels sent from memory into the context: a texture's written rectangle, a copy from memory.
    void CountUpload(std::size_t pixels) {
        ++uploads_;
        uploadedPixels_ += pixels;
    }
    unsigned Uploads() const { return uploads_; }
    std::size_t UploadedPixels() const { return uploadedPixels_; }
    unsigned StateChanges() const { return stateChanges_; }
    // The back buffer as 0xAARRGGBB, top row first.
    std::vector<D3DCOLOR> ReadBack(UINT* width, UINT* height);

private:
    Device(IDirect3D8* direct3d, HWND focusWindow);
    ~Device();

    // The back buffer's size and formats as the parameters ask; D3DERR_INVALIDCALL when they cannot be had.
    struct BackBuffer {
        UINT width = 0;
        UINT height = 0;
        D3DFORMAT format = D3DFMT_X8R8G8B8;
        bool depth = false;
    };
    HRESULT Resolve(const D3DPRESENT_PARAMETERS& parameters, BackBuffer* out) const;
    // Reset's back buffer and states.
    HRESULT ResetBackBuffer(D3DPRESENT_PARAMETERS* parameters);
    HRESULT MakeBackBuffer(const BackBuffer& buffer);
    // A full-screen device holds the display in the mode of its back buffer's size, as software full screen
    // sets it, so that its window is in the window system's full screen; a windowed reset and the device's
    // end give the desktop back. A size the display does not list sets no mode.
    void HoldDisplayMode(bool fullScreen);
    void FreeBackBuffer();
    void SetDefaultStates();
    bool ReadPixels(std::vector<D3DCOLOR>& pixels);
    // The back buffer as 0xAARRGGBB, top row first.
    bool ReadPixelsInto(D3DCOLOR* first);
    // A rectangle of the back buffer into a window bitmap's rows, `pitch` pixels apart, as 0x00RRGGBB.
    bool ReadIntoWindowRows(std::uint32_t* first, std::size_t pitch, const RECT& rect);
    bool PrepareDraw(bool line, bool opaqueSource = false);
    // The work as sent to the context, within the limit of a present's redraw when there is one.
    HRESULT DrawNow(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride);
    HRESULT ClearNow(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    void CopyRectNow(Surface& source, const RECT& rect, Surface& destination, POINT at);
    // A rectangle of a GL texture into a surface of the context at `at`, texel for pixel, by a draw (a copy
    // between framebuffers has a rasteriser finish every draw before it first); alpha 1 when `opaque`.
    bool DrawTexels(GLuint texture, const RECT& rect, Surface& destination, POINT at, bool opaque);
    // Scissors the draw to the present's redraw limit, when there is one.
    void ApplyLimit();
    // Keeping the frame: whether work on the back buffer is kept now, the command it is kept in, and the
    // kept frame sent (within `limit`, null for all of it).
    bool Keeping();
    FrameCommand& KeepCommand(FrameCommand::Kind kind, const RECT& bounds);
    void HoldTexture(FrameCommand& command, Texture* texture);
    void SendFrame(const RECT* limit);
    void SendCommand(const FrameCommand& command);
    void LetGoOfFrame(std::vector<FrameCommand>& frame, std::size_t count);
    // At a present: the kept frame sent where it differs from the one before, and a new frame begun.
    void PresentKeptFrame();
    // At a reset and at the end: what was kept is dropped unsent.
    void DropKeptFrames();
    bool OpaqueSource(const void* vertices, std::size_t count, UINT stride, int diffuse) const;
    // Where a draw's vertices go in the stream buffer and how the vertex array reads them.
    struct StreamLayout {
        UINT stride = 0;
        int diffuse = -1, texCoord = -1;
        bool operator==(const StreamLayout&) const = default;
    };
    // Copies the vertices into the stream buffer; the index of the first, or -1 when it cannot be mapped.
    GLint StreamVertices(const void* vertices, std::size_t bytes, UINT stride);
    void PointAttributes(const StreamLayout& layout);
    // The pass program's part of PrepareDraw: every stage it samples bound with its sampler states.
    bool PreparePass(bool line);
    bool PrepareProgram(const PassProgram& pass, bool line);
    // Binds the render target's framebuffer for drawing; false when it has none.
    bool BindTarget();
    void ReleaseTarget();

    std::atomic<ULONG> refs_{1};
    IDirect3D8* direct3d_;
    HWND focusWindow_;
    HWND deviceWindow_ = nullptr;
    D3DPRESENT_PARAMETERS parameters_{};
    BackBuffer buffer_{};
    GLuint framebuffer_ = 0;
    GLuint colour_ = 0;
    GLuint depth_ = 0;
    Loss loss_ = Loss::None;
    bool holdsMode_ = false;
    bool inScene_ = false;
    std::array<DWORD, D3DRS_COUNT> renderStates_{};
    std::array<std::array<DWORD, D3DTSS_COUNT>, D3DMAXTEXTURESTAGES> stageStates_{};
    std::array<IDirect3DBaseTexture8*, D3DMAXTEXTURESTAGES> textures_{};
    std::vector<Texture*> textureList_;
    std::vector<ImageSurface*> imageList_;
    PendingBatch* pending_ = nullptr;
    DWORD vertexFormat_ = 0;
    GLuint vertexArray_ = 0;
    GLuint vertexBuffer_ = 0;
    std::size_t streamCapacity_ = 0;
    std::size_t streamUsed_ = 0;
    StreamLayout streamLayout_{};
    PassProgram pass_{};
    // The frame being kept and the last one presented, each with its count of commands (their vectors keep
    // their storage from frame to frame).
    std::vector<FrameCommand> frame_, lastFrame_;
    std::size_t frameCount_ = 0, lastFrameCount_ = 0;
    bool keeping_ = true;         // this frame's work on the back buffer is being kept
    bool lastFrameShown_ = false; // the back buffer holds what lastFrame_ draws
    bool sending_ = false;
    const RECT* limit_ = nullptr; // while a present redraws part of the frame
    std::size_t lastRedrawn_ = 0;
    // What the last present drew again: the whole back buffer, or these rectangles (none: nothing).
    bool redrawnWhole_ = true;
    std::vector<RECT> redrawn_;
    // Where the last present left the whole picture, and the count of drawings into that bitmap after it;
    // no window when it left it nowhere a later present can count on.
    struct Shown {
        HWND window = nullptr;
        const void* bitmap = nullptr;
        POINT origin{};
        std::size_t pitch = 0;
        std::uint64_t drawings = 0;
    };
    Shown shown_{};
    std::vector<D3DCOLOR> presented_;  // the last read-back, kept so that presents do not allocate
    std::vector<std::uint32_t> strip_; // rows on their way to a window's bitmap
    unsigned drawCalls_ = 0;
    unsigned uploads_ = 0;
    std::size_t uploadedPixels_ = 0;
    unsigned stateChanges_ = 0; // render and stage states set to a value they did not have
    BackBufferSurface backBuffer_{this};
    Surface* target_ = &backBuffer_; // holds a reference unless it is the back buffer
};

} // namespace win32::d3d
