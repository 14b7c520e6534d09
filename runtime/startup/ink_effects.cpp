/*
 * Turns an ink name into an ink code, and builds, copies and resolves the effect objects behind an
 * effect ink. ParseInkEffect tries the fixed names of InkNames first and only then the
 * application's effect bank; a bank match is built by CreateEffectFromBank and reported as
 * InkEffectObject. CreateEffectWithParameters reads a stored index, a count and raw 32-bit values,
 * and hands each value to the effect according to its parameter's type. ObjectInfoEffect feeds it
 * an object's stored parameters, rewritten by ObjectEffectValues, and caches the result in the
 * ObjectInfo until DeleteBackdropEffects or the table's release deletes it.
 */
#include "startup/ink_effects.h"

#include "core/application_record.h"
#include "core/byte_reader.h"
#include "core/runtime_services.h"
#include "startup/effect_bank.h"
#include "startup/object_infos.h"

#include "vtrs2/effect.h"
#include "win32/kernel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <string_view>
#include <utility>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// One fixed ink: the name matched without regard to case, and the code ParseInkEffect reports for
// it.
struct InkName {
    std::u16string_view name;
    std::uint32_t code;
};

// These are checked before the effect bank, so a bank effect that shares one of these names is
// never reached by name.
constexpr std::array<InkName, 8> InkNames{{{u"Blend", 1},
                                           {u"Invert", 2},
                                           {u"XOR", 3},
                                           {u"AND", 4},
                                           {u"OR", 5},
                                           {u"Add", 9},
                                           {u"Mono", 10},
                                           {u"Sub", 11}}};

// The options go to the effect only when one of the low four bits of a bank entry's options is
// set; the whole value is passed then.
constexpr std::uint32_t OptionsMask = 0x0F;

// A null application gives an empty bank span, so the lookups below need no null check of their
// own.
std::span<const std::uint8_t> BankOf(const ApplicationRecord* app) {
    return app ? std::span<const std::uint8_t>(app->effectBank.data, app->effectBank.size)
               : std::span<const std::uint8_t>{};
}

