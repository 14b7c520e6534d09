// Writes seed inputs for the fuzz targets from the demo's own files, as its build writes them: the games
// themselves (load_application), and from the first of them each frame's chunk list (frame_loader) and
// events (event_program), the effect bank (effect_bank) and its effects' texts (effect_text, effect_gl), the
// rich text, music and samples found in the data (rtf, midi_music, sound_filter, streamed_sound); then the
// language files (language_file) and the recorded play-through (input_recording). Each seed goes behind the
// selector bytes its target reads first.
//
//     demoseeds SEEDS RECORDING LANGUAGE_FOLDER GAME.vtg...
#include "vtrformat/bytes.h"
#include "vtrformat/chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

// What the targets' first byte picks: the frame loader's and the event program's UTF-16 form, the sequencer's
// start at its beginning, the sound filter's output as the sample's own layout.
constexpr std::uint8_t WideStrings = 1;
constexpr std::uint8_t PlayFromStart = 0;
constexpr std::uint8_t SourceLayout = 0;
// A sample left in the data file, streamed from it by the file's name, without a name in front.
constexpr std::uint8_t StreamedByName = 0;

std::optional<Bytes> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class Seeds {
public:
    explicit Seeds(fs::path root) : root_(std::move(root)) {}

    void Add(const char* target, const std::string& name, View bytes,
             std::optional<std::uint8_t> selector = {}) {
        std::error_code error;
        fs::create_directories(root_ / target, error);
        std::ofstream out(root_ / target / ("demo-" + name), std::ios::binary | std::ios::trunc);
        if (selector) out.put(static_cast<char>(*selector));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ok_ &= !error && static_cast<bool>(out);
    }
    bool Ok() const { return ok_; }

private:
    fs::path root_;
    bool ok_ = true;
};

struct Chunk {
    std::uint16_t id;
    Bytes payload; // inflated when it was stored compressed
};

// A chunk's payload as its readers see it; nothing for an enciphered one, whose key the data alone does not
// give here.
std::optional<Bytes> PayloadOf(std::uint16_t flags, View stored) {
    if (flags & vtrformat::ChunkEnciphered) return std::nullopt;
    if (!(flags & vtrformat::ChunkCompressed)) return Bytes(stored.begin(), stored.end());
    vtrformat::ByteReader r(stored);
    std::uint32_t size = 0, packed = 0;
    View stream;
    if (!r.U32(size) || !r.U32(packed) || !r.Take(packed, stream)) return std::nullopt;
    Bytes out(size);
    uLongf length = size;
    if (uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size())) != Z_OK ||
        length != size)
        return std::nullopt;
    return out;
}

// The chunks of a list up to its end chunk.
std::vector<Chunk> ChunksOf(View list) {
    std::vector<Chunk> chunks;
    vtrformat::ByteReader r(list);
    std::uint16_t id = 0, flags = 0;
    std::uint32_t size = 0;
    View stored;
    while (r.U16(id) && r.U16(flags) && r.U32(size) && r.Take(size, stored) && id != vtrformat::ChunkEnd)
        if (auto payload = PayloadOf(flags, stored)) chunks.push_back({id, std::move(*payload)});
    return chunks;
}

// Every whole RIFF file and Standard MIDI File stored in the bytes, by their own lengths.
std::vector<View> Embedded(View bytes, std::string_view magic) {
    std::vector<View> found;
    const auto* begin = bytes.data();
    for (std::size_t at = 0; at + 8 <= bytes.size(); ++at) {
        if (!std::equal(magic.begin(), magic.end(), begin + at)) continue;
        std::size_t length = 0;
        if (magic == "RIFF") {
            length = 8 + std::size_t{vtrformat::GetU32(begin + at + 4)};
        } else {
            // The header chunk, then its tracks, each with a big-endian length.
            for (std::size_t next = at; next + 8 <= bytes.size();) {
                const std::string_view tag(reinterpret_cast<const char*>(begin + next), 4);
                if (next != at && tag != "MTrk") break;
                const std::uint32_t chunk = (std::uint32_t{begin[next + 4]} << 24) | (begin[next + 5] << 16) |
                                            (begin[next + 6] << 8) | begin[next + 7];
                next += 8 + std::size_t{chunk};
                length = next - at;
            }
        }
        if (length > 8 && length <= bytes.size() - at) found.push_back(bytes.subspan(at, length));
    }
    return found;
}

