// The device's back buffer and states. Rows are kept top row first (GL row 0 is the top), so a read-back
// is the picture as shown and D3D rectangles need no flipping.
#include "device.h"

#include "adapter.h"
#include "gl_context.h"
#include "gl_state.h"
#include "image_surface.h"
#include "raster.h"
#include "texture.h"
#include "window_copy.h"
#include "window_internal.h"

#include <algorithm>
#include <new>
#include <span>
#include <utility>

namespace win32::d3d {

namespace {

bool Windowed(const D3DPRESENT_PARAMETERS& p) {
    return p.Windowed != FALSE;
}

// The depth of the display mode a full-screen device sets: the one the display lists its modes at.
constexpr DWORD FullScreenBits = 32;

// GL_NONE marks a depth format with no GL storage here, which Resolve turns away.
GLenum DepthFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_D16:
        return GL_DEPTH_COMPONENT16;
    case D3DFMT_D24S8:
        return GL_DEPTH24_STENCIL8;
    case D3DFMT_D32:
        return GL_DEPTH_COMPONENT32;
    default:
        return GL_NONE;
    }
}

// Only D24S8 has stencil; its renderbuffer goes on the depth-stencil attachment, and the rest go
// on the depth attachment.
bool HasStencil(D3DFORMAT format) {
    return format == D3DFMT_D24S8;
}

// A rectangle of the target, clamped to it; empty when nothing of it is inside.
bool ClampRect(const D3DRECT& r, UINT width, UINT height, RECT* out) {
    // Each corner is clamped to [0, size], so {-5, 10, 700, 20} on a 640 x 480 target becomes {0,
    // 10, 640, 20}; an inverted rectangle clamps to something empty and returns false.
    const LONG w = static_cast<LONG>(width), h = static_cast<LONG>(height);
    *out =
        RECT{std::clamp(r.x1, 0, w), std::clamp(r.y1, 0, h), std::clamp(r.x2, 0, w), std::clamp(r.y2, 0, h)};
    return out->right > out->left && out->bottom > out->top;
}

} // namespace

// The IDirect3D8 is held for the device's whole life and released last in the destructor.
Device::Device(IDirect3D8* direct3d, HWND focusWindow) : direct3d_(direct3d), focusWindow_(focusWindow) {
    direct3d_->AddRef();
}

// The display mode goes back first. The pending batch is dropped without drawing, then bound
// textures are released, then tracked textures and surfaces are cut loose, and only after that are
// the GL objects deleted.
Device::~Device() {
    HoldDisplayMode(false);
    pending_ = nullptr;
    DropKeptFrames();
    ReleaseTarget();
    for (IDirect3DBaseTexture8*& bound : textures_)
        if (bound) std::exchange(bound, nullptr)->Release();
    // What still holds a texture or surface of the device keeps an object without a device.
    for (Texture* texture : std::exchange(textureList_, {}))
        texture->Orphan();
    for (ImageSurface* surface : std::exchange(imageList_, {}))
        surface->Orphan();
    FreeBackBuffer();
    // The vertex array and buffer are deleted only when the context can be made current; otherwise
    // their names are left.
    if (vertexArray_ || vertexBuffer_) {
        GlScope gl;
        if (gl.ok()) {
            gl_state::DeleteVertexArray(vertexArray_);
            glDeleteBuffers(1, &vertexBuffer_);
        }
    }
    direct3d_->Release();
}

// Reset does all the work of making the back buffer; when it fails, the new device is released and
// out is not written.
HRESULT Device::Create(IDirect3D8* direct3d, HWND focusWindow, D3DPRESENT_PARAMETERS* parameters,
                       IDirect3DDevice8** out) {
    // A null focus window is allowed here, but Resolve then needs hDeviceWindow to name a real
    // window.
    if (focusWindow && !IsWindow(focusWindow)) return D3DERR_INVALIDCALL;
    Device* device = new (std::nothrow) Device(direct3d, focusWindow);
    if (!device) return E_OUTOFMEMORY;
    const HRESULT made = device->Reset(parameters);
    if (FAILED(made)) {
        device->Release();
        return made;
    }
    *out = device;
    return D3D_OK;
}

