/*
 * Serialises object definitions, per-object chunk streams, and the image, font and sound banks.
 * WriteObjectDefinition hands types 0 and 1 to the backdrop layout. Every other type gets a fixed
 * common block, followed by optional sections appended in a set order; each section's start offset
 * goes into a field of that block, and the final length goes into DefSize. WriteObjectInfos wraps
 * each object's header, name, definition and effect in chunks through WriteChunk with the given
 * key, closing each object with an end chunk. Bank items are concatenated with an offset list;
 * CompressBank re-encodes each item as two sizes followed by zlib data.
 */
#include "appwriter/object_writer.h"

#include "appwriter/byte_writer.h"

#include "vtrformat/codes.h"
#include "vtrformat/object_definitions.h"

#include <algorithm>

#include <zlib.h>

using namespace vtrformat;

namespace appwriter {

namespace {

// Type 0 is treated as a shape and type 1 stores an image. The size depends on the case: gradient
// shapes start at GradientBackdropBytes, solid shapes are resized to SolidBackdropBytes, and all
// others use BackdropBytes.
Bytes Backdrop(const ObjectDefinitionDesc& d) {
    const bool shape = d.type == 0;
    Bytes b(shape && d.fillType == FillGradient ? GradientBackdropBytes : BackdropBytes, 0);
    PutAt(b, BackdropObstacle, d.obstacle);
    PutAt(b, BackdropBoxOnly, d.boxOnly);
    PutAt(b, BackdropWidth, d.width);
    PutAt(b, BackdropHeight, d.height);
    if (d.type == 1) PutAt(b, BackdropImage, d.image);
    if (shape) {
        PutAt(b, ShapeBorderWidthAt, d.borderWidth);
        PutAt(b, ShapeBorderColourAt, d.borderColour);
        PutAt(b, ShapeKindAt, d.shape);
        // Line shapes store only their line flags, with no colours, whatever fillType says.
        if (d.shape == ShapeLine) {
            PutAt(b, ShapeLineFlagsAt, d.lineFlags);
        } else if (d.fillType == FillSolid) {
            b.resize(SolidBackdropBytes, 0);
            PutAt(b, ShapeColour1At, d.colour1);
        } else if (d.fillType == FillGradient) {
            PutAt(b, ShapeColour1At, d.colour1);
            PutAt(b, ShapeColour2At, d.colour2);
            PutAt(b, ShapeVerticalAt, d.vertical);
        }
    }
    PutAt(b, BackdropFillType, d.fillType);
    if (shape && d.fillType == FillMotif) PutAt(b, BackdropFillImage, d.image);
    // Written last, after any resize, so that it equals the returned length.
    PutAt(b, DefSize, static_cast<std::uint32_t>(b.size()));
    return b;
}

// The animation list, its animations' direction words, then each direction's record.
Bytes AnimationList(const std::vector<AnimationDesc>& animations) {
    std::uint16_t count = 0;
    for (const auto& a : animations)
        count = std::max<std::uint16_t>(count, static_cast<std::uint16_t>(a.number + 1));
    Bytes b(AnimationListOffsets + sizeof(std::uint16_t) * count, 0);
    PutAt(b, AnimationListCount, count);
    for (const auto& a : animations) {
        const std::size_t animation = b.size();
        PutAt(b, AnimationListOffsets + sizeof(std::uint16_t) * a.number,
              static_cast<std::uint16_t>(animation));
        b.resize(animation + AnimationDirectionWords, 0);
        for (const auto& d : a.directions) {
            const std::size_t record = b.size();
            const std::size_t word = sizeof(std::uint16_t) * (d.direction % DirectionCount);
            PutAt(b, animation + word, static_cast<std::uint16_t>(record - animation));
            PutAt(b, record + DirectionMinSpeed, d.minSpeed);
            PutAt(b, record + DirectionMaxSpeed, d.maxSpeed);
            PutAt(b, record + DirectionLoops, d.loops);
            PutAt(b, record + DirectionLoopBack, d.loopBack);
            PutAt(b, record + DirectionFrameCount, static_cast<std::uint16_t>(d.images.size()));
            for (std::size_t i = 0; i < d.images.size(); ++i)
                PutAt(b, record + DirectionImages + sizeof(std::uint16_t) * i, d.images[i]);
        }
    }
    return b;
}

// The movement list's entries, then each movement's data and its module's name.
Bytes MovementList(const std::vector<MovementDesc>& movements) {
    Bytes b(MovementListEntries + MovementEntryBytes * movements.size(), 0);
    PutAt(b, MovementListCount, static_cast<std::uint32_t>(movements.size()));
    for (std::size_t i = 0; i < movements.size(); ++i) {
        const MovementDesc& m = movements[i];
        const std::size_t entry = MovementListEntries + MovementEntryBytes * i;
        const std::size_t data = b.size();
        b.resize(data + MovementCommonBytes, 0);
        PutAt(b, data + MovementDataPlayer, m.player);
        PutAt(b, data + MovementDataType, m.type);
        PutAt(b, data + MovementDataMovingAtStart, m.movingAtStart);
        PutAt(b, data + MovementDataOptions, m.options);
        PutAt(b, data + MovementDataDirectionMask, m.directionMask);
        b.insert(b.end(), m.data.begin(), m.data.end());
        PutAt(b, entry + MovementEntryIdentifier, m.identifier);
        PutAt(b, entry + MovementEntryData, static_cast<std::uint32_t>(data));
        PutAt(b, entry + MovementEntrySize, static_cast<std::uint32_t>(b.size() - data));
        if (!m.module.empty()) {
            PutAt(b, entry + MovementEntryName, static_cast<std::uint32_t>(b.size()));
            ByteWriter name;
            name.Units(m.module);
            name.U16(0);
            b.insert(b.end(), name.Data().begin(), name.Data().end());
        }
    }
    return b;
}

// Appends a list at an even offset and stores that offset in the word at `field`.
void AppendList(Bytes& b, std::size_t field, const Bytes& list) {
    if (b.size() & 1) b.push_back(0);
    PutAt(b, field, static_cast<std::uint16_t>(b.size()));
    b.insert(b.end(), list.begin(), list.end());
}

} // namespace

Bytes WriteObjectDefinition(const ObjectDefinitionDesc& d) {
    // Types 0 and 1 skip the common block entirely.
    if (d.type < 2) return Backdrop(d);
    Bytes b(DefCommonBytes, 0);
    PutAt(b, StoredDefWord14, d.word14);
    PutAt(b, DefObjectFlags, d.objectFlags);
    // Slots past the supplied qualifiers are filled with -1; two qualifiers fill slots 0 and 1 and
    // leave the rest at -1.
    for (std::size_t i = 0; i < DefQualifierCount; ++i)
        PutAt(b, DefQualifiers + sizeof(std::int16_t) * i,
              static_cast<std::int16_t>(i < d.qualifiers.size() ? d.qualifiers[i] : -1));
    PutAt(b, DefObstacle, d.collisionWord);
    PutAt(b, DefOptions, d.options);
    PutAt(b, DefIdentifier, d.identifier);
    PutAt(b, DefAppearing, d.appearing);
    PutAt(b, DefDisappearing, d.disappearing);
    // Sections are appended in this fixed order and each stores its offset at the moment it is
    // appended, so reordering them changes every later offset.
    if (!d.values.empty()) {
        PutAt(b, DefValues, static_cast<std::uint16_t>(b.size()));
        ByteWriter w;
        w.U16(static_cast<std::uint16_t>(d.values.size()));
        for (std::int32_t v : d.values)
            w.I32(v);
        b.insert(b.end(), w.Data().begin(), w.Data().end());
    }
    if (!d.strings.empty()) {
        PutAt(b, DefStrings, static_cast<std::uint16_t>(b.size()));
        ByteWriter w;
        w.U16(static_cast<std::uint16_t>(d.strings.size()));
        for (const auto& s : d.strings) {
            w.Units(s);
            w.U16(0);
        }
        b.insert(b.end(), w.Data().begin(), w.Data().end());
    }
    if (!d.typeData.empty()) {
        // Type data starts at an even offset. Extension types also record the same offset in the
        // extension field.
        if (b.size() & 1) b.push_back(0);
        const auto at = static_cast<std::uint16_t>(b.size());
        PutAt(b, StoredDefTypeData, at);
        if (d.type >= FirstExtensionType) PutAt(b, StoredDefExtensionData, at);
        b.insert(b.end(), d.typeData.begin(), d.typeData.end());
    }
    if (d.counterValues) {
        if (b.size() & 1) b.push_back(0);
        const std::size_t at = b.size();
        // This overwrites the word14 value written earlier with the counter block's offset.
        PutAt(b, StoredDefWord14, static_cast<std::uint16_t>(at));
        PutAt(b, at + CounterInitialAt, (*d.counterValues)[0]);
        PutAt(b, at + CounterMinimumAt, (*d.counterValues)[1]);
        PutAt(b, at + CounterMaximumAt, (*d.counterValues)[2]);
    }
    // A list is still written for no animations when emptyAnimationList is set; it then holds a
    // zero count and no entries.
    if (!d.animations.empty() || d.emptyAnimationList)
        AppendList(b, StoredDefAnimations, AnimationList(d.animations));
    if (!d.movements.empty()) AppendList(b, StoredDefMovements, MovementList(d.movements));
    // Transitions are aligned to four bytes and get 32-bit offsets, unlike the 16-bit offsets of
    // the lists above.
    for (auto [field, descriptor] : {std::pair{DefAppearing, &d.appearingTransition},
                                     std::pair{DefDisappearing, &d.disappearingTransition}}) {
        if (descriptor->empty()) continue;
        while (b.size() % 4)
            b.push_back(0);
        PutAt(b, field, static_cast<std::uint32_t>(b.size()));
        b.insert(b.end(), descriptor->begin(), descriptor->end());
    }
    PutAt(b, DefSize, static_cast<std::uint32_t>(b.size()));
    return b;
}

// The display type selects the layout. The field at CounterImageCountAt holds the image count for
// digits or animation, the font for text, and the fill kind otherwise.
Bytes CounterData(const CounterDesc& c) {
    Bytes b;
    PutAt(b, CounterWidthAt, c.width);
    PutAt(b, CounterHeightAt, c.height);
    PutAt(b, CounterDisplayAt, c.displayType);
    PutAt(b, CounterFormatAt, c.format);
    PutAt(b, CounterPlayerAt, c.player);
    if (c.displayType == CounterDigits || c.displayType == CounterAnimation) {
        PutAt(b, CounterImageCountAt, static_cast<std::uint16_t>(c.images.size()));
        for (std::size_t i = 0; i < c.images.size(); ++i)
            PutAt(b, CounterImagesAt + sizeof(std::uint16_t) * i, c.images[i]);
    } else if (c.displayType == CounterText) {
        PutAt(b, CounterImageCountAt, c.font);
        PutAt(b, CounterColour1At, c.colour1);
    } else {
        PutAt(b, CounterImageCountAt, c.fillKind);
        PutAt(b, CounterColour1At, c.colour1);
        PutAt(b, CounterColour2At, c.colour2);
    }
    return b;
}

// A fixed header up to RichTextTextAt, then the text bytes, with the length field set to
// text.size().
Bytes RichTextData(const RichTextDesc& r) {
    Bytes b(RichTextTextAt, 0);
    PutAt(b, RichTextOptionsAt, r.options);
    PutAt(b, RichTextBackgroundAt, r.background);
    PutAt(b, RichTextWidthAt, r.width);
    PutAt(b, RichTextHeightAt, r.height);
    PutAt(b, RichTextLengthAt, static_cast<std::uint32_t>(r.text.size()));
    b.insert(b.end(), r.text.begin(), r.text.end());
    return b;
}

ObjectDefinitionDesc RichTextDefinition(const RichTextDesc& richText) {
    ObjectDefinitionDesc d;
    d.type = TypeRichText;
    d.identifier = RichTextIdentifier;
    d.typeData = RichTextData(richText);
    return d;
}

// A header and a table of U32 paragraph offsets come first. Each paragraph then adds font, flags
// and colour, followed by its zero-terminated UTF-16 text, and its offset is its start position.
Bytes TextData(std::int32_t width, std::int32_t height, const std::vector<ParagraphDesc>& paragraphs) {
    Bytes b(TextParagraphOffsetsAt + sizeof(std::uint32_t) * paragraphs.size(), 0);
    PutAt(b, TextDataWidthAt, width);
    PutAt(b, TextDataHeightAt, height);
    PutAt(b, TextParagraphCountAt, static_cast<std::uint32_t>(paragraphs.size()));
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const ParagraphDesc& p = paragraphs[i];
        const std::size_t at = b.size();
        PutAt(b, TextParagraphOffsetsAt + sizeof(std::uint32_t) * i, static_cast<std::uint32_t>(at));
        PutAt(b, at + ParagraphFontAt, p.font);
        PutAt(b, at + ParagraphFlagsAt, p.flags);
        PutAt(b, at + ParagraphColourAt, p.colour);
        ByteWriter text;
        text.Units(p.text);
        text.U16(0);
        b.insert(b.end(), text.Data().begin(), text.Data().end());
    }
    return b;
}

