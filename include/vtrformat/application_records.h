// The fixed records of application data beside the chunk framing: the application header, a frame's header,
// the entries of the extension list and of the image list, the effect bank's entries and the effects of a
// frame and its layers. Offsets count from the record's start; the writer lays the records out and the
// runtime reads them by these names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vtrformat {

// The application header (chunk 0x2223). Score and lives are stored complemented.
constexpr std::size_t AppHeaderSizeAt = 0; // u32, the header's own size
constexpr std::size_t AppHeaderFlags1At = 4;
constexpr std::size_t AppHeaderFlags2At = 6;
constexpr std::size_t AppHeaderGraphicModeAt = 8;
constexpr std::size_t AppHeaderFlags3At = 10;
constexpr std::size_t AppHeaderWindowWidthAt = 12;
constexpr std::size_t AppHeaderWindowHeightAt = 14;
constexpr std::size_t AppHeaderScoreAt = 16;
constexpr std::size_t AppHeaderLivesAt = 20;
constexpr std::size_t AppHeaderControlTypesAt = 24; // u16 for each of the 4 players
constexpr std::size_t AppHeaderControlKeysAt = 32;  // 8 u16 keys for each of the 4 players
constexpr std::size_t AppHeaderPlayers = 4;
constexpr std::size_t AppHeaderKeysPerPlayer = 8;
constexpr std::size_t AppHeaderBorderColourAt = 96;
constexpr std::size_t AppHeaderFrameCountAt = 100;
constexpr std::size_t AppHeaderFrameRateAt = 104;
constexpr std::size_t AppHeaderReserved108At = 108;
constexpr std::size_t AppHeaderSize = 112;

// A frame's header sub-chunk (0x3334): i32 width, i32 height, u32 background colour, u32 flags.
constexpr std::size_t FrameHeaderWidthAt = 0;
constexpr std::size_t FrameHeaderHeightAt = 4;
constexpr std::size_t FrameHeaderBackgroundAt = 8;
constexpr std::size_t FrameHeaderFlagsAt = 12;
constexpr std::size_t FrameHeaderBytes = 16;

// The extension list (0x2234, or 0x2228 in its first form): u16 entries, u16 extension count, then the
// entries: i16 size, u16 index, then zeros up to the module's name and the sub-type, each terminated.
constexpr std::size_t ExtensionListEntriesAt = 4;
constexpr std::size_t ExtensionEntrySizeAt = 0;
constexpr std::size_t ExtensionEntryIndexAt = 2;
constexpr std::size_t ExtensionEntryNameAt = 8;      // first form
constexpr std::size_t ExtensionEntryNameWideAt = 16; // chunk 0x2234

// The image list (0x2239): u32 count, then per entry the u16 menu command and the u16 image.
constexpr std::size_t ImageListCountAt = 0;
constexpr std::size_t ImageListEntriesAt = 4;
constexpr std::size_t ImageListEntryCommandAt = 0;
constexpr std::size_t ImageListEntryImageAt = 2;
constexpr std::size_t ImageListEntryBytes = 4;

// The effect bank (0x2243): u32 count, one u32 entry offset from the bank's start per entry. An entry: the
// offsets of its name and source text, of its parameter block (0: none), and its options; the parameter
// block: u32 count, the offset of one kind byte per parameter, the offset of the names. Every offset inside
// an entry counts from the entry's start.
constexpr std::size_t EffectBankCountAt = 0;
constexpr std::size_t EffectBankOffsetsAt = 4;
constexpr std::size_t EffectEntryNameAt = 0;
constexpr std::size_t EffectEntrySourceAt = 4;
constexpr std::size_t EffectEntryParametersAt = 8;
constexpr std::size_t EffectEntryOptionsAt = 12;
constexpr std::size_t EffectEntryBytes = 16;
constexpr std::size_t EffectBlockCountAt = 0;
constexpr std::size_t EffectBlockKindsAt = 4;
constexpr std::size_t EffectBlockNamesAt = 8;
constexpr std::size_t EffectBlockBytes = 12;

// The effect of a frame (0x3349) or of a layer (one entry of 0x3345): ink effect, its parameter, the effect
// bank's index and the parameter count; a frame's values follow, a layer's lie at the offset it gives from
// the chunk's start.
constexpr std::size_t EffectInkAt = 0;
constexpr std::size_t EffectInkParameterAt = 4;
constexpr std::size_t EffectIndexAt = 8;
constexpr std::size_t EffectCountAt = 12;
constexpr std::size_t FrameEffectValuesAt = 16;
constexpr std::size_t LayerEffectValuesAt = 16; // u32 offset of the values
constexpr std::size_t LayerEffectBytes = 20;

} // namespace vtrformat