ULONG Device::AddRef() {
    return ++refs_;
}

ULONG Device::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT Device::TestCooperativeLevel() {
    switch (loss_) {
    case Loss::Lost:
        return D3DERR_DEVICELOST;
    case Loss::Resettable:
        return D3DERR_DEVICENOTRESET;
    default:
        return D3D_OK;
    }
}

HRESULT Device::GetDirect3D(IDirect3D8** direct3d) {
    if (!direct3d) return D3DERR_INVALIDCALL;
    direct3d_->AddRef();
    *direct3d = direct3d_;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    FillCaps(caps);
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode) {
    if (!mode) return D3DERR_INVALIDCALL;
    *mode = DesktopMode();
    return D3D_OK;
}

// The window is hDeviceWindow, or the focus window when that is null. D3DFMT_UNKNOWN is taken as
// the desktop format only when windowed. A windowed zero width or height takes the client size, at
// least 1, so a 0 x 0 client gives 1 x 1.
HRESULT Device::Resolve(const D3DPRESENT_PARAMETERS& p, BackBuffer* out) const {
    const HWND window = p.hDeviceWindow ? p.hDeviceWindow : focusWindow_;
    if (!IsWindow(window)) return D3DERR_INVALIDCALL;
    BackBuffer b;
    b.format =
        p.BackBufferFormat == D3DFMT_UNKNOWN && Windowed(p) ? DesktopMode().Format : p.BackBufferFormat;
    if (!IsTargetFormat(b.format)) return D3DERR_INVALIDCALL;
    b.width = p.BackBufferWidth;
    b.height = p.BackBufferHeight;
    if (Windowed(p) && (b.width == 0 || b.height == 0)) {
        RECT client{};
        GetClientRect(window, &client);
        if (b.width == 0) b.width = static_cast<UINT>(std::max<LONG>(1, client.right));
        if (b.height == 0) b.height = static_cast<UINT>(std::max<LONG>(1, client.bottom));
    }
    if (!FitsCaps(b.width, b.height)) return D3DERR_INVALIDCALL;
    // Only whether depth is wanted is recorded; MakeBackBuffer reads the format from parameters_.
    if (p.EnableAutoDepthStencil) {
        if (DepthFormat(p.AutoDepthStencilFormat) == GL_NONE) return D3DERR_INVALIDCALL;
        b.depth = true;
    }
    *out = b;
    return D3D_OK;
}

// The display mode is changed only after a back buffer was made, since HoldDisplayMode takes its
// size from buffer_.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
    const HRESULT made = ResetBackBuffer(parameters);
    if (SUCCEEDED(made)) HoldDisplayMode(!Windowed(parameters_));
    return made;
}

// holdsMode_ says whether this device changed the mode. The desktop mode is restored only when a
// mode was held and none is held now, so going from one full-screen size to another does not pass
// through the desktop.
void Device::HoldDisplayMode(bool fullScreen) {
    const bool held = std::exchange(holdsMode_, false);
    if (fullScreen) {
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        mode.dmBitsPerPel = FullScreenBits;
        mode.dmPelsWidth = buffer_.width;
        mode.dmPelsHeight = buffer_.height;
        holdsMode_ = ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
    }
    if (held && !holdsMode_) ChangeDisplaySettingsW(nullptr, 0);
}

