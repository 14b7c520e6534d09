/*
 * Serializes an application description into its stored data file: a fixed head (magic, version,
 * reserved word, type word, build), then chunks, each framed as u16 id, u16 flags, u32 size and
 * payload, closed by an end chunk. WriteApplication computes the cipher key once through KeyOf and
 * passes it to every WriteChunk call. WriteChunk compresses with zlib, enciphers, or does both,
 * according to the chunk's flags. Text goes through EncodeString either as UTF-16 with a 16-bit
 * terminator or as code page 1252 bytes with an 8-bit terminator. KeyOf uses the same code-page
 * mapping, so the key matches the stored text. Each frame is a nested chunk list inside a frame
 * chunk, and that list ends with its own end chunk.
 */
#include "appwriter/application_writer.h"

#include "appwriter/byte_writer.h"

#include "vtrformat/application_records.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>

using namespace vtrformat;

namespace appwriter {

namespace {

// Code page 1252's characters 0x80-0x9F; the rest of the page is Latin-1.
constexpr std::array<char16_t, 32> Cp1252High{0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                              0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// ASCII and 0xA0-0xFF pass through unchanged. Any other unit is looked up in the table, and
// position i gives byte 0x80 + i. A unit that is not found, including any surrogate, becomes '?',
// so the narrow form loses it.
std::uint8_t ToCp1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
    for (std::size_t i = 0; i < Cp1252High.size(); ++i)
        if (Cp1252High[i] == c) return static_cast<std::uint8_t>(0x80 + i);
    return '?';
}

// Sizes the buffer with compressBound, which is the most zlib can emit for this input. It then
// shrinks the buffer to the length compress2 writes back through `size`.
Bytes Deflate(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

// Starts from a zeroed buffer of the fixed header size, so any field left unset stays 0. The first
// field records the header's own size.
Bytes HeaderPayload(const AppHeaderDesc& h, std::size_t frames) {
    Bytes b(AppHeaderSize, 0);
    PutAt(b, AppHeaderSizeAt, static_cast<std::uint32_t>(AppHeaderSize));
    PutAt(b, AppHeaderFlags1At, h.flags1);
    PutAt(b, AppHeaderFlags2At, h.flags2);
    PutAt(b, AppHeaderGraphicModeAt, h.graphicMode);
    PutAt(b, AppHeaderFlags3At, h.flags3);
    PutAt(b, AppHeaderWindowWidthAt, h.windowWidth);
    PutAt(b, AppHeaderWindowHeightAt, h.windowHeight);
    // Score and lives are stored with every bit flipped, so an initial value of 0 is stored with
    // all bits set.
    PutAt(b, AppHeaderScoreAt, ~h.initialScore);
    PutAt(b, AppHeaderLivesAt, ~h.initialLives);
    // Each player has one u16 control type. The keys are laid out player by player, so player p's
    // key k sits at u16 slot p * AppHeaderKeysPerPlayer + k.
    for (std::size_t player = 0; player < AppHeaderPlayers; ++player) {
        PutAt(b, AppHeaderControlTypesAt + sizeof(std::uint16_t) * player, h.controlTypes[player]);
        for (std::size_t key = 0; key < AppHeaderKeysPerPlayer; ++key)
            PutAt(b, AppHeaderControlKeysAt + sizeof(std::uint16_t) * (player * AppHeaderKeysPerPlayer + key),
                  h.controlKeys[player][key]);
    }
    PutAt(b, AppHeaderBorderColourAt, h.borderColour);
    // When the description gives no frame count, the number of frames actually described is used.
    PutAt(b, AppHeaderFrameCountAt, h.frameCount.value_or(static_cast<std::int32_t>(frames)));
    PutAt(b, AppHeaderFrameRateAt, h.frameRate);
    PutAt(b, AppHeaderReserved108At, h.reserved108);
    return b;
}

// A u32 count, then each string with its terminator in the chosen form.
Bytes StringList(const std::vector<std::u16string>& strings, StringForm form) {
    ByteWriter w;
    w.U32(static_cast<std::uint32_t>(strings.size()));
    for (const auto& s : strings)
        w.Bytes(EncodeString(s, form));
    return w.Take();
}

// The u16 length counts UTF-16 units of the name. In the narrow form this equals the stored byte
// count, and in the wide form it is half of it.
Bytes EmbeddedFiles(const std::vector<EmbeddedFileDesc>& files, StringForm form) {
    ByteWriter w;
    w.U32(static_cast<std::uint32_t>(files.size()));
    for (const auto& file : files) {
        w.U16(static_cast<std::uint16_t>(file.name.size()));
        Bytes name = EncodeString(file.name, form);
        // Drops the terminator that EncodeString appended: two bytes in the wide form, one in the
        // narrow form.
        name.resize(name.size() - (form == StringForm::Wide ? 2 : 1)); // stored without terminator
        w.Bytes(name);
        w.U32(static_cast<std::uint32_t>(file.data.size()));
        w.Bytes(file.data);
    }
    return w.Take();
}

// The header comes first, then the name, password and palette when present, then the extra chunks
// with their own flags, then an end chunk. The named sub-chunks use the frame's subChunkFlags, and
// all of them are enciphered with the application's key.
Bytes FramePayload(const FrameDesc& frame, StringForm form, const ApplicationKey& key) {
    Bytes out;
    Bytes header(FrameHeaderBytes, 0);
    PutAt(header, FrameHeaderWidthAt, frame.width);
    PutAt(header, FrameHeaderHeightAt, frame.height);
    PutAt(header, FrameHeaderBackgroundAt, frame.background);
    // A frame with a password says so in its header, so that readers look further for it.
    PutAt(header, FrameHeaderFlagsAt, frame.password ? frame.flags | FrameFlagHasPassword : frame.flags);
    WriteChunk(out, ChunkFrameHeader, frame.subChunkFlags, header, key);
    if (frame.name)
        WriteChunk(out, ChunkFrameName, frame.subChunkFlags, EncodeString(*frame.name, form), key);
    if (frame.password)
        WriteChunk(out, ChunkFramePassword, frame.subChunkFlags, EncodeString(*frame.password, form), key);
    if (frame.palette) WriteChunk(out, ChunkFramePalette, frame.subChunkFlags, *frame.palette, key);
    for (const auto& chunk : frame.extra)
        WriteChunk(out, chunk.id, chunk.flags, chunk.payload, key);
    WriteChunk(out, ChunkEnd, 0, {}, key);
    return out;
}

} // namespace

// For example, u"Ab" encodes to 6 bytes in the wide form (two units and a 0 unit) and to 3 bytes
// in the narrow form.
Bytes EncodeString(std::u16string_view text, StringForm form) {
    ByteWriter w;
    if (form == StringForm::Wide) {
        w.Units(text);
        w.U16(0);
    } else {
        for (char16_t c : text)
            w.U8(ToCp1252(c));
        w.U8(0);
    }
    return w.Take();
}

// An absent string contributes an empty unit string to the key.
ApplicationKey KeyOf(const ApplicationDescription& app) {
    // The loader keys on the stored units, so 8-bit text goes through the code page first.
    auto stored = [&](const std::optional<std::u16string>& s) {
        std::u16string units;
        if (!s) return units;
        if (app.form == StringForm::Wide) return *s;
        for (char16_t c : *s)
            units.push_back(ToCp1252(c));
        return units;
    };
    return MakeApplicationKey(stored(app.projectPath), stored(app.name), stored(app.copyright),
                              app.form == StringForm::Wide);
}

// Compression wraps the payload as u32 original size, u32 packed size, then the zlib stream.
// Enciphering runs afterwards on that stored form. The size field records the stored length, not
// the original one.
void WriteChunk(Bytes& out, std::uint16_t id, std::uint16_t flags, const Bytes& payload,
                const ApplicationKey& key) {
    Bytes stored = payload;
    const bool compressed = flags & ChunkCompressed;
    const bool enciphered = flags & ChunkEnciphered;
    if (compressed) {
        Bytes packed = Deflate(payload);
        ByteWriter w;
        w.U32(static_cast<std::uint32_t>(payload.size()));
        w.U32(static_cast<std::uint32_t>(packed.size()));
        w.Bytes(packed);
        stored = w.Take();
    }
    if (enciphered) {
        // The uncompressed size of a compressed payload stays plain.
        const std::size_t from = compressed ? 4 : 0;
        EncipherBytes(std::span(stored).subspan(from), key);
    }
    ByteWriter w;
    w.U16(id);
    w.U16(flags);
    w.U32(static_cast<std::uint32_t>(stored.size()));
    w.Bytes(stored);
    // Appends the framed chunk, keeping whatever `out` already holds.
    out.insert(out.end(), w.Data().begin(), w.Data().end());
}

namespace {

// u16 entries, u16 extensions, then per entry i16 size, u16 index, zeros up to the name (at 8 or 16), the
// name and the sub-type, each terminated.
Bytes ExtensionList(const std::vector<ExtensionDesc>& extensions, std::optional<std::uint16_t> count,
                    bool firstForm, StringForm form) {
    // The default extension count is one more than the highest index. For example, indices 0 and 3
    // give 4, and an empty list gives 0.
    std::uint16_t highest = 0;
    for (const auto& e : extensions)
        highest = std::max<std::uint16_t>(highest, static_cast<std::uint16_t>(e.index + 1));
    ByteWriter w;
    w.U16(static_cast<std::uint16_t>(extensions.size()));
    w.U16(count.value_or(highest));
    for (const auto& e : extensions) {
        // The entry begins with zeros up to where the name starts, which depends on the form. Size
        // and index are then written into that prefix. The size covers the whole entry, including
        // both terminated strings.
        Bytes entry(firstForm ? ExtensionEntryNameAt : ExtensionEntryNameWideAt, 0);
        const Bytes name = EncodeString(e.name, form), subType = EncodeString(e.subType, form);
        entry.insert(entry.end(), name.begin(), name.end());
        entry.insert(entry.end(), subType.begin(), subType.end());
        PutAt(entry, ExtensionEntrySizeAt, static_cast<std::uint16_t>(entry.size()));
        PutAt(entry, ExtensionEntryIndexAt, e.index);
        w.Bytes(entry);
    }
    return w.Take();
}

// u16 count, then per module u16 size, u16 name offset (4) and the terminated name.
Bytes MovementModules(const std::vector<std::u16string>& modules, StringForm form) {
    ByteWriter w;
    w.U16(static_cast<std::uint16_t>(modules.size()));
    for (const auto& m : modules) {
        const Bytes name = EncodeString(m, form);
        // The size counts the 4-byte head plus the terminated name. For example, a narrow name
        // "ab" takes 3 bytes, giving a size of 7.
        w.U16(static_cast<std::uint16_t>(4 + name.size()));
        w.U16(4);
        w.Bytes(name);
    }
    return w.Take();
}

} // namespace

// The 12 counts the three u32 head fields, so the size covers the whole block. For example, 5
// bytes of own data give 17.
Bytes ExtensionData(std::uint32_t version, const Bytes& own) {
    ByteWriter w;
    w.U32(static_cast<std::uint32_t>(12 + own.size()));
    w.U32(0);
    w.U32(version);
    w.Bytes(own);
    return w.Take();
}

Bytes WriteApplication(const ApplicationDescription& app) {
    const ApplicationKey key = KeyOf(app);
    ByteWriter head;
    head.U32(app.magic.value_or(app.form == StringForm::Wide ? DataMagicWide : DataMagicAnsi));
    head.U16(app.version);
    head.U16(app.reserved6);
    head.U32(app.typeWord);
    head.U32(app.build);
    Bytes out = head.Take();

    // Chunks with no flags set in the description are written plain (flags 0).
    auto flagsOf = [&](std::uint16_t id) {
        auto it = app.chunkFlags.find(id);
        return it == app.chunkFlags.end() ? std::uint16_t{0} : it->second;
    };
    auto chunk = [&](std::uint16_t id, const Bytes& payload) {
        WriteChunk(out, id, flagsOf(id), payload, key);
    };
    auto string = [&](std::uint16_t id, const std::optional<std::u16string>& text) {
        if (text) chunk(id, EncodeString(*text, app.form));
    };
    auto u32 = [](std::uint32_t v) {
        ByteWriter w;
        w.U32(v);
        return w.Take();
    };

    // Parts that are absent from the description are skipped. The rest follow this fixed order.
    if (app.header) chunk(ChunkAppHeader, HeaderPayload(*app.header, app.frames.size()));
    if (app.codePage) chunk(ChunkAppCodePage, u32(*app.codePage));
    // Name and copyright come before the project path: the key is built from all three there.
    string(ChunkAppName, app.name);
    string(ChunkAppAuthor, app.author);
    string(ChunkAppCopyright, app.copyright);
    string(ChunkAppProjectPath, app.projectPath);
    string(ChunkAppTargetPath, app.targetPath);
    string(ChunkAppHelpFile, app.helpFile);
    string(ChunkAppAboutText, app.aboutText);
    string(ChunkAppTempFolder, app.tempFolder);
    if (app.menuData) chunk(ChunkAppMenu, *app.menuData);
    if (app.icon) chunk(ChunkAppIcon, *app.icon);
    // The handles are written as bare u16 values with no count; the chunk size implies the count.
    if (app.frameHandles) {
        ByteWriter w;
        for (auto handle : *app.frameHandles)
            w.U16(handle);
        chunk(ChunkFrameHandles, w.Data());
    }
    if (app.globalValues) chunk(ChunkGlobalValues, *app.globalValues);
    if (app.globalStrings) chunk(ChunkGlobalStrings, StringList(*app.globalStrings, app.form));
    if (app.imageList) {
        Bytes b(ImageListEntriesAt + ImageListEntryBytes * app.imageList->size(), 0);
        PutAt(b, ImageListCountAt, static_cast<std::uint32_t>(app.imageList->size()));
        for (std::size_t i = 0; i < app.imageList->size(); ++i) {
            const std::size_t at = ImageListEntriesAt + ImageListEntryBytes * i;
            PutAt(b, at + ImageListEntryCommandAt, (*app.imageList)[i].first);
            PutAt(b, at + ImageListEntryImageAt, (*app.imageList)[i].imageIndex);
        }
        chunk(ChunkAppImageList, b);
    }
    // If both effect forms are set, two effect-bank chunks are written, the built one first.
    if (app.effects) chunk(ChunkEffectBank, EffectBank(*app.effects));
    if (app.effectBankRaw) chunk(ChunkEffectBank, *app.effectBankRaw);
    if (app.extendedOptions) chunk(ChunkAppExtendedOptions, *app.extendedOptions);
    if (app.runOptions) {
        ByteWriter w;
        w.U32((*app.runOptions)[0]);
        w.U32((*app.runOptions)[1]);
        chunk(ChunkAppRunOptions, w.Data());
    }
    if (app.embeddedFiles) chunk(ChunkEmbeddedFiles, EmbeddedFiles(*app.embeddedFiles, app.form));
    if (app.extensions)
        chunk(app.extensionsFirstForm ? ChunkExtensionList : ChunkExtensionListW,
              ExtensionList(*app.extensions, app.extensionCount, app.extensionsFirstForm, app.form));
    if (app.movementModules) chunk(ChunkMovementModules, MovementModules(*app.movementModules, app.form));
    // Raw chunks keep their own flags rather than the per-id table. They come after the described
    // chunks and before the frames.
    for (const auto& raw : app.extra)
        WriteChunk(out, raw.id, raw.flags, raw.payload, key);
    for (const auto& frame : app.frames)
        WriteChunk(out, ChunkFrame, frame.flags3333, FramePayload(frame, app.form, key), key);
    WriteChunk(out, ChunkEnd, 0, {}, key);
    return out;
}

// Truncates any existing file. Returns whether the stream reports no failure after the write.
bool ApplicationWriter::WriteFile(const std::string& path) const {
    const Bytes data = Write();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(file);
}

// A u32 count and an offset table, then the effects back to back. Each offset is the buffer size
// just before its effect is appended, measured from the bank's start. For example, with two
// effects the first offset is EffectBankOffsetsAt + 8.
Bytes EffectBank(const std::vector<Bytes>& effects) {
    Bytes b(EffectBankOffsetsAt + sizeof(std::uint32_t) * effects.size(), 0);
    PutAt(b, EffectBankCountAt, static_cast<std::uint32_t>(effects.size()));
    for (std::size_t i = 0; i < effects.size(); ++i) {
        PutAt(b, EffectBankOffsetsAt + sizeof(std::uint32_t) * i, static_cast<std::uint32_t>(b.size()));
        b.insert(b.end(), effects[i].begin(), effects[i].end());
    }
    return b;
}

// The parameter block exists only when kinds are given. The entry's parameter field then holds the
// block's position (EffectEntryBytes); otherwise it holds 0. Each string offset is the buffer size
// just before that zero-terminated string is appended.
Bytes EffectEntry(const EffectEntryDesc& e) {
    const bool parameters = !e.kinds.empty();
    const std::size_t block = parameters ? EffectEntryBytes : 0;
    Bytes b(EffectEntryBytes + (parameters ? EffectBlockBytes : 0), 0);
    PutAt(b, EffectEntryParametersAt, static_cast<std::uint32_t>(block));
    PutAt(b, EffectEntryOptionsAt, e.options);
    auto text = [&](std::string_view t) {
        b.insert(b.end(), t.begin(), t.end());
        b.push_back(0);
    };
    PutAt(b, EffectEntryNameAt, static_cast<std::uint32_t>(b.size()));
    text(e.name);
    PutAt(b, EffectEntrySourceAt, static_cast<std::uint32_t>(b.size()));
    text(e.source);
    if (parameters) {
        PutAt(b, block + EffectBlockCountAt, static_cast<std::uint32_t>(e.kinds.size()));
        PutAt(b, block + EffectBlockKindsAt, static_cast<std::uint32_t>(b.size()));
        b.insert(b.end(), e.kinds.begin(), e.kinds.end());
        PutAt(b, block + EffectBlockNamesAt, static_cast<std::uint32_t>(b.size()));
    }
    // Names are appended even when there is no block. Only the block records where they begin.
    for (const auto& n : e.names)
        text(n);
    return b;
}

} // namespace appwriter
