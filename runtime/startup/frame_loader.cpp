/*
 * Loads one frame of the current application from its data stream into a newly allocated
 * FrameRecord. LoadFrame seeks to the frame's stored offset, and LoadFrameChunks walks the chunk
 * list, passing each chunk id through a fixed table to a handler that fills one part of the
 * record; every handler shares a FrameLoad and frees whatever value it replaces. After the chunks,
 * LoadFrame prepares the palette, then the object infos, then the bank items. Bank loading first
 * counts the items in use by stored index, loads them, and only then rewrites those indexes in
 * place as library handles, so counting must come before translation. Services().frame points at
 * the frame while it loads and while FreeFrame takes it apart; each of them restores the previous
 * current frame afterwards.
 */
#include "startup/frame_loader.h"
#include "core/hosts.h"

#include "startup/event_program.h"
#include "startup/ink_effects.h"

#include "core/byte_reader.h"
#include "core/error_message.h"
#include "core/frame_run_state.h"
#include "core/runtime_services.h"
#include "startup/application_paths.h"
#include "startup/banks.h"
#include "startup/build_palette.h"
#include "startup/chunk_reader.h"
#include "startup/effect_bank.h"
#include "startup/frame_object_infos.h"
#include "startup/object_infos.h"
#include "startup/object_references.h"
#include "startup/player_globals.h"
#include "startup/sound_items.h"
#include "startup/stored_text.h"

#include "vtrs2/app_window.h"
#include "vtrs2/containers.h"
#include "vtrs2/effect.h"
#include "vtrs2/memory.h"
#include "vtrs2/palette_matching.h"
#include "vtrs2/palettes.h"
#include "vtrs2/sprite_drawing.h"
#include "vtrs2/sprites.h"
#include "vtrs2/streams.h"
#include "vtrs2/surface.h"
#include "win32/kernel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// Four 32-bit edges (left, top, right, bottom); a shorter payload is a data error.
constexpr std::size_t VirtualRectBytes = 16;
// Layer flag: its sprites are drawn straight onto the window surface, never composed with its ink.
constexpr std::uint32_t LayerFlagDrawnDirectly = 0x80;
// Byte offset of a 32-bit flags word in a fade chunk's payload; OnFade sets FadeWideData there
// only for Unicode applications.
constexpr std::size_t FadeFlagsOffset = 12;
constexpr std::uint32_t FadeWideData = 0x2;

// What every handler gets: the application being loaded (its key, unicode flag and code page), its
// data stream inside the chunk list, and the frame being filled.
struct FrameLoad {
    ApplicationRecord& app;
    CInputFile& stream;
    FrameRecord& frame;
};

using FrameChunkHandler = int (*)(FrameLoad&, const ChunkHeader&);

// A chunk's payload read whole, freed when done.
struct Payload {
    // Owned by the payload and freed by its destructor unless Release has passed it on.
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    ~Payload() { FreeMemory(&data); }
    std::span<const std::uint8_t> Bytes() const { return {data, size}; }
    // Moves ownership into a FrameBlock and empties the payload, so its destructor frees nothing;
    // callers free the block being replaced first.
    FrameBlock Release() {
        FrameBlock block{data, size};
        data = nullptr;
        size = 0;
        return block;
    }
};

// Reads and deciphers the chunk's payload with the application's key; handlers return any nonzero
// code at once.
int Read(FrameLoad& fl, const ChunkHeader& h, Payload& p) {
    return ReadChunk(fl.stream, h, &p.data, &p.size, fl.app.key);
}

void FreeBlock(FrameBlock& block) {
    FreeMemory(&block.data);
    block.size = 0;
}

// The stored text becomes a new wide string (8-bit text through the code page, or UTF-16). The old
// field is freed only once the new text exists, so running out of memory keeps the old value.
int ReadText(FrameLoad& fl, const ChunkHeader& h, WCHAR*& field) {
    Payload p;
    if (int code = Read(fl, h, p)) return code;
    WCHAR* text = StoredTextToWide(p.Bytes(), fl.app.unicode != 0, fl.app.codePage);
    if (!text) return ErrorOutOfMemory;
    FreeMemory(&field);
    field = text;
    return LoadOk;
}

// A sub-application frame that resets the globals it shares takes its own again.
void ResetSharedGlobals(FrameLoad& fl) {
    // Runs only when the frame asks for the reset and the sub-application options do not keep the
    // sharing; the second test skips the reinitialisation when nothing was shared.
    ApplicationRecord& app = fl.app;
    if (!(fl.frame.flags & FrameResetsSharedGlobals) || (app.subAppOptions & SubAppKeepsSharing)) return;
    if (!(app.shareLives || app.shareScores || app.shareGlobalValues || app.shareGlobalStrings)) return;
    app.shareLives = app.shareScores = app.shareGlobalValues = app.shareGlobalStrings = 0;
    // The frame is being loaded for the current application, which InitApplicationGlobals works on.
    InitApplicationGlobals();
}

