// Reads arbitrary bytes as a saved position into a running frame: ball, path, eight-direction and patrol
// movers, a gauge and a sub-application running a child of its own (whose position the frame's nests),
// drawn through an effect of its own, run for some loops first. What the parse accepts is applied to the
// frame, which then runs on and is torn down; a load that fails leaves the frame for the run's end to free.
//
// An empty first corpus folder receives the positions the frame itself writes after 3 and after 40 loops,
// and the first of them with its child's position replaced by nests of children's positions: as deep as a
// running nest (walked whole, then refused by the child's own frame), the same with a hundred objects in
// each child's position, one deeper, many deep each counting far more objects than it holds, and a child
// whose objects stand in none of its many empty chains (those three refused whole). The position is written
// in the target's scratch folder, the child's file in the target's folder above it.
#include "frame_run.h"
#include "quiet_target.h"
#include "scratch_folder.h"

#include "builtin/sub_application.h"
#include "core/runtime_services.h"
#include "objects/movements.h"
#include "persist/saved_positions.h"
#include "support/nested_positions.h"

#include "appwriter/application_writer.h"
#include "appwriter/byte_writer.h"
#include "appwriter/sample_applications.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>

using namespace vtrrt;

namespace {

constexpr std::int16_t GaugeType = 32;
constexpr std::uint32_t PatrolIdentifier = 0x4C525450;

const std::filesystem::path& PositionPath() {
    static const std::filesystem::path path = fuzzsupport::ScratchFolder() / "position.vpp";
    return path;
}

appwriter::Bytes Words(std::initializer_list<std::uint16_t> words) {
    appwriter::ByteWriter w;
    for (std::uint16_t v : words)
        w.U16(v);
    return w.Take();
}

appwriter::MovementDesc Movement(std::uint16_t type, appwriter::Bytes data) {
    appwriter::MovementDesc m;
    m.type = type;
    m.directionMask = 1;
    m.data = std::move(data);
    return m;
}

// Two nodes out and back, looping.
appwriter::Bytes LoopingPath() {
    appwriter::ByteWriter w;
    w.U16(2);
    w.U16(0);
    w.U16(100);
    w.U8(1);
    w.U8(0);
    w.U8(0);
    w.U8(0);
    const std::int16_t dxs[] = {20, -20};
    std::uint8_t previous = 0;
    for (std::int16_t dx : dxs) {
        w.U8(previous);
        w.U8(18);
        w.U8(30);
        w.U8(dx > 0 ? 0 : 16);
        w.U16(static_cast<std::uint16_t>(dx));
        w.U16(0);
        w.U16(static_cast<std::uint16_t>(dx > 0 ? 16384 : -16384));
        w.U16(0);
        w.U16(20);
        w.U16(0);
        w.U16(0);
        previous = 18;
    }
    return w.Take();
}

// The child the sub-application runs, shared by the target's processes: the positions of the corpus name
// it, whichever process wrote them.
const std::filesystem::path& ChildPath() {
    static const std::filesystem::path path = fuzzsupport::ScratchFolder().parent_path() / "child.vtg";
    return path;
}

// Written whole beside it first, so that another process never reads it half written.
void WriteChild() {
    const std::filesystem::path whole = fuzzsupport::ScratchFolder() / "child.vtg";
    std::error_code error;
    if (!appwriter::ApplicationWriter(appwriter::ChildApplication()).WriteFile(whole.string()))
        __builtin_trap();
    std::filesystem::rename(whole, ChildPath(), error);
    if (error) __builtin_trap();
}

const std::vector<std::uint8_t>& Application() {
    static const std::vector<std::uint8_t> bytes = [] {
        framerun::StageDesc stage;
        appwriter::Bytes patrol(14, 0);
        const appwriter::Bytes settings = Words({4, 12});
        patrol.insert(patrol.end(), settings.begin(), settings.end());
        appwriter::MovementDesc module = Movement(MovementExtension, patrol);
        module.identifier = PatrolIdentifier;
        module.module = u"vtrpatrol";
        appwriter::Bytes eight = Words({50, 30, 20, 0, 0xFFFF, 0xFFFF});
        stage.movements = {Movement(MovementBall, Words({40, 3, 2, 100, 0})),
                           Movement(MovementPath, LoopingPath()), Movement(MovementEightDirections, eight),
                           module};
        stage.movementModules = {u"vtrpatrol"};
        stage.extensions = {{0, u"vtrgauge", u""}};
        appwriter::ByteWriter gauge;
        for (std::int32_t v : {40, 8, 0x0000FF, 0xFF0000, 3, 10})
            gauge.I32(v);
        stage.extensionObjects = {{GaugeType, appwriter::ExtensionData(2, gauge.Take())}};
        // The frame is drawn through an effect of the bank (a float, an integer and an image parameter),
        // which its positions keep.
        stage.effects = {appwriter::EffectEntry({"tint", "tint", {1, 0, 3}, {"level", "mode", "picture"}})};
        stage.frameEffect = appwriter::EffectDesc{13, 0x80FFFFFF, 0, {0x3F000000, 7, 1}};
        appwriter::SubApplicationDesc sub;
        sub.width = 64;
        sub.height = 48;
        sub.fileName = ChildPath().u16string();
        stage.subApplication = sub;
        return framerun::WriteStage(stage);
    }();
    return bytes;
}

// The frame's position with its running child's frame and position (the record's end) replaced by a nest's
// outermost position and the frame written beside it: one layer, room for the nest's objects, no program.
std::vector<std::uint8_t> WithNest(const std::vector<std::uint8_t>& position, ApplicationRecord& child,
                                   const nestedpositions::Nest& nest) {
    std::size_t groups = 0;
    {
        const CurrentApplicationScope scope(&child);
        groups = ExpectationOfCurrentFrame(0).groupRecords.size();
    }
    // The child's position is the second one in the file; its frame and its length stand before it.
    const std::string magic(PositionMagic, PositionMagicBytes);
    const auto found = std::search(position.begin() + 1, position.end(), magic.begin(), magic.end());
    const auto at = static_cast<std::size_t>(found - position.begin());
    if (found == position.end() || at < 4 + 2 * groups + 16) __builtin_trap();
    const std::size_t frame = at - 4 - 2 * groups - 16;
    const std::uint32_t length = position[at - 4] | (position[at - 3] << 8) | (position[at - 2] << 16) |
                                 (static_cast<std::uint32_t>(position[at - 1]) << 24);
    PositionWriter w;
    w.Bytes({position.data(), frame});
    for (std::uint32_t v : {1u, nestedpositions::FrameCapacity, 0u, 0u})
        w.U32(v);
    const std::vector<std::uint8_t> nested = nestedpositions::Position(nest);
    w.U32(static_cast<std::uint32_t>(nested.size()));
    w.Bytes(nested);
    w.Bytes(std::span(position).subspan(at + length));
    return std::move(w.bytes);
}

ApplicationRecord* RunningChild() {
    FrameRunState* s = CurrentRunState();
    for (std::int32_t i = 0; s && i < s->maxObjects; ++i)
        if (ApplicationRecord* child = SubApplicationChild(s->objects[i].object)) return child;
    return nullptr;
}

void Seeds(const std::filesystem::path& folder) {
    framerun::Run run(Application());
    std::vector<std::uint8_t> first;
    for (const int loops : {3, 37}) {
        if (!run.Loops(loops)) __builtin_trap();
        const std::vector<std::uint8_t> position = WriteApplicationPosition(CurrentRunState()->positionStamp);
        framerun::WriteFile(folder / ("after" + std::to_string(run.LoopCount())), position);
        if (first.empty()) first = position;
    }
    ApplicationRecord* child = RunningChild();
    if (!child) __builtin_trap();
    // The nest's outermost position is the child's, named and saved as it would be: the frame's own
    // children nest one level less deep than the running nest allows. The frame reads the first whole.
    // Each: its depth, the count each child's position says, each child's plain objects, the innermost's
    // empty chains, and whether the frame reads it.
    for (const auto& [name, depth, objects, plain, emptyChains, read] :
         {std::tuple{"nest-deepest", MaxSubApplicationDepth - 1, 1u, 0u, 0u, true},
          std::tuple{"nest-too-deep", MaxSubApplicationDepth, 1u, 0u, 0u, false},
          std::tuple{"nest-counted", 36, 65536u, 0u, 0u, false},
          std::tuple{"nest-plain-levels", MaxSubApplicationDepth - 1, 100u, 99u, 0u, true},
          std::tuple{"nest-empty-chains", 1, 1u, 0u, 1000u, false}}) {
        nestedpositions::Nest nest;
        nest.name = u"Child";
        nest.depth = depth;
        nest.childObjects = nest.childCapacity = objects;
        nest.plainObjects = plain;
        nest.emptyChains = emptyChains;
        const std::vector<std::uint8_t> position = WithNest(first, *child, nest);
        PositionImage image;
        const PositionExpectation expect = ExpectationOfCurrentFrame(CurrentRunState()->positionStamp);
        if ((ParsePosition(position, expect, image) == PositionValid) != read) __builtin_trap();
        framerun::WriteFile(folder / name, position);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    framerun::QuietRun();
    framerun::ModulesFromProgramFolder({"vtrpatrol.mvx", "vtrgauge.vxe"});
    PositionPath();
    WriteChild();
    if (const auto folder = framerun::EmptyCorpusFolder(*argc, *argv); !folder.empty()) Seeds(folder);
    CloseTargetStderr(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Room for a nest thousands deep, which the reader must refuse quickly whatever its size.
    if (size > (4 << 20)) return 0;
    framerun::WriteFile(PositionPath(), {data, data + size});
    framerun::Run run(Application());
    if (!run.Loops(10)) return 0;
    const std::u16string path = PositionPath().u16string();
    if (LoadApplicationPosition(path.c_str()) == PositionLoad::Applied) run.Loops(10);
    return 0;
}
