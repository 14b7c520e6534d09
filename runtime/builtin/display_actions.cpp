// The common actions that change how an object is shown: its ink effect, semi-transparency, alpha and
// colour coefficients, its effect's parameters, its place among the sprites and its layer, and the font and
// colour of its text.
#include "builtin/common_objects.h"
#include "builtin/effect_parameters.h"
#include "builtin/object_fonts.h"
#include "builtin/object_state.h"
#include "core/application_record.h"
#include "core/frame_run_state.h"
#include "core/runtime_services.h"
#include "events/dispatch.h"
#include "events/parameters.h"
#include "objects/image_actions.h"
#include "objects/object_sprites.h"
#include "objects/run_objects.h"
#include "startup/display_mode.h"
#include "startup/event_program.h"
#include "startup/ink_effects.h"

#include "vtrs2/effect.h"
#include "vtrs2/sprites.h"
#include "win32/kernel.h"

#include <algorithm>
#include <cstdint>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// Mask of the low 16 bits of the ink word: SetLowWord replaces just these bits, and SetInk trims
// its code parameter to them.
constexpr std::uint32_t InkLowWord = 0xFFFF;
constexpr std::uint32_t SemiTransparent = InkSemiTransparent;
constexpr std::uint32_t RgbaCoefficientFlag = InkRgbaCoefficient;
// Display flag that SetInkByName sets while the ink parameter holds an effect object;
// ReleaseEffect clears it.
constexpr std::uint16_t DisplayEffectObject = 0x40;
// Clamp range of the semi-transparency ratio used by SetSemiTransparency; SetInkByName also stores
// 128 for a coefficient with no alpha bits.
constexpr std::int32_t OpaqueRatio = 0;
constexpr std::int32_t InvisibleRatio = 128;
constexpr DWORD NoCoefficient = NoInkCoefficient;
// An RGBA coefficient keeps its alpha in the top byte and its colour in the low three bytes.
constexpr DWORD ColourBits = 0x00FFFFFF;
constexpr DWORD AlphaBits = 0xFF000000;
// Size of LOGFONTW's face name in UTF-16 units, terminator included.
constexpr std::size_t FaceNameUnits = 32;

// The object's ink: the record, its sprite block, and the parameter as a number or as an effect object.
struct Ink {
    // Object record the ink belongs to; Apply marks it changed.
    RunObject* object;
    // Sprite block holding inkEffect, inkParameter and displayFlags; InkOf never stores a null
    // block here.
    ObjectSpriteBlock* block;

    std::uint32_t Code() const { return block->inkEffect & InkCodeBits; }
    // The parameter is one pointer-sized slot that holds a ratio, an RGBA coefficient or a
    // CEffectEx pointer, depending on the code.
    std::uintptr_t Parameter() const { return reinterpret_cast<std::uintptr_t>(block->inkParameter); }
    void SetParameter(std::uintptr_t v) const { block->inkParameter = reinterpret_cast<void*>(v); }
    // Null unless the code is the effect-object ink, so actions that reach for an effect on any
    // other ink find none and leave it alone.
    CEffectEx* Effect() const {
        return Code() == InkEffectObject ? static_cast<CEffectEx*>(block->inkParameter) : nullptr;
    }
    // Reads the code through Effect(), so it must run while the code still names the effect
    // object, before SetLowWord replaces it.
    void ReleaseEffect() const {
        if (CEffectEx* e = Effect()) DeleteEffect(e);
        block->inkParameter = nullptr;
        block->displayFlags &= static_cast<std::uint16_t>(~DisplayEffectObject);
    }
    // Keeps the upper 16 bits of inkEffect and replaces the lower ones with code.
    void SetLowWord(std::uint32_t code) const { block->inkEffect = (block->inkEffect & ~InkLowWord) | code; }
    // The object is redrawn and its sprite takes the new ink.
    void Apply() const {
        MarkObjectChanged(object);
        // An object without an extended record or sprite is only marked changed.
        if (RunObjectExtended* x = ExtendedOf(object); x && x->sprite)
            SetSpriteEffect(SpritesOfFrame(), static_cast<Sprite*>(x->sprite), block->inkEffect,
                            static_cast<LONG_PTR>(Parameter()));
    }
};

