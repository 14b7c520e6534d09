// Saved positions written field by field for the tests, the fuzz targets and the end-to-end runs: a frame of
// one layer whose one object, a sub-application of object info 1, runs a child whose own position nests in
// the object's record, the child's object another, as deep as asked. A child's position may hold plain
// objects before its sub-application, the innermost child's chains may be as many empty ones as asked, each
// level's global values and absent global strings as many as asked, and the outermost's empty entries of the
// global-object store.
#pragma once

#include "appwriter/application_writer.h"
#include "appwriter/byte_writer.h"
#include "appwriter/event_program_builder.h"
#include "appwriter/frame_writer.h"
#include "appwriter/object_writer.h"
#include "vtrformat/chunks.h"
#include "vtrformat/codes.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace nestedpositions {

// As the runtime writes them (the tests compare them with its own).
constexpr char Magic[] = "VTR2Position:";
constexpr std::uint16_t VersionWritten = 0x800D;

constexpr std::uint16_t SubAppInfo = 1;
constexpr std::uint16_t PlainInfo = 2;
constexpr std::uint32_t FrameCapacity = 16;

struct Nest {
    std::u16string name = u"Parent"; // the outermost position's application; the children's are "Child"
    std::int32_t stamp = 0;          // the outermost's; the children's are 0
    std::uint16_t frame = 0;         // the frame the outermost was saved in; the children's in 0
    int depth = 1;                   // the children's positions nested in it (0: its object runs none)
    std::uint32_t childObjects = 1;  // the object count each child's position says; each holds one
    std::uint32_t childCapacity = FrameCapacity; // each child's object capacity, written beside its position
    std::uint32_t options = 0;                   // the outermost object's sub-application options
    // Each child's plain objects (active objects of object info 2, without blocks), handles from 1 on,
    // written before its sub-application (handle 0, as in every level).
    std::uint32_t plainObjects = 0;
    // When not 0, the innermost child's chains: this many, all empty, so that none of its objects stands
    // in a chain.
    std::uint32_t emptyChains = 0;
    std::uint32_t globalValues = 0;      // the outermost's global values, integers counting from 0
    std::uint32_t absentStrings = 0;     // the outermost's global strings, all absent
    std::uint32_t childGlobalValues = 0; // each child's, likewise
    std::uint32_t childAbsentStrings = 0;
    // The outermost's entries of the global-object store, each without key or element.
    std::uint32_t emptyStoreEntries = 0;
    // Every level's; before 13 a running child's record holds no frame beside its position.
    std::uint16_t version = VersionWritten;
};

inline void Zeros(appwriter::ByteWriter& w, std::size_t n) {
    w.Bytes(std::vector<std::uint8_t>(n, 0));
}

// u16 its byte size with the terminator, the UTF-16 text and the terminator.
inline void Text(appwriter::ByteWriter& w, std::u16string_view text) {
    w.U16(static_cast<std::uint16_t>((text.size() + 1) * 2));
    w.Units(text);
    w.U16(0);
}

// An object record's common part: the handle, no frame item, the object info and type, no block, layer 0 and
// no 32-bit entries.
inline void ObjectHeader(appwriter::ByteWriter& w, std::uint16_t handle, std::uint16_t info,
                         std::int16_t type) {
    w.U16(handle);
    w.I16(-1);
    w.U16(info);
    w.I16(type);
    Zeros(w, 48);
    w.U32(0);
    Zeros(w, 4);
    w.I32(0);
    Zeros(w, 8);
    w.U16(0);
}

