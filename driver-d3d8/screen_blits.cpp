// Blits that involve the screen: library surfaces drawn onto it (each source region made a texture that the
// scene holds until it ends), the active render texture put elsewhere, the back buffer copied into a
// texture, and the texture kinds' own blits.
#include "ink_mapping.h"
#include "render_texture.h"
#include "screen_registry.h"
#include "screen_surface.h"
#include "texture_blits.h"
#include "texture_surfaces.h"

#include "win32/d3dx8.h"

#include <new>
#include <utility>
#include <vector>

using namespace win32;

namespace {

// The colour key of copies into texture kinds: a back-buffer pixel of exactly opaque black is
// loaded as transparent black.
constexpr D3DCOLOR KeyOpaqueBlack = 0xFF000000u;

} // namespace

namespace {

// The registry fills the out parameter with the thread's current screen; null when the thread has
// none.
cD3DScreenSurface* CurrentScreen() {
    cD3DScreenSurface* current = nullptr;
    Registry().GetThreadDirect3D(&current);
    return current;
}

// The copy a screen keeps of a surface, when the surface holds one of this driver's.
cD3DTextureSurface* KeptCopyOf(const cSurfaceImplementation& source) {
    // Only a managed-texture copy counts; a device copy of any other type answers null, as does
    // none.
    cSurfaceImplementation* copy = source.deviceCopy;
    return copy && copy->GetType() == SurfaceTypeD3DManagedTexture ? static_cast<cD3DTextureSurface*>(copy)
                                                                   : nullptr;
}

} // namespace

// Answers a texture the caller must Release, and in `within` where the region lies in it. An
// unkept upload holds only the region, so `within` starts at the origin; a kept copy holds the
// whole surface. For example, region (10, 5, 20, 20) of a 100 by 50 surface gives {0, 0, 20, 20}
// uploaded, or {10, 5, 30, 25} kept.
IDirect3DTexture8* cD3DScreenSurface::TextureOfSurface(cSurfaceImplementation* source, int x, int y, int w,
                                                       int h, bool opaque, RECT* within) {
    *within = RECT{0, 0, w, h};
    // Uploads go to the current screen's device, which must be this one's for the copy to be kept here.
    const bool keep = source && source->changesTracked && device_ && CurrentScreen() == this &&
                      source->width <= maxTextureWidth_ && source->height <= maxTextureHeight_;
    // Not kept (no change tracking, another current screen, no device, or larger than the device's
    // texture limits): the region alone is uploaded each time.
    if (!keep) return UploadSurfaceToTexture(source, x, y, w, h, opaque, opaque);
    // Written as `w > width - x` so that x + w cannot overflow.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || w > source->width - x || h > source->height - y) return nullptr;
    cD3DTextureSurface* copy = KeptCopyOf(*source);
    // The kept texture is reused only while it belongs to this screen, the surface has not changed
    // since, the opacity asked for is the same and the size still matches; any difference uploads
    // again.
    const bool current = copy && copy->kept.screen == this && copy->Texture() &&
                         copy->kept.changeCount == source->changeCount && copy->kept.opaque == opaque &&
                         copy->width == source->width && copy->height == source->height;
    if (!current) {
        // The whole surface, managed so that a reset keeps it.
        IDirect3DTexture8* made =
            UploadSurfaceToTexture(source, 0, 0, source->width, source->height, opaque, true);
        if (!made) return nullptr;
        // No copy, or one another screen keeps: the old device copy is deleted and a new one is
        // made and listed in keptCopies_, so that ReleaseKeptCopies reaches it.
        if (!copy || copy->kept.screen != this) {
            if (source->deviceCopy) std::exchange(source->deviceCopy, nullptr)->Delete();
            copy = new (std::nothrow) cD3DManagedTextureSurface;
            if (!copy) return made;
            copy->width = source->width;
            copy->height = source->height;
            copy->kept.screen = this;
            keptCopies_.push_back(copy);
            source->deviceCopy = copy;
        }
        // Set again because a reused copy may have been made for a surface of another size.
        copy->width = source->width;
        copy->height = source->height;
        copy->ReplaceTexture(made);
        copy->kept.changeCount = source->changeCount;
        copy->kept.opaque = opaque;
    }
    *within = RECT{x, y, x + w, y + h};
    IDirect3DTexture8* texture = copy->Texture();
    // The caller gets its own reference; the copy keeps the one it holds.
    texture->AddRef();
    return texture;
}