// Resolves the action's object and its sprite block; an object without a block turns every ink
// action into a no-op.
bool InkOf(std::uint8_t* r, Ink& ink) {
    RunObject* o = ActionObjectOf(r);
    ObjectSpriteBlock* b = SpriteBlockOf(o);
    if (!b) return false;
    ink = {o, b};
    return true;
}

// RGBA coefficients are drawn only through a display driver; software surfaces draw the ratio.
bool ThroughDriver() {
    return (Services().displayFlags & DisplayDriverFlag) != 0;
}

void SetInk(std::uint8_t* r) {
    Ink ink{};
    if (!InkOf(r, ink)) return;
    const StoredParameter p(ParameterAt(r, 0));
    // A stored parameter too short to reach the parameter field leaves the ink as it is.
    if (!p.HoldsField<std::uint32_t>(InkParamParameterAt)) return;
    const std::uint32_t code = p.At<std::uint32_t>(InkParamCodeAt) & InkLowWord;
    // The old effect is released while the code still names it; replacing the low word first would
    // leave its pointer unreleased.
    if (ink.Code() == InkEffectObject) ink.ReleaseEffect();
    ink.SetLowWord(code);
    // Only semi-transparency keeps the stored parameter; every other ink starts from 0.
    ink.SetParameter(code == SemiTransparent ? p.At<std::uint32_t>(InkParamParameterAt) : 0);
    ink.Apply();
}

void SetSemiTransparency(std::uint8_t* r) {
    Ink ink{};
    if (!InkOf(r, ink)) return;
    // Values outside 0..128 are clamped, so 200 acts as 128 and -5 as 0.
    const std::int32_t ratio = std::clamp(GetIntParameter(ParameterAt(r, 0)), OpaqueRatio, InvisibleRatio);
    const DWORD alpha = AlphaOfRatio(ratio);
    const std::uint32_t code = ink.Code();
    if (code == SemiTransparent) {
        // Under a display driver, semi-transparency becomes an RGBA coefficient: the code bits are
        // cleared, the coefficient flag is set, and the parameter becomes the alpha over white.
        if (ThroughDriver()) {
            ink.block->inkEffect = (ink.block->inkEffect & ~InkCodeBits) | RgbaCoefficientFlag;
            ink.SetParameter((alpha << 24) + ColourBits);
        } else {
            // On software surfaces the ratio itself stays the parameter.
            ink.SetParameter(static_cast<std::uintptr_t>(ratio));
        }
    } else if (code == InkEffectObject) {
        CEffectEx* e = ink.Effect();
        if (!e) return;
        // An effect keeps its colour bytes and takes the new alpha.
        e->SetRgbaCoefficient((e->GetRgbaCoefficient() & ColourBits) | (alpha << 24));
    } else if (ThroughDriver()) {
        // Another ink keeps the colour of an existing coefficient, or gets white when it had none.
        const DWORD colour = (ink.block->inkEffect & RgbaCoefficientFlag)
                                 ? static_cast<DWORD>(ink.Parameter()) & ColourBits
                                 : ColourBits;
        ink.block->inkEffect |= RgbaCoefficientFlag;
        ink.SetParameter((alpha << 24) | colour);
    } else {
        // Without a driver, any other ink is replaced by semi-transparency and loses its own code.
        ink.SetLowWord(SemiTransparent);
        ink.SetParameter(static_cast<std::uintptr_t>(ratio));
    }
    ink.Apply();
}