// The sub-application's record up to its child's position: the common part (handle 0), the kind's 80 bytes
// (size, options, the frames of the last two passes, the start frame, the child's frame 0 and shown), the
// file name, then whether a child runs, the child's frame (one layer, its capacity, no program) and the
// length of its position, `childBytes`.
inline void SubApplicationRecord(appwriter::ByteWriter& w, const Nest& nest, std::uint32_t options,
                                 bool running, std::size_t childBytes) {
    ObjectHeader(w, 0, SubAppInfo, vtrformat::TypeSubApplication);
    const std::size_t part = w.Size();
    for (std::int32_t v : {64, 48, static_cast<std::int32_t>(options), -1, 0})
        w.I32(v);
    w.U16(0);
    w.U16(0);
    w.I32(0);
    w.I32(1);
    Zeros(w, 80 - (w.Size() - part));
    Text(w, u"child.vtg");
    w.U8(running ? 1 : 0);
    if (!running) return;
    if ((nest.version & 0x7FFF) >= 13)
        for (std::uint32_t v : {1u, nest.childCapacity, 0u, 0u})
            w.U32(v);
    w.U32(static_cast<std::uint32_t>(childBytes));
}

// The plain objects of nesting level `level` (none in the outermost).
inline std::uint32_t PlainObjects(const Nest& nest, int level) {
    return level == 0 ? 0 : nest.plainObjects;
}

// The position of nesting level `level` (0: the outermost) up to its child's position, which is
// `childBytes` long.
inline std::vector<std::uint8_t> Before(const Nest& nest, int level, std::size_t childBytes) {
    const bool outermost = level == 0;
    const std::uint32_t plain = PlainObjects(nest, level);
    appwriter::ByteWriter w;
    w.Bytes({reinterpret_cast<const std::uint8_t*>(Magic), sizeof Magic - 1});
    w.U16(nest.version);
    Text(w, outermost ? nest.name : u"Child");
    w.I32(outermost ? nest.stamp : 0);
    w.U16(outermost ? nest.frame : 0);
    // The run and frame blocks; one layer (its words, coefficients and no backdrop); the players' scores
    // and lives; the global values, integers; the global strings, absent.
    Zeros(w, 104 + 44 + 20);
    w.U32(std::bit_cast<std::uint32_t>(1.0f));
    w.U32(std::bit_cast<std::uint32_t>(1.0f));
    Zeros(w, 4 + 32);
    const std::uint32_t values = outermost ? nest.globalValues : nest.childGlobalValues;
    w.U32(values);
    // Laid out in one block: millions of them are written for the tests.
    std::vector<std::uint8_t> block(std::size_t{6} * values, 0);
    for (std::uint32_t i = 0; i < values; ++i)
        vtrformat::StoreLE(block.data() + std::size_t{6} * i + 2, i);
    w.Bytes(block);
    const std::uint32_t strings = outermost ? nest.absentStrings : nest.childAbsentStrings;
    w.U32(strings);
    Zeros(w, std::size_t{2} * strings);
    const bool emptyChains = level == nest.depth && nest.emptyChains != 0;
    w.U32(emptyChains ? nest.emptyChains : plain ? 2 : 1);
    w.U32(outermost ? 1 : nest.childObjects);
    for (std::uint32_t h = 1; h <= plain; ++h)
        ObjectHeader(w, static_cast<std::uint16_t>(h), PlainInfo, vtrformat::TypeActive);
    SubApplicationRecord(w, nest, outermost ? nest.options : 0, level < nest.depth, childBytes);
    return w.Take();
}

// What follows the child's position of nesting level `level`: the layer's order (no object shows a
// sprite), the chains (the sub-application's, then the plain objects'), the store's empty entries, no
// program, no ink.
inline std::vector<std::uint8_t> After(const Nest& nest, int level) {
    const std::uint32_t plain = PlainObjects(nest, level);
    appwriter::ByteWriter w;
    w.U32(0);
    if (level == nest.depth && nest.emptyChains != 0) {
        // Each chain its end mark alone.
        w.U32(nest.emptyChains * 2);
        w.Bytes(std::vector<std::uint8_t>(std::size_t{2} * nest.emptyChains, 0xFF));
    } else {
        w.U32(4 + (plain ? 2 * plain + 2 : 0));
        w.U16(0);
        w.U16(0xFFFF);
        if (plain) {
            for (std::uint32_t h = 1; h <= plain; ++h)
                w.U16(static_cast<std::uint16_t>(h));
            w.U16(0xFFFF);
        }
    }
    const std::uint32_t entries = level == 0 ? nest.emptyStoreEntries : 0;
    w.U32(entries);
    // Each its size (14 bytes without key or element), no element of 1 byte, the key's terminator and
    // padding.
    constexpr std::size_t EntryBytes = 18;
    std::vector<std::uint8_t> block(EntryBytes * entries, 0);
    for (std::size_t at = 0; at < block.size(); at += EntryBytes) {
        block[at] = 14;
        block[at + 8] = 1;
    }
    w.Bytes(block);
    Zeros(w, 8);
    return w.Take();
}