int OnHeader(FrameLoad& fl, const ChunkHeader& h) {
    Payload p;
    if (int code = Read(fl, h, p)) return code;
    // Width, height, background and flags lie at fixed offsets, so a payload shorter than the
    // header is a data error.
    if (p.size < FrameHeaderBytes) return StreamDataError;
    FrameRecord& f = fl.frame;
    f.width = vtrformat::FieldAt<std::int32_t>(p.Bytes(), FrameHeaderWidthAt);
    f.height = vtrformat::FieldAt<std::int32_t>(p.Bytes(), FrameHeaderHeightAt);
    f.background = vtrformat::FieldAt<std::uint32_t>(p.Bytes(), FrameHeaderBackgroundAt);
    f.flags = vtrformat::FieldAt<std::uint32_t>(p.Bytes(), FrameHeaderFlagsAt);
    const RuntimeServices& services = Services();
    // A screen-sized frame keeps its stored size for OnVirtualRect and takes the screen's.
    // Example: a 640x480 frame on a 1920x1080 screen becomes 1920x1080, with virtual rect
    // {0,0,1920,1080} and display 1920x1080.
    if (f.flags & FrameScreenSize) {
        f.storedWidth = f.width;
        f.storedHeight = f.height;
        f.width = services.screenWidth;
        f.height = services.screenHeight;
        f.virtualRect = {0, 0, services.screenWidth, services.screenHeight};
        f.displayWidth = services.screenWidth;
        f.displayHeight = services.screenHeight;
    } else {
        // Otherwise the display is the smaller of the window and the frame: a window of 800x600
        // and a frame of 640x1200 give 640x600.
        f.displayWidth = std::min<std::int32_t>(fl.app.header.windowWidth, f.width);
        f.displayHeight = std::min<std::int32_t>(fl.app.header.windowHeight, f.height);
    }
    // Called after the flags are read, because it tests the flag for the shared-globals reset.
    ResetSharedGlobals(fl);
    return LoadOk;
}

int OnName(FrameLoad& fl, const ChunkHeader& h) {
    return ReadText(fl, h, fl.frame.name);
}
int OnString3343(FrameLoad& fl, const ChunkHeader& h) {
    return ReadText(fl, h, fl.frame.string3343);
}

int OnPalette(FrameLoad& fl, const ChunkHeader& h) {
    Payload p;
    if (int code = Read(fl, h, p)) return code;
    // Version and count are read, then every entry of the fixed entries array, whatever the stored
    // count says.
    if (p.size < PaletteBytes) return StreamDataError;
    FramePalette* palette = nullptr;
    if (!AllocZeroedMemory(sizeof(FramePalette), &palette)) return ErrorOutOfMemory;
    ByteReader r(p.Bytes());
    r.U16(palette->version);
    r.U16(palette->count);
    for (PaletteEntry& e : palette->entries) {
        r.U8(e.red);
        r.U8(e.green);
        r.U8(e.blue);
        r.U8(e.flags);
    }
    // The old palette is replaced only after the new one has been read whole.
    FreeMemory(&fl.frame.palette);
    fl.frame.palette = palette;
    return LoadOk;
}

// Reads the fields of one record in order; its last 16-bit field is read and thrown away.
void ReadInstance(ByteReader& r, FrameItemInstance& item) {
    std::int16_t unused = 0;
    r.U16(item.handle);
    r.U16(item.objectInfo);
    r.I32(item.x);
    r.I32(item.y);
    r.I16(item.parentType);
    r.I16(item.parentHandle);
    r.I16(item.layer);
    r.I16(unused);
}

int OnItems(FrameLoad& fl, const ChunkHeader& h) {
    Payload p;
    if (int code = Read(fl, h, p)) return code;
    ByteReader r(p.Bytes());
    std::uint32_t stored = 0;
    if (!r.U32(stored)) return StreamDataError;
    // Only the low 16 bits of the stored word count: 0x00010003 gives 3 instances. This also keeps
    // every position within the 16-bit entries of instanceIndex.
    const std::uint32_t count = stored & 0xFFFF;
    // All records are checked against the payload up front, so every instance is read whole.
    if (r.Left() < count * FrameItemBytes) return StreamDataError;
    FrameRecord& f = fl.frame;
    // The old arrays and the count are cleared before allocating, so a failed allocation leaves no
    // stale instances.
    FreeMemory(&f.instances);
    FreeMemory(&f.instanceIndex);
    f.instanceCount = 0;
    if (!AllocZeroedMemory((count + 1) * sizeof(FrameItemInstance), &f.instances)) return ErrorOutOfMemory;
    std::int32_t highest = -1;
    for (std::uint32_t i = 0; i < count; ++i) {
        FrameItemInstance& item = f.instances[i];
        ReadInstance(r, item);
        // An instance whose object info is not found keeps objectType 0 from the zeroed
        // allocation, and NextFrameItemToCreate then skips it.
        if (const ObjectInfo* info = GetObjectInfoByHandle(item.objectInfo))
            item.objectType = info->objectType;
        highest = std::max<std::int32_t>(highest, f.instances[i].handle);
    }
    f.instanceCount = static_cast<std::int32_t>(count);
    // The lookup table covers handles 0 to highest plus one entry. Example: handles 3 and 7 give a
    // limit of 8 and 9 entries; entries 3 and 7 hold positions 0 and 1 and the rest NoInstance.
    // With no instances, highest is -1, so the limit is 0 and there is one entry. A repeated
    // handle keeps the last position.
    f.instanceHandleLimit = highest + 1;
    const std::size_t entries = static_cast<std::size_t>(highest + 1) + 1;
    if (!AllocMemory(entries * sizeof(std::uint16_t), &f.instanceIndex)) return ErrorOutOfMemory;
    std::fill_n(f.instanceIndex, entries, NoInstance);
    for (std::uint32_t i = 0; i < count; ++i)
        f.instanceIndex[f.instances[i].handle] = static_cast<std::uint16_t>(i);
    return LoadOk;
}

