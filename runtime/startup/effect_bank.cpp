/*
 * Reads effect records out of an effect bank's bytes: a count, a table of 32-bit entry offsets,
 * and, per entry, 32-bit offsets relative to the entry's start for a name, a source text, a
 * parameter block and options. The parameter block gives a parameter count and the offsets of one
 * kind byte per parameter and of back-to-back zero-ended names. Every read is bounds-checked, and
 * a failed check gives false, 0 or -1 instead of a partial result.
 */
#include "startup/effect_bank.h"

#include "core/byte_reader.h"

#include "vtrformat/application_records.h"

namespace vtrrt {

using namespace vtrformat;

namespace {

// An effect object counts its parameters in 16 bits.
constexpr std::uint32_t MaxParameters = 0x7FFF;

bool U32At(std::span<const std::uint8_t> bytes, std::size_t at, std::uint32_t& value) {
    ByteReader r(bytes);
    return r.Seek(at) && r.U32(value);
}

// The zero-terminated text at `at`, which must end inside the bytes; its length, or -1.
long long TextAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    for (std::size_t i = at; i < bytes.size(); ++i)
        if (bytes[i] == 0) return static_cast<long long>(i - at);
    return -1;
}

// `count` zero-terminated texts back to back from `at`, all inside the bytes.
bool TextsAt(std::span<const std::uint8_t> bytes, std::size_t at, std::uint32_t count) {
    // Example: texts "ab" and "c" starting at 10 find their ends at 12 and 14, and the check
    // succeeds.
    for (std::uint32_t i = 0; i < count; ++i) {
        const long long length = TextAt(bytes, at);
        if (length < 0) return false;
        at += static_cast<std::size_t>(length) + 1;
    }
    return true;
}

bool EntryAt(std::span<const std::uint8_t> bank, std::uint32_t effect, std::span<const std::uint8_t>& entry) {
    std::uint32_t count = 0, offset = 0;
    if (!U32At(bank, EffectBankCountAt, count) || effect >= count) return false;
    if (!U32At(bank, EffectBankOffsetsAt + std::size_t{effect} * 4, offset) || offset >= bank.size())
        return false;
    // The entry runs from its offset to the bank's end, so offsets inside it are bounded by the
    // bank, not by the next entry.
    entry = bank.subspan(offset);
    return true;
}

} // namespace

std::uint32_t EffectBankCount(std::span<const std::uint8_t> bank) {
    std::uint32_t count = 0;
    return U32At(bank, EffectBankCountAt, count) ? count : 0;
}

bool ReadEffectBankEntry(std::span<const std::uint8_t> bank, std::uint32_t effect, EffectBankEntry& out) {
    std::span<const std::uint8_t> e;
    std::uint32_t name = 0, source = 0, block = 0, options = 0;
    if (!EntryAt(bank, effect, e) || !U32At(e, EffectEntryNameAt, name) ||
        !U32At(e, EffectEntrySourceAt, source) || !U32At(e, EffectEntryParametersAt, block) ||
        !U32At(e, EffectEntryOptionsAt, options))
        return false;
    // The name span leaves out its terminator, while the source keeps it as a zero-ended string.
    const long long nameLength = TextAt(e, name);
    if (nameLength < 0 || TextAt(e, source) < 0) return false;
    EffectBankEntry entry;
    entry.name = e.subspan(name, static_cast<std::size_t>(nameLength));
    entry.source = reinterpret_cast<const char*>(e.data() + source);
    entry.options = options;
    // A block offset of 0 means no parameters, and the entry's count stays at its default.
    if (block != 0) {
        std::uint32_t count = 0, kinds = 0, names = 0;
        if (!U32At(e, std::size_t{block} + EffectBlockCountAt, count) ||
            !U32At(e, std::size_t{block} + EffectBlockKindsAt, kinds) ||
            !U32At(e, std::size_t{block} + EffectBlockNamesAt, names))
            return false;
        if (count > 0) {
            // The kinds must fit in the entry; the test is count > size - kinds after kinds <=
            // size, so the sum cannot overflow.
            if (count > MaxParameters || kinds > e.size() || count > e.size() - kinds ||
                !TextsAt(e, names, count))
                return false;
            entry.count = count;
            entry.kinds = e.data() + kinds;
            entry.names = reinterpret_cast<const char*>(e.data() + names);
        }
    }
    // out is written only on success.
    out = entry;
    return true;
}

// Repeats the lookup on its own, without checking the names, and returns the one kind byte or -1.
int EffectParameterKind(std::span<const std::uint8_t> bank, std::uint32_t effect, std::uint32_t parameter) {
    std::uint32_t count = 0, entry = 0, block = 0, parameters = 0, kinds = 0;
    if (!U32At(bank, EffectBankCountAt, count) || effect >= count) return -1;
    if (!U32At(bank, EffectBankOffsetsAt + std::size_t{effect} * 4, entry) || entry >= bank.size()) return -1;
    const std::span<const std::uint8_t> e = bank.subspan(entry);
    if (!U32At(e, EffectEntryParametersAt, block) || block == 0) return -1;
    if (!U32At(e, std::size_t{block} + EffectBlockCountAt, parameters) || parameter >= parameters ||
        !U32At(e, std::size_t{block} + EffectBlockKindsAt, kinds))
        return -1;
    const std::size_t at = std::size_t{kinds} + parameter;
    return at < e.size() ? e[at] : -1;
}

} // namespace vtrrt