// Written level by level, each length known from those inside it, so that a nest thousands deep takes
// time and memory by its size.
inline std::vector<std::uint8_t> Position(const Nest& nest) {
    const auto levels = static_cast<std::size_t>(nest.depth) + 1;
    std::vector<std::vector<std::uint8_t>> before(levels), after(levels);
    std::size_t inside = 0;
    for (int level = nest.depth; level >= 0; --level) {
        const auto at = static_cast<std::size_t>(level);
        after[at] = After(nest, level);
        before[at] = Before(nest, level, inside);
        inside += before[at].size() + after[at].size();
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(inside);
    for (const auto& b : before)
        bytes.insert(bytes.end(), b.begin(), b.end());
    for (auto a = after.rbegin(); a != after.rend(); ++a)
        bytes.insert(bytes.end(), a->begin(), a->end());
    return bytes;
}

// A sub-application definition as stored, of a child of 64 x 48 running "child.vtg" with these options.
inline std::vector<std::uint8_t> SubApplicationDefinition(std::uint32_t options) {
    appwriter::ObjectDefinitionDesc d;
    d.type = vtrformat::TypeSubApplication;
    appwriter::SubApplicationDesc sub;
    sub.width = 64;
    sub.height = 48;
    sub.options = options;
    sub.fileName = u"child.vtg";
    d.typeData = appwriter::SubApplicationData(sub);
    return appwriter::WriteObjectDefinition(d);
}

// The events of the application these positions are of, to which a test adds its groups: one object info,
// and as many storyboard and timer conditions as the runtime knows.
inline appwriter::EventProgramBuilder ParentEvents() {
    appwriter::EventProgramBuilder events;
    events.objectInfoCount = 1;
    events.conditionCounts[vtrformat::TypeStoryboard + 7] = 10;
    events.conditionCounts[vtrformat::TypeTimer + 7] = 8;
    return events;
}

// The application these positions are of: "Parent", 160 x 120, whose one frame holds, at (20, 20), a
// sub-application of object info 1 running "child.vtg" in 64 x 48, and runs the given events.
inline appwriter::ApplicationDescription ParentApplication(const appwriter::EventProgramBuilder& events) {
    appwriter::ApplicationDescription d;
    d.name = u"Parent";
    d.header->windowWidth = 160;
    d.header->windowHeight = 120;
    d.header->graphicMode = 8;
    appwriter::ObjectInfoDesc sub;
    sub.handle = SubAppInfo;
    sub.type = vtrformat::TypeSubApplication;
    sub.name = u"Sub-application";
    appwriter::SubApplicationDesc child;
    child.width = 64;
    child.height = 48;
    child.fileName = u"child.vtg";
    sub.definition.typeData = appwriter::SubApplicationData(child);
    d.extra.push_back({vtrformat::ChunkObjectInfos, 0,
                       appwriter::WriteObjectInfos({sub}, appwriter::StringForm::Wide, appwriter::KeyOf(d))});
    appwriter::FrameContents contents;
    contents.instances = std::vector<appwriter::InstanceDesc>{{1, SubAppInfo, 20, 20, 0, 0, 0}};
    contents.events = events.ChunkPayload();
    d.frames.push_back(appwriter::DescribeFrame(160, 120, 0x203040, contents));
    return d;
}

} // namespace nestedpositions
