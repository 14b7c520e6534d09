// Effects on the screen: application effect objects compiled for its device (attached, detached, test
// compiled, their parameters set), their texture parameters and pixel size, and the built-in invert and grey.
#include "builtin_effects.h"
#include "effects.h"
#include "ink_mapping.h"
#include "render_texture.h"
#include "screen_surface.h"
#include "texture_surfaces.h"

#include "vtrs2/effect.h"
#include "vtrs2/image_surface.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

using namespace win32;

namespace {

// These are the messages CompileEffect copies out for a missing source, a missing device, and a
// failed compile that gave no error text.
constexpr const char* NoSourceMessage = "No .FX data\n";
constexpr const char* NoDeviceMessage = "No D3D device\n";
constexpr const char* NoCompilerTextMessage = "Cannot compile effect";
// The texture cache keeps the textures effects bind: they are never purged.
constexpr DWORD LockedTexture = 1;

// Copies the text into the caller's buffer, cut to `size` characters with the NUL.
void CopyMessage(char* buffer, int size, std::string_view text) {
    if (!buffer || size <= 0) return;
    // Example: size 5 with the no-device message copies 4 characters, "No D", then the NUL. A size
    // of 0 or a null buffer writes nothing.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The parameter names, NUL-separated in parameter order; null past the last.
const char* ParameterName(const CEffectEx& effect, int index) {
    const char* name = effect.names;
    if (!name) return nullptr;
    // Each step skips a name and its NUL: with names a and bc, index 1 moves past a and lands on
    // bc.
    for (int i = 0; i < index; ++i)
        name += std::strlen(name) + 1;
    return name;
}

// One parameter set on the compiled effect by its type; textures are bound when drawing (0).
HRESULT SetByType(ID3DXEffect* compiled, const char* name, const EffectParamValue& value) {
    // The value is taken as its low 32 bits. Float reads them as a float's bits, while
    // IntegerAsFloat reads them as a signed integer and converts it, so 0xFFFFFFFF gives -1.0.
    const auto bits = static_cast<std::uint32_t>(value.value);
    switch (value.type) {
    case EffectParamInteger:
        return compiled->SetDword(name, bits);
    case EffectParamFloat:
        return compiled->SetFloat(name, std::bit_cast<float>(bits));
    case EffectParamIntegerAsFloat:
        return compiled->SetFloat(name, static_cast<float>(static_cast<std::int32_t>(bits)));
    default:
        // Texture and unknown types report success (0) without a call.
        return 0;
    }
}

// The texture behind a driver surface of the texture kinds; null for any other surface.
IDirect3DTexture8* TextureOfSurface(cSurfaceImplementation* surface) {
    if (!surface) return nullptr;
    switch (surface->GetType()) {
    case SurfaceTypeD3DRenderTexture:
        return static_cast<cD3DRenderTextureSurface*>(surface)->Texture();
    case SurfaceTypeD3DUnmanagedTexture:
    case SurfaceTypeD3DManagedTexture:
        return static_cast<cD3DTextureSurface*>(surface)->Texture();
    default:
        return nullptr;
    }
}

} // namespace

ID3DXEffect* CreateEffectFromEffectEx(cD3DScreenSurface* screen, CEffectEx* effect) {
    // The source is read as NUL-terminated text, and no error text is kept.
    if (!effect || !effect->source || !screen || !screen->Device()) return nullptr;
    ID3DXEffect* compiled = nullptr;
    if (FAILED(D3DXCreateEffect(screen->Device(), effect->source,
                                static_cast<UINT>(std::strlen(effect->source)), &compiled, nullptr)) ||
        !compiled)
        return nullptr;
    // The compiled effect is stored with its single reference, which DetachEffect releases; adding
    // it to the screen's list is left to AttachEffect.
    effect->compiled = compiled;
    compiled->SetTechnique(EffectTechnique);
    // Every stored value is pushed by name, so the new compile starts with the application's
    // settings.
    for (int i = 0; i < effect->paramCount && effect->values; ++i)
        if (const char* name = ParameterName(*effect, i)) SetByType(compiled, name, effect->values[i]);
    float unused = 0;
    // An effect that declares either pixel-size float is flagged, so that BeginEffectRun sets both
    // from the drawn texture.
    if (SUCCEEDED(compiled->GetFloat("fPixelWidth", &unused)) ||
        SUCCEEDED(compiled->GetFloat("fPixelHeight", &unused)))
        effect->flags |= EffectReadsPixelSize;
    return compiled;
}

void SetEffectPixelSize(CEffectEx* effect, int width, int height) {
    // Zero sizes are skipped, which avoids a division by zero; a 640-wide texture gives 1/640 =
    // 0.0015625.
    if (!effect || !effect->compiled || width == 0 || height == 0) return;
    auto* compiled = static_cast<ID3DXEffect*>(effect->compiled);
    compiled->SetFloat("fPixelWidth", 1.0f / static_cast<float>(width));
    compiled->SetFloat("fPixelHeight", 1.0f / static_cast<float>(height));
}

// Binds each texture parameter to the next stage after stage, skipping the capture stage. Returns
// the last stage used, so EndEffectRun can unbind them.
DWORD BindEffectTextures(IDirect3DDevice8* device, CEffectEx* effect, DWORD stage, DWORD captureStage) {
    if (!device || !effect || !effect->values) return stage;
    auto* context = reinterpret_cast<AppContext*>(effect->GetExtraValue());
    for (int i = 0; i < effect->paramCount; ++i) {
        const EffectParamValue& parameter = effect->values[i];
        if (parameter.type != EffectParamTexture) continue;
        // Example: starting from 0 with a capture at 2, the first texture takes stage 1 and the
        // second takes stage 3.
        const DWORD next = stage + 1 == captureStage ? stage + 2 : stage + 1;
        // Parameters beyond the last stage the device has are not bound.
        if (next >= D3DMAXTEXTURESTAGES) break;
        stage = next;
        // An image number, looked up in the texture cache, or the texture surface itself.
        cSurfaceImplementation* surface = nullptr;
        // Values at or above the limit are surface pointers. A value of 0 binds no texture but
        // still uses up a stage.
        if (parameter.value >= EffectImageNumberLimit)
            surface = reinterpret_cast<cSurfaceImplementation*>(parameter.value);
        else if (parameter.value != 0)
            surface = GetImageTexture(context, static_cast<DWORD>(parameter.value), LockedTexture);
        // Surfaces of other kinds bind null.
        device->SetTexture(stage, TextureOfSurface(surface));
    }
    return stage;
}

void cD3DScreenSurface::AttachEffect(CEffectEx* effect) {
    // An effect already compiled, for this screen or for another, is left as it is.
    if (!effect || effect->compiled) return;
    if (!CreateEffectFromEffectEx(this, effect)) return;
    effect->attached = this;
    // Listed so that ReleaseEffects can detach it.
    effects_.push_back(effect);
}

void cD3DScreenSurface::DetachEffect(CEffectEx* effect) {
    if (!effect) return;
    if (effect->compiled) static_cast<ID3DXEffect*>(effect->compiled)->Release();
    effect->compiled = nullptr;
    effect->attached = nullptr;
    // An effect that is not in the list is only cleared.
    if (const auto at = std::find(effects_.begin(), effects_.end(), effect); at != effects_.end())
        effects_.erase(at);
}

int cD3DScreenSurface::CompileEffect(CEffectEx* effect, char* message, int messageSize) {
    if (!effect || !effect->source) {
        CopyMessage(message, messageSize, NoSourceMessage);
        return 0;
    }
    if (!device_) {
        CopyMessage(message, messageSize, NoDeviceMessage);
        return 0;
    }
    ID3DXEffect* compiled = nullptr;
    ID3DXBuffer* errors = nullptr;
    // A test compile: the effect is released at once, and only the result and the message are
    // kept.
    const HRESULT made = D3DXCreateEffect(device_, effect->source,
                                          static_cast<UINT>(std::strlen(effect->source)), &compiled, &errors);
    const char* text = errors ? static_cast<const char*>(errors->GetBufferPointer()) : nullptr;
    const bool compiledOk = SUCCEEDED(made) && compiled;
    // The message is the compiler's text when there is any, an empty string on success, and the
    // fixed failure message otherwise.
    CopyMessage(message, messageSize, text ? text : compiledOk ? "" : NoCompilerTextMessage);
    if (errors) errors->Release();
    if (compiled) compiled->Release();
    return compiledOk ? 1 : 0;
}

int cD3DScreenSurface::SetEffectParameter(CEffectEx* effect, int index) {
    if (!effect || !effect->compiled) return 0;
    // An index out of range returns the parameter count.
    if (index < 0 || index >= effect->paramCount || !effect->values) return effect->paramCount;
    const char* name = ParameterName(*effect, index);
    if (!name) return 0;
    // The HRESULT is returned as an int, so success is 0.
    return static_cast<int>(
        SetByType(static_cast<ID3DXEffect*>(effect->compiled), name, effect->values[index]));
}

ID3DXEffect* cD3DScreenSurface::BuiltInEffect(ID3DXEffect*& slot, const char* text) {
    // Each slot is compiled once and kept. A failed compile leaves the slot null, so the next call
    // tries again.
    if (slot || !device_) return slot;
    ID3DXEffect* made = nullptr;
    if (FAILED(D3DXCreateEffect(device_, text, static_cast<UINT>(std::strlen(text)), &made, nullptr)) ||
        !made)
        return nullptr;
    made->SetTechnique(EffectTechnique);
    slot = made;
    return slot;
}

ID3DXEffect* cD3DScreenSurface::GetInvertEffect() {
    return BuiltInEffect(invertEffect_, InvertEffectText);
}

ID3DXEffect* cD3DScreenSurface::GetGrayscaleEffect() {
    return BuiltInEffect(greyEffect_, GreyEffectText);
}

ID3DXEffect* cD3DScreenSurface::EffectOf(const InkDrawing& drawing) {
    switch (drawing.effect) {
    case InkEffectKind::Invert:
        return GetInvertEffect();
    case InkEffectKind::Grey:
        return GetGrayscaleEffect();
    case InkEffectKind::Object: {
        CEffectEx* object = drawing.object;
        // An application effect is compiled on its first use.
        if (!object->compiled) AttachEffect(object);
        // An effect compiled for another screen's device does not draw here.
        return object->attached == this ? static_cast<ID3DXEffect*>(object->compiled) : nullptr;
    }
    default:
        return nullptr;
    }
}

void cD3DScreenSurface::ReleaseEffects() {
    // The list is taken out first, so DetachEffect's erase does not change the vector being
    // walked.
    const std::vector<CEffectEx*> effects = std::exchange(effects_, {});
    for (CEffectEx* effect : effects)
        DetachEffect(effect);
    // Built-in effects are released and their slots cleared, so the next use compiles them again.
    if (greyEffect_) std::exchange(greyEffect_, nullptr)->Release();
    if (invertEffect_) std::exchange(invertEffect_, nullptr)->Release();
}

IDirect3DTexture8* cD3DScreenSurface::CaptureArea(const RECT& area) {
    const int w = area.right - area.left, h = area.bottom - area.top;
    // No capture is made when the area is empty or larger than the device's texture limits.
    if (w <= 0 || h <= 0 || w > maxTextureWidth_ || h > maxTextureHeight_) return nullptr;
    IDirect3DTexture8* capture = ScratchTexture(w, h);
    if (!capture) return nullptr;
    IDirect3DSurface8* level = nullptr;
    IDirect3DSurface8* target = nullptr;
    capture->GetSurfaceLevel(0, &level);
    device_->GetRenderTarget(&target);
    D3DSURFACE_DESC desc{};
    if (level && target && SUCCEEDED(target->GetDesc(&desc))) {
        // What lies outside the target stays transparent black.
        const RECT inside{std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0),
                          std::min<LONG>(area.right, static_cast<LONG>(desc.Width)),
                          std::min<LONG>(area.bottom, static_cast<LONG>(desc.Height))};
        // The capture is cleared by making it the target for a moment, and the old target is
        // restored before copying from it.
        device_->SetRenderTarget(level, nullptr);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device_->SetRenderTarget(target, nullptr);
        if (inside.left < inside.right && inside.top < inside.bottom) {
            // Example: an area starting at x = -10 keeps target columns from 0, and they land 10
            // pixels into the capture.
            const POINT at{inside.left - area.left, inside.top - area.top};
            device_->CopyRects(target, &inside, 1, level, &at);
        }
    }
    if (level) level->Release();
    if (target) target->Release();
    return capture;
}