// Only drops the pointer from the list; the copy's texture is left as it is.
void cD3DScreenSurface::ForgetKeptCopy(cD3DTextureSurface* copy) {
    std::erase(keptCopies_, copy);
}

// The copies stay attached to their surfaces, but with no texture and no screen the next
// TextureOfSurface deletes each one and makes it again.
void cD3DScreenSurface::ReleaseKeptCopies() {
    for (cD3DTextureSurface* copy : std::exchange(keptCopies_, {})) {
        copy->ReplaceTexture(nullptr);
        copy->kept.screen = nullptr;
    }
}

int cD3DScreenSurface::BlitFrom(cSurfaceImplementation* source, int x, int y, int sourceX, int sourceY, int w,
                                int h, int mode, int ink, LPARAM parameter, int flags) {
    // An invisible ink draws nothing yet answers success.
    if (IsInvisibleInk(ink, parameter)) return 1;
    RECT r{};
    // Mode 0 asks for an opaque texture.
    IDirect3DTexture8* texture = TextureOfSurface(source, sourceX, sourceY, w, h, mode == 0, &r);
    if (!texture) return 0;
    // Of the caller's flags only tiling passes; copy-alpha becomes replace.
    const int workerFlags = (flags & DrawFlagTile) | ((flags & BlitFlagCopyAlpha) ? DrawFlagReplace : 0);
    const int drawn =
        DrawTextureRect(x, y, w, h, texture, r.left, r.top, w, h, mode, ink, parameter, workerFlags);
    texture->Release();
    return drawn;
}

int cD3DScreenSurface::StretchBlitFrom(cSurfaceImplementation* source, int x, int y, int w, int h,
                                       int sourceX, int sourceY, int sourceWidth, int sourceHeight, int mode,
                                       int ink, LPARAM parameter, int flags) {
    if (IsInvisibleInk(ink, parameter)) return 1;
    RECT r{};
    IDirect3DTexture8* texture =
        TextureOfSurface(source, sourceX, sourceY, sourceWidth, sourceHeight, mode == 0, &r);
    if (!texture) return 0;
    // NoHold is cleared so that the draw keeps its hold on the texture after the Release below
    // drops this function's reference.
    const int drawn = DrawTextureRect(x, y, w, h, texture, r.left, r.top, sourceWidth, sourceHeight, mode,
                                      ink, parameter, flags & ~DrawFlagNoHold);
    texture->Release();
    return drawn;
}

int cD3DScreenSurface::TransformBlitFrom(cSurfaceImplementation* source, float x, float y, int hotSpotX,
                                         int hotSpotY, int sourceX, int sourceY, int w, int h,
                                         const float* scale, float angle, int mode, int ink, LPARAM parameter,
                                         int flags) {
    if (IsInvisibleInk(ink, parameter)) return 1;
    RECT r{};
    IDirect3DTexture8* texture = TextureOfSurface(source, sourceX, sourceY, w, h, mode == 0, &r);
    if (!texture) return 0;
    // No scale array means 1 on both axes.
    const int drawn = DrawTextureTransformed(x, y, scale ? scale[0] : 1.0f, scale ? scale[1] : 1.0f, texture,
                                             r.left, r.top, w, h, hotSpotX, hotSpotY, angle, mode, ink,
                                             parameter, TransformFlags(flags) & ~DrawFlagNoHold);
    texture->Release();
    return drawn;
}

// With a render texture being drawn, it is put on the destination; without one the back buffer is copied
// into a texture destination.
int cD3DScreenSurface::Blit(cSurfaceImplementation* destination, int x, int y, int sourceX, int sourceY,
                            int w, int h, int mode, int ink, LPARAM parameter, int flags) {
    // When ApplyInkOneRule answers false, nothing is drawn and 1 is still returned.
    if (!ApplyInkOneRule(ink, parameter)) return 1;
    if (IDirect3DTexture8* active = ActiveRenderTarget())
        return BlitTexture(active, destination, x, y, sourceX, sourceY, w, h, mode, ink, parameter, flags);
    return CopyBackBufferTo(destination, x, y, sourceX, sourceY, w, h);
}

int cD3DScreenSurface::StretchBlit(cSurfaceImplementation* destination, int x, int y, int w, int h,
                                   int sourceX, int sourceY, int sourceWidth, int sourceHeight, int mode,
                                   int ink, LPARAM parameter, int flags) {
    if (!ApplyInkOneRule(ink, parameter)) return 1;
    // Unlike Blit, a stretch has no back-buffer path: without an active render texture it fails.
    IDirect3DTexture8* active = ActiveRenderTarget();
    if (!active) return 0;
    return StretchBlitTexture(active, destination, x, y, w, h, sourceX, sourceY, sourceWidth, sourceHeight,
                              mode, ink, parameter, flags);
}