HRESULT Device::ResetBackBuffer(D3DPRESENT_PARAMETERS* parameters) {
    if (!parameters) return D3DERR_INVALIDCALL;
    // A lost device refuses every reset until loss_ leaves Lost; Resettable may reset.
    if (loss_ == Loss::Lost) return D3DERR_DEVICELOST;
    BackBuffer wanted;
    if (const HRESULT resolved = Resolve(*parameters, &wanted); FAILED(resolved)) return resolved;
    const D3DFORMAT depthFormat = parameters->AutoDepthStencilFormat;
    GlScope gl;
    if (!gl.ok()) return D3DERR_NOTAVAILABLE;
    // The pending batch is dropped without drawing, because its back buffer is about to be freed.
    pending_ = nullptr;
    // What was kept for the back buffer goes with it.
    DropKeptFrames();
    FreeBackBuffer();
    // parameters_ is set before MakeBackBuffer, which reads the depth format from it.
    parameters_ = *parameters;
    parameters_.AutoDepthStencilFormat = depthFormat;
    if (const HRESULT made = MakeBackBuffer(wanted); FAILED(made)) {
        // Without a back buffer the device waits for a reset that works, as a lost one does.
        loss_ = Loss::Resettable;
        return made;
    }
    // A reset asks for the window's size again at the next one; the caller sees what it got.
    parameters->BackBufferWidth = wanted.width;
    parameters->BackBufferHeight = wanted.height;
    parameters->BackBufferFormat = wanted.format;
    deviceWindow_ = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow_;
    // Frames are kept only for a back buffer without depth.
    keeping_ = !buffer_.depth;
    inScene_ = false;
    loss_ = Loss::None;
    ReleaseTarget();
    SetDefaultStates();
    // Each successful reset empties every default-pool texture; other pools keep their contents.
    for (Texture* texture : textureList_)
        if (texture->Pool() == D3DPOOL_DEFAULT) texture->Empty();
    return D3D_OK;
}

// Always a GL_RGBA8 colour renderbuffer at the buffer's size, plus a depth renderbuffer when
// b.depth is set, both attached to a new framebuffer.
HRESULT Device::MakeBackBuffer(const BackBuffer& b) {
    glGenFramebuffers(1, &framebuffer_);
    gl_state::BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(b.width),
                          static_cast<GLsizei>(b.height));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    if (b.depth) {
        const D3DFORMAT format = parameters_.AutoDepthStencilFormat;
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, DepthFormat(format), static_cast<GLsizei>(b.width),
                              static_cast<GLsizei>(b.height));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  HasStencil(format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, depth_);
    }
    // Both completeness and any GL error count as failure. The errors are drained so a later
    // glGetError does not report them, and the partly made objects are freed.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    const bool failed = glGetError() != GL_NO_ERROR;
    DrainGlErrors();
    if (!complete || failed) {
        FreeBackBuffer();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    // buffer_ changes only on success, so a failed make leaves the empty BackBuffer that
    // FreeBackBuffer set.
    buffer_ = b;
    // A fresh back buffer is black, as the window it will be shown in expects until the first clear.
    gl_state::Scissor(false);
    gl_state::ColorMask(true, true, true, true);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return D3D_OK;
}