// The question becomes paragraph 0 and the answers follow in order; width and height are stored as
// 0.
Bytes QuestionData(const ParagraphDesc& question, const std::vector<ParagraphDesc>& answers) {
    std::vector<ParagraphDesc> paragraphs{question};
    paragraphs.insert(paragraphs.end(), answers.begin(), answers.end());
    return TextData(0, 0, paragraphs);
}

// The size field counts the fixed part plus the icon. The icon offset is set only when an icon
// exists, and then equals the fixed size. The file name is truncated to SubApplicationNameUnits
// units, and unused units stay zero.
Bytes SubApplicationData(const SubApplicationDesc& sub) {
    constexpr std::size_t NameBytes = sizeof(char16_t) * SubApplicationNameUnits;
    Bytes b(SubAppFileNameAt + NameBytes, 0);
    PutAt(b, SubAppSizeAt, static_cast<std::uint32_t>(b.size() + sub.icon.size()));
    PutAt(b, SubAppWidthAt, sub.width);
    PutAt(b, SubAppHeightAt, sub.height);
    PutAt(b, SubAppStartFrameAt, sub.startFrame);
    PutAt(b, SubAppOptionsAt, sub.options);
    if (!sub.icon.empty()) PutAt(b, SubAppIconAt, static_cast<std::uint32_t>(b.size()));
    const std::u16string name = sub.fileName.substr(0, SubApplicationNameUnits);
    for (std::size_t i = 0; i < name.size(); ++i)
        PutAt(b, SubAppFileNameAt + sizeof(char16_t) * i, static_cast<std::uint16_t>(name[i]));
    b.insert(b.end(), sub.icon.begin(), sub.icon.end());
    return b;
}