// The whole payload is kept as the fade block. For Unicode data, the flags word gets FadeWideData
// and is written back little-endian byte by byte: flags 0x1 become 0x3.
int OnFade(FrameLoad& fl, const ChunkHeader& h, FrameBlock& into) {
    Payload p;
    if (int code = Read(fl, h, p)) return code;
    if (fl.app.unicode && p.size >= FadeFlagsOffset + 4) {
        std::uint32_t flags = 0;
        ByteReader r(p.Bytes());
        r.Seek(FadeFlagsOffset);
        r.U32(flags);
        flags |= FadeWideData;
        for (int i = 0; i < 4; ++i)
            p.data[FadeFlagsOffset + i] = static_cast<std::uint8_t>(flags >> (8 * i));
    }
    FreeBlock(into);
    into = p.Release();
    return LoadOk;
}
int OnFadeIn(FrameLoad& fl, const ChunkHeader& h) {
    return OnFade(fl, h, fl.frame.fadeIn);
}
int OnFadeOut(FrameLoad& fl, const ChunkHeader& h) {
    return OnFade(fl, h, fl.frame.fadeOut);
}

// Five 32-bit fields in order; the two coefficients are stored as raw float bits and
// reinterpreted.
void ReadSettings(ByteReader& r, LayerSettings& s) {
    std::uint32_t x = 0, y = 0;
    r.U32(s.flags);
    r.U32(x);
    r.U32(y);
    r.I32(s.backdropCount);
    r.I32(s.firstBackdrop);
    s.xCoefficient = std::bit_cast<float>(x);
    s.yCoefficient = std::bit_cast<float>(y);
}

// Frees every name up to layerCount, then the array, and leaves the count at 0.
void FreeLayers(FrameRecord& f) {
    for (std::int32_t i = 0; i < f.layerCount; ++i)
        FreeMemory(&f.layers[i].name);
    FreeMemory(&f.layers);
    f.layerCount = 0;
}

int OnLayers(FrameLoad& fl, const ChunkHeader& h) {
    Payload p;
    if (int code = Read(fl, h, p)) return code;
    ByteReader r(p.Bytes());
    std::uint32_t count = 0;
    if (!r.U32(count)) return StreamDataError;
    // Names are 8-bit or UTF-16 units, and a terminator takes one unit. Dividing the bytes left,
    // rather than multiplying the count, keeps a huge count from overflowing.
    const std::size_t unit = fl.app.unicode ? 2 : 1;
    // Every layer holds its settings and at least a terminator.
    if (count > r.Left() / (LayerSettingsBytes + unit)) return StreamDataError;
    FrameRecord& f = fl.frame;
    FreeLayers(f);
    // No layers, or no memory for them, ends the load with the silent code, as ReadFrameChunkList
    // would for a frame without layers.
    if (count == 0) return ErrorSilent;
    if (!AllocZeroedMemory(count * sizeof(FrameLayer), &f.layers)) return ErrorSilent;
    // The count is set before the names are read, so names made before a failure are within the
    // range FreeLayers walks.
    f.layerCount = static_cast<std::int32_t>(count);
    for (FrameLayer& layer : std::span(f.layers, count)) {
        if (r.Left() < LayerSettingsBytes + unit) return StreamDataError;
        ReadSettings(r, layer.stored);
        // `settings` is the working copy; `stored` keeps the read values for ResetFrameLayers to
        // restore.
        layer.settings = layer.stored;
        // The text runs up to its terminator, without it; the next check adds the terminator's
        // unit back.
        const auto text = StoredTextBytes(p.Bytes().subspan(r.Position()), fl.app.unicode != 0);
        // The terminator must be inside the chunk.
        if (text.size() + unit > r.Left()) return StreamDataError;
        layer.name = StoredTextToWide(text, fl.app.unicode != 0, fl.app.codePage);
        if (!layer.name) return ErrorOutOfMemory;
        // Moves past the text and its terminator to the next layer's settings.
        r.Skip(text.size() + unit);
    }
    return LoadOk;
}

int OnVirtualRect(FrameLoad& fl, const ChunkHeader& h) {
    Payload p;
    if (int code = Read(fl, h, p)) return code;
    if (p.size < VirtualRectBytes) return StreamDataError;
    ByteReader r(p.Bytes());
    FrameRecord& f = fl.frame;
    RECT& v = f.virtualRect;
    r.I32(v.left);
    r.I32(v.top);
    r.I32(v.right);
    r.I32(v.bottom);
    // For a screen-sized frame, a rect as wide as the stored frame, or narrower than the screen
    // frame, is stretched to the frame's width from its left edge. Example: stored width 640,
    // screen 1920, rect 0 to 640, so right becomes 1920. The 64-bit differences keep right - left
    // from overflowing.
    if (f.flags & FrameScreenSize) {
        const std::int64_t w = static_cast<std::int64_t>(v.right) - v.left;
        const std::int64_t hgt = static_cast<std::int64_t>(v.bottom) - v.top;
        if (w == f.storedWidth || w < f.width) v.right = static_cast<LONG>(v.left + f.width);
        if (hgt == f.storedHeight || hgt < f.height) v.bottom = static_cast<LONG>(v.top + f.height);
    }
    return LoadOk;
}

// Read directly: the chunk's flags are not looked at and a short chunk changes nothing.
int OnRandomSeed(FrameLoad& fl, const ChunkHeader& h) {
    // Two raw bytes little-endian from the stream; with a short chunk the seed keeps the -1 set by
    // LoadFrameChunks.
    std::array<std::uint8_t, 2> bytes{};
    if (h.size >= 2 && fl.stream.Read(bytes.data(), 2) == 0)
        fl.frame.randomSeed = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
    return LoadOk;
}

int OnMoveTimerBase(FrameLoad& fl, const ChunkHeader& h) {
    std::array<std::uint8_t, 4> bytes{};
    // Same direct read for a 32-bit value; a short chunk leaves moveTimerBase as it was.
    if (h.size >= 4 && fl.stream.Read(bytes.data(), 4) == 0) ByteReader(bytes).U32(fl.frame.moveTimerBase);
    return LoadOk;
}

