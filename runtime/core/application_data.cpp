/*
 * Reads the stored records of application data. ParseDataHeader and ParseChunkHeader read their
 * fields in stored order through a ByteReader. ParseApplicationHeader never fails: it first pads
 * the chunk to a full header, then reads each field at its named offset.
 */
#include "core/application_data.h"

#include "core/byte_reader.h"

#include <algorithm>
#include <vector>

namespace vtrrt {

bool ParseDataHeader(std::span<const std::uint8_t> bytes, ApplicationDataHeader& out) {
    ByteReader r(bytes);
    // The && chain stops at the first read that fails, so the fields after it are not read.
    return r.U32(out.magic) && r.U16(out.version) && r.U16(out.reserved) && r.U32(out.typeWord) &&
           r.U32(out.build);
}

bool ParseChunkHeader(std::span<const std::uint8_t> bytes, ChunkHeader& out) {
    ByteReader r(bytes);
    return r.U16(out.id) && r.U16(out.flags) && r.U32(out.size);
}

void ParseApplicationHeader(std::span<const std::uint8_t> bytes, ApplicationHeader& out) {
    // A short header chunk reads as if padded with zeros, as a copy into a zeroed record would.
    std::vector<std::uint8_t> padded(vtrformat::AppHeaderSize, 0);
    // The min clamp cuts a longer chunk at AppHeaderSize. An empty span copies nothing and leaves
    // every field zero.
    std::copy_n(bytes.begin(), std::min(bytes.size(), vtrformat::AppHeaderSize), padded.begin());
    // T is deduced from each field, so one lambda serves the 16-, 32-bit and signed members alike.
    auto field = [&]<typename T>(T& v, std::size_t at) { v = vtrformat::FieldAt<T>(padded, at); };
    field(out.size, vtrformat::AppHeaderSizeAt);
    field(out.flags1, vtrformat::AppHeaderFlags1At);
    field(out.flags2, vtrformat::AppHeaderFlags2At);
    field(out.graphicMode, vtrformat::AppHeaderGraphicModeAt);
    field(out.flags3, vtrformat::AppHeaderFlags3At);
    field(out.windowWidth, vtrformat::AppHeaderWindowWidthAt);
    field(out.windowHeight, vtrformat::AppHeaderWindowHeightAt);
    field(out.initialScore, vtrformat::AppHeaderScoreAt);
    field(out.initialLives, vtrformat::AppHeaderLivesAt);
    for (std::size_t player = 0; player < vtrformat::AppHeaderPlayers; ++player) {
        field(out.controlTypes[player], vtrformat::AppHeaderControlTypesAt + sizeof(std::uint16_t) * player);
        for (std::size_t key = 0; key < vtrformat::AppHeaderKeysPerPlayer; ++key)
            field(out.controlKeys[player][key],
                  vtrformat::AppHeaderControlKeysAt +
                      sizeof(std::uint16_t) * (player * vtrformat::AppHeaderKeysPerPlayer + key));
    }
    field(out.borderColour, vtrformat::AppHeaderBorderColourAt);
    field(out.frameCount, vtrformat::AppHeaderFrameCountAt);
    field(out.frameRate, vtrformat::AppHeaderFrameRateAt);
    field(out.reserved108, vtrformat::AppHeaderReserved108At);
}

} // namespace vtrrt
