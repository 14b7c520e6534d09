/*
 * Finds every bank reference inside an object's definition and effect parameters, then either
 * gathers those indexes or rewrites them as bank handles. EnumObjectInfoHandles picks, by object
 * type, the 16-bit fields that hold image or font indexes and passes them through
 * DefinitionFields, so each field lies inside the definition and is visited once. It then visits
 * the working values of the image parameters of a shader effect. CountObjectInfoUses collects the
 * indexes, LoadObjectInfoBankItems loads each one, and TranslateObjectInfo overwrites the same
 * fields with handles. The InfoTranslated flag keeps that rewrite to one pass per loaded
 * definition.
 */
#include "startup/object_references.h"
#include "core/hosts.h"

#include "startup/counter_definition.h"
#include "startup/effect_bank.h"
#include "startup/event_program.h"
#include "startup/object_infos.h"

#include <new>
#include <vector>

namespace vtrrt {

using namespace vtrformat;

namespace {

// Bit 15 of a direction word marks a substitute, which holds no record offset.
constexpr std::uint16_t SubstituteDirection = 0x8000;

using Visit = void (*)(int kind, std::uint8_t* field, void* user);

// Reads the field as a little-endian u16 through a raw pointer.
std::uint16_t FieldValue(const std::uint8_t* field) {
    return static_cast<std::uint16_t>(field[0] | (field[1] << 8));
}

// Writes the low 16 bits little-endian; any higher bits of value are dropped.
void SetField(std::uint8_t* field, std::uint32_t value) {
    field[0] = static_cast<std::uint8_t>(value);
    field[1] = static_cast<std::uint8_t>(value >> 8);
}

// Visits 16-bit fields of a definition, each at most once, and only those that lie inside it.
class DefinitionFields {
public:
    // seen_ holds one flag per byte offset, so a field reached by two paths is visited only once,
    // and a translation is never applied to it twice.
    DefinitionFields(std::vector<std::uint8_t>& def, Visit visit, void* user)
        : def_(def), seen_(def.size()), visit_(visit), user_(user) {}
    void Field(int kind, std::size_t at) {
        // Example: in a 10-byte definition, a field at offset 8 is visited, while one at 9 or 10
        // is not.
        if (at >= def_.size() || def_.size() - at < 2 || seen_[at]) return;
        seen_[at] = true;
        visit_(kind, def_.data() + at, user_);
    }

private:
    std::vector<std::uint8_t>& def_;
    std::vector<bool> seen_;
    Visit visit_;
    void* user_;
};

// Animation list: u16, u16 count, one i16 offset per animation from the list (negative: a substitute).
// Animation: 32 direction words (bit 15: a substitute; else the offset of the direction's record). Direction
// record: two speeds, loop count, loop-back frame, frame count, then one image per frame.
void AnimationImages(std::span<const std::uint8_t> def, DefinitionFields& fields) {
    // A list offset of 0 means the object has no animations.
    const std::size_t list = DefU16(def, DefAnimations);
    if (list == 0) return;
    const std::uint16_t count = DefU16(def, list + AnimationListCount);
    for (std::uint16_t k = 0; k < count; ++k) {
        const auto offset = static_cast<std::int16_t>(DefU16(def, list + AnimationListOffsets + 2u * k));
        // Zero and negative offsets point to no data of their own to walk.
        if (offset <= 0) continue;
        const std::size_t animation = list + static_cast<std::size_t>(offset);
        for (std::size_t d = 0; d < DirectionCount; ++d) {
            const std::uint16_t word = DefU16(def, animation + 2 * d);
            if (word == 0 || (word & SubstituteDirection)) continue;
            // Record offsets are counted from the animation, not from the list.
            const std::size_t record = animation + word;
            const std::uint16_t frames = DefU16(def, record + DirectionFrameCount);
            // Frames are walked only while their image field starts inside the definition; Field
            // rejects one that runs past the end.
            for (std::uint16_t f = 0; f < frames && record + DirectionImages + 2u * f < def.size(); ++f)
                fields.Field(AppBankImages, record + DirectionImages + 2u * f);
        }
    }
}

// Text block at the type data: paragraph count at 12, their offsets from the block at 16; a paragraph
// starts with its font.
void ParagraphFonts(std::span<const std::uint8_t> def, std::uint32_t paragraphs, DefinitionFields& fields) {
    const std::size_t block = DefU16(def, DefTypeData);
    if (block == 0) return;
    const std::uint32_t count = DefU32(def, block + TextParagraphCountAt);
    // At most `paragraphs` entries are taken, whatever count the block gives: 1 for type 3 and 2
    // for type 4.
    for (std::uint32_t i = 0; i < count && i < paragraphs; ++i) {
        const std::uint32_t offset = DefU32(def, block + TextParagraphOffsetsAt + 4u * i);
        // Paragraph offsets are counted from the block, and an offset of zero means there is no
        // paragraph.
        if (offset != 0) fields.Field(AppBankFonts, block + offset);
    }
}

// Score, lives and counter data: the images of digits and animations, the font of text.
void CounterReferences(std::span<const std::uint8_t> def, DefinitionFields& fields) {
    const CounterDefinition c = ReadCounterDefinition(def);
    if (!c.present) return;
    if (c.displayType == CounterText) {
        // A text counter has a single font, stored right after the fixed counter data.
        fields.Field(AppBankFonts, DefU16(def, DefTypeData) + CounterDataFixedBytes);
        return;
    }
    if (c.images.empty()) return;
    // c.images points into def, so the pointer difference is the images' offset; each 2-byte entry
    // is one image field.
    const auto first = static_cast<std::size_t>(c.images.data() - def.data());
    for (std::size_t at = 0; at + 2 <= c.images.size(); at += 2)
        fields.Field(AppBankImages, first + at);
}

// Effect parameters: u32 effect, u32 count, then {u16 stored, u16 working} per parameter.
template <typename F>
void ForEachEffectImage(ObjectInfo& info, std::span<const std::uint8_t> effects, F&& f) {
    // Only the low 16 bits of the ink are compared.
    if ((info.inkEffect & 0xFFFF) != InkShaderEffect) return;
    const std::span<const std::uint8_t> p(info.effectParameters);
    const std::uint32_t effect = DefU32(p, EffectParamsEffectAt), count = DefU32(p, EffectParamsCountAt);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = EffectParamsValuesAt + EffectParamValueBytes * i;
        // Stops at the first parameter that does not fit, even when count claims more.
        if (at + EffectParamValueBytes > p.size()) break;
        if (EffectParameterKind(effects, effect, i) == EffectParameterImage)
            f(info.effectParameters.data() + at);
    }
}

} // namespace