bool cD3DScreenSurface::BeginEffectRun(EffectRun& run, const InkDrawing& drawing, const RECT& area,
                                       IDirect3DTexture8* drawn) {
    CEffectEx* object = drawing.effect == InkEffectKind::Object ? drawing.object : nullptr;
    // The object's option number is the capture stage; negative or out-of-range values mean no
    // capture.
    run.captureStage = object ? static_cast<DWORD>(std::max(object->GetOptions(), 0)) : 0;
    if (run.captureStage >= D3DMAXTEXTURESTAGES) run.captureStage = 0;
    if (run.captureStage) {
        // A capture that cannot be made binds null at the capture stage.
        run.capture = CaptureArea(area);
        device_->SetTexture(run.captureStage, run.capture);
    }
    // Texture parameters are bound from the stage after 0.
    run.lastStage = object ? BindEffectTextures(device_, object, 0, run.captureStage) : 0;
    if (object && (object->flags & EffectReadsPixelSize) && drawn) {
        D3DSURFACE_DESC desc{};
        if (SUCCEEDED(drawn->GetLevelDesc(0, &desc)))
            SetEffectPixelSize(object, static_cast<int>(desc.Width), static_cast<int>(desc.Height));
    }
    // Begin reports the pass count; on failure the bindings are undone at once.
    if (SUCCEEDED(run.effect->Begin(&run.passes, 0))) return true;
    EndEffectRun(run);
    return false;
}

void cD3DScreenSurface::EndEffectRun(EffectRun& run) {
    // Stages from the last one bound down to 1 are unbound, and the capture stage separately, as
    // it may lie beyond them.
    for (DWORD stage = run.lastStage; stage >= 1; --stage)
        device_->SetTexture(stage, nullptr);
    if (run.captureStage) device_->SetTexture(run.captureStage, nullptr);
    if (run.capture) {
        // Quads still queued may read it: the scene keeps it until it ends.
        DeferRelease(run.capture);
        // The run's own reference is dropped and the field cleared.
        std::exchange(run.capture, nullptr)->Release();
    }
}