void SetInkByName(std::uint8_t* r) {
    Ink ink{};
    if (!InkOf(r, ink)) return;
    std::uint32_t code = 0;
    CEffectEx* effect = nullptr;
    if (!ParseInkEffect(CurrentApplication(), GetStringParameter(ParameterAt(r, 0)), code, effect)) return;
    // The object's coefficient is read before the old effect is released, so the new ink can carry
    // it over.
    const DWORD k = InkCoefficientOf(ink.object);
    if (ink.Code() == InkEffectObject) ink.ReleaseEffect();
    ink.SetLowWord(code);
    if (code == SemiTransparent) {
        // A coefficient with no alpha bits gives ratio 128. Otherwise the top 7 alpha bits are
        // inverted: 0xFF00FF00 >> 25 = 0x7F, and 0x7F ^ 0x7F = 0; 0x80FFFFFF gives 0x40 ^ 0x7F =
        // 63.
        ink.SetParameter(k <= ColourBits ? InvisibleRatio : ((k >> 25) ^ 0x7F));
    } else if (code == InkEffectObject && effect) {
        // The new effect takes the coefficient and becomes the parameter; the flag marks that the
        // parameter now holds an effect object.
        effect->SetRgbaCoefficient(k);
        ink.SetParameter(reinterpret_cast<std::uintptr_t>(effect));
        ink.block->displayFlags |= DisplayEffectObject;
    } else if (k == NoCoefficient) {
        // With no coefficient to carry over, the parameter is 0.
        ink.SetParameter(0);
    } else {
        ink.block->inkEffect |= RgbaCoefficientFlag;
        ink.SetParameter(k);
    }
    // A parsed effect that the new ink does not use is deleted here, since nothing else holds it.
    if (effect && code != InkEffectObject) DeleteEffect(effect);
    ink.Apply();
}

void SetEffectParameter(std::uint8_t* r) {
    Ink ink{};
    if (!InkOf(r, ink)) return;
    // Effect() is null for any ink but an effect object, so the call fails; the object is redrawn
    // only when a parameter was actually set.
    if (SetEffectParameterByName(ink.Effect(), GetStringParameter(ParameterAt(r, 0)),
                                 GetValueParameter(ParameterAt(r, 1))))
        ink.Apply();
}

void SetEffectImage(std::uint8_t* r) {
    Ink ink{};
    if (!InkOf(r, ink)) return;
    // As with parameters, the object is redrawn only when a texture parameter's image was
    // replaced.
    if (SetEffectImageByName(ink.Effect(), GetStringParameter(ParameterAt(r, 0)),
                             GetStringParameter(ParameterAt(r, 1))))
        ink.Apply();
}

void SetAlphaCoefficient(std::uint8_t* r) {
    Ink ink{};
    if (!InkOf(r, ink)) return;
    // The parameter is inverted into the alpha byte after clamping to 0..255: 0 gives alpha 255,
    // 255 gives 0, and 300 gives 0.
    const DWORD alpha = 255u - static_cast<DWORD>(std::clamp(GetIntParameter(ParameterAt(r, 0)), 0, 255));
    const std::uint32_t code = ink.Code();
    // Unlike SetSemiTransparency, semi-transparency here always becomes a white coefficient,
    // driver or not.
    if (code == SemiTransparent) {
        ink.block->inkEffect = (ink.block->inkEffect & ~InkCodeBits) | RgbaCoefficientFlag;
        ink.SetParameter((alpha << 24) | ColourBits);
    } else if (code == InkEffectObject) {
        CEffectEx* e = ink.Effect();
        if (!e) return;
        e->SetRgbaCoefficient((e->GetRgbaCoefficient() & ColourBits) | (alpha << 24));
    } else {
        // Without an existing coefficient, the colour starts as white.
        const bool had = ink.block->inkEffect & RgbaCoefficientFlag;
        const DWORD colour = had ? static_cast<DWORD>(ink.Parameter()) & ColourBits : ColourBits;
        ink.block->inkEffect |= RgbaCoefficientFlag;
        ink.SetParameter((alpha << 24) | colour);
    }
    ink.Apply();
}

void SetRgbCoefficient(std::uint8_t* r) {
    Ink ink{};
    if (!InkOf(r, ink)) return;
    // Red and blue are exchanged into the coefficient's byte order: 0x112233 becomes 0x332211.
    const DWORD colour = SwapRedAndBlue(static_cast<DWORD>(GetIntParameter(ParameterAt(r, 0))));
    const std::uint32_t code = ink.Code();
    if (code == SemiTransparent) {
        // The current ratio becomes the alpha byte, so the switch to a coefficient keeps the
        // object's transparency.
        const DWORD alpha = AlphaOfRatio(static_cast<std::int32_t>(ink.Parameter()));
        ink.block->inkEffect = (ink.block->inkEffect & ~InkCodeBits) | RgbaCoefficientFlag;
        ink.SetParameter((alpha << 24) | colour);
    } else if (code == InkEffectObject) {
        CEffectEx* e = ink.Effect();
        if (!e) return;
        // The effect keeps its alpha byte and takes the new colour.
        e->SetRgbaCoefficient((e->GetRgbaCoefficient() & AlphaBits) | colour);
    } else {
        const bool had = ink.block->inkEffect & RgbaCoefficientFlag;
        // Without an existing coefficient, the alpha starts at 0xFF.
        const DWORD alpha = had ? static_cast<DWORD>(ink.Parameter()) & AlphaBits : AlphaBits;
        ink.block->inkEffect |= RgbaCoefficientFlag;
        ink.SetParameter(alpha | colour);
    }
    ink.Apply();
}