int OnLayerEffects(FrameLoad& fl, const ChunkHeader& h) {
    Payload p;
    if (int code = Read(fl, h, p)) return code;
    // Kept raw: CreateLayerEffects reads it later, and LoadFrameBanks rewrites its image values in
    // place.
    FreeBlock(fl.frame.layerEffects);
    fl.frame.layerEffects = p.Release();
    return LoadOk;
}

// The frame's own effect: ink effect, parameter, bank index, parameter count, then the parameters.
int OnEffect(FrameLoad& fl, const ChunkHeader& h) {
    Payload p;
    if (int code = Read(fl, h, p)) return code;
    std::uint32_t count = 0;
    // The count must be readable and its 32-bit values must fit after FrameEffectValuesAt; the
    // division keeps count * 4 from overflowing.
    if (!vtrformat::ReadAt(p.Bytes(), EffectCountAt, count) || count > (p.size - FrameEffectValuesAt) / 4)
        return StreamDataError;
    FreeBlock(fl.frame.effect);
    fl.frame.effect = p.Release();
    return LoadOk;
}

// The event program: read, and converted when the data stores 8-bit strings.
int OnEvents(FrameLoad& fl, const ChunkHeader& h) {
    // The offset of the events chunk's header in the data file: the data's base plus the stream
    // position after the header, minus the header's size.
    fl.frame.eventsChunkOffset =
        fl.app.dataBaseOffset + static_cast<std::int64_t>(fl.stream.GetPosition()) - ChunkHeaderSize;
    Payload p;
    if (int code = Read(fl, h, p)) return code;
    // The events record is made once per frame and reused; ResetFrameEventData clears it before
    // each read.
    if (!fl.frame.events && !(fl.frame.events = NewFrameEvents())) return ErrorOutOfMemory;
    FrameEvents& events = *fl.frame.events;
    ResetFrameEventData(events);
    const int code = ReadFrameEvents(events, p.Bytes(), fl.app.unicode != 0, fl.app.codePage);
    // Nothing to relocate after an error or when the chunk held no program; the read code is
    // returned as it is.
    if (code != LoadOk || events.stored.empty()) return code;
    // The files events name move with the application to where it runs.
    return ForEachEventFileParameter(
        events.stored,
        [](int, char16_t* path, std::size_t, void* app) {
            // The user pointer carries the application; the callback's integer and unit count are
            // not used.
            RelocatePathToTempFolder(*static_cast<const ApplicationRecord*>(app), path);
        },
        &fl.app);
}

// Maps a chunk id to the handler that reads it.
struct FrameHandlerEntry {
    std::uint16_t id;
    FrameChunkHandler handler;
};

// The password is skipped: only the application loader reads it.
constexpr std::array FrameHandlers{
    FrameHandlerEntry{ChunkFrameHeader, OnHeader},
    FrameHandlerEntry{ChunkFrameName, OnName},
    FrameHandlerEntry{ChunkFramePalette, OnPalette},
    FrameHandlerEntry{ChunkFrameItems, OnItems},
    FrameHandlerEntry{ChunkFrameFadeIn, OnFadeIn},
    FrameHandlerEntry{ChunkFrameFadeOut, OnFadeOut},
    FrameHandlerEntry{ChunkFrameLayers, OnLayers},
    FrameHandlerEntry{ChunkFrameVirtualRect, OnVirtualRect},
    FrameHandlerEntry{ChunkFrameString3343, OnString3343},
    FrameHandlerEntry{ChunkFrameRandomSeed, OnRandomSeed},
    FrameHandlerEntry{ChunkFrameLayerEffects, OnLayerEffects},
    FrameHandlerEntry{ChunkFrameMoveTimerBase, OnMoveTimerBase},
    FrameHandlerEntry{ChunkFrameEffect, OnEffect},
    FrameHandlerEntry{ChunkFrameEvents, OnEvents},
};

// Linear search; an id not in the table gives null, and ReadFrameChunkList then treats that chunk
// as handled without reading it.
FrameChunkHandler FindFrameHandler(std::uint16_t id) {
    for (const auto& entry : FrameHandlers)
        if (entry.id == id) return entry.handler;
    return nullptr;
}

int ReadFrameChunkList(FrameLoad& fl) {
    // The walker gets the handler's code for each chunk header, or LoadOk for chunks without a
    // handler.
    const int code = WalkChunkList(fl.stream, [&](const ChunkHeader& h) {
        const FrameChunkHandler handler = FindFrameHandler(h.id);
        return handler ? handler(fl, h) : LoadOk;
    });
    if (code != LoadOk) return code;
    // Instances and layer effects name layers by index: a frame needs its layer array.
    return fl.frame.layerCount > 0 ? LoadOk : ErrorSilent;
}

// Reports with the application's data file path and the frame's index.
void ReportFrameError(const ApplicationRecord& app, std::int32_t index, int code) {
    ReportLoadError(code, app.dataFilePath, index);
}

// Every frame uses the list's images: by stored index until the list is translated, then by handle.
void CountImageListUses(const ApplicationRecord& app, const ApplicationBanks& banks, FrameBankUses& uses) {
    const std::span<const std::uint8_t> entries = ImageListEntries(app);
    for (std::size_t at = 0; at < entries.size(); at += ImageListEntryBytes) {
        const std::uint16_t image = ImageListEntryImage(entries, at);
        // Uses are always counted by stored index: after translation each entry holds a handle,
        // which is turned back into its stored index.
        uses.indexes[AppBankImages].push_back(
            banks.imageListTranslated ? StoredIndexOfHandle(banks, AppBankImages, image) : image);
    }
}

