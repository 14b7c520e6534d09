// Saved positions written field by field for the tests, the fuzz targets and the end-to-end runs: a frame of
// one layer whose one object, a sub-application of object info 1, runs a child whose own position nests in
// the object's record, the child's object another, as deep as asked.
#pragma once

#include "appwriter/byte_writer.h"
#include "appwriter/object_writer.h"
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
constexpr std::uint32_t FrameCapacity = 16;

struct Nest {
    std::u16string name = u"Parent"; // the outermost position's application; the children's are "Child"
    std::int32_t stamp = 0;          // the outermost's; the children's are 0
    std::uint16_t frame = 0;         // the frame the outermost was saved in; the children's in 0
    int depth = 1;                   // the children's positions nested in it (0: its object runs none)
    std::uint32_t childObjects = 1;  // the object count each child's position says; each holds one
    std::uint32_t childCapacity = FrameCapacity; // each child's object capacity, written beside its position
    std::uint32_t options = 0;                   // the outermost object's sub-application options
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

// The object record up to its child's position: the common part (handle 0, object info 1, no blocks, layer
// 0), the kind's 80 bytes (size, options, the frames of the last two passes, the start frame, the child's
// frame 0 and shown), the file name, then whether a child runs, the child's frame (one layer, its capacity,
// no program) and the length of its position, `childBytes`.
inline void SubApplicationRecord(appwriter::ByteWriter& w, const Nest& nest, std::uint32_t options,
                                 bool running, std::size_t childBytes) {
    w.I16(0);
    w.I16(-1);
    w.I16(SubAppInfo);
    w.I16(vtrformat::TypeSubApplication);
    Zeros(w, 48);
    w.U32(0);
    Zeros(w, 4);
    w.I32(0);
    Zeros(w, 8);
    w.U16(0);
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

// The position of nesting level `level` (0: the outermost) up to its child's position, which is
// `childBytes` long.
inline std::vector<std::uint8_t> Before(const Nest& nest, int level, std::size_t childBytes) {
    const bool outermost = level == 0;
    appwriter::ByteWriter w;
    w.Bytes({reinterpret_cast<const std::uint8_t*>(Magic), sizeof Magic - 1});
    w.U16(nest.version);
    Text(w, outermost ? nest.name : u"Child");
    w.I32(outermost ? nest.stamp : 0);
    w.U16(outermost ? nest.frame : 0);
    // The run and frame blocks; one layer (its words, coefficients and no backdrop); the players' scores
    // and lives; no global value nor string.
    Zeros(w, 104 + 44 + 20);
    w.U32(std::bit_cast<std::uint32_t>(1.0f));
    w.U32(std::bit_cast<std::uint32_t>(1.0f));
    Zeros(w, 4 + 32 + 4 + 4);
    w.U32(1);
    w.U32(outermost ? 1 : nest.childObjects);
    SubApplicationRecord(w, nest, outermost ? nest.options : 0, level < nest.depth, childBytes);
    return w.Take();
}

// What follows the child's position: the layer's order (the object shows no sprite), the one chain, no
// store, no program, no ink.
constexpr std::uint8_t After[] = {0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0xFF, 0xFF,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0};

// Written level by level, each length known from those inside it, so that a nest thousands deep takes
// time and memory by its size.
inline std::vector<std::uint8_t> Position(const Nest& nest) {
    std::vector<std::vector<std::uint8_t>> before(static_cast<std::size_t>(nest.depth) + 1);
    std::size_t inside = 0;
    for (int level = nest.depth; level >= 0; --level) {
        before[static_cast<std::size_t>(level)] = Before(nest, level, inside);
        inside += before[static_cast<std::size_t>(level)].size() + sizeof After;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(inside);
    for (const auto& b : before)
        bytes.insert(bytes.end(), b.begin(), b.end());
    for (std::size_t i = 0; i < before.size(); ++i)
        bytes.insert(bytes.end(), std::begin(After), std::end(After));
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

} // namespace nestedpositions