// The stream starts with a U32 object count. Each object then gets a header chunk, an optional
// name chunk, a definition chunk, an optional effect chunk and an end chunk. The definition is
// copied so that its type can be forced to the object's type.
Bytes WriteObjectInfos(const std::vector<ObjectInfoDesc>& objects, StringForm form,
                       const ApplicationKey& key) {
    Bytes out;
    ByteWriter count;
    count.U32(static_cast<std::uint32_t>(objects.size()));
    out = count.Take();
    for (const auto& o : objects) {
        Bytes h(InfoHeaderBytes, 0);
        PutAt(h, InfoHandleAt, o.handle);
        PutAt(h, InfoTypeAt, o.type);
        PutAt(h, InfoFlagsAt, o.headerFlags);
        PutAt(h, InfoInkAt, o.inkEffect);
        PutAt(h, InfoInkParameterAt, o.inkParameter);
        WriteChunk(out, ChunkObjectHeader, 0, h, key);
        if (!o.name.empty()) WriteChunk(out, ChunkObjectName, 0, EncodeString(o.name, form), key);
        ObjectDefinitionDesc def = o.definition;
        def.type = o.type;
        WriteChunk(out, ChunkObjectDefinition, 0, WriteObjectDefinition(def), key);
        if (o.effectIndex) {
            Bytes e(EffectParamsValuesAt, 0);
            PutAt(e, EffectParamsEffectAt, *o.effectIndex);
            PutAt(e, EffectParamsCountAt, static_cast<std::uint32_t>(o.effectValues.size()));
            for (std::size_t i = 0; i < o.effectValues.size(); ++i)
                PutAt(e, EffectParamsValuesAt + EffectParamValueBytes * i, o.effectValues[i]);
            WriteChunk(out, ChunkObjectEffect, 0, e, key);
        }
        WriteChunk(out, ChunkEnd, 0, {}, key);
    }
    return out;
}