// An RTF group from its opening brace to the brace that closes it, escapes skipped.
std::vector<View> RichTexts(View bytes) {
    constexpr std::string_view Start = "{\\rtf";
    std::vector<View> found;
    for (std::size_t at = 0; at + Start.size() <= bytes.size(); ++at) {
        if (!std::equal(Start.begin(), Start.end(), bytes.data() + at)) continue;
        int depth = 0;
        for (std::size_t i = at; i < bytes.size(); ++i) {
            if (bytes[i] == '\\') {
                ++i;
            } else if (bytes[i] == '{') {
                ++depth;
            } else if (bytes[i] == '}' && --depth == 0) {
                found.push_back(bytes.subspan(at, i + 1 - at));
                at = i;
                break;
            }
        }
    }
    return found;
}

// The source texts of an effect bank's entries: u32 count, an offset from the bank's start per entry, and
// in each entry the offset of its zero-terminated source from the entry.
std::vector<View> EffectSources(View bank) {
    std::vector<View> found;
    const std::uint32_t count = vtrformat::FieldAt<std::uint32_t>(bank, 0);
    for (std::uint32_t e = 0; e < count && 4 + 4 * std::size_t{e} + 4 <= bank.size(); ++e) {
        const std::size_t entry = vtrformat::FieldAt<std::uint32_t>(bank, 4 + 4 * std::size_t{e});
        const std::size_t source = entry + vtrformat::FieldAt<std::uint32_t>(bank, entry + 4);
        if (entry + 8 > bank.size() || source >= bank.size()) continue;
        const auto end = std::find(bank.begin() + static_cast<std::ptrdiff_t>(source), bank.end(), 0);
        found.push_back(bank.subspan(source, static_cast<std::size_t>(end - bank.begin()) - source));
    }
    return found;
}

// The game whole, and what its build put in it: every frame is loaded only from games whose pieces are
// asked for (the demo's games share theirs).
void GameSeeds(Seeds& seeds, const std::string& game, const Bytes& data, bool pieces) {
    seeds.Add("load_application", game, data);
    if (!pieces || data.size() < vtrformat::DataHeaderSize) return;
    const bool wide = vtrformat::GetU32(data.data()) == vtrformat::DataMagicWide;
    const std::uint8_t form = wide ? WideStrings : 0;
    int frame = 0, effects = 0;
    for (const Chunk& chunk : ChunksOf(View(data).subspan(vtrformat::DataHeaderSize))) {
        if (chunk.id == vtrformat::ChunkEffectBank) {
            seeds.Add("effect_bank", game + "-" + std::to_string(effects), chunk.payload);
            int n = 0;
            for (View text : EffectSources(chunk.payload)) {
                const std::string name = game + "-" + std::to_string(effects) + "-" + std::to_string(n++);
                seeds.Add("effect_text", name, text);
                seeds.Add("effect_gl", name, text);
            }
            ++effects;
        }
        if (chunk.id != vtrformat::ChunkFrame) continue;
        const std::string name = game + "-frame" + std::to_string(frame++);
        seeds.Add("frame_loader", name, chunk.payload, form);
        for (const Chunk& part : ChunksOf(chunk.payload))
            if (part.id == vtrformat::ChunkFrameEvents) seeds.Add("event_program", name, part.payload, form);
    }
    int n = 0;
    for (View text : RichTexts(data))
        seeds.Add("rtf", game + "-" + std::to_string(n++), text);
    n = 0;
    for (View tune : Embedded(data, "MThd"))
        seeds.Add("midi_music", game + "-" + std::to_string(n++), tune, PlayFromStart);
    n = 0;
    for (View sample : Embedded(data, "RIFF")) {
        seeds.Add("sound_filter", game + "-" + std::to_string(n), sample, SourceLayout);
        seeds.Add("streamed_sound", game + "-" + std::to_string(n++), sample, StreamedByName);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: demoseeds SEEDS RECORDING LANGUAGE_FOLDER GAME.vtg...\n");
        return 2;
    }
    Seeds seeds(argv[1]);
    const auto recording = ReadFile(argv[2]);
    if (!recording) {
        std::fprintf(stderr, "demoseeds: cannot read %s\n", argv[2]);
        return 1;
    }
    seeds.Add("input_recording", fs::path(argv[2]).stem().string(), *recording);
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(argv[3], error)) {
        if (!entry.is_regular_file()) continue;
        const auto file = ReadFile(entry.path());
        const std::string name = fs::relative(entry.path(), argv[3]).string();
        std::string flat = name;
        std::replace(flat.begin(), flat.end(), '/', '-');
        if (file) seeds.Add("language_file", flat, *file);
    }
    for (int i = 4; i < argc; ++i) {
        const auto data = ReadFile(argv[i]);
        if (!data) {
            std::fprintf(stderr, "demoseeds: cannot read %s\n", argv[i]);
            return 1;
        }
        GameSeeds(seeds, fs::path(argv[i]).stem().string(), *data, i == 4);
    }
    if (error || !seeds.Ok()) {
        std::fprintf(stderr, "demoseeds: cannot write the seeds\n");
        return 1;
    }
    return 0;
}