// Once, after the first frame's items are loaded: stored indexes become library handles (0 for none).
void TranslateImageList(ApplicationRecord& app, ApplicationBanks& banks) {
    // Runs once. A second pass would read handles as stored indexes, so the flag guards it.
    if (banks.imageListTranslated) return;
    const std::span<std::uint8_t> entries = ImageListEntries(app);
    for (std::size_t at = 0; at < entries.size(); at += ImageListEntryBytes) {
        const auto handle = static_cast<std::uint16_t>(
            HandleOfStoredIndex(banks, AppBankImages, ImageListEntryImage(entries, at)));
        vtrformat::PutU16(entries.data() + at + ImageListEntryImageAt, handle);
    }
    banks.imageListTranslated = true;
}

// Calls f on the low 16 bits of each image parameter value of a shader effect: `effect` holds the ink
// effect, the parameter, the bank index and the count; the values are at `values` in `block`.
template <typename F>
void ForEachEffectImage(std::span<std::uint8_t> block, std::size_t effect, std::size_t values,
                        std::span<const std::uint8_t> bank, F&& f) {
    std::uint32_t ink = 0, index = 0, count = 0;
    if (!vtrformat::ReadAt(block, effect + EffectInkAt, ink) ||
        !vtrformat::ReadAt(block, effect + EffectIndexAt, index) ||
        !vtrformat::ReadAt(block, effect + EffectCountAt, count))
        return;
    // Only shader effects have image values; the values offset must lie inside the block, and the
    // division keeps count * 4 from overflowing.
    if (ink != InkShaderEffect || values > block.size() || count > (block.size() - values) / 4) return;
    for (std::uint32_t i = 0; i < count; ++i)
        if (EffectParameterKind(bank, index, i) == EffectParameterImage) f(block.data() + values + 4u * i);
}

// The frame's own effect and each layer's, for each image they name.
template <typename F>
void ForEachFrameEffectImage(FrameRecord& frame, std::span<const std::uint8_t> bank, F&& f) {
    // The frame effect's header starts at 0 with its values at FrameEffectValuesAt. Each layer
    // entry gives its own values offset from the block's start, and a partial entry at the end is
    // ignored.
    ForEachEffectImage({frame.effect.data, frame.effect.size}, 0, FrameEffectValuesAt, bank, f);
    const std::span<std::uint8_t> layers(frame.layerEffects.data, frame.layerEffects.size);
    for (std::size_t at = 0; at + LayerEffectBytes <= layers.size(); at += LayerEffectBytes) {
        std::uint32_t values = 0;
        if (vtrformat::ReadAt(layers, at + LayerEffectValuesAt, values))
            ForEachEffectImage(layers, at, values, bank, f);
    }
}