// With no pixels supplied, a placeholder of 0x40 bytes is built at 3 bytes per pixel, with rows
// rounded up to an even pixel count and negative sizes clamped to 0. Example: 5×2 gives rows of 6
// pixels and 6·3·2 = 36 bytes.
Bytes ImageItemBytes(const ImageItemDesc& image) {
    Bytes pixels = image.pixels;
    if (pixels.empty()) {
        const std::size_t rowPixels =
            (static_cast<std::size_t>(std::max<int>(image.width, 0)) + 1) & ~std::size_t{1};
        pixels.assign(rowPixels * 3 * static_cast<std::size_t>(std::max<int>(image.height, 0)), 0x40);
    }
    ByteWriter w;
    w.U32(0);
    w.U32(0);
    w.U32(static_cast<std::uint32_t>(pixels.size()));
    w.U16(static_cast<std::uint16_t>(image.width));
    w.U16(static_cast<std::uint16_t>(image.height));
    w.U8(image.graphicMode);
    w.U8(image.flags);
    w.U16(0);
    w.U16(static_cast<std::uint16_t>(image.hotX));
    w.U16(static_cast<std::uint16_t>(image.hotY));
    w.U16(static_cast<std::uint16_t>(image.actionX));
    w.U16(static_cast<std::uint16_t>(image.actionY));
    w.U32(image.transparent);
    w.Bytes(pixels);
    return w.Take();
}

