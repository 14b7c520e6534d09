/*
 * Builds the byte payloads for a frame's chunks (transitions, palette, layers, instances, layer
 * and frame effects) and gathers them into the RawChunk list of a FrameDesc. The payload builders
 * are independent and return finished buffers. FrameChunks decides from FrameContents which
 * optional chunks appear and in what order, and tags most of them with the contents' chunkFlags.
 * DescribeFrame fills the frame's size before calling FrameChunks, because the default virtual
 * rectangle is read from that size.
 */
#include "appwriter/frame_writer.h"

#include "appwriter/byte_writer.h"

#include "vtrformat/application_records.h"

#include <bit>

using namespace vtrformat;

namespace appwriter {

namespace {

// The effect's fields from `at`, where `bytes` already holds room for them.
void Effect(Bytes& bytes, std::size_t at, const EffectDesc& e) {
    // Writes only the fixed fields and the value count; the values themselves are appended
    // afterwards by Values, at a position each caller arranges.
    PutAt(bytes, at + EffectInkAt, e.inkEffect);
    PutAt(bytes, at + EffectInkParameterAt, e.parameter);
    PutAt(bytes, at + EffectIndexAt, e.bankIndex);
    PutAt(bytes, at + EffectCountAt, static_cast<std::uint32_t>(e.values.size()));
}

// Goes through a ByteWriter so that the values get the same encoding as every other U32 in the
// payloads, then appends them at the current end.
void Values(Bytes& bytes, const std::vector<std::uint32_t>& values) {
    ByteWriter w;
    for (auto v : values)
        w.U32(v);
    bytes.insert(bytes.end(), w.Data().begin(), w.Data().end());
}

} // namespace

// The layout is a 32-byte header of eight U32 words, then the encoded name, then the raw
// parameters, and the first word is the total size. Example: a 10-byte name and 6 parameter bytes
// give parametersAt 42 and a total of 48.
Bytes TransitionPayload(const TransitionDesc& t, StringForm form) {
    ByteWriter w;
    const Bytes name = EncodeString(t.module, form);
    // 32 is exactly the eight header words written below, so the name starts straight after them.
    constexpr std::uint32_t NameAt = 32;
    const auto parametersAt = static_cast<std::uint32_t>(NameAt + name.size());
    w.U32(static_cast<std::uint32_t>(parametersAt + t.parameters.size()));
    w.U32(t.identifier);
    w.U32(t.duration);
    w.U32(t.flags);
    w.U32(t.colour);
    w.U32(NameAt);
    w.U32(parametersAt);
    w.U32(static_cast<std::uint32_t>(t.parameters.size()));
    w.Bytes(name);
    w.Bytes(t.parameters);
    return w.Take();
}

// Two U16 words and then 256 four-byte entries, for a fixed 1028 bytes.
Bytes PalettePayload(const std::array<std::array<std::uint8_t, 4>, 256>& entries) {
    ByteWriter w;
    w.U16(0x300);
    w.U16(256);
    for (const auto& e : entries)
        w.Bytes(e);
    return w.Take();
}

// Records vary in length because each ends with its encoded name. The coefficients are stored as
// their raw 32-bit float bits through bit_cast, not converted to integers.
Bytes LayersPayload(const std::vector<LayerDesc>& layers, StringForm form) {
    ByteWriter w;
    w.U32(static_cast<std::uint32_t>(layers.size()));
    for (const auto& l : layers) {
        w.U32(l.flags);
        w.U32(std::bit_cast<std::uint32_t>(l.xCoefficient));
        w.U32(std::bit_cast<std::uint32_t>(l.yCoefficient));
        w.I32(l.backdropCount);
        w.I32(l.firstBackdrop);
        w.Bytes(EncodeString(l.name, form));
    }
    return w.Take();
}

// A U32 count followed by fixed 20-byte records. Parent type, parent handle and layer are cut to
// 16 bits, and a zero word pads each record.
Bytes InstancesPayload(const std::vector<InstanceDesc>& instances) {
    ByteWriter w;
    w.U32(static_cast<std::uint32_t>(instances.size()));
    for (const auto& i : instances) {
        w.U16(i.handle);
        w.U16(i.objectInfo);
        w.I32(i.x);
        w.I32(i.y);
        w.U16(static_cast<std::uint16_t>(i.parentType));
        w.U16(static_cast<std::uint16_t>(i.parentHandle));
        w.U16(static_cast<std::uint16_t>(i.layer));
        w.U16(0);
    }
    return w.Take();
}

// Entries first; each entry's values follow all entries, at the offset the entry gives.
Bytes LayerEffectsPayload(const std::vector<EffectDesc>& effects) {
    // The buffer is first sized for every fixed entry. Each pass then records the current end as
    // that entry's values offset and appends the values there. Example: two effects give offsets
    // 2·LayerEffectBytes and 2·LayerEffectBytes + 4·(first effect's value count).
    Bytes b(effects.size() * LayerEffectBytes, 0);
    for (std::size_t i = 0; i < effects.size(); ++i) {
        const std::size_t entry = i * LayerEffectBytes;
        Effect(b, entry, effects[i]);
        PutAt(b, entry + LayerEffectValuesAt, static_cast<std::uint32_t>(b.size()));
        Values(b, effects[i].values);
    }
    return b;
}

Bytes FrameEffectPayload(const EffectDesc& effect) {
    // The fixed part is FrameEffectValuesAt bytes long, so the values land straight after it with
    // no stored offset.
    Bytes b(FrameEffectValuesAt, 0);
    Effect(b, 0, effect);
    Values(b, effect.values);
    return b;
}

// Chunk order is the optional string, the virtual rectangle, layers, layer effects, instances,
// fades, effect, events, seed, and timer base. The rectangle and the events are always emitted,
// even when the events bytes are empty.
std::vector<RawChunk> FrameChunks(const FrameDesc& frame, const FrameContents& c, StringForm form) {
    std::vector<RawChunk> out;
    const std::uint16_t flags = c.chunkFlags;
    auto add = [&](std::uint16_t id, Bytes payload) { out.push_back({id, flags, std::move(payload)}); };
    if (c.string3343) add(ChunkFrameString3343, EncodeString(*c.string3343, form));
    ByteWriter rect;
    // Without an explicit rectangle this falls back to {0, 0, width, height}; a 640×480 frame
    // gives 0, 0, 640, 480.
    const auto r = c.virtualRect.value_or(std::array<std::int32_t, 4>{0, 0, frame.width, frame.height});
    for (auto v : r)
        rect.I32(v);
    add(ChunkFrameVirtualRect, rect.Take());
    if (!c.layers.empty()) add(ChunkFrameLayers, LayersPayload(c.layers, form));
    if (c.layerEffects) add(ChunkFrameLayerEffects, LayerEffectsPayload(*c.layerEffects));
    if (c.instances) add(ChunkFrameItems, InstancesPayload(*c.instances));
    if (c.fadeIn) add(ChunkFrameFadeIn, *c.fadeIn);
    if (c.fadeOut) add(ChunkFrameFadeOut, *c.fadeOut);
    if (c.effect) add(ChunkFrameEffect, FrameEffectPayload(*c.effect));
    add(ChunkFrameEvents, c.events);
    // The seed and timer base are read without looking at the chunk flags: always plain.
    if (c.randomSeed) {
        ByteWriter w;
        w.U16(*c.randomSeed);
        // The seed is two bytes and the timer base below is four, both with chunk flags 0.
        out.push_back({ChunkFrameRandomSeed, 0, w.Take()});
    }
    if (c.moveTimerBase) {
        ByteWriter w;
        w.U32(*c.moveTimerBase);
        out.push_back({ChunkFrameMoveTimerBase, 0, w.Take()});
    }
    return out;
}

FrameDesc DescribeFrame(std::int32_t width, std::int32_t height, std::uint32_t background,
                        const FrameContents& contents, StringForm form, std::uint32_t flags) {
    FrameDesc frame;
    frame.width = width;
    frame.height = height;
    frame.background = background;
    frame.flags = flags;
    frame.subChunkFlags = contents.chunkFlags;
    // Must come after width and height are set, because FrameChunks reads them for the default
    // rectangle.
    frame.extra = FrameChunks(frame, contents, form);
    return frame;
}

} // namespace appwriter