int cD3DScreenSurface::CopyBackBufferTo(cSurfaceImplementation* destination, int x, int y, int sourceX,
                                        int sourceY, int w, int h) {
    // A zero or negative size, a missing destination or no device fails with 0.
    if (!destination || !device_ || w <= 0 || h <= 0) return 0;
    // Into a texture kind, with opaque black taken as transparent; a render texture (a picture kept of the
    // screen) takes the pixels as they are.
    const int type = destination->GetType();
    IDirect3DTexture8* texture = nullptr;
    D3DCOLOR key = KeyOpaqueBlack;
    if (type == SurfaceTypeD3DUnmanagedTexture || type == SurfaceTypeD3DManagedTexture) {
        auto* kind = static_cast<cD3DTextureSurface*>(destination);
        if (!kind->EnsureTexture()) return 0;
        texture = kind->Texture();
    } else if (type == SurfaceTypeD3DRenderTexture) {
        auto* target = static_cast<cD3DRenderTextureSurface*>(destination);
        if (!target->EnsureTexture(device_)) return 0;
        texture = target->Texture();
        // Key 0 turns colour keying off in the D3DX load, so render textures receive black pixels
        // as they are.
        key = 0;
    } else {
        return 0;
    }
    // An open scene is interrupted for the copy.
    const bool inScene = drawNesting_ > 0;
    if (inScene) {
        EndSpriteBatch();
        device_->EndScene();
    }
    IDirect3DSurface8* level = nullptr;
    IDirect3DSurface8* target = nullptr;
    HRESULT loaded = D3DERR_INVALIDCALL;
    if (SUCCEEDED(texture->GetSurfaceLevel(0, &level)) && SUCCEEDED(device_->GetRenderTarget(&target))) {
        // Both rectangles have the same size, so the load copies without scaling; the back buffer
        // is read at (sourceX, sourceY) and written at (x, y).
        const RECT to{x, y, x + w, y + h}, from{sourceX, sourceY, sourceX + w, sourceY + h};
        loaded =
            D3DXLoadSurfaceFromSurface(level, nullptr, &to, target, nullptr, &from, D3DX_FILTER_NONE, key);
    }
    // Each interface obtained is released whether or not the load ran or succeeded.
    if (target) target->Release();
    if (level) level->Release();
    // Only the scene is reopened; the sprite batch opens again when next needed.
    if (inScene) device_->BeginScene();
    return SUCCEEDED(loaded) ? 1 : 0;
}

cSurfaceImplementation* cD3DScreenSurface::GetDrawTarget() {
    // While a render texture is active, draws go to it, wrapped as a surface, instead of to the
    // screen.
    if (IDirect3DTexture8* active = ActiveRenderTarget()) return cD3DRenderTextureSurface::WrapTarget(active);
    return this;
}

int cD3DTextureSurface::Blit(cSurfaceImplementation* destination, int x, int y, int sourceX, int sourceY,
                             int w, int h, int mode, int ink, LPARAM parameter, int flags) {
    // The texture kinds pass their own texture as the source to the shared texture blits, whatever
    // the destination.
    return BlitTexture(texture_, destination, x, y, sourceX, sourceY, w, h, mode, ink, parameter, flags);
}

int cD3DTextureSurface::TransformBlit(cSurfaceImplementation* destination, float x, float y, int hotSpotX,
                                      int hotSpotY, int sourceX, int sourceY, int w, int h,
                                      const float* scale, float angle, int mode, int ink, LPARAM parameter,
                                      int flags) {
    return TransformBlitTexture(texture_, destination, x, y, hotSpotX, hotSpotY, sourceX, sourceY, w, h,
                                scale, angle, mode, ink, parameter, flags);
}

int cD3DTextureSurface::StretchBlit(cSurfaceImplementation* destination, int x, int y, int w, int h,
                                    int sourceX, int sourceY, int sourceWidth, int sourceHeight, int mode,
                                    int ink, LPARAM parameter, int flags) {
    return StretchBlitTexture(texture_, destination, x, y, w, h, sourceX, sourceY, sourceWidth, sourceHeight,
                              mode, ink, parameter, flags);
}