namespace {

// Items start after a leading word so that no stored offset is 0 (0 means no item).
BankPayload Bank(const std::vector<Bytes>& items) {
    BankPayload bank;
    // The first item therefore sits at offset 4, and each offset is the item's start within items.
    bank.items.assign(4, 0);
    for (const auto& item : items) {
        bank.offsets.push_back(static_cast<std::uint32_t>(bank.items.size()));
        bank.items.insert(bank.items.end(), item.begin(), item.end());
    }
    return bank;
}

} // namespace

BankPayload WriteImageBank(const std::vector<ImageItemDesc>& images) {
    std::vector<Bytes> items;
    for (const auto& i : images)
        items.push_back(ImageItemBytes(i));
    return Bank(items);
}

// Each font item has a fixed header with height and weight, then the face name padded with zeros
// or truncated to 64 bytes for wide strings or 32 for narrow ones.
BankPayload WriteFontBank(const std::vector<FontItemDesc>& fonts, StringForm form) {
    std::vector<Bytes> items;
    for (const auto& f : fonts) {
        ByteWriter w;
        w.U32(0);
        w.U32(0);
        w.U32(0);
        w.I32(f.height);
        w.I32(0);
        w.I32(0);
        w.I32(0);
        w.I32(f.weight);
        for (int i = 0; i < 8; ++i)
            w.U8(0);
        Bytes face = EncodeString(f.face, form);
        const std::size_t faceBytes = form == StringForm::Wide ? 64 : 32;
        face.resize(faceBytes, 0);
        w.Bytes(face);
        items.push_back(w.Take());
    }
    return Bank(items);
}

BankPayload WriteSoundBank(const std::vector<SoundItemDesc>& sounds, StringForm form) {
    std::vector<Bytes> items;
    for (const auto& s : sounds) {
        Bytes name = EncodeString(s.name, form);
        // Removes the encoded string's last unit, two bytes for wide and one for narrow, before
        // storing the name.
        name.resize(name.size() - (form == StringForm::Wide ? 2 : 1));
        ByteWriter w;
        w.U32(0);
        w.U32(0);
        // This field counts bytes of name plus data, while the next-but-one stores the name's
        // length in characters.
        w.U32(static_cast<std::uint32_t>(name.size() + s.data.size()));
        w.U32(s.flags);
        w.U32(0);
        w.U32(static_cast<std::uint32_t>(s.name.size()));
        w.Bytes(name);
        w.Bytes(s.data);
        items.push_back(w.Take());
    }
    return Bank(items);
}

// Compresses at the best level and prefixes the result with the original size and then the
// compressed size.
Bytes CompressItem(const Bytes& item) {
    uLongf size = compressBound(static_cast<uLong>(item.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, item.data(), static_cast<uLong>(item.size()), Z_BEST_COMPRESSION);
    packed.resize(size);
    ByteWriter w;
    w.U32(static_cast<std::uint32_t>(item.size()));
    w.U32(static_cast<std::uint32_t>(packed.size()));
    w.Bytes(packed);
    return w.Take();
}

BankPayload CompressBank(const BankPayload& plain) {
    BankPayload out;
    for (std::size_t i = 0; i < plain.offsets.size(); ++i) {
        // Each item runs to the next offset, and the last runs to the end. The leading 4-byte word
        // is not copied, so the first compressed item starts at offset 0.
        const std::size_t end = i + 1 < plain.offsets.size() ? plain.offsets[i + 1] : plain.items.size();
        const Bytes item(plain.items.begin() + plain.offsets[i],
                         plain.items.begin() + static_cast<std::ptrdiff_t>(end));
        out.offsets.push_back(static_cast<std::uint32_t>(out.items.size()));
        const Bytes packed = CompressItem(item);
        out.items.insert(out.items.end(), packed.begin(), packed.end());
    }
    return out;
}

// Serialises the offsets as consecutive U32 words in their given order.
Bytes WriteBankOffsets(const std::vector<std::uint32_t>& offsets) {
    ByteWriter w;
    for (std::uint32_t o : offsets)
        w.U32(o);
    return w.Take();
}

} // namespace appwriter
