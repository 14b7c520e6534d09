// The testing hooks of devices.
#include "device.h"
#include "gl_context.h"

#include "win32/d3d8.h"

#include <cstddef>
#include <string>
#include <vector>

namespace win32::testing {

namespace {
// Null for any device that is not this library's `Device`. Each hook then does nothing or returns
// zero or empty.
d3d::Device* Own(IDirect3DDevice8* device) {
    return dynamic_cast<d3d::Device*>(device);
}
} // namespace

void LoseDevice(IDirect3DDevice8* device) {
    // A device put into `Lost` here remains so until `LetLostDeviceReset` makes it `Resettable`.
    if (d3d::Device* own = Own(device)) own->SetLoss(d3d::Device::Loss::Lost);
}

void LetLostDeviceReset(IDirect3DDevice8* device) {
    if (d3d::Device* own = Own(device)) own->SetLoss(d3d::Device::Loss::Resettable);
}

void LimitTextureSize(UINT limit) {
    d3d::LimitTextureSizeForTesting(static_cast<GLint>(limit));
}

unsigned DrawCallCount(IDirect3DDevice8* device) {
    d3d::Device* own = Own(device);
    return own ? own->DrawCalls() : 0;
}

unsigned TextureUploadCount(IDirect3DDevice8* device) {
    d3d::Device* own = Own(device);
    return own ? own->Uploads() : 0;
}

std::size_t UploadedPixelCount(IDirect3DDevice8* device) {
    d3d::Device* own = Own(device);
    return own ? own->UploadedPixels() : 0;
}

unsigned StateChangeCount(IDirect3DDevice8* device) {
    d3d::Device* own = Own(device);
    return own ? own->StateChanges() : 0;
}

std::size_t LastRedrawnPixelCount(IDirect3DDevice8* device) {
    d3d::Device* own = Own(device);
    return own ? own->LastRedrawnPixels() : 0;
}

std::vector<D3DCOLOR> ReadBackBuffer(IDirect3DDevice8* device, UINT* width, UINT* height) {
    d3d::Device* own = Own(device);
    // `width` and `height` are left unset for a foreign device.
    return own ? own->ReadBack(width, height) : std::vector<D3DCOLOR>{};
}

std::string RendererName() {
    Direct3DRenderer renderer;
    // Empty when no renderer can be reported; otherwise the renderer's name followed by its OpenGL
    // version.
    if (!GetDirect3DRenderer(&renderer)) return {};
    return renderer.name + ", OpenGL " + renderer.version;
}

} // namespace win32::testing