// Visits fields by object type: 0 and 1 give a backdrop image; 3 and 4 give paragraph fonts; 5 to
// 7 give counter images or a font; 2, 8 and 9 give animation images; types from FirstExtensionType
// are left to the extension. The working values of effect image parameters are visited after that.
void EnumObjectInfoHandles(ObjectInfo& info, std::span<const std::uint8_t> effects, Visit visit, void* user) {
    std::vector<std::uint8_t>& d = info.definition;
    DefinitionFields fields(d, visit, user);
    switch (info.objectType) {
    case 0:
        if (DefU16(d, BackdropFillType) == BackdropFillImageType)
            fields.Field(AppBankImages, BackdropFillImage);
        break;
    case 1:
        fields.Field(AppBankImages, BackdropImage);
        break;
    case 3:
        ParagraphFonts(d, 1, fields);
        break;
    case 4:
        ParagraphFonts(d, 2, fields);
        break;
    case 5:
    case 6:
    case 7:
        CounterReferences(d, fields);
        break;
    default:
        if (info.objectType >= 2 && info.objectType <= 9) AnimationImages(d, fields);
        if (info.objectType >= FirstExtensionType) up::EnumExtensionReferences(info, visit, user);
        break;
    }
    // Effect fields go straight to visit, outside DefinitionFields and its once-only check;
    // ForEachEffectImage keeps them within the parameters.
    ForEachEffectImage(info, effects, [&](std::uint8_t* parameter) {
        visit(AppBankImages, parameter + EffectParamWorkingAt, user);
    });
}

void CountObjectInfoUses(const ApplicationBanks& banks, ObjectInfo& info, FrameBankUses& uses) {
    EnumObjectInfoHandles(
        info, banks.effects,
        [](int kind, std::uint8_t* field, void* user) {
            // Every visit appends, so duplicate indexes are kept.
            static_cast<FrameBankUses*>(user)->indexes[kind].push_back(FieldValue(field));
        },
        &uses);
}

void TranslateObjectInfo(ApplicationBanks& banks, ObjectInfo& info) {
    EnumObjectInfoHandles(
        info, banks.effects,
        [](int kind, std::uint8_t* field, void* user) {
            // Each stored index is replaced in place by its handle, so a second pass would read
            // handles as if they were indexes.
            SetField(field,
                     HandleOfStoredIndex(*static_cast<ApplicationBanks*>(user), kind, FieldValue(field)));
        },
        &banks);
    info.runFlags = (info.runFlags & ~InfoLoadsWithFrame) | InfoTranslated;
}

void LoadObjectInfoBankItems(ApplicationBanks& banks, ObjectInfo& info) {
    // Acts only on a loaded definition that has not been translated; in any other state the info
    // is left alone.
    if (!(info.runFlags & InfoDefinitionLoaded) || (info.runFlags & InfoTranslated)) return;
    FrameBankUses uses;
    try {
        CountObjectInfoUses(banks, info, uses);
    } catch (const std::bad_alloc&) {
        return; // the object is left untranslated and shows without its items
    }
    // All items are loaded before any field is rewritten, so each index has its bank item loaded
    // by the time translation looks up its handle.
    for (int k = 0; k < AppBankCount; ++k)
        for (std::uint16_t index : uses.indexes[k])
            LoadBankItem(banks, k, index);
    TranslateObjectInfo(banks, info);
}

void EnsureObjectInfoBankItems(ApplicationBanks& banks, ObjectInfo& info, std::uint32_t frameFlags) {
    if (info.runFlags & InfoTranslated) return;
    // Loads only when the frame or the object asks for items on demand; otherwise nothing is
    // loaded here.
    if ((frameFlags & FrameLoadsOnDemand) || (info.headerFlags & InfoHeaderOnDemand))
        LoadObjectInfoBankItems(banks, info);
}

void ResetEffectImageParameters(ObjectInfo& info, std::span<const std::uint8_t> effects) {
    ForEachEffectImage(info, effects, [](std::uint8_t* parameter) {
        // Copies the stored value over the working value; translation rewrites only the working
        // half.
        parameter[EffectParamWorkingAt] = parameter[0];
        parameter[EffectParamWorkingAt + 1] = parameter[1];
    });
}

} // namespace vtrrt