// The bank's effect whose name is the given one without regard to case, or -1.
std::int32_t FindEffectByName(std::span<const std::uint8_t> bank, std::u16string_view name) {
    const std::uint32_t count = EffectBankCount(bank);
    for (std::uint32_t i = 0; i < count; ++i) {
        EffectBankEntry entry;
        // An entry that cannot be read is passed over rather than ending the search, so later
        // entries can still match.
        if (!ReadEffectBankEntry(bank, i, entry)) continue;
        // Stored names are UTF-8 bytes and are widened before the comparison.
        const std::string_view stored(reinterpret_cast<const char*>(entry.name.data()), entry.name.size());
        // The first match wins, so when names are duplicated only the lowest index is found.
        if (EqualsIgnoringCase(FromUtf8(stored), name)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

} // namespace

// Returns 1 when the name is understood, and 0 when it names nothing known or its effect cannot be
// made. code and effect are cleared first, so a failure leaves neither set. Example: "xor" matches
// "XOR" and gives code 3 with no effect.
int ParseInkEffect(ApplicationRecord* app, const WCHAR* name, std::uint32_t& code, CEffectEx*& effect) {
    code = 0;
    effect = nullptr;
    // A null or empty name is accepted with code 0 and no effect.
    if (!name || !*name) return 1;
    const std::u16string_view text(name);
    for (const InkName& ink : InkNames)
        if (EqualsIgnoringCase(text, ink.name)) {
            code = ink.code;
            return 1;
        }
    const std::int32_t index = FindEffectByName(BankOf(app), text);
    if (index < 0) return 0;
    effect = CreateEffectFromBank(app, index);
    if (!effect) return 0;
    code = InkEffectObject;
    return 1;
}

// Builds a fresh effect from the source, parameter names and kinds of bank entry `index`. Gives
// null for a negative index, for an entry that cannot be read, or when no new effect can be had.
CEffectEx* CreateEffectFromBank(ApplicationRecord* app, std::int32_t index) {
    EffectBankEntry entry;
    if (index < 0 || !ReadEffectBankEntry(BankOf(app), static_cast<std::uint32_t>(index), entry))
        return nullptr;
    CEffectEx* effect = NewEffect();
    if (!effect) return nullptr;
    // The bank index is kept on the effect; CloneEffect passes -1 in its place.
    effect->SetParameters(entry.source, index, 0, static_cast<int>(entry.count), entry.names, entry.kinds);
    if (entry.options & OptionsMask) effect->SetOptions(static_cast<std::int16_t>(entry.options));
    return effect;
}

// values holds an i32 bank index, an i32 count, then one u32 per parameter. Example: a count of 5
// on an effect with 3 parameters sets only 3, and a negative count sets none. If the values run
// out early, the loop stops and leaves the remaining parameters unset by this call.
CEffectEx* CreateEffectWithParameters(std::span<const std::uint8_t> values, DWORD rgba) {
    ByteReader r(values);
    std::int32_t index = 0, count = 0;
    if (!r.I32(index) || !r.I32(count)) return nullptr;
    CEffectEx* effect = CreateEffectFromBank(CurrentApplication(), index);
    if (!effect) return nullptr;
    effect->SetRgbaCoefficient(rgba);
    const int usable = std::min(std::max(count, 0), effect->GetParamCount());
    for (int i = 0; i < usable; ++i) {
        std::uint32_t value = 0;
        if (!r.U32(value)) break;
        switch (effect->GetParamType(i)) {
        case EffectParamFloat:
            // The 32 bits are the float's own bit pattern, reinterpreted rather than converted.
            effect->SetParamFloat(i, std::bit_cast<float>(value));
            break;
        case EffectParamTexture:
            // The image is looked up in the banks of the library context in use.
            effect->SetExtraValue(reinterpret_cast<std::intptr_t>(Services().libraryContext));
            // Only the low 16 bits of the value name the image.
            effect->SetParamTexture(i, value & 0xFFFF);
            break;
        default:
            effect->SetParamInt(i, static_cast<int>(value));
            break;
        }
    }
    return effect;
}

// Builds a new effect with the source's code, names, parameter types, coefficient, options and
// values. It carries no bank index (-1).
CEffectEx* CloneEffect(CEffectEx* source) {
    if (!source) return nullptr;
    CEffectEx* effect = NewEffect();
    if (!effect) return nullptr;
    const int count = source->GetParamCount();
    // One byte per parameter type; when there are no parameters, null goes to SetParameters.
    std::basic_string<BYTE> types(static_cast<std::size_t>(std::max(count, 0)), BYTE{0});
    for (int i = 0; i < count; ++i)
        types[static_cast<std::size_t>(i)] = static_cast<BYTE>(source->GetParamType(i));
    effect->SetParameters(source->source, -1, 0, count, source->names, count > 0 ? types.data() : nullptr);
    effect->SetRgbaCoefficient(source->GetRgbaCoefficient());
    // Options are copied here whatever their bits, unlike CreateEffectFromBank, which passes them
    // only when a low bit is set.
    effect->SetOptions(static_cast<std::int16_t>(source->GetOptions()));
    for (int i = 0; i < count; ++i) {
        switch (source->GetParamType(i)) {
        case EffectParamFloat:
            effect->SetParamFloat(i, source->GetParamFloat(i));
            break;
        case EffectParamTexture:
            effect->SetExtraValue(source->GetExtraValue());
            effect->SetParamTexture(i, source->GetParamTexture(i));
            break;
        default:
            effect->SetParamInt(i, source->GetParamInt(i));
            break;
        }
    }
    return effect;
}

// Returns a copy of the object's stored effect parameters in which each image parameter's first
// two bytes take its working value and the next two are zeroed. Gives an empty result when the
// parameters are too short to hold the header. Parameter i sits at EffectParamsValuesAt + i *
// EffectParamValueBytes, and each whole slot present is examined.
std::vector<std::uint8_t> ObjectEffectValues(const ObjectInfo& info, std::span<const std::uint8_t> bank) {
    std::vector<std::uint8_t> values = info.effectParameters;
    if (values.size() < EffectParamsValuesAt) return {};
    const std::uint32_t effect = DefU32(values, EffectParamsEffectAt);
    for (std::size_t at = EffectParamsValuesAt, i = 0; at + EffectParamValueBytes <= values.size();
         at += EffectParamValueBytes, ++i)
        if (EffectParameterKind(bank, effect, static_cast<std::uint32_t>(i)) == EffectParameterImage) {
            // Example: working bytes 07 00 give a slot that starts 07 00 00 00, the u32 that
            // CreateEffectWithParameters reads and whose low 16 bits name the image.
            values[at] = values[at + EffectParamWorkingAt];
            values[at + 1] = values[at + EffectParamWorkingAt + 1];
            values[at + 2] = values[at + 3] = 0;
        }
    return values;
}

// Returns the effect of an object whose ink code is InkEffectObject, made once from its stored
// parameters and the current application's bank, then cached in info.effect. Gives null for any
// other ink. It also gives null when the effect cannot be made, and in that case the next call
// tries again.
CEffectEx* ObjectInfoEffect(ObjectInfo& info) {
    if ((info.inkEffect & InkCodeMask) != InkEffectObject) return nullptr;
    if (!info.effect)
        info.effect = CreateEffectWithParameters(ObjectEffectValues(info, BankOf(CurrentApplication())),
                                                 info.inkParameter);
    return info.effect;
}

// Deletes and clears the cached effect of every object info of type 0 or 1 and keeps the infos
// themselves; a later ObjectInfoEffect makes each effect again.
void DeleteBackdropEffects(ApplicationRecord* app) {
    if (ObjectInfoTable* table = app ? app->objectInfos : nullptr)
        for (ObjectInfo& info : table->infos)
            if (info.objectType == 0 || info.objectType == 1)
                DeleteEffect(std::exchange(info.effect, nullptr));
}

} // namespace vtrrt