// Little-endian 16-bit read; SetU16At writes the low 16 bits of value the same way.
std::uint16_t U16At(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void SetU16At(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

struct EventSoundUses {
    FrameBankUses* uses;
    ApplicationBanks* banks;
};

// Event sound parameters name their items by stored index until the frame's items are loaded.
void CountEventSounds(FrameRecord& frame, FrameBankUses& uses) {
    // Only the stored program is scanned and rewritten.
    if (!frame.events || frame.events->stored.empty()) return;
    ForEachEventSoundParameter(
        frame.events->stored,
        [](std::uint8_t* payload, int bank, void* user) {
            // Each sound parameter's 16-bit stored index goes into the bank its code names.
            static_cast<FrameBankUses*>(user)->indexes[bank].push_back(U16At(payload));
        },
        &uses);
}

// Same parameters as CountEventSounds, now rewritten as library handles of their bank.
void TranslateEventSounds(FrameRecord& frame, ApplicationBanks& banks) {
    if (!frame.events || frame.events->stored.empty()) return;
    ForEachEventSoundParameter(
        frame.events->stored,
        [](std::uint8_t* payload, int bank, void* user) {
            SetU16At(payload,
                     HandleOfStoredIndex(*static_cast<ApplicationBanks*>(user), bank, U16At(payload)));
        },
        &banks);
}

// Counts the bank items the frame, its effects, its events and the loaded object definitions use, loads
// and releases the application's items to match, and translates what was counted by stored index into
// library handles.
int LoadFrameBanks(ApplicationRecord& app, FrameRecord& frame) {
    // An application without banks loads and translates nothing.
    if (!app.banks) return LoadOk;
    ApplicationBanks& banks = *app.banks;
    // A view into the application's effect bank, used to tell which effect parameters are images.
    banks.effects = {app.effectBank.data, app.effectBank.size};
    std::vector<ObjectInfo*> toTranslate;
    FrameBankUses uses;
    // Counting only appends to vectors, so a failed allocation becomes ErrorOutOfMemory before
    // anything is loaded or rewritten.
    try {
        CountImageListUses(app, banks, uses);
        if (app.objectInfos) {
            for (ObjectInfo& info : app.objectInfos->infos) {
                if (!(info.runFlags & InfoDefinitionLoaded)) continue;
                // A translated definition names handles, which go back to stored indexes; an
                // untranslated one is counted as stored only if it loads with the frame, or if
                // neither the frame nor the info loads on demand, and is kept for translation.
                if (info.runFlags & InfoTranslated) {
                    FrameBankUses handles;
                    CountObjectInfoUses(banks, info, handles);
                    for (int k = 0; k < AppBankCount; ++k)
                        for (std::uint16_t handle : handles.indexes[k])
                            uses.indexes[k].push_back(StoredIndexOfHandle(banks, k, handle));
                } else if ((info.runFlags & InfoLoadsWithFrame) ||
                           (!(frame.flags & FrameLoadsOnDemand) &&
                            !(info.headerFlags & InfoHeaderOnDemand))) {
                    CountObjectInfoUses(banks, info, uses);
                    toTranslate.push_back(&info);
                }
            }
        }
        ForEachFrameEffectImage(frame, banks.effects, [&](std::uint8_t* value) {
            uses.indexes[AppBankImages].push_back(U16At(value));
        });
        CountEventSounds(frame, uses);
    } catch (const std::bad_alloc&) {
        return ErrorOutOfMemory;
    }
    // If loading fails, nothing has been translated yet, so every counted value still holds its
    // stored index.
    if (int code = LoadFrameBankItems(banks, uses, IsApplicationSoundPlaying)) return code;
    TranslateImageList(app, banks);
    for (ObjectInfo* info : toTranslate)
        TranslateObjectInfo(banks, *info);
    // Visits the same values as the counting pass, now writing each image's handle over its stored
    // index.
    ForEachFrameEffectImage(frame, banks.effects, [&](std::uint8_t* value) {
        SetU16At(value, HandleOfStoredIndex(banks, AppBankImages, U16At(value)));
    });
    TranslateEventSounds(frame, banks);
    return LoadOk;
}

} // namespace

FrameRecord* LoadFrameChunks(int* error) {
    // Stores the code when asked and gives null.
    auto fail = [error](int code) -> FrameRecord* {
        if (error) *error = code;
        return nullptr;
    };
    ApplicationRecord* app = CurrentApplication();
    if (!app || !app->dataStream) return fail(ErrorSilent);
    FrameRecord* frame = nullptr;
    if (!AllocZeroedMemory(sizeof(FrameRecord), &frame)) return fail(ErrorOutOfMemory);
    RuntimeServices& services = Services();
    // The new frame is current while its chunks load; the previous one comes back on failure.
    FrameRecord* previous = services.frame;
    services.frame = frame;
    // Defaults that apply when a chunk is absent: seed -1, one player, every factor 1.0.
    frame->randomSeed = -1;
    frame->playerCount = 1;
    std::fill(std::begin(frame->factors), std::end(frame->factors), 1.0f);
    FrameLoad fl{*app, *app->dataStream, *frame};
    ClearChunkFailure();
    // The failure record starts from the data's base offset, for offsets in error reports.
    LastChunkFailure().dataOffset = app->dataBaseOffset;
    const int code = ReadFrameChunkList(fl);
    // Runs whatever the chunk list returned.
    FlagFrameItemObjectInfos(*frame);
    if (error) *error = code;
    if (code != LoadOk) {
        // FreeFrame leaves no current frame when the frame it frees is current, so the previous
        // frame is set again after it.
        FreeFrame(frame);
        services.frame = previous;
        return nullptr;
    }
    return frame;
}

namespace {

// Compared both with the application's graphic mode and with the service's display type.
constexpr win32::WORD DisplayType256 = 3;
// One byte per colour index of the sub-application's palette.
constexpr std::size_t PaletteRemapBytes = 256;

// A palette as the library's palette functions take it.
struct LogPalette256 {
    // 257 words: LOGPALETTE's two 16-bit fields fill one, and each of the 256 four-byte entries
    // fills one; 32-bit storage keeps the structure aligned.
    std::vector<std::uint32_t> storage = std::vector<std::uint32_t>(1 + 256);
    explicit LogPalette256(const FramePalette& from) {
        auto* p = Get();
        p->palVersion = from.version;
        p->palNumEntries = 256;
        for (int i = 0; i < 256; ++i)
            p->palPalEntry[i] = {from.entries[i].red, from.entries[i].green, from.entries[i].blue,
                                 from.entries[i].flags};
    }
    win32::LOGPALETTE* Get() { return reinterpret_cast<win32::LOGPALETTE*>(storage.data()); }
};

// Follows the parents to the top application and gives the palette of its running frame, or null.
const FramePalette* TopPaletteOf(const ApplicationRecord& app) {
    const ApplicationRecord* top = &app;
    while (top->parent)
        top = top->parent;
    return top->run.frame ? top->run.frame->palette : nullptr;
}

} // namespace

// A 256-colour sub-application's frame draws in its top application's colours: a table from its own indexes
// to the top's when the display is in 256 colours (none when both palettes agree), else its palette shared.
void LinkSubApplicationPalette(const ApplicationRecord& app, FrameRecord& frame) {
    // Only frames of 256-colour applications that have a palette.
    if (app.header.graphicMode != DisplayType256 || !frame.palette) return;
    LogPalette256 own(*frame.palette);
    if (Services().displayType == DisplayType256) {
        const FramePalette* top = TopPaletteOf(app);
        win32::BYTE* table = nullptr;
        // No top palette or no memory for the table: the frame gets no link.
        if (!top || !AllocMemory(PaletteRemapBytes, &table)) return;
        LogPalette256 target(*top);
        // A zero result frees the table and leaves paletteLink null; otherwise the table is kept
        // as the link.
        if (RemapPalette(table, target.Get(), own.Get(), 0) == 0)
            FreeMemory(&table);
        else
            frame.paletteLink = table;
        return;
    }
    // In any other display mode the frame's palette is shared instead of remapped.
    frame.paletteLink = AcquireSharedPalette(own.Get());
}

void FreePaletteLink(FrameRecord& frame) {
    if (!frame.paletteLink) return;
    // The kind of link is told by the current display type, which must be the one used when
    // linking.
    if (Services().displayType == DisplayType256)
        FreeMemory(&frame.paletteLink);
    else
        FreeSharedPalette(static_cast<SharedPalette*>(std::exchange(frame.paletteLink, nullptr)));
}

FrameRecord* LoadFrame(std::int32_t index, int* error) {
    ApplicationRecord* app = CurrentApplication();
    // A missing stream or offset table, or an index outside the counted frames, is a data error,
    // reported with no path when there is no application.
    if (!app || !app->dataStream || !app->frameOffsets || index < 0 || index >= app->framesCounted) {
        if (error) *error = StreamDataError;
        if (app) ClearChunkFailure();
        ReportLoadError(StreamDataError, app ? app->dataFilePath : nullptr, index);
        return nullptr;
    }
    PrepareObjectInfosForFrame(*app);
    // The stream is placed at the frame's first chunk before LoadFrameChunks reads from it.
    app->dataStream->Seek(static_cast<LONG>(app->frameOffsets[index]), SeekFromStart);
    int code = LoadOk;
    FrameRecord* frame = LoadFrameChunks(&code);
    if (error) *error = code;
    if (!frame) {
        ReportFrameError(*app, index, code);
        // The codes that show no message (no layer array, a chunk enciphered without the key) still leave
        // a line, so that a run that ends at its first frame never ends unexplained.
        if (code <= 0)
            ReportErrorLine(u"the frame at index " + win32::FromUtf8(std::to_string(index)) +
                            u" cannot be loaded: its data is incomplete or damaged");
        return nullptr;
    }
    if (index == 0 && !app->parent && (app->header.flags2 & 0x4000)) frame->flags |= FrameFirstOfMdiApp;
    if (frame->palette) {
        // Normalised as every stored frame palette is: static colours at both ends, the rest never collapsed.
        BuildPalette(frame->palette->entries, frame->palette->entries);
        // A top-level application selects the frame's palette; a sub-application links its palette
        // to its top's.
        if (!app->parent)
            SelectRuntimePalette(frame->palette->entries);
        else
            LinkSubApplicationPalette(*app, *frame);
    }
    // Object infos first: the bank pass counts only the definitions already loaded.
    code = LoadFrameObjectInfos(app);
    if (code == LoadOk) code = LoadFrameBanks(*app, *frame);
    // A failure after the chunks loaded frees the whole frame and returns null.
    if (code != LoadOk) {
        if (error) *error = code;
        ReportFrameError(*app, index, code);
        FreeFrame(frame);
        return nullptr;
    }
    return frame;
}

void FreeLayerBackdropGrid(FrameLayer& layer) {
    up::FreeBackdropGrid(layer.backdropGrid);
    layer.backdropGrid = nullptr;
}

// Every call frees the layers' backdrops, rects and grids and restores settings from the stored
// copy; `freeAll` also frees names and shader effects.
void ResetFrameLayers(FrameRecord& frame, bool freeAll) {
    AppWindow* window = Services().frameLibraryWindow;
    int index = 0;
    for (FrameLayer& layer : std::span(frame.layers, static_cast<std::size_t>(frame.layerCount))) {
        // The layer's index in the window's sprite records.
        const int at = index++;
        up::FreeLayerBackdrops(layer, frame);
        layer.settings = layer.stored;
        std::fill(std::begin(layer.scroll), std::end(layer.scroll), 0);
        if (freeAll) {
            FreeMemory(&layer.name);
            if ((layer.inkEffect & 0xFFFF) == InkShaderEffect) {
                // The window's record of the layer must not keep the effect that goes.
                if (window && window->sprites) SetLayerEffect(window->sprites, at, 0, 0, 0);
                // For a shader ink, effectParameter holds the effect object; it is set to 0 as it
                // is deleted.
                DeleteEffect(reinterpret_cast<CEffectEx*>(std::exchange(layer.effectParameter, 0)));
            }
        }
        FreeMemory(&layer.runtimeBackdrops);
        layer.runtimeBackdropCount = 0;
        FreeMemory(&layer.rects);
        layer.rectCapacity = layer.rectCount = 0;
        FreeLayerBackdropGrid(layer);
    }
    // The backdrops' sprites are gone: their object infos' effect objects go too.
    DeleteBackdropEffects(CurrentApplication());
}

void DestroyFrameSurface(cSurface*& surface) {
    if (!surface) return;
    AppWindow* window = Services().frameLibraryWindow;
    // A surface still attached to the window is detached before it is deleted.
    if (window && GetWindowSurface(window, 0) == surface) DetachWindowSurface(window);
    DeleteSurface(surface);
    surface = nullptr;
}

void FreeFrame(FrameRecord* frame) {
    if (frame) FreePaletteLink(*frame);
    if (!frame) return;
    RuntimeServices& services = Services();
    FrameRecord* previous = services.frame;
    services.frame = frame;
    up::FreeFrameRunState(frame->runState);
    if (frame->events) up::ReleaseFrameEventLists(*frame->events);
    RunningApplication().DropFrameTransition(*frame);
    FreeBlock(frame->fadeIn);
    FreeBlock(frame->fadeOut);
    if (AppWindow* window = services.frameLibraryWindow) DeleteAllSprites(window->sprites);
    FreeMemory(&frame->name);
    FreeMemory(&frame->palette);
    FreeMemory(&frame->instances);
    FreeMemory(&frame->instanceIndex);
    // Resetting with freeAll frees the names and effects before FreeLayers frees the array.
    ResetFrameLayers(*frame, true);
    FreeLayers(*frame);
    FreeBlock(frame->layerEffects);
    DeleteEffect(std::exchange(frame->effectObject, nullptr));
    FreeBlock(frame->effect);
    DeleteSurface(std::exchange(frame->windowSurface, nullptr));
    DeleteFrameEvents(frame->events);
    FreeMemory(&frame->string3343);
    delete static_cast<CIndexList*>(std::exchange(frame->subApplications, nullptr));
    // The application keeps the last frame's picture for the next frame.
    if (ApplicationRecord* app = CurrentApplication(); app && frame->surface) {
        if (app->frameSurface != frame->surface) DestroyFrameSurface(app->frameSurface);
        app->frameSurface = std::exchange(frame->surface, nullptr);
    }
    DestroyFrameSurface(frame->surface);
    // If the frame freed was current, there is no current frame afterwards.
    services.frame = previous == frame ? nullptr : previous;
    FreeMemory(&frame);
}

namespace {

// A layer's effect values as the effect services take them: effect index, count, then the values that lie
// inside the block at the entry's offset.
std::vector<std::uint8_t> LayerEffectValues(std::span<const std::uint8_t> block, std::uint32_t index,
                                            std::uint32_t count, std::uint32_t offset) {
    // The index and count are written little-endian in 8 bytes, then the values. Example: index 2,
    // count 3, offset 40 in a 60-byte block: 3 <= 20 / 4, so 12 bytes follow (20 in all). When the
    // values do not fit, the count bytes are set to zero and nothing follows.
    std::vector<std::uint8_t> values(8);
    for (int i = 0; i < 4; ++i) {
        values[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(index >> (8 * i));
        values[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(count >> (8 * i));
    }
    if (offset <= block.size() && count <= (block.size() - offset) / 4)
        values.insert(values.end(), block.begin() + offset, block.begin() + offset + 4u * count);
    else
        values[4] = values[5] = values[6] = values[7] = 0;
    return values;
}

} // namespace

void CreateLayerEffects() {
    FrameRecord* frame = Services().frame;
    if (!frame) return;
    const std::span<FrameLayer> layers(frame->layers, static_cast<std::size_t>(frame->layerCount));
    if (frame->layerEffects.data) {
        const std::span<const std::uint8_t> block(frame->layerEffects.data, frame->layerEffects.size);
        ByteReader r(block);
        for (FrameLayer& layer : layers) {
            std::uint32_t ink = 0, parameter = 0, index = 0, count = 0, values = 0;
            // Five 32-bit fields per layer, in layer order; reading stops at the first incomplete
            // entry and later layers keep their effects.
            if (!r.U32(ink) || !r.U32(parameter) || !r.U32(index) || !r.U32(count) || !r.U32(values)) break;
            // A frame started again makes its effects anew.
            if ((layer.inkEffect & 0xFFFF) == InkShaderEffect)
                DeleteEffect(reinterpret_cast<CEffectEx*>(layer.effectParameter));
            layer.inkEffect = static_cast<std::int16_t>(ink);
            layer.effectParameter = parameter;
            // Only shader inks get an effect object, made from the values in the block; other inks
            // keep the stored parameter.
            if ((ink & 0xFFFF) == InkShaderEffect) {
                layer.effectParameter = reinterpret_cast<std::uintptr_t>(
                    CreateEffectWithParameters(LayerEffectValues(block, index, count, values), 0xFFFFFFFF));
            }
        }
    }
    AppWindow* window = Services().frameLibraryWindow;
    if (!window || !window->sprites) return;
    // Records for every layer are made, then each layer's ink, parameter and direct-drawing flag
    // is passed on.
    AllocateLayerRecords(window->sprites, frame->layerCount);
    for (std::size_t i = 0; i < layers.size(); ++i)
        SetLayerEffect(window->sprites, static_cast<int>(i), static_cast<DWORD>(layers[i].inkEffect),
                       static_cast<LONG_PTR>(layers[i].effectParameter),
                       (layers[i].settings.flags & LayerFlagDrawnDirectly) ? LayerDrawnDirectly : 0);
}

FrameItemInstance* FindFrameInstance(FrameRecord& frame, std::uint16_t handle) {
    // No table, or a handle at or past the limit, finds nothing; so does a NoInstance entry or a
    // position past the count.
    if (!frame.instanceIndex || handle >= frame.instanceHandleLimit) return nullptr;
    const std::uint16_t position = frame.instanceIndex[handle];
    if (position == NoInstance || position >= frame.instanceCount) return nullptr;
    return &frame.instances[position];
}

FrameItemInstance* FirstFrameItemToCreate() {
    // Restarts the cursor over the instances.
    if (FrameRecord* frame = Services().frame) frame->instanceCursor = 0;
    return NextFrameItemToCreate();
}

FrameItemInstance* NextFrameItemToCreate() {
    FrameRecord* frame = Services().frame;
    if (!frame) return nullptr;
    while (frame->instanceCursor < frame->instanceCount) {
        FrameItemInstance& item = frame->instances[frame->instanceCursor++];
        // Only instances whose object type is above 1 are handed out; the cursor moves past all
        // the others.
        if (item.objectType > 1) return &item;
    }
    return nullptr;
}

std::span<std::uint8_t> ImageListEntries(const ApplicationRecord& app) {
    const KeptChunk& list = app.imageList;
    std::uint32_t count = 0;
    // No list, or no readable count, gives an empty span. The stored count is clamped to the whole
    // entries that fit: a count of 100 with room for 10 gives 10.
    if (!list.data || !ByteReader({list.data, list.size}).U32(count)) return {};
    return {list.data + ImageListEntriesAt,
            std::min<std::size_t>(count, (list.size - ImageListEntriesAt) / ImageListEntryBytes) *
                ImageListEntryBytes};
}

} // namespace vtrrt