void Device::FreeBackBuffer() {
    // When no GL object exists, there is nothing to free; otherwise the names are zeroed even if
    // the context could not be reached.
    if (!framebuffer_ && !colour_ && !depth_) return;
    GlScope gl;
    if (gl.ok()) {
        gl_state::DeleteFramebuffer(framebuffer_);
        glDeleteRenderbuffers(1, &colour_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
    }
    framebuffer_ = colour_ = depth_ = 0;
    buffer_ = BackBuffer{};
}

void Device::SetDefaultStates() {
    // Every state starts at zero, and only the ones listed get other defaults; the Z test is on
    // only when the back buffer has depth.
    renderStates_.fill(0);
    auto& rs = renderStates_;
    rs[D3DRS_ZENABLE] = buffer_.depth ? TRUE : FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = 3; // counter-clockwise
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = 1; // the vertex's first colour
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    for (DWORD stage = 0; stage < D3DMAXTEXTURESTAGES; ++stage) {
        auto& ts = stageStates_[stage];
        ts.fill(0);
        // Stage 0 modulates the texture by the current colour and takes alpha from the texture;
        // every other stage starts disabled.
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads the texture-coordinate set with its own index.
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        ts[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        ts[D3DTSS_MAXANISOTROPY] = 1;
    }
}

bool Device::ReadPixels(std::vector<D3DCOLOR>& pixels) {
    // resize keeps what the vector had: a present of the same size writes no zeros first.
    pixels.resize(static_cast<std::size_t>(buffer_.width) * buffer_.height);
    return ReadPixelsInto(pixels.data());
}

// The caller must provide width times height words. PACK_ALIGNMENT 4 and ROW_LENGTH 0 give tightly
// packed rows, and GL_BGRA with 8_8_8_8_REV puts each pixel into one 32-bit word laid out as
// D3DCOLOR's ARGB.
bool Device::ReadPixelsInto(D3DCOLOR* first) {
    BackBufferRead();
    GlScope gl;
    if (!gl.ok() || !framebuffer_) return false;
    gl_state::BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, static_cast<GLsizei>(buffer_.width), static_cast<GLsizei>(buffer_.height), GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, first);
    return true;
}

// A strip of rows of the rectangle at a time: each is read as the context keeps it (red, green, blue and
// alpha bytes: a plain copy) into a buffer small enough to stay in the cache, and goes from there into the
// bitmap in its own order, so that the picture crosses memory once on its way.
bool Device::ReadIntoWindowRows(std::uint32_t* first, std::size_t pitch, const RECT& r) {
    // Rows per read are 128 KiB divided by the row's bytes. At width 640 that is 131072 / 2560 =
    // 51 rows; a row wider than 32768 pixels gives 0, raised to 1.
    constexpr std::size_t StripBytes = 128 * 1024;
    GlScope gl;
    if (!gl.ok() || !framebuffer_) return false;
    const auto width = static_cast<std::size_t>(r.right - r.left);
    // An empty rectangle succeeds with nothing read.
    if (width == 0 || r.bottom <= r.top) return true;
    const UINT rows = static_cast<UINT>(std::max<std::size_t>(1, StripBytes / (width * 4)));
    strip_.resize(width * rows);
    gl_state::BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    const auto bottom = static_cast<UINT>(r.bottom);
    // y counts back-buffer rows from the top and is passed to glReadPixels as it is; the last
    // strip is cut to the rows that are left.
    for (auto y = static_cast<UINT>(r.top); y < bottom; y += rows) {
        const UINT count = std::min(rows, bottom - y);
        glReadPixels(r.left, static_cast<GLint>(y), static_cast<GLsizei>(width), static_cast<GLsizei>(count),
                     GL_RGBA, GL_UNSIGNED_BYTE, strip_.data());
        // The pitch counts pixels, not bytes, so row y + i of the bitmap starts at first + (y + i)
        // * pitch, and the rectangle's left column is added to that.
        for (UINT i = 0; i < count; ++i)
            ToWindowRow(first + (y + i) * pitch + r.left, strip_.data() + i * width, width);
    }
    return true;
}

// The sizes are reported even when the read fails, and then the vector is empty.
std::vector<D3DCOLOR> Device::ReadBack(UINT* width, UINT* height) {
    if (width) *width = buffer_.width;
    if (height) *height = buffer_.height;
    std::vector<D3DCOLOR> pixels;
    return ReadPixels(pixels) ? pixels : std::vector<D3DCOLOR>{};
}

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                        const void* dirtyRegion) {
    // Queued drawing is sent first so the frame shown includes it.
    FlushPendingBatch();
    if (loss_ != Loss::None) {
        // The frame is drawn all the same, and the next one kept anew.
        SendKeptFrame();
        PresentKeptFrame();
        shown_ = Shown{};
        return D3DERR_DEVICELOST;
    }
    // Only a whole-buffer present is accepted; source and destination rectangles and dirty regions
    // are refused.
    if (sourceRect || destRect || dirtyRegion) return D3DERR_INVALIDCALL;
    const HWND window = destWindow ? destWindow : deviceWindow_;
    if (!IsWindow(window)) return D3DERR_INVALIDCALL;
    PresentKeptFrame();
    const bool fullScreen = !Windowed(parameters_);
    // The common case, a back buffer of the window's size: read straight into the window's bitmap, and only
    // where the frame was drawn again when the bitmap still holds the rest as the last present left it.
    if (DirectCopy direct; BeginDirectCopy(window, buffer_.width, buffer_.height, fullScreen, &direct)) {
        // Only the redrawn rectangles are read when nothing else changed since the last present:
        // the same window, bitmap, origin, pitch and drawing count, and no whole redraw. Otherwise
        // the whole buffer is read.
        const bool partial = !redrawnWhole_ && shown_.window == window && shown_.bitmap == direct.bitmap &&
                             shown_.origin.x == direct.origin.x && shown_.origin.y == direct.origin.y &&
                             shown_.pitch == direct.pitch && shown_.drawings == direct.drawings;
        const RECT whole{0, 0, static_cast<LONG>(buffer_.width), static_cast<LONG>(buffer_.height)};
        bool read = true;
        const std::span<const RECT> rects = partial ? std::span<const RECT>(redrawn_) : std::span(&whole, 1);
        for (const RECT& r : rects)
            read = read && ReadIntoWindowRows(direct.first, direct.pitch, r);
        if (!read) {
            AbandonDirectCopy(direct);
            shown_ = Shown{};
            return D3DERR_DRIVERINTERNALERROR;
        }
        // What this present wrote is recorded, so the next one can decide whether a partial copy
        // is enough.
        const Shown now{window, direct.bitmap, direct.origin, direct.pitch};
        if (partial)
            FinishDirectCopy(direct, redrawn_);
        else
            FinishDirectCopy(direct);
        shown_ = now;
        shown_.drawings = WindowDrawings(window);
        return D3D_OK;
    }
    // The fallback path reads the whole frame into presented_ and copies it; shown_ is cleared so
    // the next present does not try a partial copy.
    shown_ = Shown{};
    if (!ReadPixels(presented_)) return D3DERR_DRIVERINTERNALERROR;
    return CopyToWindowClient(window, presented_, buffer_.width, buffer_.height, fullScreen)
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}

