// The kinds' own parts of a saved position: texts, the score, lives and counter objects and sub-applications,
// each written and read back by its own routine in 80 bytes (a text adds what it shows, a sub-application
// its file name and its child's own position), rich texts (their scroll positions and zoom, behind a u32
// length), and extension objects, whose state their extension writes and reads.
#include "core/hosts.h"

#include "builtin/counters.h"
#include "builtin/sub_application.h"
#include "builtin/text_object.h"
#include "core/error_message.h"
#include "core/runtime_services.h"
#include "events/extension_host.h"
#include "persist/position_file.h"
#include "persist/saved_positions.h"
#include "richtext/rich_text_object.h"
#include "startup/event_program.h"

#include <cstring>

#include <array>

namespace vtrrt {

using namespace vtrformat;

namespace {

constexpr std::size_t KindPartBytes = 80;

void Pad(PositionWriter& w, std::size_t start) {
    w.Zeros(KindPartBytes - (w.bytes.size() - start));
}

int Checked(bool read) {
    return read ? PositionValid : PositionReadError;
}

bool TakePart(ByteReader& r, SavedObject& o) {
    std::span<const std::uint8_t> part;
    if (!r.Take(KindPartBytes, part)) return false;
    o.kind.assign(part.begin(), part.end());
    return true;
}

bool WriteText(PositionWriter& w, RunObject* o) {
    const std::size_t start = w.bytes.size();
    const TextPart* t = TextOf(o);
    if (t) {
        w.I32(t->width);
        w.I32(t->height);
        w.U8(t->creationFlags);
        w.U8(t->needsMeasuring);
        w.U8(t->state);
        w.U8(0);
        w.U16(t->font);
        w.U16(0);
        w.I32(t->index);
        w.I32(t->count);
        w.U32(t->colour);
    }
    Pad(w, start);
    w.Text(t ? t->string : nullptr);
    return true;
}

int ReadText(ByteReader& r, SavedObject& o, const KindReading&, std::u16string&) {
    return Checked(TakePart(r, o) && vtrrt::ReadText(r, o.kindText));
}

bool ApplyText(RunObject* o, const SavedObject& saved) {
    TextPart* t = TextOf(o);
    if (!t || saved.kind.size() != KindPartBytes) return true;
    if (saved.kindText) SetTextString(o, *saved.kindText);
    ByteReader r(saved.kind);
    std::uint8_t pad8 = 0;
    std::uint16_t pad16 = 0;
    r.I32(t->width);
    r.I32(t->height);
    r.U8(t->creationFlags);
    r.U8(t->needsMeasuring);
    r.U8(t->state);
    r.U8(pad8);
    r.U16(t->font);
    r.U16(pad16);
    std::int32_t count = 0;
    r.I32(t->index);
    // The paragraph count is the definition's, whatever the file says.
    r.I32(count);
    r.U32(t->colour);
    // The box is measured again from the text it now holds.
    t->needsMeasuring = 1;
    return true;
}

bool WriteCounter(PositionWriter& w, RunObject* o) {
    const std::size_t start = w.bytes.size();
    if (const CounterPart* c = CounterOf(o)) {
        w.I16(c->player);
        w.U16(c->font);
        w.I32(c->frame);
        w.U32(static_cast<std::uint32_t>(c->value.type));
        if (c->value.IsDouble())
            w.F64(c->value.real);
        else
            w.F64(static_cast<double>(c->value.integer));
        const CounterLimits& l = c->limits;
        for (std::int32_t v :
             {l.minimum, l.maximum, l.reserved[0], l.reserved[1], l.shown, l.width, l.height})
            w.I32(v);
        w.F64(l.minimumReal);
        w.F64(l.maximumReal);
        w.U32(c->colour1);
        w.U32(c->colour2);
    }
    Pad(w, start);
    return true;
}

int ReadCounter(ByteReader& r, SavedObject& o, const KindReading&, std::u16string&) {
    if (!TakePart(r, o)) return PositionReadError;
    // The value's type: an integer (held complemented) or a double.
    const std::uint32_t type =
        o.kind[8] | (o.kind[9] << 8) | (o.kind[10] << 16) | (static_cast<std::uint32_t>(o.kind[11]) << 24);
    return Checked(type == TypeInteger || type == TypeDouble);
}

bool ApplyCounter(RunObject* o, const SavedObject& saved) {
    CounterPart* c = CounterOf(o);
    if (!c || saved.kind.size() != KindPartBytes) return true;
    ByteReader r(saved.kind);
    std::uint32_t type = 0;
    double value = 0;
    r.I16(c->player);
    r.U16(c->font);
    r.I32(c->frame);
    r.U32(type);
    ReadF64(r, value);
    c->value = type == static_cast<std::uint32_t>(TypeDouble)
                   ? TypedValue::Double(value)
                   : TypedValue::Int(static_cast<std::int32_t>(value));
    CounterLimits& l = c->limits;
    for (std::int32_t* v :
         {&l.minimum, &l.maximum, &l.reserved[0], &l.reserved[1], &l.shown, &l.width, &l.height})
        r.I32(*v);
    ReadF64(r, l.minimumReal);
    ReadF64(r, l.maximumReal);
    r.U32(c->colour1);
    r.U32(c->colour2);
    return true;
}

// A child's position is stamped with 0 whatever its own stamp: only its parent's file is stamped.
constexpr std::int32_t ChildPositionStamp = 0;
// Where the options and the frame the child ran are kept in the 80 bytes.
constexpr std::size_t OptionsAt = 8;
constexpr std::size_t ChildFrameAt = 24;
// Handles are 16-bit: no frame holds more objects.
constexpr std::uint32_t MaxChildObjects = 0x10000;
// The least a layer takes in a position.
constexpr std::size_t LayerBytes = 32;

// The child's state: its position, written with it current, and what its frame was, which the position's
// structure depends on; empty when it runs no frame.
std::vector<std::uint8_t> ChildPosition(ApplicationRecord* child, PositionExpectation& shape) {
    if (!child || !child->run.frame || !child->run.frame->runState) return {};
    const CurrentApplicationScope scope(child);
    shape = ExpectationOfCurrentFrame(ChildPositionStamp);
    return WriteApplicationPosition(ChildPositionStamp);
}

// 80 bytes: the definition's width and height, the options, the frame numbers of the last two passes, the
// start frame, the frame the child runs (-1: none) and whether it is shown; then the file name; then 1 and
// the child's frame and position, or 0 when no child runs. The file, the options and whether the child
// shows are the object's, which the child's own position does not hold: without them a child started from
// another file, or hidden, would not come back as it was. The child's frame is written as its layer count,
// object capacity and event program's size and groups (u32 each, the groups' record counts u16 each), so
// that the child's position can be checked whole, as far as its frame's own data allows, with the rest of
// the file before anything changes; then the position as u32 its length and the bytes.
bool SaveSubApplicationState(PositionWriter& w, RunObject* o) {
    const SubAppPart* p = SubAppOf(o);
    if (!p) return false;
    PositionExpectation shape;
    const std::vector<std::uint8_t> child = ChildPosition(p->child, shape);
    if (p->child && p->child->run.frame && child.empty()) return false;
    const std::size_t start = w.bytes.size();
    w.I32(p->width);
    w.I32(p->height);
    w.U32(p->options);
    w.I32(p->previousFrame);
    w.I32(p->currentFrame);
    w.U16(p->startFrame);
    w.U16(0);
    w.I32(child.empty() ? -1 : p->child->currentFrameIndex);
    w.I32(!child.empty() && p->child->subAppVisible ? 1 : 0);
    Pad(w, start);
    w.Text(p->fileName[0] ? p->fileName : nullptr);
    w.U8(child.empty() ? 0 : 1);
    if (child.empty()) return true;
    if (child.size() > UINT32_MAX) return false;
    w.U32(static_cast<std::uint32_t>(shape.layerCount));
    w.U32(static_cast<std::uint32_t>(shape.maxObjects));
    w.U32(shape.programBytes);
    w.U32(static_cast<std::uint32_t>(shape.groupRecords.size()));
    for (std::uint16_t records : shape.groupRecords)
        w.U16(records);
    w.U32(static_cast<std::uint32_t>(child.size()));
    w.Bytes(child);
    return true;
}

// The child's frame as written beside its position; false when it does not fit the position's bytes.
bool ReadChildFrame(ByteReader& r, PositionExpectation& shape) {
    std::uint32_t layers = 0, objects = 0, groups = 0;
    if (!r.U32(layers) || !r.U32(objects) || !r.U32(shape.programBytes) || !r.U32(groups) ||
        objects > MaxChildObjects || !r.Holds(layers, LayerBytes) || !r.Holds(groups, 2))
        return false;
    shape.layerCount = static_cast<std::int32_t>(layers);
    shape.maxObjects = static_cast<std::int32_t>(objects);
    shape.groupRecords.resize(groups);
    for (std::uint16_t& records : shape.groupRecords)
        if (!r.U16(records)) return false;
    return true;
}

// The first version whose record of a running child keeps the child's frame beside its position.
constexpr std::uint16_t ChildFrameVersion = 13;
// How a damaged child's position is named; a child's deeper down adds its object to the path.
constexpr std::u16string_view NestedDamage = u"Damaged: the position of the sub-application of object ";

// The child's position is walked as the file's own is, without its frame: its structure and sizes, the
// stamp and the frame it was saved in. What the child's frame must agree with is checked once it runs. It
// nests one deeper than the position around it, and no deeper than a running nest, so that a file's nest
// is walked in bounded depth; a walk keeps no copy of what it walked, and of the objects around a child
// being walked only what their checks need.
int ReadSubApplicationState(ByteReader& r, SavedObject& o, const KindReading& reading, std::u16string& why) {
    std::uint8_t running = 0;
    if (!TakePart(r, o) || !vtrrt::ReadText(r, o.kindText) || !r.U8(running) || running > 1 ||
        (o.kindText && o.kindText->size() >= PathUnits))
        return PositionReadError;
    if (!running) return PositionValid;
    if (reading.version < ChildFrameVersion) {
        why = u"Saved as version " + DecimalText(reading.version) + u": object " + DecimalText(o.handle) +
              u" runs a sub-application, whose position is read from version " +
              DecimalText(ChildFrameVersion) + u" on";
        return PositionIncompatibleVersion;
    }
    if (reading.expect.nesting >= MaxSubApplicationDepth) {
        why = std::u16string(NestedDamage) + DecimalText(o.handle) + u": sub-applications nest at most " +
              DecimalText(MaxSubApplicationDepth) + u" deep";
        return PositionReadError;
    }
    PositionExpectation shape;
    std::uint32_t bytes = 0;
    std::span<const std::uint8_t> position;
    if (!ReadChildFrame(r, shape) || !r.U32(bytes) || !r.Take(bytes, position)) return PositionReadError;
    ByteReader part(o.kind);
    if (!part.Skip(ChildFrameAt) || !part.I32(shape.frameIndex)) return PositionReadError;
    shape.structureOnly = true;
    shape.stamp = ChildPositionStamp;
    shape.nesting = reading.expect.nesting + 1;
    // A child that shares its parent's global values and strings holds the parent's lists, bound as they
    // are. One that keeps its own is bound by its own game's lists, which its position is checked against
    // once it runs again: here only the bytes bound them, as the walk keeps none of them.
    std::uint32_t options = 0;
    ByteReader kept(o.kind);
    if (!kept.Skip(OptionsAt) || !kept.U32(options)) return PositionReadError;
    const bool shares = (options & SubAppSharesGlobals) != 0;
    shape.mostGlobalValues = shares ? reading.expect.mostGlobalValues : UINT32_MAX;
    shape.mostGlobalStrings = shares ? reading.expect.mostGlobalStrings : UINT32_MAX;
    PositionImage walked;
    std::u16string reason;
    if (const int check = ParsePosition(position, shape, walked, &reason); check != PositionValid) {
        why = std::u16string(NestedDamage) + DecimalText(o.handle);
        if (reason.starts_with(NestedDamage))
            why += u" > " + reason.substr(NestedDamage.size());
        else
            why += u": " + (reason.empty() ? ErrorMessageText(check, nullptr) : reason);
        return PositionReadError;
    }
    if (!reading.expect.structureOnly) o.childPosition = position;
    return PositionValid;
}

// The options a position may give an object back: its definition's, but for the two that change as it
// runs: its own data given up for a file the events named, and sizing by the object, taken on at the first
// start when the definition follows the object's size. Every other bit (a modal child, its window's kind,
// style and placement) is the definition's alone.
std::uint32_t OptionsTheRunChanges(std::uint32_t defined) {
    std::uint32_t changes = defined & SubAppOwnData;
    if (defined & SubAppFollowsSize) changes |= SubAppSizedByObject;
    return changes;
}

int SubApplicationStateFits(const SavedObject& o, std::span<const std::uint8_t> definition,
                            std::u16string& why) {
    const std::u16string object = u"Object " + DecimalText(o.handle);
    SubAppDefinition defined;
    std::uint32_t options = 0;
    ByteReader part(o.kind);
    if (!ReadSubAppDefinition(definition, defined) || !part.Skip(OptionsAt) || !part.U32(options)) {
        why = object + u" is a sub-application without a definition";
        return PositionIncompatibleApplication;
    }
    if (((options ^ defined.options) & ~OptionsTheRunChanges(defined.options)) == 0) return PositionValid;
    why = object + u" has sub-application options " + HexText(options) + u", where its definition gives " +
          HexText(defined.options);
    return PositionIncompatibleApplication;
}

// The child started again at the frame it ran and stepped once into it; false when it did not get there.
bool RestartChild(RunObject* o, std::int32_t frame, std::int32_t visible) {
    EndSubApplication(o);
    StartSubApplication(o, false, frame);
    ApplicationRecord* child = SubAppOf(o)->child;
    if (!child) return false;
    child->subAppVisible = visible;
    const CurrentApplicationScope scope(child);
    return RunningApplication().RunApplicationStep(child, 0) && child->currentFrameIndex == frame;
}

// The child started again and given its own position back, now checked against the child's frame. One it
// refuses leaves the child as a new start leaves it, with the message; the parent's frame goes on.
bool LoadSubApplicationState(RunObject* o, const SavedObject& saved) {
    SubAppPart* p = SubAppOf(o);
    if (!p || saved.kind.size() != KindPartBytes) return true;
    ByteReader r(saved.kind);
    std::uint16_t pad = 0;
    std::int32_t frame = -1, visible = 0;
    r.I32(p->width);
    r.I32(p->height);
    r.U32(p->options);
    r.I32(p->previousFrame);
    r.I32(p->currentFrame);
    r.U16(p->startFrame);
    r.U16(pad);
    r.I32(frame);
    r.I32(visible);
    std::fill(std::begin(p->fileName), std::end(p->fileName), 0);
    if (saved.kindText) std::copy(saved.kindText->begin(), saved.kindText->end(), p->fileName);
    if (!saved.childPosition) return true;
    const std::u16string which = u"The sub-application of object " + DecimalText(o->handle);
    if (!RestartChild(o, frame, visible)) {
        // A run asked to end starts no child's frame: that says nothing of the position.
        if (Services().endRequested) return true;
        const ApplicationRecord* child = p->child;
        ShowPositionRefusal(PositionOtherFrame,
                            child ? which + u": Saved in frame " + DecimalText(std::int64_t{frame} + 1) +
                                        u", where it runs frame " +
                                        DecimalText(std::int64_t{child->currentFrameIndex} + 1)
                                  : which + u" did not start");
        return true;
    }
    std::u16string reason;
    int check = PositionValid;
    {
        const CurrentApplicationScope scope(p->child);
        check = LoadPositionFromBytes(*saved.childPosition, ChildPositionStamp, &reason);
    }
    if (check == PositionValid) return true;
    RestartChild(o, frame, visible);
    ShowPositionRefusal(check, which + u": " + reason);
    return true;
}

bool WriteExtension(PositionWriter& w, RunObject* o) {
    const std::optional<ExtensionSavedState> keeping = ExtensionStateKeeping(o->objectType);
    if (!keeping) return false;
    w.U32(static_cast<std::uint32_t>(std::int32_t{keeping->dataVersion}));
    w.U8(keeping->saves ? 1 : 0);
    if (!keeping->saves) return true;
    std::vector<std::uint8_t> state;
    if (!SaveExtensionObjectState(o, state) || state.size() > UINT32_MAX) return false;
    w.U32(static_cast<std::uint32_t>(state.size()));
    w.Bytes(state);
    return true;
}

int ReadExtension(ByteReader& r, SavedObject& o, const KindReading&, std::u16string&) {
    std::uint8_t kept = 0;
    if (!r.U32(o.extensionVersion) || !r.U8(kept) || kept > 1) return PositionReadError;
    if (!kept) return PositionValid;
    std::uint32_t bytes = 0;
    std::span<const std::uint8_t> state;
    if (!r.U32(bytes) || !r.Take(bytes, state)) return PositionReadError;
    o.extensionState.emplace(state.begin(), state.end());
    return PositionValid;
}

bool ApplyExtension(RunObject* o, const SavedObject& saved) {
    return !saved.extensionState || LoadExtensionObjectState(o, *saved.extensionState);
}

bool WriteRichText(PositionWriter& w, RunObject* o) {
    std::vector<std::uint8_t> state;
    WriteRichTextState(o, state);
    w.U32(static_cast<std::uint32_t>(state.size()));
    w.Bytes(state);
    return true;
}

// Nothing (an object without a document), or the whole state; anything else is damaged.
int ReadRichText(ByteReader& r, SavedObject& o, const KindReading&, std::u16string&) {
    std::uint32_t bytes = 0;
    std::span<const std::uint8_t> state;
    if (!r.U32(bytes) || (bytes != 0 && bytes != RichTextStateBytes) || !r.Take(bytes, state))
        return PositionReadError;
    o.kind.assign(state.begin(), state.end());
    return PositionValid;
}

bool ApplyRichText(RunObject* o, const SavedObject& saved) {
    return saved.kind.empty() || ReadRichTextState(o, saved.kind);
}

constexpr KindPositionRoutines TextRoutines{WriteText, ReadText, ApplyText, nullptr};
constexpr KindPositionRoutines RichTextRoutines{WriteRichText, ReadRichText, ApplyRichText, nullptr};
constexpr KindPositionRoutines CounterRoutines{WriteCounter, ReadCounter, ApplyCounter, nullptr};
constexpr KindPositionRoutines ExtensionRoutines{WriteExtension, ReadExtension, ApplyExtension, nullptr};
constexpr KindPositionRoutines SubApplicationRoutines{SaveSubApplicationState, ReadSubApplicationState,
                                                      LoadSubApplicationState, SubApplicationStateFits};

} // namespace

const KindPositionRoutines* KindPositionRoutinesOf(std::int16_t type) {
    switch (type) {
    case TypeText:
        return &TextRoutines;
    case TypeScoreDisplay:
    case TypeLivesDisplay:
    case TypeCounter:
        return &CounterRoutines;
    case TypeSubApplication:
        return &SubApplicationRoutines;
    case TypeRichText:
        return &RichTextRoutines;
    default:
        return type >= FirstExtensionType ? &ExtensionRoutines : nullptr;
    }
}

} // namespace vtrrt
