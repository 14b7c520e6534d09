/*
 * Helpers shared by built-in routines that read or change a run object's state through the blocks
 * it may carry: extended, sprite and values. Each returns null, false or a neutral value when the
 * block is absent. Changes are flagged on the extended block for a later redraw, or drawn at once
 * when there is no such block. Alterable values grow in steps of ten, and each holds its own
 * string copy, which StoreAlterableValue frees before overwriting the slot.
 */
#include "builtin/object_state.h"

#include "events/selection.h"
#include "objects/animations.h"
#include "objects/movements.h"
#include "objects/run_objects.h"
#include "startup/ink_effects.h"

#include "vtrs2/effect.h"
#include "vtrs2/memory.h"

#include <algorithm>
#include <cstring>

namespace vtrrt {

using namespace vtrformat;

namespace {

// Growing to reach slot n allocates n + 10 slots. For example, n = 3 on an empty block gives 13
// slots.
constexpr std::int32_t ValuesGrowth = 10;

} // namespace

void MarkObjectChanged(RunObject* o) {
    if (!o) return;
    // Objects with an extended block are only flagged. Others are redrawn at once through their
    // display routine.
    if (RunObjectExtended* x = ExtendedOf(o))
        x->changed = 1;
    else if (o->displayRoutine)
        o->displayRoutine(o);
}

bool SetObjectDirection(RunObject* o, std::int32_t direction) {
    RunObjectExtended* x = ExtendedOf(o);
    // The direction is masked into 0 to 31, so 33 becomes 1 and -1 becomes 31. An unchanged
    // direction or a missing extended block returns false without calling the movement.
    direction &= 31;
    if (!x || GetObjectDirection(o) == direction) return false;
    x->direction = direction;
    CallMovementAction(MovementRow::SetDirection, o, direction);
    x->changed = 1;
    return true;
}

void RefreshObjectAnimation(RunObject* o) {
    RunObjectExtended* x = ExtendedOf(o);
    if (!x) return;
    // Actives step their animation by 0 only when they have one. Other types rely on their own
    // animation routine, if they have one.
    if (o->objectType == TypeActive) {
        if (AnimationOf(o)) StepAnimation(o, 0);
    } else if (x->animationRoutine) {
        x->animationRoutine(o);
    }
}

std::uint32_t AlphaOfRatio(std::int32_t ratio) {
    // Ratios from 0 to 127 map to 255 - 2*ratio, so 64 gives 127. A ratio of 128 or above gives 0,
    // and negative ratios give 255.
    return ratio >= 128 ? 0u : static_cast<std::uint32_t>(255 - 2 * std::max(ratio, 0));
}

std::uint32_t InkCoefficientOf(RunObject* o) {
    const ObjectSpriteBlock* b = SpriteBlockOf(o);
    if (!b) return NoInkCoefficient;
    // The ink parameter field holds either an integer or an effect object, depending on the ink
    // code. Its low 32 bits are read as the integer.
    const auto parameter = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(b->inkParameter));
    const std::uint32_t code = b->inkEffect & InkCodeBits;
    if (code == InkSemiTransparent)
        return (AlphaOfRatio(static_cast<std::int32_t>(parameter)) << 24) | 0xFFFFFF;
    if (code == InkEffectObject) {
        auto* effect = static_cast<CEffectEx*>(b->inkParameter);
        return effect ? effect->GetRgbaCoefficient() : NoInkCoefficient;
    }
    // The raw parameter is returned only when the RGBA-coefficient flag is set.
    return (b->inkEffect & InkRgbaCoefficient) ? parameter : NoInkCoefficient;
}

RunObject* KeptObjectAlive(const KeptObject& k) {
    RunObject* o = ObjectOfHandle(k.handle);
    // A reused handle carries a different creation number and gives null.
    return o && o->creationNumber == k.creationNumber ? o : nullptr;
}

TypedValue* AlterableValue(RunObject* o, std::int32_t n) {
    ObjectValuesBlock* vb = ValuesBlockOf(o);
    if (!vb || !vb->values || n < 0 || n >= vb->count) return nullptr;
    return static_cast<TypedValue*>(vb->values) + n;
}

TypedValue* GrowAlterableValue(RunObject* o, std::int32_t n) {
    ObjectValuesBlock* vb = ValuesBlockOf(o);
    // A slot already in range is returned without growing. Slots at or beyond MaxAlterableValues
    // are refused.
    if (!vb || n < 0 || n >= MaxAlterableValues) return nullptr;
    if (n < vb->count && vb->values) return static_cast<TypedValue*>(vb->values) + n;
    const std::int32_t count = n + ValuesGrowth;
    void* values = vb->values;
    // On failure, null is returned without storing a new pointer or count in the block.
    if (!ReallocMemory(static_cast<std::size_t>(count) * sizeof(TypedValue), &values)) return nullptr;
    // A block with no values counts as empty, so every slot of the new array is set to integer 0.
    const std::int32_t old = vb->values ? vb->count : 0;
    auto* typed = static_cast<TypedValue*>(values);
    for (std::int32_t i = old; i < count; ++i)
        typed[i] = TypedValue::Int(0);
    vb->values = values;
    vb->count = count;
    return typed + n;
}

TypedValue ReadAlterableValue(RunObject* o, std::int32_t n) {
    const TypedValue* v = AlterableValue(o, n);
    return v ? *v : TypedValue::Int(0);
}

bool StoreAlterableValue(TypedValue& slot, const TypedValue& value) {
    win32::WCHAR* copy = nullptr;
    if (value.type == TypeString) {
        // Expression results live in the loop's temporary strings: the value keeps a copy of its own.
        const std::u16string_view text = value.Text();
        if (!AllocMemory((text.size() + 1) * sizeof(win32::WCHAR), &copy)) return false;
        std::memcpy(copy, text.data(), text.size() * sizeof(win32::WCHAR));
        copy[text.size()] = 0;
    }
    // The old string is freed only after the new copy is allocated, so a failed allocation leaves
    // the slot as it was. Types other than string, double and integer are stored as integer 0.
    if (slot.type == TypeString) FreeMemoryBlock(slot.string);
    if (copy)
        slot = TypedValue::String(copy);
    else if (value.type == TypeDouble)
        slot = TypedValue::Double(value.real);
    else
        slot = TypedValue::Int(value.type == TypeInteger ? value.integer : 0);
    return true;
}

std::uint32_t* AlterableFlags(RunObject* o) {
    ObjectValuesBlock* vb = ValuesBlockOf(o);
    return vb ? &vb->flags : nullptr;
}

std::u16string_view AlterableString(RunObject* o, std::int32_t n) {
    const ObjectValuesBlock* vb = ValuesBlockOf(o);
    // Missing or out-of-range strings read as empty.
    if (!vb || n < 0 || n >= AlterableStringCount || !vb->strings[n]) return {};
    return vb->strings[n];
}

} // namespace vtrrt
