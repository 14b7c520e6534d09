// Compiles arbitrary bytes as an effect text for the 3D device, as the display driver does with the effect
// bank's texts: read, each pass's pixel shader translated to GLSL, compiled and linked with the device's
// vertex stage on Mesa's software rasteriser (as the driver's tests run), then every pass drawn over a small
// textured quad. A text refused, by the reader or by the GL compiler, says why and on which line. An empty
// first corpus folder receives the built-in effects and a few more.
#include "effect_texts.h"
#include "plain_window.h"
#include "quiet_target.h"

#include "win32/d3d8.h"
#include "win32/d3dx8.h"
#include "win32/user.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace win32;

constexpr UINT Side = 8;
// Passes drawn of an effect: more only repeat what the first ones showed.
constexpr UINT PassesDrawn = 8;

struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};

struct Stage {
    IDirect3DDevice8* device = nullptr;
    IDirect3DTexture8* texture = nullptr;
};

Stage MakeStage() {
    HWND window = framerun::PlainWindow(WS_POPUP, Side, Side);
    IDirect3D8* direct3d = window ? Direct3DCreate8(D3D_SDK_VERSION) : nullptr;
    Stage stage;
    if (!direct3d) return stage;
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = p.BackBufferHeight = Side;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.Windowed = TRUE;
    direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                           &p, &stage.device);
    if (stage.device && SUCCEEDED(stage.device->CreateTexture(Side, Side, 1, 0, D3DFMT_A8R8G8B8,
                                                              D3DPOOL_MANAGED, &stage.texture))) {
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(stage.texture->LockRect(0, &locked, nullptr, 0))) {
            for (UINT y = 0; y < Side; ++y)
                for (UINT x = 0; x < Side; ++x)
                    reinterpret_cast<D3DCOLOR*>(static_cast<char*>(locked.pBits) + y * locked.Pitch)[x] =
                        0x80000000u | (x * 0x1F << 16) | (y * 0x1F << 8) | ((x ^ y) * 0x1F);
            stage.texture->UnlockRect(0);
        }
    }
    return stage;
}

Stage& TheStage() {
    static Stage stage = MakeStage();
    return stage;
}

void DrawPasses(IDirect3DDevice8* device, ID3DXEffect* effect) {
    UINT passes = 0;
    if (FAILED(effect->Begin(&passes, 0))) return;
    constexpr float S = static_cast<float>(Side);
    const Vertex quad[] = {{0, 0, 0, 1, 0xFF808080, 0, 0},
                           {S, 0, 0, 1, 0xFF808080, 1, 0},
                           {S, S, 0, 1, 0xFF808080, 1, 1},
                           {0, S, 0, 1, 0xFF808080, 0, 1}};
    device->BeginScene();
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    for (UINT pass = 0; pass < passes && pass < PassesDrawn; ++pass) {
        if (FAILED(effect->Pass(pass))) __builtin_trap();
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex));
    }
    device->EndScene();
    effect->End();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (const auto folder = framerun::EmptyCorpusFolder(*argc, *argv); !folder.empty())
        effectseeds::Write(folder);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // A machine without a GL device would run the target without compiling anything: that is no run.
    if (!TheStage().device || !TheStage().texture) {
        std::fprintf(stderr, "fuzz_effect_gl: no 3D device on this machine\n");
        std::exit(1);
    }
    CloseTargetStderr(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFFFFFF) return 0;
    IDirect3DDevice8* device = TheStage().device;
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* messages = nullptr;
    const HRESULT made = D3DXCreateEffect(device, data, static_cast<UINT>(size), &effect, &messages);
    if (SUCCEEDED(made) != (effect != nullptr)) __builtin_trap();
    if (effect) {
        device->SetTexture(0, TheStage().texture);
        device->SetTexture(1, TheStage().texture);
        DrawPasses(device, effect);
        device->SetTexture(0, nullptr);
        device->SetTexture(1, nullptr);
        effect->Release();
    } else if (messages) {
        // The text as the reader took it: up to its first terminator.
        std::string_view text(reinterpret_cast<const char*>(data), size);
        text = text.substr(0, text.find('\0'));
        effectseeds::CheckRefusal(static_cast<const char*>(messages->GetBufferPointer()), text);
    }
    if (messages) messages->Release();
    return 0;
}