HRESULT Device::GetRasterStatus(D3DRASTER_STATUS* status) {
    if (!status) return D3DERR_INVALIDCALL;
    *status = RasterAt(LayerTime(), RefreshRate(), DesktopMode().Height);
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    // BeginScene while a scene is open fails; EndScene without one fails at its own check.
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    FlushPendingBatch();
    inScene_ = false;
    GlScope gl;
    // The GL commands are flushed at the end of each scene, after the pending batch is drawn.
    if (gl.ok()) glFlush();
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
    constexpr DWORD KnownFlags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    // A count without rectangles, no flags or an unknown flag bit is refused. A Z clear needs a
    // target with depth, and a stencil clear needs depth in the D24S8 format.
    if ((count > 0 && !rects) || flags == 0 || (flags & ~KnownFlags)) return D3DERR_INVALIDCALL;
    const bool depth = target_->HasDepth();
    if ((flags & D3DCLEAR_ZBUFFER) && !depth) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && !(depth && HasStencil(parameters_.AutoDepthStencilFormat)))
        return D3DERR_INVALIDCALL;
    FlushPendingBatch();
    // Clearing the back buffer while frames are kept records a command instead. Its bounds are the
    // union of the clamped rectangles: {0,0,10,10} and {20,20,30,30} give {0,0,30,30}, or the
    // whole buffer when count is 0. The rectangles are stored unclamped.
    if (target_ == &backBuffer_ && Keeping()) {
        RECT bounds{0, 0, static_cast<LONG>(buffer_.width), static_cast<LONG>(buffer_.height)};
        if (count > 0) {
            bounds = RECT{};
            for (DWORD i = 0; i < count; ++i) {
                RECT r{};
                if (ClampRect(rects[i], buffer_.width, buffer_.height, &r)) UnionRect(&bounds, &bounds, &r);
            }
        }
        FrameCommand& c = KeepCommand(FrameCommand::Kind::Clear, bounds);
        c.rects.assign(rects, rects + count);
        c.flags = flags;
        c.colour = color;
        c.z = z;
        c.stencil = stencil;
        return D3D_OK;
    }
    return ClearNow(count, rects, flags, color, z, stencil);
}