// --- sprite order and layer ---

Sprite* SpriteOf(RunObject* o) {
    // Null when the object has no extended record or no sprite; the order actions then do nothing.
    RunObjectExtended* x = ExtendedOf(o);
    return x ? static_cast<Sprite*>(x->sprite) : nullptr;
}

// Moves the action object's sprite within the frame's sprites; an object without a sprite is
// skipped.
template <void (*Move)(SpriteWindow*, Sprite*)> void OrderAction(std::uint8_t* r) {
    if (Sprite* sprite = SpriteOf(ActionObjectOf(r))) Move(SpritesOfFrame(), sprite);
}

template <void (*Move)(SpriteWindow*, Sprite*, Sprite*)> void OrderAgainstAction(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    if (!o) return;
    // The other object comes from the action's object parameter, resolved against this record.
    RunObject* other = GetObjectParameter(ParameterAt(r, 0), r);
    Sprite* sprite = SpriteOf(o);
    Sprite* otherSprite = SpriteOf(other);
    // Both objects need sprites and the same layer; otherwise the order is left unchanged.
    if (sprite && otherSprite && other->layer == o->layer) Move(SpritesOfFrame(), sprite, otherSprite);
}

void MoveToLayer(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    // The frame is reached through the object's run state; a missing object, state or frame ends
    // the action.
    FrameRecord* frame = o && o->runState ? o->runState->frame : nullptr;
    if (!frame) return;
    // The parameter counts layers from 1: 1 gives layer 0, and with 3 layers only 1 to 3 are
    // accepted.
    const std::int32_t layer = GetValueParameter(ParameterAt(r, 0)).ToInt() - 1;
    // Moving to the object's own layer changes nothing and bumps no counter.
    if (layer < 0 || layer >= frame->layerCount || layer == o->layer) return;
    o->layer = layer;
    FrameLayer& l = frame->layers[layer];
    // The layer's count of created objects grows by one, and the new count becomes the object's
    // z-order.
    ++l.createdObjects;
    ObjectSpriteBlock* b = SpriteBlockOf(o);
    // An object without a sprite block keeps only its new layer number.
    if (!b) return;
    b->layerKey = layer;
    b->zOrder = l.createdObjects;
    // The sprite lands in front of the layer's sprites.
    if (Sprite* sprite = SpriteOf(o)) SetSpriteLayer(SpritesOfFrame(), sprite, layer);
    // The destination layer's flags pick a branch. With bit 0x10 set and 0x20000 clear, a hidden
    // object with DisplayFlashShown set is shown. Otherwise its sprite state is set to 1 and the
    // object is hidden.
    const std::uint32_t flags = l.settings.flags;
    if ((flags & 0x10) && !(flags & 0x20000)) {
        if ((b->displayFlags & DisplayHidden) && (b->displayFlags & DisplayFlashShown)) ShowObject(o);
    } else {
        if (Sprite* sprite = SpriteOf(o)) SetSpriteState(SpritesOfFrame(), sprite, 1);
        HideObject(o);
    }
}

// --- fonts and text colour ---

template <void (*Change)(LOGFONTW&, std::uint8_t*, RECT*&, RunObject*)> void FontAction(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    if (!o) return;
    // An object with no font yet gets one: the change is made to an empty description.
    LOGFONTW font{};
    GetObjectFont(o, &font);
    // newSize starts out pointing at a zeroed RECT; a change that keeps the size sets it to null,
    // and SetObjectFont receives it as is.
    RECT size{};
    RECT* newSize = &size;
    Change(font, r, newSize, o);
    SetObjectFont(o, &font, newSize);
}

