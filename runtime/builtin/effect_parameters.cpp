/*
 * Finds an effect's parameter by its UTF-16 name, converted to UTF-8 for FindParam, then sets or
 * reads it according to the type the effect reports. Setting converts the typed value to float or
 * integer. An image parameter is changed by loading a file into the bank under the handle the
 * texture already holds. Reading pushes the value onto the expression stack, with texture
 * parameters given as image numbers.
 */
#include "builtin/effect_parameters.h"

#include "events/expression.h"
#include "objects/image_actions.h"

#include "vtrs2/effect.h"
#include "win32/kernel.h"

#include <string>

namespace vtrrt {

namespace {

int FindByName(CEffectEx* effect, std::u16string_view name) {
    return effect ? effect->FindParam(win32::ToUtf8(name).c_str()) : -1;
}

// A null name gives an empty view rather than a view built from a null pointer.
std::u16string_view NameOf(const win32::WCHAR* name) {
    return name ? std::u16string_view(name) : std::u16string_view{};
}

} // namespace

bool SetEffectParameterByName(CEffectEx* effect, const win32::WCHAR* name, const TypedValue& value) {
    const int index = FindByName(effect, NameOf(name));
    if (index < 0) return false;
    const int type = effect->GetParamType(index);
    // Floating and integer-as-float parameters take the value as float; integers take it as int.
    if (type == EffectParamFloat || type == EffectParamIntegerAsFloat)
        effect->SetParamFloat(index, static_cast<float>(value.ToDouble()));
    else if (type == EffectParamInteger)
        effect->SetParamInt(index, value.ToInt());
    // Parameters of any other type are left unchanged, yet the call still reports success.
    return true;
}

bool SetEffectImageByName(CEffectEx* effect, const win32::WCHAR* name, const win32::WCHAR* path) {
    const int index = FindByName(effect, NameOf(name));
    if (index < 0 || effect->GetParamType(index) != EffectParamTexture) return false;
    // The file is loaded into the bank slot the texture already uses, and the same handle is set
    // back so the effect takes the new image.
    auto handle = static_cast<std::uint16_t>(effect->GetParamTexture(index));
    if (!LoadImageFileToBank(handle, path, ImageLoadOptions{})) return false;
    effect->SetParamTexture(index, handle);
    return true;
}

std::uint32_t ImageNumberOf(std::uintptr_t texture) {
    // Values at or above the limit give 0.
    return texture < EffectImageNumberLimit ? static_cast<std::uint32_t>(texture) : 0;
}

void PushEffectParameter(CEffectEx* effect, std::u16string_view name) {
    const int index = FindByName(effect, name);
    if (index < 0) return SetTopInt(0);
    const int type = effect->GetParamType(index);
    if (type == EffectParamFloat || type == EffectParamIntegerAsFloat)
        ExpressionTop() = TypedValue::Double(effect->GetParamFloat(index));
    else if (type == EffectParamTexture)
        SetTopInt(static_cast<std::int32_t>(ImageNumberOf(effect->GetParamTexture(index))));
    else
        SetTopInt(effect->GetParamInt(index));
}

} // namespace vtrrt
