// The render textures a screen draws through on the way to a picture (a coloured copy of a source, a capture
// of what lies under an effect's draw, text drawn for an effect): kept by size and used again, so that a
// frame that draws the same effects as the last makes none.
#include "screen_surface.h"

#include <utility>

using namespace win32;

namespace {

// A texture that only the pool holds: nothing drawn or queued reads it any more.
bool OnlyPooled(IDirect3DTexture8* texture) {
    texture->AddRef();
    return texture->Release() == 1;
}

} // namespace

IDirect3DTexture8* cD3DScreenSurface::ScratchTexture(int width, int height) {
    if (!device_ || width <= 0 || height <= 0) return nullptr;
    for (Scratch& s : scratch_) {
        if (s.width != width || s.height != height || !OnlyPooled(s.texture)) continue;
        s.used = true;
        s.texture->AddRef();
        return s.texture;
    }
    IDirect3DTexture8* made = nullptr;
    if (FAILED(device_->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1,
                                      D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &made)))
        return nullptr;
    scratch_.push_back(Scratch{made, width, height, true});
    made->AddRef();
    return made;
}

void cD3DScreenSurface::AgeScratchTextures() {
    std::erase_if(scratch_, [](Scratch& s) {
        const bool idle = !std::exchange(s.used, false);
        if (idle) s.texture->Release();
        return idle;
    });
}

void cD3DScreenSurface::ReleaseScratchTextures() {
    for (Scratch& s : std::exchange(scratch_, {}))
        s.texture->Release();
}
