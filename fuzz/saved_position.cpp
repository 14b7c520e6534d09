// Parses arbitrary bytes as a saved position against a fixed application and frame: two layers, room for 64
// objects, an active object with values, a text, a counter, a score display, an extension object that
// keeps a state and a sub-application whose child's position the file nests (walked for its structure with
// the child's frame written beside it), a program of two groups and an effect bank of one effect, which the
// frame is drawn through.
// Whatever the bytes, the parse either refuses them with one of its check numbers or hands back a position
// whose handles, chains and display orders all name live objects of the frame's object infos. The first
// corpus folder given, when empty, receives a position written for this frame as the seed, and the same
// with nests of children's positions in place of its child's: as deep as a running nest, one deeper, many
// deep each counting far more objects than it holds, as deep as a running nest each holding a hundred
// objects, and a child whose objects stand in none of its many empty chains.
#include "persist/position_file.h"
#include "quiet_target.h"
#include "startup/object_infos.h"
#include "support/nested_positions.h"

#include "appwriter/application_writer.h"
#include "win32/kernel.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace vtrrt;

namespace {

// One effect: a float, an integer and an image parameter.
std::span<const std::uint8_t> EffectBank() {
    static const appwriter::Bytes bank = appwriter::EffectBank(
        {appwriter::EffectEntry({"tint", "tint", {1, 0, 3}, {"level", "mode", "picture"}})});
    return bank;
}

// The sub-application's definition: no option.
std::span<const std::uint8_t> SubApplicationDefinition() {
    static const std::vector<std::uint8_t> definition = [] {
        std::vector<std::uint8_t> d = nestedpositions::SubApplicationDefinition(0);
        RearrangeDefinition(d, vtrformat::TypeSubApplication);
        return d;
    }();
    return definition;
}

PositionExpectation Expected() {
    PositionExpectation e;
    e.applicationName = u"Fuzzed";
    e.stamp = 3;
    e.frameIndex = 1;
    e.layerCount = 2;
    e.maxObjects = 64;
    e.infos = {{1, 2, 0x330, 0, false, false}, {2, 3, 0x200, 0, false, false},
               {3, 7, 0x200, 0, false, false}, {4, 5, 0x200, 0, false, false},
               {6, 32, 0x200, 2, true, true},  {7, 9, 0x200, 0, false, false, SubApplicationDefinition()}};
    e.groupRecords = {2, 3};
    e.programBytes = 120;
    e.effectBank = EffectBank();
    return e;
}

// A position's header: its mark, version, application name and stamp, saved in frame 2 (index 1), then the
// run block (104 bytes) and the frame block (44) left zero.
void Header(PositionWriter& w, const char16_t* name, std::int32_t stamp) {
    w.Bytes({reinterpret_cast<const std::uint8_t*>(PositionMagic), PositionMagicBytes});
    w.U16(PositionVersionWritten);
    w.Text(name);
    w.I32(stamp);
    w.U16(1);
    w.Zeros(104 + 44);
}

// A child's own position: one layer, no object, a program of one group of two records, stamped 0 and saved
// in frame 2 (index 1).
std::vector<std::uint8_t> ChildPosition() {
    PositionWriter w;
    Header(w, u"Child", 0);
    w.Zeros(20);
    w.F32(1);
    w.F32(1);
    w.U32(0);
    w.Zeros(32);
    w.U32(1);
    WriteTypedValue(w, TypedValue::Int(5));
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.U32(30);
    w.U16(0);
    w.I32(0);
    w.I32(0);
    w.Zeros(4);
    w.U32(0);
    return std::move(w.bytes);
}

// One object record of the writer's form: common part, no entries, then the blocks its flags ask for. A
// sub-application's child runs the position above, or a nest's outermost position (saved in frame 1, of a
// frame of one layer and no program).
void Object(PositionWriter& w, std::int16_t handle, std::int16_t info, std::int16_t type, std::uint32_t flags,
            std::int32_t layer, const std::vector<std::uint8_t>* nest = nullptr) {
    w.I16(handle);
    w.I16(-1);
    w.I16(info);
    w.I16(type);
    w.Zeros(48);
    w.U32(flags);
    w.Zeros(4);
    w.I32(layer);
    w.Zeros(8);
    w.U16(0);
    w.Zeros(92);
    if (flags & 0x10) w.Zeros(158);
    if (flags & 0x20) w.Zeros(80);
    // The sprite block: its layer key is the object's layer.
    w.Zeros(8);
    w.I32(layer);
    w.Zeros(24);
    if (flags & 0x100) {
        w.U32(2);
        WriteTypedValue(w, TypedValue::Int(4));
        WriteTypedValue(w, TypedValue::Double(0.5));
        for (int i = 0; i < 10; ++i)
            w.Text(i == 3 ? u"three" : nullptr);
        w.U32(0);
    }
    if (type == 3) {
        w.Zeros(80);
        w.Text(u"text");
    } else if (type == 9) {
        // The part: size, options, frames, start frame, the child's frame (index 1) and whether it shows.
        w.Zeros(24);
        w.I32(1);
        w.I32(1);
        w.Zeros(48);
        w.Text(u"child.vtg");
        w.U8(1);
        if (nest) {
            for (std::uint32_t v : {1u, 16u, 0u, 0u})
                w.U32(v);
            w.U32(static_cast<std::uint32_t>(nest->size()));
            w.Bytes(*nest);
            return;
        }
        // The child's frame: one layer, room for 16 objects, a program of 30 bytes in one group of two.
        for (std::uint32_t v : {1u, 16u, 30u, 1u})
            w.U32(v);
        w.U16(2);
        const std::vector<std::uint8_t> child = ChildPosition();
        w.U32(static_cast<std::uint32_t>(child.size()));
        w.Bytes(child);
    } else if (type >= 32) {
        // Data version 2, a state of 12 bytes.
        w.U32(2);
        w.U8(1);
        w.U32(12);
        w.Zeros(12);
    } else if (type >= 5) {
        w.Zeros(80);
    }
}

std::vector<std::uint8_t> Seed(const std::vector<std::uint8_t>* nest = nullptr) {
    PositionWriter w;
    Header(w, u"Fuzzed", 3);
    for (int layer = 0; layer < 2; ++layer) {
        w.Zeros(20);
        w.F32(1);
        w.F32(1);
        w.U32(layer);
        for (int b = 0; b < layer; ++b)
            w.Zeros(20);
    }
    w.Zeros(32);
    w.U32(1);
    WriteTypedValue(w, TypedValue::Int(12));
    w.U32(2);
    w.Text(nullptr);
    w.Text(u"global");
    w.U32(6);
    w.U32(6);
    Object(w, 0, 1, 2, 0x330, 0);
    Object(w, 1, 2, 3, 0x200, 1);
    Object(w, 2, 3, 7, 0x200, 0);
    Object(w, 5, 1, 2, 0x330, 1);
    Object(w, 7, 6, 32, 0x200, 1);
    Object(w, 8, 7, 9, 0x200, 0, nest);
    for (const auto& order : {std::vector<std::uint16_t>{2, 0, 8}, std::vector<std::uint16_t>{1, 5, 7}}) {
        w.U32(static_cast<std::uint32_t>(order.size() * 2));
        for (std::uint16_t h : order)
            w.U16(h);
    }
    const std::vector<std::vector<std::uint16_t>> chains{{5, 0}, {1}, {2}, {}, {7}, {8}};
    std::size_t chainBytes = 0;
    for (const auto& c : chains)
        chainBytes += 2 * (c.size() + 1);
    w.U32(static_cast<std::uint32_t>(chainBytes));
    for (const auto& c : chains) {
        for (std::uint16_t h : c)
            w.U16(h);
        w.U16(0xFFFF);
    }
    // A store of one text entry and one counter entry.
    w.U32(2);
    const std::u16string keys[] = {u"Text::3", u"Counter::7"};
    const std::uint32_t sizes[] = {16, 40};
    for (int i = 0; i < 2; ++i) {
        w.U32(static_cast<std::uint32_t>(8 + 2 * (keys[i].size() + 1) + sizes[i] + 4));
        w.U32(1);
        w.U32(sizes[i]);
        for (char16_t c : keys[i])
            w.U16(c);
        w.U16(0);
        w.Zeros(sizes[i]);
        w.U32(0);
        if (i == 0) {
            w.U32(3);
            w.U16(u'h');
            w.U16(u'i');
            w.U16(0);
        }
    }
    w.U32(120);
    for (std::uint16_t records : {2, 3}) {
        w.U16(0x4000);
        w.I32(1);
        w.I32(2);
        w.Zeros(2u * records);
    }
    // The frame's ink: its effect, with its coefficient and three values.
    w.U32(1);
    w.U32(13);
    w.U32(0);
    w.I32(0);
    w.U32(0x80FFFFFF);
    w.U32(3);
    w.F32(0.5f);
    w.U32(7);
    w.U32(1);
    return std::move(w.bytes);
}

// The seed with a nest in its child's place: the frame's own children nest one level less deep than a
// running nest allows.
struct NestedSeed {
    const char* name;
    int depth;
    std::uint32_t objects;      // the count each child's position says
    std::uint32_t plainObjects; // each child's plain objects before its sub-application
    std::uint32_t emptyChains;  // the innermost child's chains, all empty
    bool read;
};
constexpr NestedSeed NestedSeeds[] = {{"nest-deepest.vpp", 7, 1, 0, 0, true},
                                      {"nest-too-deep.vpp", 8, 1, 0, 0, false},
                                      {"nest-counted.vpp", 36, 65536, 0, 0, false},
                                      {"nest-plain-levels.vpp", 7, 100, 99, 0, true},
                                      {"nest-empty-chains.vpp", 1, 1, 0, 1000, false}};

std::vector<std::uint8_t> Seed(const NestedSeed& seed) {
    nestedpositions::Nest nest;
    nest.name = u"Child";
    nest.frame = 1;
    nest.depth = seed.depth;
    nest.childObjects = nest.childCapacity = seed.objects;
    nest.plainObjects = seed.plainObjects;
    nest.emptyChains = seed.emptyChains;
    const std::vector<std::uint8_t> nested = nestedpositions::Position(nest);
    return Seed(&nested);
}

void Refuse(const char* what, int check, const std::u16string& why) {
    std::fprintf(stderr, "%s: %d: %s\n", what, check, win32::ToUtf8(why).c_str());
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds{{"seed.vpp", Seed()}};
    for (const NestedSeed& nested : NestedSeeds)
        seeds.emplace_back(nested.name, Seed(nested));
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        PositionImage image;
        std::u16string why;
        const int check = ParsePosition(seeds[i].second, Expected(), image, &why);
        const bool read = i == 0 || NestedSeeds[i - 1].read;
        if ((check == PositionValid) != read) Refuse(seeds[i].first.c_str(), check, why);
    }
    for (int i = 1; i < *argc; ++i) {
        const std::filesystem::path folder((*argv)[i]);
        std::error_code error;
        if ((*argv)[i][0] == '-' || !std::filesystem::is_directory(folder, error)) continue;
        if (std::filesystem::is_empty(folder, error))
            for (const auto& [name, bytes] : seeds)
                std::ofstream(folder / name, std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<std::streamsize>(bytes.size()));
        break;
    }
    CloseTargetStderr(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PositionExpectation expect = Expected();
    PositionImage image;
    std::u16string why;
    const int check = ParsePosition({data, size}, expect, image, &why);
    if (check != PositionValid) {
        if (check < PositionReadError || check > PositionOtherFrame) __builtin_trap();
        return 0;
    }
    // A position accepted names only live objects, each once in its chain.
    std::vector<int> seen(64);
    for (const auto& chain : image.chains)
        for (std::uint16_t h : chain)
            if (h >= seen.size() || seen[h]++) __builtin_trap();
    for (const SavedObject& o : image.objects)
        if (o.handle < 0 || o.handle >= 64 || !seen[static_cast<std::size_t>(o.handle)]) __builtin_trap();
    expect.frameNumberOnly = true;
    PositionImage header;
    if (ParsePosition({data, size}, expect, header) != PositionValid || header.frameIndex != 1)
        __builtin_trap();
    return 0;
}