void FaceName(LOGFONTW& f, std::uint8_t* r, RECT*& newSize, RunObject*) {
    const std::u16string_view name = GetStringParameter(ParameterAt(r, 0));
    // At most 31 units are copied before the terminator, so a 40-unit name is cut to 31.
    const std::size_t n = std::min(name.size(), FaceNameUnits - 1);
    std::copy_n(name.begin(), n, f.lfFaceName);
    f.lfFaceName[n] = 0;
    newSize = nullptr;
}

void PointSize(LOGFONTW& f, std::uint8_t* r, RECT*& newSize, RunObject* o) {
    const std::int32_t points = GetIntParameter(ParameterAt(r, 0));
    const LONG old = f.lfHeight;
    // Points become a negative pixel height rounded to nearest: 12 points at 96 pixels per inch
    // give 12*96/72 + 0.5 = 16.5, stored as -16.
    f.lfHeight = -static_cast<LONG>(points * ScreenPixelsPerInch() / 72.0 + 0.5);
    // A zero second parameter keeps the object's size.
    if (!GetIntParameter(ParameterAt(r, 1))) {
        newSize = nullptr;
        return;
    }
    // The size scales by new height over old: -16 over -12 is 1.333, so a 90-pixel width becomes
    // 120. With no previous height, the ratio is 1.
    const float ratio = old == 0 ? 1.0f : static_cast<float>(f.lfHeight) / static_cast<float>(old);
    *newSize = {0, 0, static_cast<LONG>(o->width * ratio), static_cast<LONG>(o->height * ratio)};
}

void Bold(LOGFONTW& f, std::uint8_t* r, RECT*& newSize, RunObject*) {
    // Any nonzero parameter selects FW_BOLD.
    f.lfWeight = GetIntParameter(ParameterAt(r, 0)) ? FW_BOLD : FW_NORMAL;
    newSize = nullptr;
}

// One routine serves italic, underline and strikeout, chosen by the LOGFONTW member it writes; any
// nonzero parameter stores 1.
template <BYTE LOGFONTW::*Field> void Style(LOGFONTW& f, std::uint8_t* r, RECT*& newSize, RunObject*) {
    f.*Field = GetIntParameter(ParameterAt(r, 0)) ? 1 : 0;
    newSize = nullptr;
}

void TextColour(std::uint8_t* r) {
    // The colour reaches the object as a COLORREF unchanged, without the red-blue swap that
    // SetRgbCoefficient applies.
    if (RunObject* o = ActionObjectOf(r))
        SetObjectTextColor(o, static_cast<COLORREF>(GetIntParameter(ParameterAt(r, 0))));
}

// Pairs a common action number with its routine.
struct DisplayAction {
    std::int16_t number;
    ActionRoutine routine;
};

// The font actions share FontAction and the order actions share two templates; each entry is
// registered by InstallDisplayActionRoutines.
const DisplayAction DisplayActions[] = {
    {38, SetInk},
    {39, SetSemiTransparency},
    {50, FontAction<FaceName>},
    {51, FontAction<PointSize>},
    {52, FontAction<Bold>},
    {53, FontAction<Style<&LOGFONTW::lfItalic>>},
    {54, FontAction<Style<&LOGFONTW::lfUnderline>>},
    {55, FontAction<Style<&LOGFONTW::lfStrikeOut>>},
    {56, TextColour},
    {57, OrderAction<MoveSpriteToFront>},
    {58, OrderAction<MoveSpriteToBack>},
    {59, OrderAgainstAction<MoveSpriteInFrontOf>},
    {60, OrderAgainstAction<MoveSpriteBehind>},
    {61, MoveToLayer},
    {63, SetInkByName},
    {64, SetEffectParameter},
    {65, SetAlphaCoefficient},
    {66, SetRgbCoefficient},
    {67, SetEffectImage},
};

} // namespace

void InstallDisplayActionRoutines() {
    // Registers every entry of the table under its number.
    for (const DisplayAction& a : DisplayActions)
        SetCommonActionRoutine(a.number, a.routine);
}

} // namespace vtrrt