HRESULT Device::ClearNow(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                         DWORD stencil) {
    GlScope gl;
    if (!gl.ok() || !BindTarget()) return D3DERR_DRIVERINTERNALERROR;
    target_->ContextWillWrite();
    // All write masks are forced on so the clear is not limited by the masks the current states
    // set.
    gl_state::ColorMask(true, true, true, true);
    gl_state::DepthMask(true);
    glStencilMask(0xFF);
    // An opaque target keeps alpha 1 in its unused byte.
    const float alpha = target_->WritesAlpha() ? static_cast<float>(color >> 24) / 255.0f : 1.0f;
    // The D3DCOLOR's bytes are taken as ARGB: 0x80FF0000 clears to red 1, green 0, blue 0, with
    // alpha about 0.5 on a target that writes alpha.
    glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((color >> 8) & 0xFF) / 255.0f, static_cast<float>(color & 0xFF) / 255.0f,
                 alpha);
    // Depth is clamped to [0, 1], and only the low 8 bits of stencil are used.
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    glClearStencil(static_cast<GLint>(stencil & 0xFF));
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & D3DCLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    target_->ContextWrote();
    const RECT whole{0, 0, static_cast<LONG>(target_->Width()), static_cast<LONG>(target_->Height())};
    // With no rectangles and no limit, the whole target is cleared without a scissor.
    if (count == 0 && !limit_) {
        gl_state::Scissor(false);
        glClear(mask);
        return D3D_OK;
    }
    gl_state::Scissor(true);
    // With count 0 and a limit, this runs once on the whole target cut by the limit. Rectangles
    // that clamp empty or miss the limit are skipped.
    for (DWORD i = 0; i < std::max<DWORD>(count, 1); ++i) {
        RECT r = whole;
        if (count > 0 && !ClampRect(rects[i], target_->Width(), target_->Height(), &r)) continue;
        if (limit_ && !IntersectRect(&r, &r, limit_)) continue;
        // The top edge is passed straight as the scissor's y, since rows are kept top first.
        glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
        glClear(mask);
    }
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
    // Only a real change draws the pending batch and counts as a state change, so setting a state
    // to its current value keeps the batch going.
    if (renderStates_[state] != value) {
        FlushPendingBatch();
        ++stateChanges_;
    }
    renderStates_[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (state >= D3DRS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= D3DMAXTEXTURESTAGES || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
    if (stageStates_[stage][type] != value) {
        FlushPendingBatch();
        ++stateChanges_;
    }
    stageStates_[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (stage >= D3DMAXTEXTURESTAGES || type >= D3DTSS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return D3D_OK;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture8** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const FormatInfo* info = FormatOf(format);
    // Only single-level textures in pools up to D3DPOOL_SYSTEMMEM are made. A render target must
    // be in the default pool and in a target format.
    if (!FitsCaps(width, height) || levels > 1 || !info || pool > D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !IsTargetFormat(format)))
        return D3DERR_INVALIDCALL;
    Texture* made = Texture::Create(this, width, height, usage, *info, pool);
    if (!made) return D3DERR_OUTOFVIDEOMEMORY;
    *texture = made;
    return D3D_OK;
}

// The lists let the destructor cut textures and surfaces loose and let a reset empty default-pool
// textures; std::erase removes every copy of the pointer.
void Device::Track(Texture* texture) {
    textureList_.push_back(texture);
}

void Device::Untrack(Texture* texture) {
    std::erase(textureList_, texture);
}

void Device::Track(ImageSurface* surface) {
    imageList_.push_back(surface);
}

void Device::Untrack(ImageSurface* surface) {
    std::erase(imageList_, surface);
}

void Device::FlushPendingBatch() {
    // pending_ is cleared before the batch draws, so a call back into FlushPendingBatch during the
    // draw finds nothing to draw.
    if (PendingBatch* batch = std::exchange(pending_, nullptr)) batch->DrawPendingBatch();
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    if (stage >= D3DMAXTEXTURESTAGES) return D3DERR_INVALIDCALL;
    // Binding the same texture again changes nothing and draws nothing; otherwise the new texture
    // gets its reference before the old one is released.
    if (textures_[stage] == texture) return D3D_OK;
    FlushPendingBatch();
    if (texture) texture->AddRef();
    if (textures_[stage]) textures_[stage]->Release();
    textures_[stage] = texture;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
    if (stage >= D3DMAXTEXTURESTAGES || !texture) return D3DERR_INVALIDCALL;
    *texture = textures_[stage];
    // The caller receives its own reference and must release it.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

} // namespace win32::d3d
